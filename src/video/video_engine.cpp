#include "video/video_engine.h"

#include "platform/companion.h"
#include "platform/cpu.h"
#include "video/video_frame.h"

namespace vantrel {

VideoEngine::VideoEngine() : VideoEngine(detectCpuFlags()) {}

VideoEngine::VideoEngine(uint32_t cpuFlags) : kernels_(selectVideoKernels(cpuFlags)) {}

VideoEngine::~VideoEngine() { reset(); }

void VideoEngine::reset() {
    if (scratch_) ZT_Aligned_Free(scratch_);
    scratch_ = nullptr;
    scratchCapacity_ = 0;
    tables_.valid = false;
}

void copyWholeFrame(const VideoFrame* src, VideoFrame* dst) {
    // Never past the destination's declared capacity; validation has made
    // both sizes at least the frame's, so the whole frame always arrives.
    const uint32_t bytes = src->size < dst->size ? src->size : dst->size;
    ZT_MemoryCopy(dst->data, src->data, bytes);
    dst->size = bytes;
}

namespace {

void copyPlaneWindow(uint8_t* dst, uint32_t dstStride, const uint8_t* src, uint32_t srcStride,
                     uint32_t rowBytes, uint32_t rows) {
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

}  // namespace vantrel
