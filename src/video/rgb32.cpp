#include "video/video_engine.h"
#include "video/video_frame.h"

namespace vantrel {

// The colour conversion lands separately.
int32_t VideoEngine::convertToRgb32(const VideoFrame* src, VideoFrame* dst) {
    int32_t r = validateVideoFrame(src);
    if (r != RESULT_OK) return r;
    r = validateVideoFrame(dst);
    if (r != RESULT_OK) return r;
    return RESULT_UNSUPPORTED;
}

}  // namespace vantrel
