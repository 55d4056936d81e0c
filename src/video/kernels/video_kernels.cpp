#include "video/kernels/video_kernels.h"

#include "video/kernels/rgb_kernels.h"
#include "platform/cpu.h"

namespace vantrel {

VideoKernels selectVideoKernels(uint32_t cpuFlags) {
    VideoKernels k;
    k.convertRowPairToRgb32 = convertRowPairToRgb32_c;
    (void)cpuFlags;
    return k;
}

}  // namespace vantrel
