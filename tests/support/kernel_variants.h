#pragma once

#include <cstdio>
#include <vector>

#include "platform/cpu.h"
#include "platform/kernel_registry.h"

namespace vantrel {

// One level of an engine's ladder as tests, fuzz targets and benchmarks
// see it: what the level adds (the slots to prove against the reference
// there) and the whole table an engine limited to its flags runs.
template <typename Kernels>
struct KernelVariant {
    const char* name;
    uint32_t requiredFlags;
    Kernels adds;
    Kernels kernels;
};
struct VideoKernels;
struct AudioKernels;
struct StreamKernels;
struct PictureKernels;
using VideoKernelVariant = KernelVariant<VideoKernels>;
using AudioKernelVariant = KernelVariant<AudioKernels>;
using StreamKernelVariant = KernelVariant<StreamKernels>;
using PictureKernelVariant = KernelVariant<PictureKernels>;

// The levels of a ladder (VIDEO_KERNEL_LEVELS, AUDIO_KERNEL_LEVELS,
// STREAM_KERNEL_LEVELS) that
// this processor can run, in ladder order, so a level added to it is tested,
// fuzzed and benchmarked everywhere.  The levels left out are named on
// stderr unless quiet.
template <typename Kernels, size_t N>
std::vector<KernelVariant<Kernels>> runnableVariants(const KernelLevel<Kernels> (&ladder)[N], const char* what,
                                                     bool quiet = false) {
    const uint32_t cpu = detectCpuFlags();
    std::vector<KernelVariant<Kernels>> out;
    for (const KernelLevel<Kernels>& level : ladder) {
        if ((cpu & level.requiredFlags) == level.requiredFlags) {
            out.push_back({level.name, level.requiredFlags, level.adds.kernels,
                           chooseKernels(ladder, level.requiredFlags).kernels});
        } else if (!quiet) {
            std::fprintf(stderr, "%s: variant %s skipped, not supported by this processor\n", what, level.name);
        }
    }
    return out;
}

}  // namespace vantrel
