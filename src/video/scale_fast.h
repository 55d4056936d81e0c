#pragma once

#include <cstdint>

#include "video/kernels/video_kernels.h"

namespace vantrel {

// The fast downscaler's view of one call: both frames planar 4:2:0.
struct FastScaleJob {
    const uint8_t* srcData;
    int32_t srcWidth;
    int32_t srcHeight;
    uint8_t* dstData;
    int32_t dstWidth;
    int32_t dstHeight;
};

// Where the picture lands: the full width with bands above and below, or
// the full height with bands left and right.
struct FastFit {
    bool fullWidth;
    int32_t offset;       // first picture row (full width) or column, even
    int32_t pictureSize;  // picture rows (full width) or columns, even
    float step;           // source samples per destination sample
};

// The geometry fastDownscale would use, without touching a sample: 0, or 1
// when refused or when it would read or write outside a plane.
int32_t planFastDownscale(const FastScaleJob* job, FastFit* fit);
int32_t planFastDownscaleFitWidth(const FastScaleJob* job, FastFit* fit);
int32_t planFastDownscaleFitHeight(const FastScaleJob* job, FastFit* fit);

// Fits the source into the destination with its aspect kept and centred,
// black bands around it.  0 when done, 1 when refused (nothing written).
int32_t fastDownscale(const FastScaleJob* job, const VideoKernels& kernels);
// Full-width picture, bands above and below.  0, or 1 when its geometry
// would read or write outside a plane (nothing written).
int32_t fastDownscaleFitWidth(const FastScaleJob* job, const VideoKernels& kernels);
// Full-height picture, bands left and right.  As above.
int32_t fastDownscaleFitHeight(const FastScaleJob* job, const VideoKernels& kernels);

// Point-samples rows halfStep into each span of step rows, and averages the
// first sample of each column span with the one halfStep further on.
void decimatePlane(uint8_t* dstPlane, const uint8_t* srcPlane, int32_t columns, int32_t rows, int32_t dstStride,
                   int32_t srcStride, float step, const VideoKernels& kernels);

// Black rows: luma 0, chroma 128.  start is the band's first luma byte; a
// bottom band ends at the last row of every plane.
void fillRowBands(uint8_t* start, int32_t rowCount, int32_t width, int32_t height, bool bottom);
// Black columns; a right band ends at the last column of every plane.
void fillColumnBands(uint8_t* start, int32_t bandWidth, int32_t height, int32_t width, bool right);

}  // namespace vantrel
