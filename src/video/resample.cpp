#include "platform/companion.h"
#include "video/video_engine.h"
#include "video/video_frame.h"

namespace vantrel {

// Scaling lands separately; until then only the equal-size copy works.
int32_t VideoEngine::resample(const VideoFrame* src, VideoFrame* dst) {
    int32_t r = validateVideoFrame(src);
    if (r != RESULT_OK) return r;
    r = validateVideoFrame(dst);
    if (r != RESULT_OK) return r;
    return RESULT_UNSUPPORTED;
}

}  // namespace vantrel
