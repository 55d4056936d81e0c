#pragma once

#include <cstdint>

#include "video/kernels/scale_kernels.h"

namespace vantrel {

// Converts one pair of luma rows sharing one chroma row to 32-bit pixels
// (blue, green, red, green), chromaCount chroma samples = 2 * chromaCount
// pixels in each target row.
using ConvertRowPairFn = void (*)(uint8_t* upperTarget, uint8_t* lowerTarget,
                                  const uint8_t* upperLuma, const uint8_t* lowerLuma,
                                  const uint8_t* uRow, const uint8_t* vRow,
                                  uint32_t chromaCount);

// The kernels one VideoEngine runs, chosen once when it is created.  Every
// entry has a scalar reference beside it that gives the same bytes.
struct VideoKernels {
    ConvertRowPairFn convertRowPairToRgb32;
    FilterVertical* filterVertical;
    FilterHorizontal* filterHorizontal;
    PlanHorizontal* planHorizontal;
    DecimateRowFn decimateRow;
};

// A pure function of the mask: the fastest variant of each kernel whose
// instructions are all in cpuFlags (CpuFlag bits).
VideoKernels selectVideoKernels(uint32_t cpuFlags);

}  // namespace vantrel
