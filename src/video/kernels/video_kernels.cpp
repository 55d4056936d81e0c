#include "video/kernels/video_kernels.h"

#include "video/kernels/rgb_kernels.h"
#include "video/kernels/scale_kernels.h"
#include "platform/cpu.h"

namespace vantrel {

VideoKernels selectVideoKernels(uint32_t cpuFlags) {
    VideoKernels k;
    k.convertRowPairToRgb32 = convertRowPairToRgb32_c;
    k.filterVertical = filterVertical_c;
    k.filterHorizontal = filterHorizontal_c;
    k.planHorizontal = planHorizontal_c;
    k.decimateRow = decimateRow_c;
#if defined(__i386__) || defined(__x86_64__)
    if (cpuFlags & CPU_SSE2) k.convertRowPairToRgb32 = convertRowPairToRgb32_sse2;
    if ((cpuFlags & (CPU_SSE2 | CPU_AVX2)) == (CPU_SSE2 | CPU_AVX2))
        k.convertRowPairToRgb32 = convertRowPairToRgb32_avx2;
    if (cpuFlags & CPU_SSE2) {
        k.filterVertical = filterVertical_sse2;
        k.filterHorizontal = filterHorizontal_sse2;
        k.planHorizontal = planHorizontal_sse2;
        k.decimateRow = decimateRow_sse2;
    }
    if ((cpuFlags & (CPU_SSE2 | CPU_SSSE3)) == (CPU_SSE2 | CPU_SSSE3)) {
        k.filterHorizontal = filterHorizontal_ssse3;
        k.planHorizontal = planHorizontal_ssse3;
    }
    if ((cpuFlags & (CPU_SSE2 | CPU_AVX2)) == (CPU_SSE2 | CPU_AVX2)) {
        k.filterVertical = filterVertical_avx2;
        k.filterHorizontal = filterHorizontal_avx2;
        k.planHorizontal = planHorizontal_avx2;
        k.decimateRow = decimateRow_avx2;
    }
#endif
    (void)cpuFlags;
    return k;
}

}  // namespace vantrel
