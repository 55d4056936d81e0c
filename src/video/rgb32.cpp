#include "video/rgb32.h"

#include <cstddef>

namespace vantrel {

void convertYuv420ToRgb32(ConvertRowPairFn convertRowPair, const uint8_t* luma, const uint8_t* u, const uint8_t* v,
                          uint8_t* destination, uint32_t destinationStride, uint32_t width, uint32_t height) {
    const uint32_t chromaCount = width / 2;
    // Pointer steps rather than products of row numbers: nothing here can
    // wrap, whatever the frame's height.
    uint8_t* upperTarget = destination + static_cast<size_t>(height - 1) * destinationStride;
    for (uint32_t rows = height; rows != 0; rows -= 2) {
        uint8_t* lowerTarget = upperTarget - destinationStride;
        convertRowPair(upperTarget, lowerTarget, luma, luma + width, u, v, chromaCount);
        luma += 2 * static_cast<size_t>(width);
        u += chromaCount;
        v += chromaCount;
        // The lower target of the last pair is destination row 0: stop
        // before stepping in front of the buffer.
        if (rows > 2) upperTarget = lowerTarget - destinationStride;
    }
}

}  // namespace vantrel
