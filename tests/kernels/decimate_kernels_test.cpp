#include <gtest/gtest.h>

#include <algorithm>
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
    {"quarter", kDecimateQuarterStep.stepFixed, kDecimateQuarterStep.halfStep, decimateRowQuarter_c,
     &VideoKernels::decimateRowQuarter},
    {"four thirds", kDecimateFourThirdsStep.stepFixed, kDecimateFourThirdsStep.halfStep, decimateRowFourThirds_c,
     &VideoKernels::decimateRowFourThirds},
    {"eight thirds", kDecimateEightThirdsStep.stepFixed, kDecimateEightThirdsStep.halfStep, decimateRowEightThirds_c,
     &VideoKernels::decimateRowEightThirds},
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

// A variant's any-step row through the plan its plane would make.
void planned(DecimateRowFn row, uint8_t* dst, const uint8_t* src, int32_t columns, int32_t stepFixed,
             int32_t halfStep) {
    DecimatePlanStorage storage;
    row(dst, src, columns, planDecimateRow(&storage, columns, stepFixed, halfStep));
}

// Every variant's rows give their reference's bytes at every tail length
// after none, one and two of the widest steps (64 outputs), with source and
// destination misaligned, and write nothing beside the row.  The next row
// handed to the fixed steps holds other bytes: it may be prefetched, never
// read.
TEST(DecimateKernels, VariantsMatchTheirReference) {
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
        }
    }
}

// Wide rows: the truncated steps' patterns shift along the row (4/3 near
// outputs 1026, 2049 and 3072, every 3072 after; 8/3 near 513, 1026 and
// 1536, every 1536 after), and the rows must follow the rule across each
// shift and end at any point of a pattern.  Every fixed step, every variant,
// misaligned, the source ending at the last byte read.
TEST(DecimateKernels, WideFixedStepRowsMatchTheirReference) {
    const int32_t widths[] = {1020, 1027, 1031, 1100, 1542, 2050, 2880, 3079, 3840, 6151, 7000};
    test_random::Rng rng(78);
    for (const VideoKernelVariant& v : runnableVariants(VIDEO_KERNEL_LEVELS, "decimate kernels"))
        for (const FixedStep& f : kFixedSteps) {
            if (!(v.adds.*f.entry)) continue;  // a level below tests it
            for (const int32_t columns : widths)
                for (const int32_t trim : {0, 1, 2, 5, 11}) {
                    const int32_t c = columns - trim;
                    const size_t length = rowLength(c, f.stepFixed, f.halfStep);
                    const SourceRow row = sourceRow(rng, length, size_t(trim) + 1), next = sourceRow(rng, length, 0);
                    std::vector<uint8_t> expected(c);
                    decimateRow_c(expected.data(), row.data(), c, f.stepFixed, f.halfStep);
                    GuardedBuffer out(c, size_t(trim) % 3);
                    (v.kernels.*f.entry)(out.data(), row.data(), c, next.data());
                    ASSERT_TRUE(out.guardsIntact()) << v.name << " " << f.name;
                    ASSERT_EQ(out.contents(), expected) << v.name << " " << f.name << ", " << c << " columns";
                }
        }
}

// The any-step row at steps from 1 to 8, exact ones and truncated ones such
// as 4/3 (1365) and 8/3 (2730), odd ones beside every power of two, with one
// sample (halfStep 0) and with two (at the rule's own halfStep and further
// apart): every width from 1 to 200, source and destination misaligned, the
// source ending at the last byte the rule reads.
TEST(DecimateKernels, AnyStepRowsMatchTheRule) {
    const int32_t steps[] = {1024, 1025, 1111, 1137, 1228, 1280, 1365, 1463, 1536, 1638, 1707,
                             1843, 2047, 2048, 2049, 2560, 2730, 3001, 3072, 3413, 3840, 4095,
                             4096, 4097, 4999, 5120, 6144, 6827, 7680, 7777, 8191, 8192};
    test_random::Rng rng(76);
    for (const VideoKernelVariant& v : runnableVariants(VIDEO_KERNEL_LEVELS, "decimate kernels", true)) {
        if (!v.adds.decimateRow) continue;  // a level below tests it
        for (const int32_t stepFixed : steps)
            for (const int32_t halfStep : {0, std::max(1, (stepFixed >> 10) / 2), 5})
                for (int32_t columns = 1; columns <= 200; ++columns) {
                    const size_t srcMisalign = size_t(columns) % 13, dstMisalign = size_t(columns) % 11;
                    const SourceRow row = sourceRow(rng, rowLength(columns, stepFixed, halfStep), srcMisalign);
                    std::vector<uint8_t> expected(columns);
                    decimateRow_c(expected.data(), row.data(), columns, stepFixed, halfStep);
                    GuardedBuffer out(columns, dstMisalign);
                    planned(v.kernels.decimateRow, out.data(), row.data(), columns, stepFixed, halfStep);
                    ASSERT_TRUE(out.guardsIntact()) << v.name;
                    ASSERT_EQ(out.contents(), expected)
                        << v.name << " step " << stepFixed << " half " << halfStep << ", " << columns << " columns";
                }
    }
}

// Rows longer than a plan holds take the rule for the rest; steps beyond
// the widest window take it for all.
TEST(DecimateKernels, AnyStepRowsBeyondThePlan) {
    const struct {
        int32_t columns, stepFixed, halfStep;
    } cases[] = {{16 * DecimatePlanStorage::kChunks + 37, 1100, 0},
                 {16 * DecimatePlanStorage::kChunks + 5, 2730, 1},
                 {300, 8 * 1024 + 700, 4},
                 {100, 40000, 19}};
    test_random::Rng rng(77);
    for (const VideoKernelVariant& v : runnableVariants(VIDEO_KERNEL_LEVELS, "decimate kernels", true))
        for (const auto& c : cases) {
            if (!v.adds.decimateRow) break;  // a level below tests it
            const SourceRow row = sourceRow(rng, rowLength(c.columns, c.stepFixed, c.halfStep), 3);
            std::vector<uint8_t> expected(c.columns);
            decimateRow_c(expected.data(), row.data(), c.columns, c.stepFixed, c.halfStep);
            GuardedBuffer out(c.columns, 5);
            planned(v.kernels.decimateRow, out.data(), row.data(), c.columns, c.stepFixed, c.halfStep);
            ASSERT_TRUE(out.guardsIntact()) << v.name;
            ASSERT_EQ(out.contents(), expected) << v.name << " step " << c.stepFixed << ", " << c.columns;
        }
}

// A plane a call: every variant's rows at each step (the fixed ones, the
// plan's at several window counts with and without a second sample, rows
// wider than a plan holds, a step beyond the widest window) give the rule's
// bytes row by row, at the rule's rows.  Source rows are strided and the
// plane ends on the last byte the rule reads; destination rows are strided
// too, and the bytes between them are left as they were.
TEST(DecimateKernels, PlanesMatchTheRule) {
    struct Step {
        int32_t stepFixed, halfStep;
    };
    const Step steps[] = {{2048, 1}, {1536, 0}, {4096, 2}, {1100, 0}, {1365, 0},
                          {2730, 1}, {4096, 0}, {5120, 2}, {8191, 3}, {40000, 19}};
    const int32_t widths[] = {1, 15, 16, 17, 33, 47, 100, 161};
    struct Case {
        int32_t columns, rows;
        Step step;
    };
    std::vector<Case> cases;
    for (const Step& step : steps)
        for (const int32_t columns : widths) cases.push_back({columns, 1 + columns % 6, step});
    cases.push_back({16 * DecimatePlanStorage::kChunks + 37, 2, {1100, 0}});
    test_random::Rng rng(78);
    for (const VideoKernelVariant& v : runnableVariants(VIDEO_KERNEL_LEVELS, "decimate kernels", true)) {
        if (!v.adds.decimatePlane) continue;  // a level below tests it
        for (const Case& c : cases) {
            const int32_t stepFixed = c.step.stepFixed, halfStep = c.step.halfStep;
            const size_t length = rowLength(c.columns, stepFixed, halfStep);
            const size_t srcStride = length + size_t(c.columns) % 5, dstStride = size_t(c.columns) + size_t(c.rows);
            auto sourceRowOf = [&](int32_t i) { return size_t(halfStep + ((int64_t(stepFixed) * i) >> 10)); };
            const SourceRow plane =
                sourceRow(rng, sourceRowOf(c.rows - 1) * srcStride + length, size_t(c.columns) % 13);
            GuardedBuffer expected(dstStride * size_t(c.rows - 1) + size_t(c.columns), 0, 0x5C);
            for (int32_t i = 0; i < c.rows; ++i)
                decimateRow_c(expected.data() + size_t(i) * dstStride, plane.data() + sourceRowOf(i) * srcStride,
                              c.columns, stepFixed, halfStep);
            GuardedBuffer out(expected.size(), size_t(c.columns) % 11, 0x5C);
            DecimatePlanCache plans;
            DecimatePlan fixedStep{};
            fixedStep.stepFixed = stepFixed;
            fixedStep.halfStep = halfStep;
            const DecimatePlan& plan =
                decimateStepTakesPlan(stepFixed, halfStep) ? plans.plan(c.columns, stepFixed, halfStep) : fixedStep;
            v.kernels.decimatePlane(
                {out.data(), ptrdiff_t(dstStride), plane.data(), ptrdiff_t(srcStride), c.columns, c.rows}, plan);
            ASSERT_TRUE(out.guardsIntact()) << v.name;
            ASSERT_EQ(out.contents(), expected.contents())
                << v.name << " step " << stepFixed << " half " << halfStep << ", " << c.columns << " x " << c.rows;
        }
    }
}

// A kept plan is the one planDecimateRow makes for the same rows, whichever
// of two geometries was asked for last.
TEST(DecimateKernels, KeptPlansAreThoseOfTheirRows) {
    DecimatePlanCache plans;
    const struct {
        int32_t columns, stepFixed, halfStep;
    } asks[] = {{480, 1365, 0}, {240, 1365, 0}, {480, 1365, 0}, {240, 1365, 0}, {240, 2730, 1}, {480, 1365, 0}};
    for (const auto& a : asks) {
        const DecimatePlan& kept = plans.plan(a.columns, a.stepFixed, a.halfStep);
        DecimatePlanStorage storage;
        const DecimatePlan fresh = planDecimateRow(&storage, a.columns, a.stepFixed, a.halfStep);
        ASSERT_EQ(kept.stepFixed, a.stepFixed);
        ASSERT_EQ(kept.halfStep, a.halfStep);
        ASSERT_EQ(kept.chunks, fresh.chunks) << a.columns;
        ASSERT_EQ(kept.lastChunk, fresh.lastChunk);
        ASSERT_EQ(kept.windows, fresh.windows);
        const int32_t count = fresh.chunks + fresh.lastChunk;
        ASSERT_TRUE(std::equal(fresh.first, fresh.first + count, kept.first));
        ASSERT_TRUE(std::equal(fresh.masks, fresh.masks + 16 * size_t(fresh.windows) * size_t(count), kept.masks));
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
        std::fill(out.begin(), out.end(), 0);
        planned(v.kernels.decimateRow, out.data(), pairs.data(), int32_t(out.size()), 2048, 1);
        for (size_t j = 0; j < out.size(); ++j) ASSERT_EQ(out[j], j % 2 ? 10 : 11) << v.name << " any step " << j;
    }
}

}  // namespace
}  // namespace vantrel
