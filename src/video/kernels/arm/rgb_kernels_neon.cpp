#if defined(__aarch64__)

#include <arm_neon.h>

#include "video/kernels/rgb_kernels.h"

namespace vantrel {

namespace {

// Chroma terms of 8 chroma samples, each lane doubled so that lane k
// belongs to column k: lo holds columns 0..7, hi columns 8..15.  As in the
// reference, the luma offset (-74 * 16) and a bias of 277 * 64 are folded
// in, which makes every term and sum non-negative: blue 32..32927, green
// 6765..26400, red 3488..29498.
struct ChromaTerms {
    uint16x8_t blueLo, blueHi, greenLo, greenHi, redLo, redHi;
};

constexpr int16_t kFolded = 277 * 64 - kRgbLumaGain * kRgbLumaOffset;

inline ChromaTerms chromaTerms(const uint8_t* uRow, const uint8_t* vRow) {
    const int16x8_t offset = vdupq_n_s16(kRgbChromaOffset);
    const int16x8_t folded = vdupq_n_s16(kFolded);
    const int16x8_t u = vsubq_s16(vreinterpretq_s16_u16(vmovl_u8(vld1_u8(uRow))), offset);
    const int16x8_t v = vsubq_s16(vreinterpretq_s16_u16(vmovl_u8(vld1_u8(vRow))), offset);
    const uint16x8_t blue = vreinterpretq_u16_s16(vmlaq_n_s16(folded, u, kRgbUToBlue));
    const uint16x8_t green = vreinterpretq_u16_s16(vmlaq_n_s16(vmlaq_n_s16(folded, u, kRgbUToGreen), v, kRgbVToGreen));
    const uint16x8_t red = vreinterpretq_u16_s16(vmlaq_n_s16(folded, v, kRgbVToRed));
    ChromaTerms t;
    t.blueLo = vzip1q_u16(blue, blue);
    t.blueHi = vzip2q_u16(blue, blue);
    t.greenLo = vzip1q_u16(green, green);
    t.greenHi = vzip2q_u16(green, green);
    t.redLo = vzip1q_u16(red, red);
    t.redHi = vzip2q_u16(red, red);
    return t;
}

// 74 * Y + term: at most 18870 + 32927 = 51797, no carry out of 16 bits.
// Shifted by 6 it lies in 0..809, where 277 stands for 0: the limit to
// 0..255 by min and max rather than the saturating narrow, which would set
// the sticky saturation flag of the host's FPSR.
inline uint8x16_t limit(uint16x8_t yLo, uint16x8_t yHi, uint16x8_t termLo, uint16x8_t termHi) {
    const uint16x8_t low = vdupq_n_u16(277), high = vdupq_n_u16(277 + 255);
    const uint16x8_t lo = vminq_u16(vmaxq_u16(vshrq_n_u16(vaddq_u16(yLo, termLo), kRgbShift), low), high);
    const uint16x8_t hi = vminq_u16(vmaxq_u16(vshrq_n_u16(vaddq_u16(yHi, termHi), kRgbShift), low), high);
    return vmovn_high_u16(vmovn_u16(vsubq_u16(lo, low)), vsubq_u16(hi, low));
}

// 16 pixels of one row: 16 luma bytes in, 64 bytes out.
inline void convertRow16(uint8_t* target, const uint8_t* luma, const ChromaTerms& t) {
    const uint8x16_t y = vld1q_u8(luma);
    // 74 * Y: 0..18870.
    const uint16x8_t yLo = vmull_u8(vget_low_u8(y), vdup_n_u8(kRgbLumaGain));
    const uint16x8_t yHi = vmull_high_u8(y, vdupq_n_u8(kRgbLumaGain));
    uint8x16x4_t pixels;
    pixels.val[0] = limit(yLo, yHi, t.blueLo, t.blueHi);
    pixels.val[1] = limit(yLo, yHi, t.greenLo, t.greenHi);
    pixels.val[2] = limit(yLo, yHi, t.redLo, t.redHi);
    pixels.val[3] = pixels.val[1];
    // Interleaved as blue, green, red, green.
    vst4q_u8(target, pixels);
}

inline void convertStep(uint8_t* upperTarget, uint8_t* lowerTarget, const uint8_t* upperLuma, const uint8_t* lowerLuma,
                        const uint8_t* uRow, const uint8_t* vRow, uint32_t j) {
    const ChromaTerms t = chromaTerms(uRow + j, vRow + j);
    convertRow16(upperTarget + 8 * j, upperLuma + 2 * j, t);
    convertRow16(lowerTarget + 8 * j, lowerLuma + 2 * j, t);
}

}  // namespace

void convertRowPairToRgb32_neon(uint8_t* upperTarget, uint8_t* lowerTarget, const uint8_t* upperLuma,
                                const uint8_t* lowerLuma, const uint8_t* uRow, const uint8_t* vRow,
                                uint32_t chromaCount) {
    if (chromaCount < 8) {
        convertRowPairToRgb32_c(upperTarget, lowerTarget, upperLuma, lowerLuma, uRow, vRow, chromaCount);
        return;
    }
    uint32_t j = 0;
    for (; j + 8 <= chromaCount; j += 8) convertStep(upperTarget, lowerTarget, upperLuma, lowerLuma, uRow, vRow, j);
    // The last 2..14 columns: one more step ending at the row's end, which
    // rewrites some pixels with the same bytes and reads nothing beyond.
    if (j < chromaCount) convertStep(upperTarget, lowerTarget, upperLuma, lowerLuma, uRow, vRow, chromaCount - 8);
}

}  // namespace vantrel

#endif
