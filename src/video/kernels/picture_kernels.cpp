#include "video/kernels/picture_kernels.h"

#include "platform/cpu.h"

namespace vantrel {

extern const PictureKernelVariant PICTURE_KERNEL_VARIANTS[PICTURE_KERNEL_VARIANT_COUNT] = {
    {"scalar", 0, {convertRowHalf_c, convertRowFull_c, convertRowPairs_c, nullptr, splitPairs_c, mergePairs_c}},
#if defined(__i386__) || defined(__x86_64__)
    {"sse2", CPU_SSE2, {convertRowHalf_sse2, convertRowFull_sse2, convertRowPairs_sse2, nullptr, splitPairs_sse2, mergePairs_sse2}},
    // The AVX2 rows hand their rests to the scalar rows, the pair rows to SSE2.
    {"avx2", CPU_SSE2 | CPU_AVX2, {convertRowHalf_avx2, convertRowFull_avx2, convertRowPairs_avx2, convertRowPairHalf_avx2, splitPairs_avx2,
      mergePairs_avx2}},
    // The converter rows at 512 bits, their rests at 256.
    {"avx512", CPU_SSE2 | CPU_AVX2 | CPU_AVX512, {convertRowHalf_avx512, convertRowFull_avx512, convertRowPairs_avx512, nullptr, nullptr, nullptr}},
#elif defined(__aarch64__)
    {"neon", CPU_NEON, {convertRowHalf_neon, convertRowFull_neon, convertRowPairs_neon, nullptr, splitPairs_neon, mergePairs_neon}},
#endif
};

PictureKernels selectPictureKernels(uint32_t cpuFlags) {
    PictureKernels chosen = PICTURE_KERNEL_VARIANTS[0].kernels;
    for (const PictureKernelVariant& v : PICTURE_KERNEL_VARIANTS) {
        if ((cpuFlags & v.requiredFlags) != v.requiredFlags) continue;
        const PictureKernels& k = v.kernels;
        if (k.convertRowHalf) chosen.convertRowHalf = k.convertRowHalf;
        if (k.convertRowFull) chosen.convertRowFull = k.convertRowFull;
        if (k.convertRowPairs) chosen.convertRowPairs = k.convertRowPairs;
        if (k.convertRowPairHalf) chosen.convertRowPairHalf = k.convertRowPairHalf;
        if (k.splitPairs) chosen.splitPairs = k.splitPairs;
        if (k.mergePairs) chosen.mergePairs = k.mergePairs;
    }
    return chosen;
}

const char* selectedPictureVariant(uint32_t cpuFlags) {
    const char* name = PICTURE_KERNEL_VARIANTS[0].name;
    for (const PictureKernelVariant& v : PICTURE_KERNEL_VARIANTS)
        if ((cpuFlags & v.requiredFlags) == v.requiredFlags && v.kernels.convertRowHalf) name = v.name;
    return name;
}

}  // namespace vantrel
