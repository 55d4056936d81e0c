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

void horizontalColumns_c(const HorizontalPlan& plan, const uint8_t* in, uint8_t* out, int32_t firstColumn) {
    const int32_t tapCount = plan.tapCount;
    for (int32_t x = firstColumn; x < plan.dstWidth; ++x) {
        const int32_t* colTaps = plan.taps + static_cast<size_t>(x) * tapCount;
        const float* colWeights = plan.weights + static_cast<size_t>(x) * tapCount;
        float acc = 0.0f;
        for (int32_t k = 0; k < tapCount; ++k) acc = acc + static_cast<float>(in[colTaps[k]]) * colWeights[k];
        out[x] = truncateToByte(acc);
    }
}

void horizontalRows_c(const HorizontalPlan& plan, const uint8_t* intermediate, uint8_t* dstPlane, int32_t dstStride,
                      int32_t rowCount) {
    for (int32_t r = 0; r < rowCount; ++r)
        horizontalColumns_c(plan, intermediate + static_cast<size_t>(r) * plan.srcWidth,
                            dstPlane + static_cast<size_t>(r) * dstStride, 0);
}

HorizontalPlan planHorizontal_c(const int32_t* taps, const float* weights, int32_t tapCount, int32_t srcWidth,
                                int32_t dstWidth, void* work) {
    return {horizontalRows_c, taps, weights, tapCount, srcWidth, dstWidth, work};
}

}  // namespace vantrel
