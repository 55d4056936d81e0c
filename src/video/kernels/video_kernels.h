#pragma once

#include <cstdint>
#include <tuple>

#include "platform/cpu.h"
#include "platform/kernel_registry.h"
#include "video/kernels/decimate_kernels.h"
#include "video/kernels/decimate_pair_kernels.h"
#include "video/kernels/rgb_kernels.h"
#include "video/kernels/scale_kernels.h"
#include "video/kernels/scale_strategies.h"

namespace vantrel {

// The kernels one VideoEngine runs, chosen once when it is created.  Every
// entry has a scalar reference beside it that gives the same bytes.
struct VideoKernels {
    ConvertRowPairFn convertRowPairToRgb32 = nullptr;
    FilterVertical* filterVertical = nullptr;
    PlanHorizontal* planHorizontal = nullptr;
    DecimateRowFn decimateRow = nullptr;  // any step
    DecimateRowFixedFn decimateRowHalf = nullptr;
    DecimateRowFixedFn decimateRowTwoThirds = nullptr;
    DecimateRowFixedFn decimateRowQuarter = nullptr;
    DecimateRowFixedFn decimateRowFourThirds = nullptr;
    DecimateRowFixedFn decimateRowEightThirds = nullptr;
    DecimatePlaneRowsFn decimatePlane = nullptr;  // the rows above, a plane a call
    DecimatePairRowFn decimatePairRow = nullptr;  // interleaved pairs, any step

    static constexpr auto kSlots = std::make_tuple(
        &VideoKernels::convertRowPairToRgb32, &VideoKernels::filterVertical, &VideoKernels::planHorizontal,
        &VideoKernels::decimateRow, &VideoKernels::decimateRowHalf, &VideoKernels::decimateRowTwoThirds,
        &VideoKernels::decimateRowQuarter, &VideoKernels::decimateRowFourThirds, &VideoKernels::decimateRowEightThirds,
        &VideoKernels::decimatePlane, &VideoKernels::decimatePairRow);
    static constexpr const char* kSlotNames[] = {
        "convertRowPairToRgb32",  "filterVertical",       "planHorizontal",     "decimateRow",
        "decimateRowHalf",        "decimateRowTwoThirds", "decimateRowQuarter", "decimateRowFourThirds",
        "decimateRowEightThirds", "decimatePlane",        "decimatePairRow"};
};

// The ladder, slowest first: each level sets what it improves on the levels
// below it.  Tests, fuzz targets and benchmarks go through this one table.
inline constexpr KernelLevel<VideoKernels> VIDEO_KERNEL_LEVELS[] = {
    {"scalar", 0,
     [] {
         KernelAdds<VideoKernels> k;
         k.set(&VideoKernels::convertRowPairToRgb32, convertRowPairToRgb32_c);
         k.set(&VideoKernels::filterVertical, filterVertical_c);
         k.set(&VideoKernels::planHorizontal, planHorizontal_c);
         k.set(&VideoKernels::decimateRow, decimateRowPlan_c);
         k.set(&VideoKernels::decimateRowHalf, decimateRowHalf_c);
         k.set(&VideoKernels::decimateRowTwoThirds, decimateRowTwoThirds_c);
         k.set(&VideoKernels::decimateRowQuarter, decimateRowQuarter_c);
         k.set(&VideoKernels::decimateRowFourThirds, decimateRowFourThirds_c);
         k.set(&VideoKernels::decimateRowEightThirds, decimateRowEightThirds_c);
         k.set(&VideoKernels::decimatePlane, decimatePlane_c);
         k.set(&VideoKernels::decimatePairRow, decimatePairRow_c);
         return k;
     }()},
#if defined(__i386__) || defined(__x86_64__)
    // SSE2 has no byte shuffle: its any-step row gathers through the plan's
    // offsets, steps 4/3 and 8/3 included (their rows the reference's).
    {"sse2", CPU_SSE2,
     [] {
         KernelAdds<VideoKernels> k;
         k.set(&VideoKernels::convertRowPairToRgb32, convertRowPairToRgb32_sse2);
         k.set(&VideoKernels::filterVertical, filterVertical_sse2);
         k.set(&VideoKernels::planHorizontal, planHorizontalFor<CPU_SSE2>);
         k.set(&VideoKernels::decimateRow, decimateRow_sse2);
         k.set(&VideoKernels::decimateRowHalf, decimateRowHalf_sse2);
         k.set(&VideoKernels::decimateRowTwoThirds, decimateRowTwoThirds_sse2);
         k.set(&VideoKernels::decimateRowQuarter, decimateRowQuarter_sse2);
         k.set(&VideoKernels::decimatePlane, decimatePlane_sse2);
         k.set(&VideoKernels::decimatePairRow, decimatePairRow_sse2);
         return k;
     }()},
    // The horizontal strategies of each level are those of
    // HORIZONTAL_STRATEGIES its instructions allow.
    {"ssse3", CPU_SSE2 | CPU_SSSE3,
     [] {
         KernelAdds<VideoKernels> k;
         k.set(&VideoKernels::planHorizontal, planHorizontalFor<CPU_SSE2 | CPU_SSSE3>);
         k.set(&VideoKernels::decimateRow, decimateRow_ssse3);
         k.set(&VideoKernels::decimateRowHalf, decimateRowHalf_ssse3);
         k.set(&VideoKernels::decimateRowTwoThirds, decimateRowTwoThirds_ssse3);
         k.set(&VideoKernels::decimateRowQuarter, decimateRowQuarter_ssse3);
         k.set(&VideoKernels::decimateRowFourThirds, decimateRowFourThirds_ssse3);
         k.set(&VideoKernels::decimateRowEightThirds, decimateRowEightThirds_ssse3);
         k.set(&VideoKernels::decimatePlane, decimatePlane_ssse3);
         k.set(&VideoKernels::decimatePairRow, decimatePairRow_ssse3);
         return k;
     }()},
    // The AVX2 kernels hand short rows to the SSE2 ones, so need both.
    {"avx2", CPU_SSE2 | CPU_AVX2,
     [] {
         KernelAdds<VideoKernels> k;
         k.set(&VideoKernels::convertRowPairToRgb32, convertRowPairToRgb32_avx2);
         k.set(&VideoKernels::filterVertical, filterVertical_avx2);
         k.set(&VideoKernels::planHorizontal, planHorizontalFor<CPU_SSE2 | CPU_AVX2>);
         k.set(&VideoKernels::decimateRow, decimateRow_avx2);
         k.set(&VideoKernels::decimateRowHalf, decimateRowHalf_avx2);
         k.set(&VideoKernels::decimateRowTwoThirds, decimateRowTwoThirds_avx2);
         k.set(&VideoKernels::decimateRowQuarter, decimateRowQuarter_avx2);
         k.set(&VideoKernels::decimateRowFourThirds, decimateRowFourThirds_avx2);
         k.set(&VideoKernels::decimateRowEightThirds, decimateRowEightThirds_avx2);
         k.set(&VideoKernels::decimatePlane, decimatePlane_avx2);
         k.set(&VideoKernels::decimatePairRow, decimatePairRow_avx2);
         return k;
     }()},
    // The RGB rows and the scaler's passes at 512 bits; the rest is AVX2's.
    {"avx512", CPU_SSE2 | CPU_AVX2 | CPU_AVX512,
     [] {
         KernelAdds<VideoKernels> k;
         k.set(&VideoKernels::convertRowPairToRgb32, convertRowPairToRgb32_avx512);
         k.set(&VideoKernels::filterVertical, filterVertical_avx512);
         k.set(&VideoKernels::planHorizontal, planHorizontalFor<CPU_SSE2 | CPU_AVX2 | CPU_AVX512>);
         return k;
     }()},
#elif defined(__aarch64__)
    // NEON is part of the architecture.  The horizontal pass keeps the
    // reference but for the integer groups of mixed two-tap plans.
    {"neon", CPU_NEON,
     [] {
         KernelAdds<VideoKernels> k;
         k.set(&VideoKernels::convertRowPairToRgb32, convertRowPairToRgb32_neon);
         k.set(&VideoKernels::filterVertical, filterVertical_neon);
         k.set(&VideoKernels::planHorizontal, planHorizontal_neon);
         k.set(&VideoKernels::decimateRow, decimateRow_neon);
         k.set(&VideoKernels::decimateRowHalf, decimateRowHalf_neon);
         k.set(&VideoKernels::decimateRowTwoThirds, decimateRowTwoThirds_neon);
         k.set(&VideoKernels::decimateRowQuarter, decimateRowQuarter_neon);
         k.set(&VideoKernels::decimateRowFourThirds, decimateRowFourThirds_neon);
         k.set(&VideoKernels::decimateRowEightThirds, decimateRowEightThirds_neon);
         k.set(&VideoKernels::decimatePlane, decimatePlane_neon);
         k.set(&VideoKernels::decimatePairRow, decimatePairRow_neon);
         return k;
     }()},
#endif
};
static_assert(groundedLadder(VIDEO_KERNEL_LEVELS), "the scalar level sets every slot, every other improves one");

// A pure function of the mask: every level whose instructions are all in
// cpuFlags, bottom up.
VideoKernels selectVideoKernels(uint32_t cpuFlags);
// The same with the level that gave each slot, for benchmarks and reports.
KernelChoice<VideoKernels> describeVideoKernels(uint32_t cpuFlags);

}  // namespace vantrel
