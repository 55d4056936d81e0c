// NEON vertical pass of the general scaler.  Every lane performs the scalar
// reference's operations in its order (a product, then a sum, each rounded
// to single precision: the build forbids contraction into a fused multiply-
// add), so the bytes are the reference's.
#if defined(__aarch64__)

#include <arm_neon.h>

#include <cstddef>

#include "video/kernels/scale_kernels.h"

namespace vantrel {

namespace {

// acc = acc + float(s) * w for 16 samples, in four lanes of four.
inline void accumulate(float32x4_t acc[4], uint8x16_t s, float32x4_t w) {
    const uint16x8_t lo = vmovl_u8(vget_low_u8(s)), hi = vmovl_high_u8(s);
    acc[0] = vaddq_f32(acc[0], vmulq_f32(vcvtq_f32_u32(vmovl_u16(vget_low_u16(lo))), w));
    acc[1] = vaddq_f32(acc[1], vmulq_f32(vcvtq_f32_u32(vmovl_high_u16(lo)), w));
    acc[2] = vaddq_f32(acc[2], vmulq_f32(vcvtq_f32_u32(vmovl_u16(vget_low_u16(hi))), w));
    acc[3] = vaddq_f32(acc[3], vmulq_f32(vcvtq_f32_u32(vmovl_high_u16(hi)), w));
}

// Truncated toward zero, then the low 8 bits as the reference keeps them:
// the plain narrows drop the high bits and saturate nothing.
inline uint8x16_t bytesOf(const float32x4_t acc[4]) {
    const int16x8_t lo = vmovn_high_s32(vmovn_s32(vcvtq_s32_f32(acc[0])), vcvtq_s32_f32(acc[1]));
    const int16x8_t hi = vmovn_high_s32(vmovn_s32(vcvtq_s32_f32(acc[2])), vcvtq_s32_f32(acc[3]));
    return vreinterpretq_u8_s8(vmovn_high_s16(vmovn_s16(lo), hi));
}

// Columns x..x+15 of one output row.
inline void verticalStep(const uint8_t* srcPlane, int32_t srcStride, uint8_t* out, int32_t x, const int32_t* rowTaps,
                         const float* rowWeights, int32_t tapCount) {
    float32x4_t acc[4] = {vdupq_n_f32(0.0f), vdupq_n_f32(0.0f), vdupq_n_f32(0.0f), vdupq_n_f32(0.0f)};
    for (int32_t k = 0; k < tapCount; ++k) {
        const uint8_t* row = srcPlane + static_cast<size_t>(rowTaps[k]) * srcStride;
        accumulate(acc, vld1q_u8(row + x), vdupq_n_f32(rowWeights[k]));
    }
    vst1q_u8(out + x, bytesOf(acc));
}

}  // namespace

void filterVertical_neon(const uint8_t* srcPlane, int32_t srcStride, uint8_t* intermediate, int32_t srcWidth,
                         int32_t dstHeight, const int32_t* taps, const float* weights, int32_t tapCount, void* work) {
    if (srcWidth < 16) {
        filterVertical_c(srcPlane, srcStride, intermediate, srcWidth, dstHeight, taps, weights, tapCount, work);
        return;
    }
    for (int32_t r = 0; r < dstHeight; ++r) {
        const int32_t* rowTaps = taps + static_cast<size_t>(r) * tapCount;
        const float* rowWeights = weights + static_cast<size_t>(r) * tapCount;
        uint8_t* out = intermediate + static_cast<size_t>(r) * srcWidth;
        int32_t x = 0;
        for (; x + 16 <= srcWidth; x += 16) verticalStep(srcPlane, srcStride, out, x, rowTaps, rowWeights, tapCount);
        // The last 1..15 columns: one more step ending at the row's end,
        // which rewrites some bytes with the same values.
        if (x < srcWidth) verticalStep(srcPlane, srcStride, out, srcWidth - 16, rowTaps, rowWeights, tapCount);
    }
}

}  // namespace vantrel

#endif
