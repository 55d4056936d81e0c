#include "video/kernels/scale_kernels.h"

#include <cstddef>

namespace vantrel {

namespace {

// The stored byte: acc truncated toward zero, low 8 bits.  acc lies in
// [0, 255 + rounding error] (non-negative weights summing to one), so the
// conversion is always in range.
inline uint8_t truncateToByte(float acc) { return static_cast<uint8_t>(static_cast<int32_t>(acc)); }

}  // namespace

void filterVertical_c(const uint8_t* srcPlane, int32_t srcStride, uint8_t* intermediate, int32_t srcWidth,
                      int32_t dstHeight, const int32_t* taps, const float* weights, int32_t tapCount, void* work) {
    (void)work;
    for (int32_t r = 0; r < dstHeight; ++r) {
        const int32_t* rowTaps = taps + static_cast<size_t>(r) * tapCount;
        const float* rowWeights = weights + static_cast<size_t>(r) * tapCount;
        uint8_t* out = intermediate + static_cast<size_t>(r) * srcWidth;
        for (int32_t x = 0; x < srcWidth; ++x) {
            float acc = 0.0f;
            for (int32_t k = 0; k < tapCount; ++k) {
                const uint8_t s = srcPlane[static_cast<size_t>(rowTaps[k]) * srcStride + x];
                // Product and sum each rounded to single: no FMA (the build
                // forbids contraction), the truncated byte depends on it.
                acc = acc + static_cast<float>(s) * rowWeights[k];
            }
            out[x] = truncateToByte(acc);
        }
    }
}

void verticalPass(const VerticalRows& kernels, const uint8_t* srcPlane, int32_t srcStride, uint8_t* intermediate,
                  int32_t srcWidth, int32_t dstHeight, const int32_t* taps, const float* weights, int32_t tapCount,
                  void* work) {
    // Every column of an output row shares the taps and weights.  A source
    // row serves several output rows, so it is converted to floats once into
    // slot (row mod kVerticalCachedRows) of the work area; rows whose taps
    // would share a slot, and single-tap tables, read the bytes directly.
    float* cache = static_cast<float*>(work);
    int32_t slotRow[kVerticalCachedRows];
    for (int32_t& r : slotRow) r = -1;
    const float* rows[kVerticalCachedRows];
    int32_t liveTaps[kVerticalCachedRows];
    float liveWeights[kVerticalCachedRows];
    const bool useCache = tapCount >= 2 && tapCount <= kVerticalCachedRows;
    for (int32_t r = 0; r < dstHeight; ++r) {
        const int32_t* rowTaps = taps + static_cast<size_t>(r) * tapCount;
        const float* rowWeights = weights + static_cast<size_t>(r) * tapCount;
        uint8_t* out = intermediate + static_cast<size_t>(r) * srcWidth;
        int32_t liveCount = tapCount;
        if (useCache) {
            // A zero weight adds +0 (weights are never negative and samples
            // finite), which leaves every sum as it was: skipping it changes
            // no byte.  Reductions have many, as compaction keeps a position
            // that any output row weights.
            liveCount = 0;
            for (int32_t k = 0; k < tapCount; ++k)
                if (rowWeights[k] != 0.0f) {
                    liveTaps[liveCount] = rowTaps[k];
                    liveWeights[liveCount++] = rowWeights[k];
                }
            if (liveCount == 0) {
                liveTaps[0] = rowTaps[0];
                liveWeights[0] = rowWeights[0];
                liveCount = 1;
            }
            rowTaps = liveTaps;
            rowWeights = liveWeights;
        }
        bool cached = useCache;
        for (int32_t k = 0; cached && k < liveCount; ++k)
            for (int32_t j = 0; j < k; ++j)
                if (rowTaps[j] != rowTaps[k] && rowTaps[j] % kVerticalCachedRows == rowTaps[k] % kVerticalCachedRows)
                    cached = false;
        if (!cached) {
            kernels.direct(srcPlane, srcStride, out, srcWidth, rowTaps, rowWeights, liveCount);
            continue;
        }
        for (int32_t k = 0; k < liveCount; ++k) {
            const int32_t t = rowTaps[k], slot = t % kVerticalCachedRows;
            float* row = cache + static_cast<size_t>(slot) * srcWidth;
            if (slotRow[slot] != t) {
                kernels.convert(row, srcPlane + static_cast<size_t>(t) * srcStride, srcWidth);
                slotRow[slot] = t;
            }
            rows[k] = row;
        }
        kernels.cached(rows, out, srcWidth, rowWeights, liveCount);
    }
}

void horizontalRows_c(const HorizontalPlan& plan, const uint8_t* intermediate, uint8_t* dstPlane, int32_t dstStride,
                      int32_t rowCount) {
    const int32_t srcWidth = plan.srcWidth, tapCount = plan.tapCount;
    for (int32_t r = 0; r < rowCount; ++r) {
        const uint8_t* in = intermediate + static_cast<size_t>(r) * srcWidth;
        uint8_t* out = dstPlane + static_cast<size_t>(r) * dstStride;
        for (int32_t x = 0; x < plan.dstWidth; ++x) {
            const int32_t* colTaps = plan.taps + static_cast<size_t>(x) * tapCount;
            const float* colWeights = plan.weights + static_cast<size_t>(x) * tapCount;
            float acc = 0.0f;
            for (int32_t k = 0; k < tapCount; ++k) acc = acc + static_cast<float>(in[colTaps[k]]) * colWeights[k];
            out[x] = truncateToByte(acc);
        }
    }
}

HorizontalPlan planHorizontal_c(const int32_t* taps, const float* weights, int32_t tapCount, int32_t srcWidth,
                                int32_t dstWidth, void* work) {
    return {horizontalRows_c, taps, weights, tapCount, srcWidth, dstWidth, work};
}

void filterHorizontal_c(const uint8_t* intermediate, int32_t srcWidth, uint8_t* dstPlane, int32_t dstStride,
                        int32_t dstWidth, int32_t dstHeight, const int32_t* taps, const float* weights,
                        int32_t tapCount, void* work) {
    runHorizontal(planHorizontal_c, intermediate, srcWidth, dstPlane, dstStride, dstWidth, dstHeight, taps, weights,
                  tapCount, work);
}

void decimateRow_c(uint8_t* dst, const uint8_t* srcRow, int32_t columns, int32_t stepFixed, int32_t halfStep) {
    // Position in 10-bit fixed point, summed in 64 bits: stepFixed * j leaves
    // 32 bits once a row is wider than about 2^21 samples.
    int64_t position = 0;
    for (int32_t j = 0; j < columns; ++j) {
        const size_t x = static_cast<size_t>(position >> 10);
        // Two bytes plus one: at most 511, a half rounded up.
        dst[j] = static_cast<uint8_t>((srcRow[x] + srcRow[x + halfStep] + 1) >> 1);
        position += stepFixed;
    }
}

}  // namespace vantrel
