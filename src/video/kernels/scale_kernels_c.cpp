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

void filterHorizontal_c(const uint8_t* intermediate, int32_t srcWidth, uint8_t* dstPlane, int32_t dstStride,
                        int32_t dstWidth, int32_t dstHeight, const int32_t* taps, const float* weights,
                        int32_t tapCount, void* work) {
    (void)work;
    for (int32_t r = 0; r < dstHeight; ++r) {
        const uint8_t* in = intermediate + static_cast<size_t>(r) * srcWidth;
        uint8_t* out = dstPlane + static_cast<size_t>(r) * dstStride;
        for (int32_t x = 0; x < dstWidth; ++x) {
            const int32_t* colTaps = taps + static_cast<size_t>(x) * tapCount;
            const float* colWeights = weights + static_cast<size_t>(x) * tapCount;
            float acc = 0.0f;
            for (int32_t k = 0; k < tapCount; ++k) acc = acc + static_cast<float>(in[colTaps[k]]) * colWeights[k];
            out[x] = truncateToByte(acc);
        }
    }
}

}  // namespace vantrel
