#pragma once

#include <cstdint>

#include "video/kernels/decimate_kernels.h"
#include "video/kernels/scale_kernels.h"

namespace vantrel {

// Converts one pair of luma rows sharing one chroma row to 32-bit pixels
// (blue, green, red, green), chromaCount chroma samples = 2 * chromaCount
// pixels in each target row.
using ConvertRowPair = void(uint8_t* upperTarget, uint8_t* lowerTarget, const uint8_t* upperLuma,
                            const uint8_t* lowerLuma, const uint8_t* uRow, const uint8_t* vRow,
                            uint32_t chromaCount);
using ConvertRowPairFn = ConvertRowPair*;

// The kernels one VideoEngine runs, chosen once when it is created.  Every
// entry has a scalar reference beside it that gives the same bytes.
struct VideoKernels {
    ConvertRowPairFn convertRowPairToRgb32;
    FilterVertical* filterVertical;
    FilterHorizontal* filterHorizontal;
    PlanHorizontal* planHorizontal;
    DecimateRowFn decimateRow;  // any step
    DecimateRowFixedFn decimateRowHalf;
    DecimateRowFixedFn decimateRowTwoThirds;
};

// Every set of kernels this build has, slowest first, the scalar
// references first of all; tests, fuzz targets and benchmarks go through
// this one table.
struct VideoKernelVariant {
    const char* name;
    uint32_t requiredFlags;  // CpuFlag bits the row's kernels execute
    VideoKernels kernels;
};
#if defined(__i386__) || defined(__x86_64__)
constexpr int VIDEO_KERNEL_VARIANT_COUNT = 5;
#elif defined(__aarch64__)
constexpr int VIDEO_KERNEL_VARIANT_COUNT = 2;
#else
constexpr int VIDEO_KERNEL_VARIANT_COUNT = 1;
#endif
extern const VideoKernelVariant VIDEO_KERNEL_VARIANTS[VIDEO_KERNEL_VARIANT_COUNT];

// A pure function of the mask: the last row of the table whose
// instructions are all in cpuFlags.
VideoKernels selectVideoKernels(uint32_t cpuFlags);

}  // namespace vantrel
