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
int32_t computeScratchSize(int32_t srcWidth, int32_t srcHeight, int32_t dstWidth, int32_t dstHeight, uint32_t* size);

// 1 - |x| inside (-1, 1), else 0.
float triangleKernel(float x);

// Divides count weights by their sum, summed in ascending order.
void normalizeWeights(float* weights, int32_t count);

// Builds the tent filter from inLength to outLength samples; returns tapCount.
// table's regions must hold the sizes computeScratchSize allows for.
int32_t buildFilter(int32_t inLength, int32_t outLength, const FilterTable& table);

// The general scaler's use of the scratch buffer for one geometry (the luma
// plane's; the chroma planes, half its size each way, fit the same layout).
// computeScratchSize gives its size: from the first byte on,
//   taps, weights   R(36m) each: the compacted tables, side by side
//   kept            R(4m): buildFilter's kept positions
//   rawTaps, rawWeights   R(36m) each: buildFilter's raw tables; once every
//                   table of the call is built, the vertical pass's work
//   intermediate    R(srcWidth * dstHeight): the vertical pass's output,
//                   either whole or, banded, a band of rows followed by the
//                   horizontal pass's work for luma and for chroma
// Every region starts a multiple of 128 bytes in, so with a 64-byte aligned
// buffer every array is 64-byte aligned.
struct ScaleScratch {
    FilterTable table;
    uint64_t tableEntries;  // of taps and of weights each
    uint8_t* work;          // from rawTaps to the end of rawWeights
    uint64_t workBytes;
    uint8_t* intermediate;
    uint64_t intermediateBytes;
    // Banded: the vertical and horizontal passes alternate over bands of
    // kScaleBandRows rows (the last up to kScaleBandRows + 7), the band in
    // the intermediate region's first bytes.  Otherwise the vertical pass
    // fills the whole intermediate plane and the horizontal pass works in
    // the spent vertical work area.
    bool banded;
    uint8_t* horizontalWork[2];  // banded only: luma, chroma
};

// Output rows of a band: few enough that a band of the intermediate plane
// stays in the first-level cache, a multiple of the strip passes' eight.
constexpr int32_t kScaleBandRows = 16;

// The layout of scratch for a plane of these dimensions (the largest
// dimension m of computeScratchSize); checked: false when a region the
// passes need does not fit (never for the sizes computeScratchSize allows
// with every side at least 8).
bool layoutScaleScratch(uint8_t* scratch, int32_t srcWidth, int32_t srcHeight, int32_t dstWidth, int32_t dstHeight,
                        ScaleScratch* layout);

// The five table regions for largest dimension m (the first regions of the
// layout above), for tables over plain memory.
FilterTable layoutScratch(uint8_t* scratch, int32_t m);

// Scales one plane: vertical pass into the intermediate plane, then the
// horizontal pass.  0, or -1 for bad arguments (nothing written).
int32_t scalePlane(const uint8_t* srcPlane, int32_t srcStride, int32_t srcWidth, int32_t srcHeight, uint8_t* dstPlane,
                   int32_t dstStride, int32_t dstWidth, int32_t dstHeight, uint8_t* scratch,
                   const VideoKernels& kernels);

}  // namespace vantrel
