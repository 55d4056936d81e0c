#pragma once

#include <cstdint>

#include "audio/kernels/resampler_kernels.h"
#include "audio/kernels/stereo_kernels.h"

namespace vantrel {

// The kernels one AudioEngine runs, chosen once when it is created.
struct AudioKernels {
    ResamplerFilterFn resamplerFilter;
    bool usesPhaseTable;
    SplitStereo* splitStereo;
    MergeStereo* mergeStereo;
    MoveSamples* moveSamples;
};

AudioKernels selectAudioKernels(uint32_t cpuFlags);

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
