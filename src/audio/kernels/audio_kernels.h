#pragma once

#include <cstdint>
#include <tuple>

#include "audio/kernels/resampler_kernels.h"
#include "audio/kernels/stereo_kernels.h"
#include "platform/cpu.h"
#include "platform/kernel_registry.h"

namespace vantrel {

// The kernels one AudioEngine runs, chosen once when it is created.
struct AudioKernels {
    PlanResamplerFilter* planResamplerFilter = nullptr;
    SplitStereo* splitStereo = nullptr;
    MergeStereo* mergeStereo = nullptr;
    MoveSamples* moveSamples = nullptr;

    // Every planner but the reference's chooses loops that read the phase
    // table.
    bool usesPhaseTable() const { return planResamplerFilter != planResamplerFilter_c; }

    static constexpr auto kSlots = std::make_tuple(&AudioKernels::planResamplerFilter, &AudioKernels::splitStereo,
                                                   &AudioKernels::mergeStereo, &AudioKernels::moveSamples);
    static constexpr const char* kSlotNames[] = {"planResamplerFilter", "splitStereo", "mergeStereo", "moveSamples"};
};

// The ladder, slowest first: each level sets what it improves on the levels
// below it.  Tests, fuzz targets and benchmarks go through this one table.
inline constexpr KernelLevel<AudioKernels> AUDIO_KERNEL_LEVELS[] = {
    {"scalar", 0,
     [] {
         KernelAdds<AudioKernels> k;
         k.set(&AudioKernels::planResamplerFilter, planResamplerFilter_c);
         k.set(&AudioKernels::splitStereo, splitStereo_c);
         k.set(&AudioKernels::mergeStereo, mergeStereo_c);
         k.set(&AudioKernels::moveSamples, moveSamples_c);
         return k;
     }()},
#if defined(__i386__) || defined(__x86_64__)
    {"sse2", CPU_SSE2,
     [] {
         KernelAdds<AudioKernels> k;
         k.set(&AudioKernels::planResamplerFilter, planResamplerFilter_sse2);
         k.set(&AudioKernels::splitStereo, splitStereo_sse2);
         k.set(&AudioKernels::mergeStereo, mergeStereo_sse2);
         k.set(&AudioKernels::moveSamples, moveSamples_sse2);
         return k;
     }()},
    {"avx2", CPU_SSE2 | CPU_AVX2,
     [] {
         KernelAdds<AudioKernels> k;
         k.set(&AudioKernels::planResamplerFilter, planResamplerFilter_avx2);
         k.set(&AudioKernels::moveSamples, moveSamples_avx2);
         return k;
     }()},
#elif defined(__aarch64__)
    {"neon", CPU_NEON,
     [] {
         KernelAdds<AudioKernels> k;
         k.set(&AudioKernels::planResamplerFilter, planResamplerFilter_neon);
         k.set(&AudioKernels::splitStereo, splitStereo_neon);
         k.set(&AudioKernels::mergeStereo, mergeStereo_neon);
         return k;
     }()},
#endif
};
static_assert(groundedLadder(AUDIO_KERNEL_LEVELS), "the scalar level sets every slot, every other improves one");

// Every level whose instructions are all in cpuFlags, bottom up.
AudioKernels selectAudioKernels(uint32_t cpuFlags);
// The same with the level that gave each slot, for benchmarks and reports.
KernelChoice<AudioKernels> describeAudioKernels(uint32_t cpuFlags);

}  // namespace vantrel
