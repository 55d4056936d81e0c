#include <gtest/gtest.h>

#include <vector>

#include "support/guarded_buffer.h"
#include "support/kernel_variants.h"
#include "support/test_random.h"
#include "video/kernels/decimate_kernels.h"
#include "video/kernels/video_kernels.h"

namespace vantrel {
namespace {

// Bytes the rule reads for a row of this many outputs.
size_t rowLength(int32_t columns, int32_t stepFixed, int32_t halfStep) {
    return size_t((int64_t(stepFixed) * (columns - 1)) >> 10) + halfStep + 1;
}

// A source row that ends exactly where the rule stops reading (an over-read
// shows under the address sanitizer), starting misalign bytes into its
// allocation.
struct SourceRow {
    std::vector<uint8_t> storage;
    size_t misalign;
    const uint8_t* data() const { return storage.data() + misalign; }
};

SourceRow sourceRow(test_random::Rng& rng, size_t length, size_t misalign) {
    SourceRow row{rng.bytes(length + misalign), misalign};
    return row;
}

struct FixedStep {
    const char* name;
    int32_t stepFixed, halfStep;
    DecimateRowFixedFn reference;
    DecimateRowFixedFn VideoKernels::*entry;
};

const FixedStep kFixedSteps[] = {
    {"half", kDecimateHalfStep.stepFixed, kDecimateHalfStep.halfStep, decimateRowHalf_c,
     &VideoKernels::decimateRowHalf},
    {"two thirds", kDecimateTwoThirdsStep.stepFixed, kDecimateTwoThirdsStep.halfStep, decimateRowTwoThirds_c,
     &VideoKernels::decimateRowTwoThirds},
};

// Each fixed-step reference is the general rule at its step.
TEST(DecimateKernels, FixedStepReferencesFollowTheRule) {
    test_random::Rng rng(74);
    for (const FixedStep& f : kFixedSteps)
        for (int32_t columns = 1; columns <= 100; ++columns) {
            const SourceRow row = sourceRow(rng, rowLength(columns, f.stepFixed, f.halfStep), 0);
            std::vector<uint8_t> expected(columns), got(columns);
            decimateRow_c(expected.data(), row.data(), columns, f.stepFixed, f.halfStep);
            f.reference(got.data(), row.data(), columns, row.data());
            ASSERT_EQ(got, expected) << f.name << ", " << columns << " columns";
        }
}

// Every variant's rows give their reference's bytes at every tail length
// after none, one and two of the widest steps (64 outputs), with source and
// destination misaligned, and write nothing beside the row.  The next row
// handed to the fixed steps holds other bytes: it may be prefetched, never
// read.
TEST(DecimateKernels, VariantsMatchTheirReference) {
    const struct {
        int32_t stepFixed, halfStep;
    } generalSteps[] = {{2048, 1}, {1536, 0}, {3072, 1}, {1365, 0}, {4096, 2}, {1024, 0}, {2560, 1}};
    test_random::Rng rng(75);
    for (const VideoKernelVariant& v : runnableVariants(VIDEO_KERNEL_LEVELS, "decimate kernels")) {
        for (int32_t columns = 1; columns <= 200; ++columns) {
            const size_t srcMisalign = size_t(columns) % 13, dstMisalign = size_t(columns) % 11;
            for (const FixedStep& f : kFixedSteps) {
                if (!(v.adds.*f.entry)) continue;  // a level below tests it
                const size_t length = rowLength(columns, f.stepFixed, f.halfStep);
                const SourceRow row = sourceRow(rng, length, srcMisalign), next = sourceRow(rng, length, 0);
                std::vector<uint8_t> expected(columns);
                f.reference(expected.data(), row.data(), columns, row.data());
                GuardedBuffer out(columns, dstMisalign);
                (v.kernels.*f.entry)(out.data(), row.data(), columns, next.data());
                ASSERT_TRUE(out.guardsIntact()) << v.name << " " << f.name;
                ASSERT_EQ(out.contents(), expected) << v.name << " " << f.name << ", " << columns << " columns";
            }
            for (const auto& s : generalSteps) {
                if (!v.adds.decimateRow) break;
                const SourceRow row = sourceRow(rng, rowLength(columns, s.stepFixed, s.halfStep), srcMisalign);
                std::vector<uint8_t> expected(columns);
                decimateRow_c(expected.data(), row.data(), columns, s.stepFixed, s.halfStep);
                GuardedBuffer out(columns, dstMisalign);
                v.kernels.decimateRow(out.data(), row.data(), columns, s.stepFixed, s.halfStep);
                ASSERT_TRUE(out.guardsIntact()) << v.name;
                ASSERT_EQ(out.contents(), expected)
                    << v.name << " step " << s.stepFixed << ", " << columns << " columns";
            }
        }
    }
}

// The mean rounds a half up: 10 and 11 give 11, 10 and 10 give 10.
TEST(DecimateKernels, HalfRoundsUp) {
    std::vector<uint8_t> pairs;
    for (int i = 0; i < 40; ++i) pairs.insert(pairs.end(), {10, 11, 10, 10});
    for (const VideoKernelVariant& v : runnableVariants(VIDEO_KERNEL_LEVELS, "decimate kernels", true)) {
        if (!v.adds.decimateRowHalf && !v.adds.decimateRow) continue;
        std::vector<uint8_t> out(pairs.size() / 2);
        v.kernels.decimateRowHalf(out.data(), pairs.data(), int32_t(out.size()), pairs.data());
        for (size_t j = 0; j < out.size(); ++j) ASSERT_EQ(out[j], j % 2 ? 10 : 11) << v.name << " " << j;
        v.kernels.decimateRow(out.data(), pairs.data(), 2, 2048, 1);
        EXPECT_EQ(out[0], 11) << v.name;
        EXPECT_EQ(out[1], 10) << v.name;
    }
}

}  // namespace
}  // namespace vantrel
