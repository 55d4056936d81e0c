#pragma once

#include <cstddef>
#include <cstdint>

#include "video/kernels/decimate_kernels.h"

namespace vantrel {
namespace {

// The any-step row of one instruction set, written once: the plan's chunk
// loop for its window count and pair flag, then the rule for the columns no
// chunk covered.  Chunks::run<W, Pair> is that set's loop; a switch rather
// than a table of pointers, so each case's loop is inlined, one call fewer
// per row.  In an unnamed namespace: each kernel file instantiates its own.
template <typename Chunks>
void decimateRowByPlan(uint8_t* dst, const uint8_t* srcRow, int32_t columns, const DecimatePlan& plan) {
    if (plan.chunks + plan.lastChunk > 0) {
        switch (plan.windows * 2 + (plan.halfStep ? 1 : 0)) {
#define VANTREL_DECIMATE_CASE(w)                                                   \
    case 2 * w: Chunks::template run<w, false>(dst, srcRow, columns, plan); break; \
    case 2 * w + 1: Chunks::template run<w, true>(dst, srcRow, columns, plan); break;
            VANTREL_DECIMATE_CASE(1)
            VANTREL_DECIMATE_CASE(2)
            VANTREL_DECIMATE_CASE(3)
            VANTREL_DECIMATE_CASE(4)
            VANTREL_DECIMATE_CASE(5)
            VANTREL_DECIMATE_CASE(6)
            VANTREL_DECIMATE_CASE(7)
            VANTREL_DECIMATE_CASE(8)
#undef VANTREL_DECIMATE_CASE
        }
    }
    const int32_t done = plan.lastChunk ? columns : 16 * plan.chunks;
    if (done < columns) decimateColumns_c(dst, srcRow, done, columns, plan.stepFixed, plan.halfStep);
}

// A plane's rows in order, row(dst, srcRow, nextRow) for each: source row
// halfStep + ((stepFixed * i) >> 10) walked as a whole part and a 10-bit
// fraction, the same rows with 32-bit sums where the products would need 64
// bits (and the 32-bit build a multiply sequence per row).  nextRow is the
// row read after this one, srcRow itself for the last.
template <typename Row>
inline void walkDecimateRows(const DecimateRows& r, int32_t stepFixed, int32_t halfStep, Row row) {
    const int32_t stepWhole = stepFixed >> 10, stepFraction = stepFixed & 1023;
    const int32_t rows = r.rows;
    const ptrdiff_t srcStride = r.srcStride, dstStride = r.dstStride;
    // Offsets, not pointers, past the last row: no pointer leaves the plane.
    int32_t fraction = 0;
    ptrdiff_t srcOffset = static_cast<ptrdiff_t>(halfStep) * srcStride;
    uint8_t* dst = r.dst;
    for (int32_t i = 0; i < rows; ++i) {
        const int32_t nextFraction = fraction + stepFraction;
        const ptrdiff_t nextOffset = srcOffset + static_cast<ptrdiff_t>(stepWhole + (nextFraction >> 10)) * srcStride;
        const uint8_t* const srcRow = r.src + srcOffset;
        row(dst, srcRow, i + 1 < rows ? r.src + nextOffset : srcRow);
        srcOffset = nextOffset;
        fraction = nextFraction & 1023;
        if (i + 1 < rows) dst += dstStride;
    }
}

// A plane of a step with a row of its own, that row inlined into the walk
// (which is why each instruction set's rows are template arguments here,
// in the file that defines them, rather than pointers from the table).
template <DecimateRowFixed* kHalf, DecimateRowFixed* kTwoThirds, DecimateRowFixed* kQuarter,
          DecimateRowFixed* kFourThirds, DecimateRowFixed* kEightThirds>
inline void decimateFixedStepPlane(const DecimateRows& r, const DecimatePlan& plan) {
    const int32_t columns = r.columns, stepFixed = plan.stepFixed, halfStep = plan.halfStep;
    auto walk = [&](auto row) {
        walkDecimateRows(r, stepFixed, halfStep, [&](uint8_t* dst, const uint8_t* srcRow, const uint8_t* nextRow) {
            row(dst, srcRow, columns, nextRow);
        });
    };
    if (columns < 1) return;
    if (kDecimateHalfStep.is(stepFixed, halfStep)) walk(kHalf);
    if (kDecimateTwoThirdsStep.is(stepFixed, halfStep)) walk(kTwoThirds);
    if (kDecimateQuarterStep.is(stepFixed, halfStep)) walk(kQuarter);
    if (kDecimateFourThirdsStep.is(stepFixed, halfStep)) walk(kFourThirds);
    if (kDecimateEightThirdsStep.is(stepFixed, halfStep)) walk(kEightThirds);
}

// Rows read are followed by gaps (from step 2 on after every row), which
// the hardware prefetcher does not foresee: the plan's rows ask for the next
// row before they read theirs, as read-once data, so it does not push the
// destination rows out of the second-level cache.  From step 1.25 on, where
// at least one row in five is skipped: measured faster there (480p and 1080p
// frames, from memory and from the cache), and no better below, where the
// rows mostly follow each other.  (The half, quarter and thirds rows do it
// as they go.)
constexpr bool decimatePrefetches(int32_t stepFixed) { return stepFixed >= 1280; }
inline void prefetchDecimateRow(const uint8_t* nextRow, size_t rowSpan) {
    for (size_t b = 0; b < rowSpan; b += 64) __builtin_prefetch(nextRow + b, 0, 0);
}

// The source span one row of the plan reads, in 64 bits.
inline size_t decimateRowSpan(const DecimatePlan& plan, int32_t columns) {
    return static_cast<size_t>(((static_cast<int64_t>(plan.stepFixed) * (columns - 1)) >> 10) + plan.halfStep + 1);
}

// A plane of a step without a row of its own through `anyRow`, which
// takes the plan whole.
inline void decimatePlaneByRow(const DecimateRows& r, const DecimatePlan& plan, DecimateRow* anyRow) {
    const int32_t columns = r.columns;
    if (columns < 1) return;
    const size_t rowSpan = decimateRowSpan(plan, columns);
    const bool prefetches = decimatePrefetches(plan.stepFixed);
    walkDecimateRows(r, plan.stepFixed, plan.halfStep,
                     [&](uint8_t* dst, const uint8_t* srcRow, const uint8_t* nextRow) {
                         if (prefetches && nextRow != srcRow) prefetchDecimateRow(nextRow, rowSpan);
                         anyRow(dst, srcRow, columns, plan);
                     });
}

// The plan's rows with the chunk loop of one window count and pair flag.
template <typename Chunks, int kWindows, bool kPair>
inline void decimatePlanRows(const DecimateRows& r, const DecimatePlan& plan) {
    const int32_t columns = r.columns;
    const int32_t done = plan.lastChunk ? columns : 16 * plan.chunks;
    const size_t rowSpan = decimateRowSpan(plan, columns);
    const bool prefetches = decimatePrefetches(plan.stepFixed);
    walkDecimateRows(r, plan.stepFixed, plan.halfStep,
                     [&](uint8_t* dst, const uint8_t* srcRow, const uint8_t* nextRow) {
                         if (prefetches && nextRow != srcRow) prefetchDecimateRow(nextRow, rowSpan);
                         Chunks::template run<kWindows, kPair>(dst, srcRow, columns, plan);
                         if (done < columns)
                             decimateColumns_c(dst, srcRow, done, columns, plan.stepFixed, plan.halfStep);
                     });
}

// A plane of one instruction set at a step without a row of its own: its
// chunk loop for the plan's window count and pair flag, chosen once for
// all the rows.
template <typename Chunks>
void decimatePlaneByPlan(const DecimateRows& r, const DecimatePlan& plan) {
    if (r.columns < 1) return;
    if (plan.chunks + plan.lastChunk == 0) {
        // No chunks: the row gives the rule for all its outputs.
        decimatePlaneByRow(r, plan, decimateRowByPlan<Chunks>);
        return;
    }
    switch (plan.windows * 2 + (plan.halfStep ? 1 : 0)) {
#define VANTREL_DECIMATE_CASE(w)                                    \
    case 2 * w: decimatePlanRows<Chunks, w, false>(r, plan); break; \
    case 2 * w + 1: decimatePlanRows<Chunks, w, true>(r, plan); break;
        VANTREL_DECIMATE_CASE(1)
        VANTREL_DECIMATE_CASE(2)
        VANTREL_DECIMATE_CASE(3)
        VANTREL_DECIMATE_CASE(4)
        VANTREL_DECIMATE_CASE(5)
        VANTREL_DECIMATE_CASE(6)
        VANTREL_DECIMATE_CASE(7)
        VANTREL_DECIMATE_CASE(8)
#undef VANTREL_DECIMATE_CASE
    }
}

}  // namespace
}  // namespace vantrel
