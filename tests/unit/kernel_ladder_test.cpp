#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "platform/kernel_registry.h"

namespace vantrel {
namespace {

int a0(int v) { return v; }
int a1(int v) { return v + 1; }
int b0(int v) { return -v; }
int b2(int v) { return -v - 2; }

struct Fake {
    int (*a)(int) = nullptr;
    int (*b)(int) = nullptr;
    static constexpr auto kSlots = std::make_tuple(&Fake::a, &Fake::b);
    static constexpr const char* kSlotNames[] = {"a", "b"};
};

using Adds = KernelAdds<Fake>;

// Level x improves a, level y (which needs x's flag too) improves b.
constexpr KernelLevel<Fake> kLadder[] = {
    {"scalar", 0, Adds().set(&Fake::a, a0).set(&Fake::b, b0)},
    {"x", 1, Adds().set(&Fake::a, a1)},
    {"y", 1 | 2, Adds().set(&Fake::b, b2)},
};
static_assert(groundedLadder(kLadder), "the fake ladder is grounded");

// Each level sets only what it adds and inherits the rest; a level whose
// flags the mask lacks is passed over, with what it would add.
TEST(KernelLadder, LevelsInheritWhatTheyDoNotSet) {
    const struct {
        uint32_t mask;
        int (*a)(int);
        int (*b)(int);
        const char* aFrom;
        const char* bFrom;
    } cases[] = {
        {0, a0, b0, "scalar", "scalar"},
        {1, a1, b0, "x", "scalar"},
        {2, a0, b0, "scalar", "scalar"},
        {3, a1, b2, "x", "y"},
    };
    for (const auto& c : cases) {
        const KernelChoice<Fake> choice = chooseKernels(kLadder, c.mask);
        EXPECT_EQ(choice.kernels.a, c.a) << "mask " << c.mask;
        EXPECT_EQ(choice.kernels.b, c.b) << "mask " << c.mask;
        EXPECT_EQ(std::string(choice.levels[0]), c.aFrom) << "mask " << c.mask;
        EXPECT_EQ(std::string(choice.levels[1]), c.bFrom) << "mask " << c.mask;
    }
}

// A scalar level that misses a slot, or a level that adds nothing, is not a
// ladder the engines accept (their ladders are checked by static_assert).
TEST(KernelLadder, UngroundedLaddersAreRefused) {
    constexpr KernelLevel<Fake> missing[] = {{"scalar", 0, Adds().set(&Fake::a, a0)},
                                             {"x", 1, Adds().set(&Fake::b, b2)}};
    constexpr KernelLevel<Fake> empty[] = {{"scalar", 0, Adds().set(&Fake::a, a0).set(&Fake::b, b0)}, {"x", 1, Adds()}};
    constexpr KernelLevel<Fake> flagged[] = {{"scalar", 1, Adds().set(&Fake::a, a0).set(&Fake::b, b0)}};
    EXPECT_FALSE(groundedLadder(missing));
    EXPECT_FALSE(groundedLadder(empty));
    EXPECT_FALSE(groundedLadder(flagged));
}

}  // namespace
}  // namespace vantrel
