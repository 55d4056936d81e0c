#pragma once

#include <cstddef>
#include <cstdint>

#include "video/kernels/exact_scale_kernels.h"

namespace vantrel {

// A work buffer from the companion allocator, 64-byte aligned, that only
// grows: a stream of one geometry allocates once.
class ScaleBuffer {
public:
    ScaleBuffer() = default;
    ~ScaleBuffer();
    ScaleBuffer(const ScaleBuffer&) = delete;
    ScaleBuffer& operator=(const ScaleBuffer&) = delete;

    // False when the allocator refuses (the buffer is then empty) or bytes
    // is beyond its 32-bit sizes; the old contents are not kept on growth.
    bool reserve(size_t bytes);
    uint8_t* data() const { return data_; }
    size_t capacity() const { return capacity_; }
    // Counts growths, so that a cache of tables in the buffer knows when
    // they are gone.
    uint32_t generation() const { return generation_; }

private:
    uint8_t* data_ = nullptr;
    size_t capacity_ = 0;
    uint32_t generation_ = 0;
};

// What a geometry's exact tables were built for.
struct ExactTableKey {
    uint32_t channels;  // of the chroma planes' rows: 2 for NV12 and NV21
    uint32_t srcWidth, srcHeight, dstWidth, dstHeight;
    uint32_t srcChromaWidth, srcChromaHeight, dstChromaWidth, dstChromaHeight;
    bool operator==(const ExactTableKey& o) const {
        return channels == o.channels && srcWidth == o.srcWidth && srcHeight == o.srcHeight && dstWidth == o.dstWidth &&
               dstHeight == o.dstHeight && srcChromaWidth == o.srcChromaWidth && srcChromaHeight == o.srcChromaHeight &&
               dstChromaWidth == o.dstChromaWidth && dstChromaHeight == o.dstChromaHeight;
    }
};

// The scaler's part of a VantrelEngine: its kernels, chosen once, and its
// buffers.  tables holds the exact method's tables and rows (kept for the
// next call of the same geometry); general the truncating tent filter's.
struct ScaleState {
    explicit ScaleState(uint32_t cpuFlags) : exact(selectExactScaleKernels(cpuFlags)) {}

    ExactScaleKernels exact;
    ScaleBuffer tables;
    ScaleBuffer general;
    bool cached = false;
    ExactTableKey cachedKey = {};
    uint32_t cachedGeneration = 0;
    int32_t cachedTaps[4] = {};
    int32_t cachedLaneBlocks[2] = {};  // of the luma and chroma lane plans
    int32_t cachedLaneWindow[2] = {};
    int32_t cachedBandCount[2] = {};  // of the luma and chroma bands
    bool cachedHalf[2] = {};          // whether the luma and chroma planes go through the half kernel
};

}  // namespace vantrel
