// The audio stream's kernels on NEON: the high-quality filter eight taps a
// step (widening multiply-adds, sums within 32 bits as the set-up bounds
// them), the split and merge of stereo eight frames a step.
#if defined(__aarch64__)

#include <arm_neon.h>

#include <cstddef>

#include "audio/kernels/stream_kernels.h"

namespace vantrel {

// Each coefficient comes in two parts, hi and lo, with a row of each picked by the tap. The two
// are summed apart, and the low sum is scaled down by loShift before it joins the high one.
// loShift must be at least 1, since the rounding constant shifts by loShift - 1.
void streamFilter_neon(const int16_t* window, const int16_t* hi, const int16_t* lo, uint32_t rowLength,
                       uint32_t loShift, const StreamTap* taps, uint32_t count, int32_t* out) {
    const int32_t round = 1 << (loShift - 1);
    for (uint32_t k = 0; k < count; ++k) {
        const int16_t* x = window + taps[k].start;
        const int16_t* h = hi + size_t(taps[k].row) * rowLength;
        const int16_t* l = lo + size_t(taps[k].row) * rowLength;
        int32x4_t sumHi = vdupq_n_s32(0), sumLo = vdupq_n_s32(0);
        // Whole vectors only, with no scalar tail: a rowLength of 20 would read 24 samples and
        // coefficients, so rows are multiples of 8.
        for (uint32_t t = 0; t < rowLength; t += 8) {
            const int16x8_t w = vld1q_s16(x + t);
            const int16x8_t ch = vld1q_s16(h + t);
            const int16x8_t cl = vld1q_s16(l + t);
            sumHi = vmlal_s16(sumHi, vget_low_s16(w), vget_low_s16(ch));
            sumHi = vmlal_high_s16(sumHi, w, ch);
            sumLo = vmlal_s16(sumLo, vget_low_s16(w), vget_low_s16(cl));
            sumLo = vmlal_high_s16(sumLo, w, cl);
        }
        // The low lanes are added up before the shift, so rounding happens once per output. With
        // loShift 4, a low sum of 24 adds (24 + 8) >> 4 = 2.
        out[k] = vaddvq_s32(sumHi) + ((vaddvq_s32(sumLo) + round) >> loShift);
    }
}

// Here every product is rounded before it is summed, so a plain multiply-accumulate would change
// the output: two products of 4096 each round to 0, but added first they would give 1.
void streamWingFilter_neon(const int16_t* window, const int16_t* rows, uint32_t rowLength, int32_t gain,
                           const StreamTap* taps, uint32_t count, int16_t* out) {
    for (uint32_t k = 0; k < count; ++k) {
        const int16_t* x = window + taps[k].start;
        const int16_t* c = rows + size_t(taps[k].row) * rowLength;
        int32x4_t sum = vdupq_n_s32(0);
        for (uint32_t t = 0; t < rowLength; t += 8) {
            const int16x8_t w = vld1q_s16(x + t);
            const int16x8_t v = vld1q_s16(c + t);
            // The rounding shift is (p + 8192) >> 14, arithmetic.
            sum = vaddq_s32(sum, vrshrq_n_s32(vmull_s16(vget_low_s16(v), vget_low_s16(w)), 14));
            sum = vaddq_s32(sum, vrshrq_n_s32(vmull_high_s16(v, w), 14));
        }
        out[k] = streamWingFinish(vaddvq_s32(sum), gain);
    }
}

void streamSplit_neon(const int16_t* in, uint32_t channels, uint32_t frames, int16_t* const* dst) {
    if (channels != 2) {
        streamSplit_c(in, channels, frames, dst);
        return;
    }
    uint32_t k = 0;
    for (; k + 8 <= frames; k += 8) {
        const int16x8x2_t pairs = vld2q_s16(in + 2 * size_t(k));
        vst1q_s16(dst[0] + k, pairs.val[0]);
        vst1q_s16(dst[1] + k, pairs.val[1]);
    }
    // The input moves two samples a frame, each output one. Of 19 frames the loop takes 16, and
    // the last 3 start at in + 32 and dst + 16.
    int16_t* tail[2] = {dst[0] + k, dst[1] + k};
    streamSplit_c(in + 2 * size_t(k), 2, frames - k, tail);
}

void streamMerge16_neon(const int16_t* const* src, uint32_t channels, uint32_t frames, uint8_t* out) {
    if (channels != 2) {
        streamMerge16_c(src, channels, frames, out);
        return;
    }
    uint32_t k = 0;
    for (; k + 8 <= frames; k += 8) {
        const int16x8_t l = vld1q_s16(src[0] + k);
        const int16x8_t r = vld1q_s16(src[1] + k);
        // Byte stores: the host's buffer may sit at any address.
        vst1q_u8(out + 4 * size_t(k), vreinterpretq_u8_s16(vzip1q_s16(l, r)));
        vst1q_u8(out + 4 * size_t(k) + 16, vreinterpretq_u8_s16(vzip2q_s16(l, r)));
    }
    const int16_t* tail[2] = {src[0] + k, src[1] + k};
    streamMerge16_c(tail, 2, frames - k, out + 4 * size_t(k));
}

// Rounds away 14 fraction bits and limits to 16 bits: 24576 becomes (24576 + 8192) >> 14 = 2, and
// 40000 << 14 ends as 32767. The addition wraps, so values must stay at least 8192 below the
// 32-bit maximum.
void streamFinish16_neon(const int32_t* values, uint32_t count, uint8_t* out) {
    const int32x4_t half = vdupq_n_s32(8192);
    uint32_t k = 0;
    for (; k + 8 <= count; k += 8) {
        const int32x4_t a = vshrq_n_s32(vaddq_s32(vld1q_s32(values + k), half), 14);
        const int32x4_t b = vshrq_n_s32(vaddq_s32(vld1q_s32(values + k + 4), half), 14);
        // The saturating narrow is the limit to 16 bits; byte stores for any address.
        vst1q_u8(out + 2 * size_t(k), vreinterpretq_u8_s16(vcombine_s16(vqmovn_s32(a), vqmovn_s32(b))));
    }
    streamFinish16_c(values + k, count - k, out + 2 * size_t(k));
}

}  // namespace vantrel

#endif
