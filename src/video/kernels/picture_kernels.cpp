/*
 * Resolves the picture kernel ladder for a CPU mask, with or without the level behind each slot.
 */
#include "video/kernels/picture_kernels.h"

namespace vantrel {

PictureKernels selectPictureKernels(uint32_t cpuFlags) {
    return chooseKernels(PICTURE_KERNEL_LEVELS, cpuFlags).kernels;
}

KernelChoice<PictureKernels> describePictureKernels(uint32_t cpuFlags) {
    return chooseKernels(PICTURE_KERNEL_LEVELS, cpuFlags);
}

}  // namespace vantrel
