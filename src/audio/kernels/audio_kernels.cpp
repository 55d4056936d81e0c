/*
 * Lists the sets of kernels built for this architecture and picks one by CPU flags, returning a
 * copy of its function pointers.
 */
#include "audio/kernels/audio_kernels.h"

#include "platform/cpu.h"

namespace vantrel {

// A count above the rows given here would leave a zeroed last entry, whose flags of 0 match any
// mask, so null kernels would be chosen.
extern const AudioKernelVariant AUDIO_KERNEL_VARIANTS[AUDIO_KERNEL_VARIANT_COUNT] = {
    {"scalar", 0, {resamplerFilter_c, false, splitStereo_c, mergeStereo_c, moveSamples_c}},
#if defined(__i386__) || defined(__x86_64__)
    {"sse2", CPU_SSE2, {resamplerFilter_sse2, true, splitStereo_sse2, mergeStereo_sse2, moveSamples_sse2}},
    {"avx2", CPU_SSE2 | CPU_AVX2, {resamplerFilter_avx2, true, splitStereo_sse2, mergeStereo_sse2, moveSamples_avx2}},
#elif defined(__aarch64__)
    {"neon", CPU_NEON, {resamplerFilter_neon, true, splitStereo_neon, mergeStereo_neon, moveSamples_c}},
#endif
};

AudioKernels selectAudioKernels(uint32_t cpuFlags) {
    // The last variant whose instructions the mask allows: they are listed
    // slowest first.
    AudioKernels chosen = AUDIO_KERNEL_VARIANTS[0].kernels;
    // All required bits must be set: on x86 a mask with only CPU_SSE2 stops at sse2.
    for (const AudioKernelVariant& v : AUDIO_KERNEL_VARIANTS)
        if ((cpuFlags & v.requiredFlags) == v.requiredFlags) chosen = v.kernels;
    return chosen;
}

}  // namespace vantrel
