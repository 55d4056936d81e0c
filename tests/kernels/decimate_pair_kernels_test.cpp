#include <gtest/gtest.h>

#include <vector>

#include "support/guarded_buffer.h"
#include "support/kernel_variants.h"
#include "support/test_random.h"
#include "video/kernels/decimate_kernels.h"
#include "video/kernels/decimate_pair_kernels.h"
#include "video/kernels/video_kernels.h"

namespace vantrel {
namespace {

// Bytes the rule reads for a row of this many pairs.
size_t pairRowLength(int32_t columns, int32_t stepFixed, int32_t halfStep) {
    return 2 * (size_t((int64_t(stepFixed) * (columns - 1)) >> 10) + halfStep + 1);
}

// The steps with vector rows, and others that take the reference: exact and
// truncated ones, one sample and two.
struct PairStep {
    int32_t stepFixed, halfStep;
};
const PairStep kPairSteps[] = {{2048, 1}, {1536, 0}, {4096, 2}, {2048, 0}, {1536, 1}, {4096, 1},
                               {1024, 0}, {1365, 0}, {2730, 1}, {3001, 1}, {6144, 3}, {8191, 0}};

// The reference is the one-channel rule on each channel.
TEST(DecimatePairKernels, ReferenceIsTheRuleOnEachChannel) {
    test_random::Rng rng(81);
    for (const PairStep& s : kPairSteps)
        for (int32_t columns = 1; columns <= 64; ++columns) {
            const std::vector<uint8_t> row = rng.bytes(pairRowLength(columns, s.stepFixed, s.halfStep));
            std::vector<uint8_t> got(2 * size_t(columns));
            decimatePairRow_c(got.data(), row.data(), columns, s.stepFixed, s.halfStep);
            for (int c = 0; c < 2; ++c) {
                std::vector<uint8_t> channel, want(columns);
                for (size_t i = c; i < row.size(); i += 2) channel.push_back(row[i]);
                decimateRow_c(want.data(), channel.data(), columns, s.stepFixed, s.halfStep);
                for (int32_t j = 0; j < columns; ++j)
                    ASSERT_EQ(got[2 * j + c], want[j]) << s.stepFixed << "/" << s.halfStep << ", " << columns;
            }
        }
}

// Every variant gives the reference's bytes at every width from 1 to 200 and
// a long one, with random steps beside the listed ones, source and
// destination misaligned, the source ending at the last byte the rule reads
// (an over-read shows under the address sanitizer), nothing written beside
// the row.
TEST(DecimatePairKernels, VariantsMatchTheReference) {
    test_random::Rng rng(82);
    std::vector<PairStep> steps(std::begin(kPairSteps), std::end(kPairSteps));
    for (int k = 0; k < 6; ++k) {
        const int32_t stepFixed = 1024 + int32_t(rng.below(7169));
        steps.push_back({stepFixed, int32_t(rng.below(2)) * ((stepFixed >> 10) / 2)});
    }
    std::vector<int32_t> widths;
    for (int32_t columns = 1; columns <= 200; ++columns) widths.push_back(columns);
    widths.push_back(4099);
    for (const VideoKernelVariant& v : runnableVariants(VIDEO_KERNEL_LEVELS, "decimate pair kernels")) {
        if (!v.adds.decimatePairRow) continue;  // a level below tests it
        for (const PairStep& s : steps)
            for (const int32_t columns : widths) {
                const size_t srcMisalign = size_t(columns) % 13, dstMisalign = size_t(columns) % 11;
                const std::vector<uint8_t> storage =
                    rng.bytes(pairRowLength(columns, s.stepFixed, s.halfStep) + srcMisalign);
                const uint8_t* row = storage.data() + srcMisalign;
                std::vector<uint8_t> expected(2 * size_t(columns));
                decimatePairRow_c(expected.data(), row, columns, s.stepFixed, s.halfStep);
                GuardedBuffer out(2 * size_t(columns), dstMisalign);
                v.kernels.decimatePairRow(out.data(), row, columns, s.stepFixed, s.halfStep);
                ASSERT_TRUE(out.guardsIntact()) << v.name;
                ASSERT_EQ(out.contents(), expected)
                    << v.name << " step " << s.stepFixed << " half " << s.halfStep << ", " << columns << " columns";
            }
    }
}

}  // namespace
}  // namespace vantrel
