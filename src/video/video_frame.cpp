#include "video/video_frame.h"

namespace vantrel {

int32_t validateVideoFrame(const VideoFrame* frame) {
    if (!frame) return RESULT_INVALID_PARAM;
    if (!frame->data) return RESULT_INVALID_PARAM;
    const uint32_t w = frame->width;
    const uint32_t h = frame->height;
    if (w < 16 || h < 16) return RESULT_INVALID_PARAM;
    if ((w & 1) || (h & 1)) return RESULT_INVALID_PARAM;
    // Every product a video operation forms is at most w * h * 5 (the RGB
    // size w * h * 4 included); a frame beyond that would wrap in 32 bits.
    const uint64_t area = static_cast<uint64_t>(w) * h;
    if (area * 5 > UINT32_MAX) return RESULT_INVALID_PARAM;
    const uint32_t format = frame->format;
    if (format < VIDEO_FORMAT_YUV420) return RESULT_UNSUPPORTED;
    if (format == VIDEO_FORMAT_YUV420 || format == VIDEO_FORMAT_YUV420_ALT) {
        return frame->size < static_cast<uint32_t>(area * 3 / 2) ? RESULT_INVALID_PARAM : RESULT_OK;
    }
    if (format == VIDEO_FORMAT_RGB32) {
        return frame->size < static_cast<uint32_t>(area * 4) ? RESULT_INVALID_PARAM : RESULT_OK;
    }
    return RESULT_UNSUPPORTED;
}

PlanarLayout planarLayout(uint32_t width, uint32_t height) {
    PlanarLayout p;
    p.lumaSize = width * height;
    p.vOffset = p.lumaSize;
    p.uOffset = p.lumaSize * 5 / 4;
    p.chromaSize = (width / 2) * (height / 2);
    p.frameSize = p.lumaSize * 3 / 2;
    return p;
}

}  // namespace vantrel
