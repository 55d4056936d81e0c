#pragma once

#include <cstdint>

#include "vantrel.h"
#include "video/kernels/video_kernels.h"
#include "video/scale_filter.h"

namespace vantrel {

// Bytes of scratch the luma plane of this geometry needs: the five table
// regions for the largest dimension m, then the intermediate plane.
// 0, or -1 for a null size, a dimension below 1, or a size beyond 32 bits.
int32_t computeScratchSize(int32_t srcWidth, int32_t srcHeight, int32_t dstWidth, int32_t dstHeight, uint32_t* size);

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

// Scales one plane: vertical pass into the intermediate plane, then the
// horizontal pass.  0, or -1 for bad arguments (nothing written).
int32_t scalePlane(const uint8_t* srcPlane, int32_t srcStride, int32_t srcWidth, int32_t srcHeight, uint8_t* dstPlane,
                   int32_t dstStride, int32_t dstWidth, int32_t dstHeight, uint8_t* scratch,
                   const VideoKernels& kernels);

// The general scaler of one engine: its scratch buffer and, in it, the
// filter tables of the last geometry with their horizontal plans.
class GeneralScaler {
public:
    GeneralScaler() = default;
    ~GeneralScaler();
    GeneralScaler(const GeneralScaler&) = delete;
    GeneralScaler& operator=(const GeneralScaler&) = delete;

    // All three planes of validated 4:2:0 frames through kernels, which must
    // be the same on every call (the plans kept were made with them).
    int32_t scale(const VideoFrame* src, VideoFrame* dst, const VideoKernels& kernels);
    // Makes the scratch buffer hold the layout for these luma dimensions;
    // grows only.
    int32_t ensureScratch(uint32_t srcWidth, uint32_t srcHeight, uint32_t dstWidth, uint32_t dstHeight);
    // Releases the scratch buffer.
    void reset();

    uint8_t* scratch() const { return scratch_; }
    uint32_t scratchCapacity() const { return scratchCapacity_; }

private:
    // Where the four filter tables of one geometry lie in the scratch buffer
    // (luma vertical, luma horizontal, chroma vertical, chroma horizontal).
    // They depend only on the lengths, so a call of the same geometry on the
    // same buffer reuses them.
    struct Tables {
        bool valid;
        uint32_t srcWidth, srcHeight, dstWidth, dstHeight;
        uint32_t offset[4];  // in entries from the start of the taps and weights regions
        int32_t tapCount[4];
        // Banded only: the horizontal plans of luma and chroma, once made.
        HorizontalPlan plans[2];
    };

    uint8_t* scratch_ = nullptr;
    uint32_t scratchCapacity_ = 0;
    Tables tables_ = {};
};

}  // namespace vantrel
