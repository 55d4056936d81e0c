#include "video/rgb32.h"

#include <cstddef>

#include "video/video_engine.h"
#include "video/video_frame.h"

namespace vantrel {

void convertYuv420ToRgb32(ConvertRowPairFn convertRowPair, const uint8_t* luma, const uint8_t* u,
                          const uint8_t* v, uint8_t* destination, uint32_t destinationStride,
                          uint32_t width, uint32_t height) {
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

int32_t VideoEngine::convertToRgb32(const VideoFrame* src, VideoFrame* dst) {
    int32_t r = validateVideoFrame(src);
    if (r != RESULT_OK) return r;
    r = validateVideoFrame(dst);
    if (r != RESULT_OK) return r;
    // The loops run on the destination's dimensions and read the source
    // with them: the two must agree.  A destination of a planar format
    // passes validation with only w * h * 3 / 2 bytes, so the RGB size is
    // checked here (validation keeps w * h * 4 within 32 bits).
    if (src->width != dst->width || src->height != dst->height) return RESULT_INVALID_PARAM;
    const uint32_t width = dst->width, height = dst->height;
    const uint32_t rgbSize = width * height * 4;
    if (dst->size < rgbSize) return RESULT_INVALID_PARAM;

    const uint8_t* s = static_cast<const uint8_t*>(src->data);
    const PlanarLayout layout = planarLayout(width, height);
    // The plane after luma is V; U is the last one.
    convertYuv420ToRgb32(kernels_.convertRowPairToRgb32, s, s + layout.uOffset, s + layout.vOffset,
                         static_cast<uint8_t*>(dst->data), width * 4, width, height);
    dst->size = rgbSize;
    return RESULT_OK;
}

}  // namespace vantrel
