/*
 * Reference scaler passes built on the scalar loops of scale_scalar.h: the vertical pass filters
 * source rows into packed intermediate rows, and a horizontal plan carries its table to the row
 * function that makes target rows of them.
 */
#include "video/kernels/scale_kernels.h"

#include <cstddef>

#include "video/kernels/scale_scalar.h"

namespace vantrel {

void filterVertical_c(const uint8_t* srcPlane, int32_t srcStride, uint8_t* intermediate, int32_t srcWidth,
                      int32_t dstHeight, const int32_t* taps, const float* weights, int32_t tapCount, void* work) {
    (void)work;
    for (int32_t r = 0; r < dstHeight; ++r) {
        const int32_t* rowTaps = taps + static_cast<size_t>(r) * tapCount;
        const float* rowWeights = weights + static_cast<size_t>(r) * tapCount;
        verticalColumnsDirect_c(srcPlane, srcStride, intermediate + static_cast<size_t>(r) * srcWidth, 0, srcWidth,
                                rowTaps, rowWeights, tapCount);
    }
}

// A firstColumn equal to dstWidth writes nothing, so a row without a tail needs no special case.
void horizontalColumns_c(const HorizontalPlan& plan, const uint8_t* in, uint8_t* out, int32_t firstColumn) {
    horizontalColumnRange_c(plan.taps, plan.weights, plan.tapCount, in, out, firstColumn, plan.dstWidth);
}

void horizontalRows_c(const HorizontalPlan& plan, const uint8_t* intermediate, uint8_t* dstPlane, int32_t dstStride,
                      int32_t rowCount) {
    // Input rows lie srcWidth apart, output rows dstStride apart; bytes past dstWidth stay
    // untouched.
    for (int32_t r = 0; r < rowCount; ++r)
        horizontalColumns_c(plan, intermediate + static_cast<size_t>(r) * plan.srcWidth,
                            dstPlane + static_cast<size_t>(r) * dstStride, 0);
}

// Nothing is precomputed: the plan only points at the caller's table, so kept makes no difference
// and work is stored but not written.
HorizontalPlan planHorizontal_c(const int32_t* taps, const float* weights, int32_t tapCount, int32_t srcWidth,
                                int32_t dstWidth, void* work, bool) {
    return {horizontalRows_c, taps, weights, tapCount, srcWidth, dstWidth, work};
}

}  // namespace vantrel
