#pragma once

#include <cstdint>

#include "vantrel.h"
#include "video/kernels/video_kernels.h"
#include "video/scale_general.h"

namespace vantrel {

// The per-context video worker.  It owns the general scaler (with its
// scratch buffer), the fast downscaler's column plans of the last
// geometry, and the kernel table chosen when it was created.
class VideoEngine {
public:
    // Kernels for the running processor.
    VideoEngine();
    // Kernels restricted to cpuFlags: for tests and benchmarks.
    explicit VideoEngine(uint32_t cpuFlags);
    ~VideoEngine();
    VideoEngine(const VideoEngine&) = delete;
    VideoEngine& operator=(const VideoEngine&) = delete;

    int32_t crop(const VideoFrame* src, uint32_t left, uint32_t top, VideoFrame* dst);
    int32_t resample(const VideoFrame* src, VideoFrame* dst);
    int32_t convertToRgb32(const VideoFrame* src, VideoFrame* dst);

    // Releases the scratch buffer.
    void reset();

    // The two scaling paths of resample, for validated frames.
    int32_t scaleGeneral(const VideoFrame* src, VideoFrame* dst);
    int32_t scaleFast(const VideoFrame* src, VideoFrame* dst);
    // Makes the scratch buffer hold the general scaler's layout for these
    // luma dimensions; grows only.
    int32_t ensureScratch(uint32_t srcWidth, uint32_t srcHeight, uint32_t dstWidth, uint32_t dstHeight) {
        return general_.ensureScratch(srcWidth, srcHeight, dstWidth, dstHeight);
    }

    const VideoKernels& kernels() const { return kernels_; }
    uint8_t* scratch() const { return general_.scratch(); }
    uint32_t scratchCapacity() const { return general_.scratchCapacity(); }

private:
    GeneralScaler general_;
    DecimatePlanCache decimatePlans_;
    VideoKernels kernels_;
};

// The equal-size copy of crop and resample: the source's bytes, as many as
// the destination can hold; the destination's size becomes the count copied.
void copyWholeFrame(const VideoFrame* src, VideoFrame* dst);

}  // namespace vantrel
