#pragma once

#include <cstdint>

#include "video/kernels/video_kernels.h"

namespace vantrel {

// Converts a planar 4:2:0 frame to bottom-up 32-bit pixels: source row r
// lands in destination row height - 1 - r.  width and height are even and
// at least 16; the planes' rows are width (luma) and width / 2 (chroma)
// bytes long with no gaps.
void convertYuv420ToRgb32(ConvertRowPairFn convertRowPair, const uint8_t* luma, const uint8_t* u, const uint8_t* v,
                          uint8_t* destination, uint32_t destinationStride, uint32_t width, uint32_t height);

}  // namespace vantrel
