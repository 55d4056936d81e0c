#include "video/video_engine.h"

#include "platform/companion.h"
#include "platform/cpu.h"
#include "platform/fpenv.h"
#include "video/resample_path.h"
#include "video/rgb32.h"
#include "video/scale_fast.h"
#include "video/video_frame.h"

namespace vantrel {

VideoEngine::VideoEngine() : VideoEngine(detectCpuFlags()) {}

VideoEngine::VideoEngine(uint32_t cpuFlags) : kernels_(selectVideoKernels(cpuFlags)) {}

VideoEngine::~VideoEngine() { reset(); }

void VideoEngine::reset() { general_.reset(); }

void copyWholeFrame(const VideoFrame* src, VideoFrame* dst) {
    // Never past the destination's declared capacity; validation has made
    // both sizes at least the frame's, so the whole frame always arrives.
    const uint32_t bytes = src->size < dst->size ? src->size : dst->size;
    ZT_MemoryCopy(dst->data, src->data, bytes);
    dst->size = bytes;
}

namespace {

void copyPlaneWindow(uint8_t* dst, uint32_t dstStride, const uint8_t* src, uint32_t srcStride, uint32_t rowBytes,
                     uint32_t rows) {
    if (dstStride == srcStride && rowBytes == srcStride) {
        ZT_MemoryCopy(dst, src, rowBytes * rows);
        return;
    }
    for (uint32_t i = 0; i < rows; ++i) {
        ZT_MemoryCopy(dst, src, rowBytes);
        dst += dstStride;
        src += srcStride;
    }
}

}  // namespace

int32_t VideoEngine::crop(const VideoFrame* src, uint32_t left, uint32_t top, VideoFrame* dst) {
    int32_t r = validateVideoFrame(src);
    if (r != RESULT_OK) return r;
    r = validateVideoFrame(dst);
    if (r != RESULT_OK) return r;
    const uint32_t ws = src->width, hs = src->height;
    const uint32_t wd = dst->width, hd = dst->height;
    // Widened: an offset near 2^32 must not wrap into the window.
    if (static_cast<uint64_t>(left) + wd > ws) return RESULT_UNSUPPORTED;
    if (static_cast<uint64_t>(top) + hd > hs) return RESULT_UNSUPPORTED;
    if (left % 4 != 0) return RESULT_UNSUPPORTED;
    // A chroma row covers two luma rows: an odd top has no 4:2:0 window.
    if (top % 2 != 0) return RESULT_UNSUPPORTED;

    if (wd == ws && hd == hs) {
        copyWholeFrame(src, dst);
        return RESULT_OK;
    }

    const uint8_t* s = static_cast<const uint8_t*>(src->data);
    uint8_t* d = static_cast<uint8_t*>(dst->data);
    const PlanarLayout sl = planarLayout(ws, hs);
    const PlanarLayout dl = planarLayout(wd, hd);
    // Row copies are counted in 32 bits: any height validation accepts.
    copyPlaneWindow(d, wd, s + top * ws + left, ws, wd, hd);
    const uint32_t chromaStart = (top / 2) * (ws / 2) + left / 2;
    if (wd == ws) {
        copyPlaneWindow(d + dl.uOffset, wd / 2, s + sl.uOffset + chromaStart, ws / 2, wd / 2, hd / 2);
        copyPlaneWindow(d + dl.vOffset, wd / 2, s + sl.vOffset + chromaStart, ws / 2, wd / 2, hd / 2);
    } else {
        // U row then V row, chroma row by chroma row.
        const uint8_t* su = s + sl.uOffset + chromaStart;
        const uint8_t* sv = s + sl.vOffset + chromaStart;
        uint8_t* du = d + dl.uOffset;
        uint8_t* dv = d + dl.vOffset;
        for (uint32_t j = 0; j < hd / 2; ++j) {
            ZT_MemoryCopy(du, su, wd / 2);
            ZT_MemoryCopy(dv, sv, wd / 2);
            su += ws / 2;
            sv += ws / 2;
            du += wd / 2;
            dv += wd / 2;
        }
    }
    return RESULT_OK;
}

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

int32_t VideoEngine::scaleGeneral(const VideoFrame* src, VideoFrame* dst) {
    if (!src || !dst) return RESULT_INVALID_PARAM;
    return general_.scale(src, dst, kernels_);
}

int32_t VideoEngine::scaleFast(const VideoFrame* src, VideoFrame* dst) {
    if (!src || !dst) return RESULT_INVALID_PARAM;
    // Sides below 2^26 after validation: the conversions keep their values.
    FastScaleJob job;
    job.srcData = static_cast<const uint8_t*>(src->data);
    job.srcWidth = static_cast<int32_t>(src->width);
    job.srcHeight = static_cast<int32_t>(src->height);
    job.dstData = static_cast<uint8_t*>(dst->data);
    job.dstWidth = static_cast<int32_t>(dst->width);
    job.dstHeight = static_cast<int32_t>(dst->height);
    return fastDownscale(&job, kernels_, decimatePlans_);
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
