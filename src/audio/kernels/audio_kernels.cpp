/*
 * Hands the caller's CPU mask and one shared ladder to chooseKernels, so selection and description
 * agree.
 */
#include "audio/kernels/audio_kernels.h"

namespace vantrel {

AudioKernels selectAudioKernels(uint32_t cpuFlags) { return chooseKernels(AUDIO_KERNEL_LEVELS, cpuFlags).kernels; }

KernelChoice<AudioKernels> describeAudioKernels(uint32_t cpuFlags) {
    return chooseKernels(AUDIO_KERNEL_LEVELS, cpuFlags);
}

}  // namespace vantrel
