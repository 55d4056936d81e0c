#pragma once

#include <cstdint>

#include "video/kernels/video_kernels.h"

namespace vantrel {

// One direction of one plane: compacted taps and weights (tapCount per
// output sample), the positions kept, and the raw tables before compaction.
// Every array lives in the engine's scratch buffer.
struct FilterTable {
    int32_t* taps;
    float* weights;
    int32_t* kept;
    int32_t* rawTaps;
    float* rawWeights;
};

// x rounded up to a multiple of 128.
constexpr uint64_t roundUp128(uint64_t x) { return (x + 127) & ~uint64_t(127); }

// Bytes of scratch the luma plane of this geometry needs: the five table
// regions for the largest dimension m, then the intermediate plane.
// 0, or -1 for a null size, a dimension below 1, or a size beyond 32 bits.
int32_t computeScratchSize(int32_t srcWidth, int32_t srcHeight, int32_t dstWidth, int32_t dstHeight,
                           uint32_t* size);

// 1 - |x| inside (-1, 1), else 0.
float triangleKernel(float x);

// Divides count weights by their sum, summed in ascending order.
void normalizeWeights(float* weights, int32_t count);

// Builds the tent filter from inLength to outLength samples; returns tapCount.
// table's regions must hold the sizes computeScratchSize allows for.
int32_t buildFilter(int32_t inLength, int32_t outLength, const FilterTable& table);

// The table regions and the intermediate plane in scratch, for largest
// dimension m.
FilterTable layoutScratch(uint8_t* scratch, int32_t m, uint8_t** intermediate);

// Scales one plane: vertical pass into the intermediate plane, then the
// horizontal pass.  0, or -1 for bad arguments (nothing written).
int32_t scalePlane(const uint8_t* srcPlane, int32_t srcStride, int32_t srcWidth, int32_t srcHeight,
                   uint8_t* dstPlane, int32_t dstStride, int32_t dstWidth, int32_t dstHeight, uint8_t* scratch,
                   const VideoKernels& kernels);

}  // namespace vantrel
