#pragma once

#include "video/kernels/video_kernels.h"

namespace vantrel {

void convertRowPairToRgb32_c(uint8_t* upperTarget, uint8_t* lowerTarget, const uint8_t* upperLuma,
                             const uint8_t* lowerLuma, const uint8_t* uRow, const uint8_t* vRow,
                             uint32_t chromaCount);

}  // namespace vantrel
