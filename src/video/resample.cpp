#include "platform/fpenv.h"
#include "video/resample_path.h"
#include "video/video_engine.h"
#include "video/video_frame.h"

namespace vantrel {

int32_t VideoEngine::resample(const VideoFrame* src, VideoFrame* dst) {
    int32_t r = validateVideoFrame(src);
    if (r != RESULT_OK) return r;
    r = validateVideoFrame(dst);
    if (r != RESULT_OK) return r;
    const uint32_t ws = src->width, hs = src->height, wd = dst->width, hd = dst->height;
    // The choice of path and both scalers round to nearest whatever the
    // host thread set.
    ScopedFloatEnvironment floatEnvironment;
    switch (resamplePath(ws, hs, wd, hd)) {
    case ResamplePath::Copy: copyWholeFrame(src, dst); return RESULT_OK;
    case ResamplePath::Fast: return scaleFast(src, dst);
    case ResamplePath::General: break;
    }
    return scaleGeneral(src, dst);
}

}  // namespace vantrel
