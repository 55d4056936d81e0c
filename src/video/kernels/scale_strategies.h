#pragma once

// The horizontal pass's strategies, one table for every planner and for the
// tests: a planner for a mask of CpuFlag bits takes the first strategy, in
// table order, whose instructions the mask allows and whose plan takes the
// table; with none, the reference rows.  Included by files built at the
// baseline only (the planners' code must not depend on an ISA's flags).

#include <cstdint>

#include "platform/cpu.h"
#include "video/kernels/scale_kernels.h"

namespace vantrel {

struct HorizontalStrategy {
    const char* name;
    uint32_t requiredFlags;
    PlanShuffles* plan;  // null: takes any table
    HorizontalRows* rows;
    bool keptOnly = false;  // its plans cost too much to make for one call
};

#if defined(__i386__) || defined(__x86_64__)
// The SSE2 two-tap strip's plan for a table whose sums stay below 256.
PlanShuffles planTwoTapStripWithinOne_sse2;
// The AVX2 two-tap rows' plan for a table whose sums stay below 256.
PlanShuffles planTwoTapShufflesWithinOne;

// Fastest first within each instruction set, the wider sets first: a set
// ends with a strategy that takes any table, or falls through to the next.
inline constexpr HorizontalStrategy HORIZONTAL_STRATEGIES[] = {
    // Dyadic two-tap tables (enlargements by 2 and 4) in 16-bit integers,
    // at 256 bits for AVX-512 processors too.
    {"two-tap dyadic avx2", CPU_SSE2 | CPU_AVX2, planTwoTapDyadic, horizontalTwoTapDyadicRows_avx2},
    // Two-tap tables whose weight pairs mostly have an integer form (whole
    // and half ratios, 1.5 and 3 among them), likewise.
    {"two-tap mixed avx2", CPU_SSE2 | CPU_AVX2, planTwoTapMixed, horizontalTwoTapMixedRows_avx2, true},
    {"two-tap avx512", CPU_SSE2 | CPU_AVX2 | CPU_AVX512, planTwoTapShuffles, horizontalTwoTapRows_avx512},
    {"row-taps avx512", CPU_SSE2 | CPU_AVX2 | CPU_AVX512, planRowTapShufflesWide, horizontalRowTapRows_avx512},
    {"two-tap avx2, sums below 256", CPU_SSE2 | CPU_AVX2, planTwoTapShufflesWithinOne,
     horizontalTwoTapRowsWithinOne_avx2},
    {"two-tap avx2", CPU_SSE2 | CPU_AVX2, planTwoTapShuffles, horizontalTwoTapRows_avx2},
    {"row-taps avx2", CPU_SSE2 | CPU_AVX2, planRowTapShuffles, horizontalRowTapRows_avx2},
    {"strip avx2", CPU_SSE2 | CPU_AVX2, nullptr, horizontalStripRows_avx2},
    // Two taps stay with the SSE2 strip, but for mixed plans: at 128 bits
    // the shuffle rows convert each sample once per tap, and measure about
    // 20% slower, which the integer groups more than make up.
    {"two-tap mixed ssse3", CPU_SSE2 | CPU_SSSE3, planTwoTapMixed, horizontalTwoTapMixedRows_ssse3, true},
    {"row-taps ssse3", CPU_SSE2 | CPU_SSSE3, planRowTapShuffles, horizontalRowTapRows_ssse3},
    {"two-tap strip sse2, sums below 256", CPU_SSE2, planTwoTapStripWithinOne_sse2,
     horizontalTwoTapStripRowsWithinOne_sse2},
    {"two-tap strip sse2", CPU_SSE2, planTwoTapStrip_sse2, horizontalTwoTapStripRows_sse2},
    {"strip sse2, sums below 256", CPU_SSE2, tableWithinOne, horizontalStripRowsWithinOne_sse2},
    {"strip sse2", CPU_SSE2, nullptr, horizontalStripRows_sse2},
};
#endif

// The plan of the first strategy cpuFlags (and kept) allows that takes the
// table.
HorizontalPlan planHorizontalStrategy(uint32_t cpuFlags, const int32_t* taps, const float* weights, int32_t tapCount,
                                      int32_t srcWidth, int32_t dstWidth, void* work, bool kept);

// A kernel table's planner: the strategies of one level's instructions.
template <uint32_t kCpuFlags>
HorizontalPlan planHorizontalFor(const int32_t* taps, const float* weights, int32_t tapCount, int32_t srcWidth,
                                 int32_t dstWidth, void* work, bool kept) {
    return planHorizontalStrategy(kCpuFlags, taps, weights, tapCount, srcWidth, dstWidth, work, kept);
}

}  // namespace vantrel
