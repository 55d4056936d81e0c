#pragma once

#include <cstddef>
#include <cstdint>

#include "video/kernels/video_kernels.h"

namespace vantrel {

// The seven exports' tent filter (single precision, each pass truncated) on
// one plane of any size and stride, row by row; channels 2 for interleaved
// pairs, each channel filtered on its own.  The bytes of scalePlane
// wherever it takes the plane.
struct TentPlane {
    const uint8_t* src;
    ptrdiff_t srcStride;
    int32_t srcWidth, srcHeight;
    uint8_t* dst;
    ptrdiff_t dstStride;
    int32_t dstWidth, dstHeight;
    int32_t channels;
};

// Work bytes of tentScalePlane for this plane.
size_t tentWorkBytes(const TentPlane& plane);
// work: tentWorkBytes bytes, 64-byte aligned.  Call under a
// ScopedFloatEnvironment.
void tentScalePlane(const TentPlane& plane, void* work);

// The fast downscaler's rows on one plane: output row i from source row
// halfStep + ((stepFixed * i) >> 10), each sample the rounded mean of two
// samples halfStep apart (decimate_kernels.h).  Two channels: each channel
// of the interleaved pairs by the same rule.
struct DecimatePlane {
    const uint8_t* src;
    ptrdiff_t srcStride;
    uint8_t* dst;
    ptrdiff_t dstStride;
    int32_t columns, rows;
    int32_t stepFixed, halfStep;
    int32_t channels;
};

// Source samples one output row reads.
inline int64_t decimateSpan(int32_t columns, int32_t stepFixed, int32_t halfStep) {
    return ((int64_t(stepFixed) * (columns - 1)) >> 10) + halfStep + 1;
}

// Whether every read of the plane stays inside srcWidth x srcHeight.
bool decimateReadsInside(const DecimatePlane& plane, int32_t srcWidth, int32_t srcHeight);

void decimatePlaneRows(const VideoKernels& kernels, const DecimatePlane& plane);

// Fills rows x bytes of a plane with one value.
void fillPlaneRect(uint8_t* first, ptrdiff_t stride, size_t bytes, int32_t rows, uint8_t value);

}  // namespace vantrel
