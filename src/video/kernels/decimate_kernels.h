#pragma once

#include <cstddef>
#include <cstdint>

#include "video/kernels/decimate_plan.h"

namespace vantrel {

// Rows of the fast downscaler.  The rule for any step:
//   dst[j] = (S[x] + S[x + halfStep] + 1) >> 1,  x = (stepFixed * j) >> 10
// (the mean of two samples, a half rounded up; one sample when halfStep is
// 0).  Three steps have rows of their own, each that rule at its step:
//   decimateRowHalf       step 2 (2048, 1):   dst[j] = (S[2j] + S[2j + 1] + 1) >> 1
//   decimateRowTwoThirds  step 1.5 (1536, 0): dst[2k] = S[3k], dst[2k + 1] = S[3k + 1]
//   decimateRowQuarter    step 4 (4096, 2):   dst[j] = (S[4j] + S[4j + 2] + 1) >> 1
// and two the 10-bit step truncates, whose patterns shift along the row
// (decimate_thirds.h):
//   decimateRowFourThirds   step 4/3 (1365, 0): dst[j] = S[(1365 j) >> 10]
//   decimateRowEightThirds  step 8/3 (2730, 1): the rule at that step
// Any other step goes through the column plan of its plane (decimate_plan.h),
// made for rows of `columns` outputs at that step.  No variant reads a byte
// the rule does not read, nor any before the row's first or after its last
// (bytes between two that it reads may be loaded and left unused).  nextRow
// is the row the plane reads after this one (srcRow itself for the last),
// with the same span: a row that skips rows may prefetch it as it goes,
// never read it.
using DecimateRule = void(uint8_t* dst, const uint8_t* srcRow, int32_t columns, int32_t stepFixed, int32_t halfStep);
using DecimateRow = void(uint8_t* dst, const uint8_t* srcRow, int32_t columns, const DecimatePlan& plan);
// The steps that have rows of their own, as (stepFixed, halfStep).
struct DecimateStep {
    int32_t stepFixed, halfStep;
    constexpr bool is(int32_t fixed, int32_t half) const { return stepFixed == fixed && halfStep == half; }
};
constexpr DecimateStep kDecimateHalfStep{2048, 1};
constexpr DecimateStep kDecimateTwoThirdsStep{1536, 0};
constexpr DecimateStep kDecimateQuarterStep{4096, 2};
// What every 4:3 and 8:3 reduction plans: the single-precision ratio times
// 1024, truncated, and half the ratio.
constexpr DecimateStep kDecimateFourThirdsStep{1365, 0};
constexpr DecimateStep kDecimateEightThirdsStep{2730, 1};

using DecimateRowFixed = void(uint8_t* dst, const uint8_t* srcRow, int32_t columns, const uint8_t* nextRow);
using DecimateRowFn = DecimateRow*;
using DecimateRowFixedFn = DecimateRowFixed*;

// Whether a step has a row of its own, which needs no column plan.
constexpr bool decimateStepHasRow(int32_t stepFixed, int32_t halfStep) {
    return kDecimateHalfStep.is(stepFixed, halfStep) || kDecimateTwoThirdsStep.is(stepFixed, halfStep) ||
           kDecimateQuarterStep.is(stepFixed, halfStep) || kDecimateFourThirdsStep.is(stepFixed, halfStep) ||
           kDecimateEightThirdsStep.is(stepFixed, halfStep);
}

// The rows of thirds need byte shuffles, which SSE2 lacks: its plane gathers
// them through the column plan instead, so a plane of these steps is given
// its plan as any step without a row of its own is.
constexpr bool decimateStepIsThirds(int32_t stepFixed, int32_t halfStep) {
    return kDecimateFourThirdsStep.is(stepFixed, halfStep) || kDecimateEightThirdsStep.is(stepFixed, halfStep);
}
constexpr bool decimateStepTakesPlan(int32_t stepFixed, int32_t halfStep) {
    return !decimateStepHasRow(stepFixed, halfStep) || decimateStepIsThirds(stepFixed, halfStep);
}

// A plane of the fast downscaler: output row i, dstStride bytes after row
// i - 1, from source row halfStep + ((stepFixed * i) >> 10) of the plane at
// src, srcStride bytes apart, each through the row of the plan's step (its
// own row, or the column plan's for `columns` outputs; a step with a row of
// its own takes a plan with only its stepFixed and halfStep, unless
// decimateStepTakesPlan).  One call a
// plane: the choice of row and the set-up of the chunk loop are made once,
// not once a row.  Reads and writes as the rows do, nothing beside them.
struct DecimateRows {
    uint8_t* dst;
    ptrdiff_t dstStride;  // either sign: bottom-up planes too
    const uint8_t* src;
    ptrdiff_t srcStride;
    int32_t columns, rows;
};
using DecimatePlaneRows = void(const DecimateRows& rows, const DecimatePlan& plan);
using DecimatePlaneRowsFn = DecimatePlaneRows*;

// The rule itself, and the scalar row: the rule at the plan's step.
DecimateRule decimateRow_c;
DecimateRow decimateRowPlan_c;
DecimateRowFixed decimateRowHalf_c, decimateRowTwoThirds_c, decimateRowQuarter_c;
DecimateRowFixed decimateRowFourThirds_c, decimateRowEightThirds_c;
DecimatePlaneRows decimatePlane_c;
// The planes of the steps with rows of their own, beside those rows.
DecimatePlaneRows decimatePlaneFixed_c;
#if defined(__i386__) || defined(__x86_64__)
DecimateRow decimateRow_sse2, decimateRow_ssse3, decimateRow_avx2;
DecimatePlaneRows decimatePlane_sse2, decimatePlane_ssse3, decimatePlane_avx2;
DecimatePlaneRows decimatePlaneFixed_sse2, decimatePlaneFixed_ssse3, decimatePlaneFixed_avx2;
DecimateRowFixed decimateRowHalf_sse2, decimateRowTwoThirds_sse2, decimateRowQuarter_sse2;
DecimateRowFixed decimateRowHalf_ssse3, decimateRowTwoThirds_ssse3, decimateRowQuarter_ssse3;
DecimateRowFixed decimateRowFourThirds_ssse3, decimateRowEightThirds_ssse3;
DecimateRowFixed decimateRowHalf_avx2, decimateRowTwoThirds_avx2, decimateRowQuarter_avx2;
DecimateRowFixed decimateRowFourThirds_avx2, decimateRowEightThirds_avx2;
#elif defined(__aarch64__)
DecimateRow decimateRow_neon;
DecimatePlaneRows decimatePlane_neon, decimatePlaneFixed_neon;
DecimateRowFixed decimateRowHalf_neon, decimateRowTwoThirds_neon, decimateRowQuarter_neon;
DecimateRowFixed decimateRowFourThirds_neon, decimateRowEightThirds_neon;
#endif

}  // namespace vantrel
