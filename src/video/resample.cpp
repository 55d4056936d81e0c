#include "platform/fpenv.h"
#include "video/video_engine.h"
#include "video/video_frame.h"

namespace vantrel {

namespace {

// Same-aspect reductions of sources with sides in multiples of 4 take the
// fast path; the ratios are compared exactly, in single precision.
bool takesFastPath(uint32_t ws, uint32_t hs, uint32_t wd, uint32_t hd) {
    if (hs < hd || ws < wd) return false;
    if (ws % 4 != 0 || hs % 4 != 0) return false;
    const float srcAspect = static_cast<float>(ws) / static_cast<float>(hs);
    const float dstAspect = static_cast<float>(wd) / static_cast<float>(hd);
    return srcAspect == dstAspect;
}

}  // namespace

int32_t VideoEngine::resample(const VideoFrame* src, VideoFrame* dst) {
    int32_t r = validateVideoFrame(src);
    if (r != RESULT_OK) return r;
    r = validateVideoFrame(dst);
    if (r != RESULT_OK) return r;
    const uint32_t ws = src->width, hs = src->height, wd = dst->width, hd = dst->height;
    if (wd == ws && hd == hs) {
        copyWholeFrame(src, dst);
        return RESULT_OK;
    }
    // The choice of path and both scalers round to nearest whatever the
    // host thread set.
    ScopedFloatEnvironment floatEnvironment;
    if (takesFastPath(ws, hs, wd, hd)) return scaleFast(src, dst);
    return scaleGeneral(src, dst);
}

}  // namespace vantrel
