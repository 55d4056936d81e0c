// NEON vertical pass of the general scaler, through the shared driver, and
// the horizontal rows of mixed two-tap plans (the reference's elsewhere).
// Every lane performs the scalar reference's operations in its order (a
// product, then a sum, each rounded to single precision: the build forbids
// contraction into a fused multiply-add), so the bytes are the reference's.
#if defined(__aarch64__)

#include <arm_neon.h>

#include <cstddef>

#include "video/kernels/scale_kernels.h"
#include "video/kernels/scale_scalar.h"
#include "video/kernels/scale_vertical_pass.h"

namespace vantrel {

namespace {

// 16 bytes to four vectors of four floats (exact).
inline void floatsOf(uint8x16_t s, float32x4_t f[4]) {
    const uint16x8_t lo = vmovl_u8(vget_low_u8(s)), hi = vmovl_high_u8(s);
    f[0] = vcvtq_f32_u32(vmovl_u16(vget_low_u16(lo)));
    f[1] = vcvtq_f32_u32(vmovl_high_u16(lo));
    f[2] = vcvtq_f32_u32(vmovl_u16(vget_low_u16(hi)));
    f[3] = vcvtq_f32_u32(vmovl_high_u16(hi));
}

// Truncated toward zero, then the low 8 bits as the reference keeps them:
// the plain narrows drop the high bits and saturate nothing.
inline uint8x16_t bytesOf(const float32x4_t acc[4]) {
    const int16x8_t lo = vmovn_high_s32(vmovn_s32(vcvtq_s32_f32(acc[0])), vcvtq_s32_f32(acc[1]));
    const int16x8_t hi = vmovn_high_s32(vmovn_s32(vcvtq_s32_f32(acc[2])), vcvtq_s32_f32(acc[3]));
    return vreinterpretq_u8_s8(vmovn_high_s16(vmovn_s16(lo), hi));
}

// Columns x..x+15 of one output row from the source bytes.
inline void directStep(const uint8_t* srcPlane, int32_t srcStride, uint8_t* out, int32_t x, const int32_t* rowTaps,
                       const float* rowWeights, int32_t tapCount) {
    float32x4_t acc[4] = {vdupq_n_f32(0.0f), vdupq_n_f32(0.0f), vdupq_n_f32(0.0f), vdupq_n_f32(0.0f)};
    for (int32_t k = 0; k < tapCount; ++k) {
        float32x4_t f[4];
        floatsOf(vld1q_u8(srcPlane + static_cast<size_t>(rowTaps[k]) * srcStride + x), f);
        const float32x4_t w = vdupq_n_f32(rowWeights[k]);
        for (int i = 0; i < 4; ++i) acc[i] = vaddq_f32(acc[i], vmulq_f32(f[i], w));
    }
    vst1q_u8(out + x, bytesOf(acc));
}

// The same from source rows already converted to floats.
inline void cachedStep(const float* const* rows, uint8_t* out, int32_t x, const float* rowWeights, int32_t tapCount) {
    float32x4_t acc[4] = {vdupq_n_f32(0.0f), vdupq_n_f32(0.0f), vdupq_n_f32(0.0f), vdupq_n_f32(0.0f)};
    for (int32_t k = 0; k < tapCount; ++k) {
        const float* row = rows[k] + x;
        const float32x4_t w = vdupq_n_f32(rowWeights[k]);
        for (int i = 0; i < 4; ++i) acc[i] = vaddq_f32(acc[i], vmulq_f32(vld1q_f32(row + 4 * i), w));
    }
    vst1q_u8(out + x, bytesOf(acc));
}

// Rows of 16 columns or more end with one step that ends at the row's end,
// rewriting some bytes with the same values; shorter rows are the
// reference's loop.
void verticalRowDirect(const uint8_t* srcPlane, int32_t srcStride, uint8_t* out, int32_t srcWidth,
                       const int32_t* rowTaps, const float* rowWeights, int32_t tapCount) {
    if (srcWidth < 16) {
        verticalColumnsDirect_c(srcPlane, srcStride, out, 0, srcWidth, rowTaps, rowWeights, tapCount);
        return;
    }
    int32_t x = 0;
    for (; x + 16 <= srcWidth; x += 16) directStep(srcPlane, srcStride, out, x, rowTaps, rowWeights, tapCount);
    if (x < srcWidth) directStep(srcPlane, srcStride, out, srcWidth - 16, rowTaps, rowWeights, tapCount);
}

void verticalRowCached(const float* const* rows, uint8_t* out, int32_t srcWidth, const float* rowWeights,
                       int32_t tapCount) {
    if (srcWidth < 16) {
        verticalColumnsCached_c(rows, out, 0, srcWidth, rowWeights, tapCount);
        return;
    }
    int32_t x = 0;
    for (; x + 16 <= srcWidth; x += 16) cachedStep(rows, out, x, rowWeights, tapCount);
    if (x < srcWidth) cachedStep(rows, out, srcWidth - 16, rowWeights, tapCount);
}

void convertRow(float* dst, const uint8_t* src, int32_t width) {
    int32_t x = 0;
    for (; x + 16 <= width; x += 16) {
        float32x4_t f[4];
        floatsOf(vld1q_u8(src + x), f);
        for (int i = 0; i < 4; ++i) vst1q_f32(dst + x + 4 * i, f[i]);
    }
    for (; x < width; ++x) dst[x] = static_cast<float>(src[x]);
}

// Sixteen outputs of an integer group of a mixed plan: base +
// floor(2 (other - base) m / 2^16), which the doubling high product of
// other - base and m gives exactly (it saturates only for -2^15 times
// -2^15), as the plan proved equal to the reference's bytes.
inline uint8x16_t twoTapIntegerGroup(uint8x16_t window, const uint8_t* block) {
    uint8x8_t half[2];
    for (int h = 0; h < 2; ++h) {
        const uint16x8_t pairs = vreinterpretq_u16_u8(vqtbl1q_u8(window, vld1q_u8(block + 16 * h)));
        const int16x8_t base = vreinterpretq_s16_u16(vandq_u16(pairs, vdupq_n_u16(0xFF)));
        const int16x8_t other = vreinterpretq_s16_u16(vshrq_n_u16(pairs, 8));
        const int16x8_t m = vld1q_s16(reinterpret_cast<const int16_t*>(block + 32 + 16 * h));
        half[h] = vqmovun_s16(vaddq_s16(base, vqdmulhq_s16(vsubq_s16(other, base), m)));
    }
    return vcombine_u8(half[0], half[1]);
}

void twoTapMixedRows(const HorizontalPlan& p, const uint8_t* intermediate, uint8_t* dstPlane, int32_t dstStride,
                     int32_t rowCount) {
    const TwoTapMixed plan = twoTapMixed(p.dstWidth, p.work);
    for (int32_t r = 0; r < rowCount; ++r) {
        const uint8_t* in = intermediate + static_cast<size_t>(r) * p.srcWidth;
        uint8_t* out = dstPlane + static_cast<size_t>(r) * dstStride;
        for (int32_t q = 0; q < plan.groups; ++q) {
            if (plan.integer[q])
                vst1q_u8(out + 16 * q, twoTapIntegerGroup(vld1q_u8(in + plan.base[q]),
                                                          plan.blocks + static_cast<size_t>(q) * kTwoTapBlockBytes));
            else
                horizontalColumnRange_c(p.taps, p.weights, 2, in, out, 16 * q, 16 * q + 16);
        }
        horizontalColumns_c(p, in, out, plan.groups * 16);
    }
}

}  // namespace

void filterVertical_neon(const uint8_t* srcPlane, int32_t srcStride, uint8_t* intermediate, int32_t srcWidth,
                         int32_t dstHeight, const int32_t* taps, const float* weights, int32_t tapCount, void* work) {
    verticalPass<verticalRowDirect, verticalRowCached, convertRow>(srcPlane, srcStride, intermediate, srcWidth,
                                                                   dstHeight, taps, weights, tapCount, work);
}

HorizontalPlan planHorizontal_neon(const int32_t* taps, const float* weights, int32_t tapCount, int32_t srcWidth,
                                   int32_t dstWidth, void* work, bool kept) {
    if (kept && planTwoTapMixed(taps, weights, tapCount, srcWidth, dstWidth, work))
        return {twoTapMixedRows, taps, weights, tapCount, srcWidth, dstWidth, work};
    return planHorizontal_c(taps, weights, tapCount, srcWidth, dstWidth, work, kept);
}

}  // namespace vantrel

#endif
