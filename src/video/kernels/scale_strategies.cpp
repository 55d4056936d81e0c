/*
 * Turns a CPU mask and a tap table into a horizontal plan, trying strategies in order until one
 * accepts; the two wrappers add a sum check to existing planners.
 */
#include "video/kernels/scale_strategies.h"

namespace vantrel {

#if defined(__i386__) || defined(__x86_64__)
bool planTwoTapStripWithinOne_sse2(const int32_t* taps, const float* weights, int32_t tapCount, int32_t srcWidth,
                                   int32_t dstWidth, void* work) {
    // The check comes first, so a table it refuses costs no plan building and the caller moves on
    // to the next strategy.
    return tableWithinOne(taps, weights, tapCount, srcWidth, dstWidth, work) &&
           planTwoTapStrip_sse2(taps, weights, tapCount, srcWidth, dstWidth, work);
}

bool planTwoTapShufflesWithinOne(const int32_t* taps, const float* weights, int32_t tapCount, int32_t srcWidth,
                                 int32_t dstWidth, void* work) {
    return tableWithinOne(taps, weights, tapCount, srcWidth, dstWidth, work) &&
           planTwoTapShuffles(taps, weights, tapCount, srcWidth, dstWidth, work);
}
#endif

HorizontalPlan planHorizontalStrategy(uint32_t cpuFlags, const int32_t* taps, const float* weights, int32_t tapCount,
                                      int32_t srcWidth, int32_t dstWidth, void* work, bool kept) {
#if defined(__i386__) || defined(__x86_64__)
    for (const HorizontalStrategy& s : HORIZONTAL_STRATEGIES) {
        // All required bits must be present: CPU_SSE2 alone skips an entry that also needs
        // CPU_AVX2.
        if ((cpuFlags & s.requiredFlags) != s.requiredFlags || (s.keptOnly && !kept)) continue;
        // A refusal just continues the loop, so a later strategy may receive a work area that an
        // earlier attempt was already given.
        if (!s.plan || s.plan(taps, weights, tapCount, srcWidth, dstWidth, work))
            return {s.rows, taps, weights, tapCount, srcWidth, dstWidth, work};
    }
#else
    (void)cpuFlags;
#endif
    // On x86 this is reached only without CPU_SSE2, as the table's last entry needs nothing else
    // and takes any table.
    return planHorizontal_c(taps, weights, tapCount, srcWidth, dstWidth, work, kept);
}

}  // namespace vantrel
