#pragma once

#include <cstdint>

namespace vantrel {

struct ResamplerState;
struct ResamplerPhaseTable;

// Computes every output of one run from state's window and time register,
// stores them at out, leaves time past the last one and returns the count.
// The reference reads the wing tables by the rule; the others read the
// phase table, which must be usable.
using ResamplerFilter = uint32_t(ResamplerState* state, const ResamplerPhaseTable* table, int16_t* out);
using ResamplerFilterFn = ResamplerFilter*;

// Outputs of one run: ceil(blockTime / step).  The set-up keeps
// blockTime + step below 2^32, so 32-bit x86 divides in one instruction
// rather than through the 64-bit helper; the wide division is kept for a
// state that does not.
inline uint32_t outputsPerRun(uint32_t blockTime, uint32_t step) {
    const uint32_t end = blockTime + step - 1;
    if (end >= blockTime) return end / step;
    return static_cast<uint32_t>((uint64_t(blockTime) + step - 1) / step);
}

// Stereo into and out of the converter's two channel states: frames
// interleaved pairs of in go to left and right; frames samples of left and
// right go interleaved to out, which may sit at any address.
using SplitStereo = void(const int16_t* in, int16_t* left, int16_t* right, uint32_t frames);
using MergeStereo = void(const int16_t* left, const int16_t* right, uint8_t* out, uint32_t frames);

// The converter's sample moves: count samples from src to dst, front to
// back, where dst lies below src or the two do not overlap.
using MoveSamples = void(int16_t* dst, const int16_t* src, uint32_t count);

// The kernels one AudioEngine runs, chosen once when it is created.
struct AudioKernels {
    ResamplerFilterFn resamplerFilter;
    bool usesPhaseTable;
    SplitStereo* splitStereo;
    MergeStereo* mergeStereo;
    MoveSamples* moveSamples;
};

AudioKernels selectAudioKernels(uint32_t cpuFlags);

ResamplerFilter resamplerFilter_c;
SplitStereo splitStereo_c;
MergeStereo mergeStereo_c;
MoveSamples moveSamples_c;
#if defined(__i386__) || defined(__x86_64__)
ResamplerFilter resamplerFilter_sse2, resamplerFilter_avx2;
SplitStereo splitStereo_sse2;
MergeStereo mergeStereo_sse2;
MoveSamples moveSamples_sse2, moveSamples_avx2;
#elif defined(__aarch64__)
ResamplerFilter resamplerFilter_neon;
SplitStereo splitStereo_neon;
MergeStereo mergeStereo_neon;
#endif

// Every variant this build has, reference first, for tests and benchmarks.
struct AudioKernelVariant {
    const char* name;
    uint32_t requiredFlags;
    AudioKernels kernels;
};
#if defined(__i386__) || defined(__x86_64__)
constexpr int AUDIO_KERNEL_VARIANT_COUNT = 3;
#elif defined(__aarch64__)
constexpr int AUDIO_KERNEL_VARIANT_COUNT = 2;
#else
constexpr int AUDIO_KERNEL_VARIANT_COUNT = 1;
#endif
extern const AudioKernelVariant AUDIO_KERNEL_VARIANTS[AUDIO_KERNEL_VARIANT_COUNT];

}  // namespace vantrel
