#include "video/kernels/video_kernels.h"

namespace vantrel {

VideoKernels selectVideoKernels(uint32_t cpuFlags) { return chooseKernels(VIDEO_KERNEL_LEVELS, cpuFlags).kernels; }

KernelChoice<VideoKernels> describeVideoKernels(uint32_t cpuFlags) {
    return chooseKernels(VIDEO_KERNEL_LEVELS, cpuFlags);
}

}  // namespace vantrel
