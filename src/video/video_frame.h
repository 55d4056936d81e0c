#pragma once

#include <cstdint>

#include "vantrel.h"

namespace vantrel {

// The one validation rule every video operation applies to both of its
// frames, source first, before it touches a sample.
int32_t validateVideoFrame(const VideoFrame* frame);

// Offsets of the planes of a planar 4:2:0 frame of w x h (both even).  The
// plane right after luma is V (Cr); the last one is U (Cb).  Validation
// guarantees that w * h * 5 fits in 32 bits.
struct PlanarLayout {
    uint32_t lumaSize;    // w * h
    uint32_t vOffset;     // w * h
    uint32_t uOffset;     // w * h * 5 / 4
    uint32_t chromaSize;  // (w / 2) * (h / 2)
    uint32_t frameSize;   // w * h * 3 / 2
};

PlanarLayout planarLayout(uint32_t width, uint32_t height);

}  // namespace vantrel
