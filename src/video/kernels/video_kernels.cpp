#include "video/kernels/video_kernels.h"

#include "video/kernels/decimate_kernels.h"
#include "video/kernels/rgb_kernels.h"
#include "video/kernels/scale_kernels.h"
#include "platform/cpu.h"

namespace vantrel {

extern const VideoKernelVariant VIDEO_KERNEL_VARIANTS[VIDEO_KERNEL_VARIANT_COUNT] = {
    {"scalar", 0,
     {convertRowPairToRgb32_c, filterVertical_c, filterHorizontal_c, planHorizontal_c, decimateRowPlan_c,
      decimateRowHalf_c, decimateRowTwoThirds_c}},
#if defined(__i386__) || defined(__x86_64__)
    {"sse2", CPU_SSE2,
     {convertRowPairToRgb32_sse2, filterVertical_sse2, filterHorizontal_sse2, planHorizontal_sse2, decimateRow_sse2,
      decimateRowHalf_sse2, decimateRowTwoThirds_sse2}},
    // SSSE3's horizontal rows fall back on the SSE2 strip.
    {"ssse3", CPU_SSE2 | CPU_SSSE3,
     {convertRowPairToRgb32_sse2, filterVertical_sse2, filterHorizontal_ssse3, planHorizontal_ssse3, decimateRow_ssse3,
      decimateRowHalf_ssse3, decimateRowTwoThirds_ssse3}},
    // The AVX2 kernels hand short rows to the SSE2 ones, so need both.
    {"avx2", CPU_SSE2 | CPU_AVX2,
     {convertRowPairToRgb32_avx2, filterVertical_avx2, filterHorizontal_avx2, planHorizontal_avx2, decimateRow_avx2,
      decimateRowHalf_avx2, decimateRowTwoThirds_avx2}},
    // The RGB rows and the scaler's passes at 512 bits; the rest is AVX2's.
    {"avx512", CPU_SSE2 | CPU_AVX2 | CPU_AVX512,
     {convertRowPairToRgb32_avx512, filterVertical_avx512, filterHorizontal_avx512, planHorizontal_avx512,
      decimateRow_avx2, decimateRowHalf_avx2, decimateRowTwoThirds_avx2}},
#elif defined(__aarch64__)
    // NEON is part of the architecture.  The horizontal pass gathers its
    // samples and keeps the reference, as the any-step row does on x86.
    {"neon", CPU_NEON,
     {convertRowPairToRgb32_neon, filterVertical_neon, filterHorizontal_c, planHorizontal_c, decimateRow_neon,
      decimateRowHalf_neon, decimateRowTwoThirds_neon}},
#endif
};

VideoKernels selectVideoKernels(uint32_t cpuFlags) {
    VideoKernels chosen = VIDEO_KERNEL_VARIANTS[0].kernels;
    for (const VideoKernelVariant& v : VIDEO_KERNEL_VARIANTS)
        if ((cpuFlags & v.requiredFlags) == v.requiredFlags) chosen = v.kernels;
    return chosen;
}

}  // namespace vantrel
