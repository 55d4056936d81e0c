#include <arm_neon.h>

#include <algorithm>

#include "video/kernels/exact_scale_kernels.h"

namespace vantrel {

void exactVertical_neon(int16_t* out, const uint8_t* const* rows, const int16_t* weights, int32_t taps,
                        int32_t width) {
    int32_t x = 0;
    for (; x + 16 <= width; x += 16) {
        uint32x4_t a0 = vdupq_n_u32(64), a1 = a0, a2 = a0, a3 = a0;
        for (int32_t k = 0; k < taps; ++k) {
            // Weights are 0 .. 16384: unsigned products, at most 255 * 2^14 + 64 in all.
            const uint16_t w = static_cast<uint16_t>(weights[k]);
            const uint8x16_t r = vld1q_u8(rows[k] + x);
            const uint16x8_t lo = vmovl_u8(vget_low_u8(r)), hi = vmovl_u8(vget_high_u8(r));
            a0 = vmlal_n_u16(a0, vget_low_u16(lo), w);
            a1 = vmlal_n_u16(a1, vget_high_u16(lo), w);
            a2 = vmlal_n_u16(a2, vget_low_u16(hi), w);
            a3 = vmlal_n_u16(a3, vget_high_u16(hi), w);
        }
        vst1q_s16(out + x, vreinterpretq_s16_u16(vcombine_u16(vshrn_n_u32(a0, 7), vshrn_n_u32(a1, 7))));
        vst1q_s16(out + x + 8, vreinterpretq_s16_u16(vcombine_u16(vshrn_n_u32(a2, 7), vshrn_n_u32(a3, 7))));
    }
    for (; x < width; ++x) {
        int32_t acc = 64;
        for (int32_t k = 0; k < taps; ++k) acc += int32_t(weights[k]) * rows[k][x];
        out[x] = static_cast<int16_t>(acc >> 7);
    }
}

void exactHorizontal_neon(uint8_t* out, const int16_t* in, const int32_t* first, const int16_t* weights,
                          int32_t tapStride, int32_t count) {
    if (tapStride == 2) {
        exactHorizontal_c(out, in, first, weights, tapStride, count);
        return;
    }
    for (int32_t j = 0; j < count; ++j) {
        const int16_t* s = in + first[j];
        const int16_t* w = weights + static_cast<size_t>(j) * tapStride;
        int32x4_t acc;
        if (tapStride == 4) {
            acc = vmull_s16(vld1_s16(s), vld1_s16(w));
        } else {
            acc = vdupq_n_s32(0);
            for (int32_t k = 0; k < tapStride; k += 8) {
                const int16x8_t a = vld1q_s16(s + k), b = vld1q_s16(w + k);
                acc = vmlal_s16(acc, vget_low_s16(a), vget_low_s16(b));
                acc = vmlal_s16(acc, vget_high_s16(a), vget_high_s16(b));
            }
        }
        const int32_t sum = vaddvq_s32(acc) + (1 << 20);
        out[j] = static_cast<uint8_t>(std::min(sum >> 21, 255));
    }
}

}  // namespace vantrel
