#if defined(__i386__) || defined(__x86_64__)

#include <emmintrin.h>

#include "video/kernels/rgb_kernels.h"

namespace vantrel {

namespace {

// A multiplier the compiler cannot see: left alone, it turns each
// multiply by a constant into shifts and adds, which compete with the
// shuffles for the same execution ports and run far slower here.
inline __m128i multiplier(int16_t value) {
    __m128i m = _mm_set1_epi16(value);
    __asm__("" : "+x"(m));
    return m;
}

// Chroma terms of 8 chroma samples, each lane doubled so that lane k
// belongs to column k: lo holds columns 0..7, hi columns 8..15.  The luma
// offset (-74 * 16 = -1184) is folded in once here instead of per pixel.
struct ChromaTerms {
    __m128i blueLo, blueHi, greenLo, greenHi, redLo, redHi;
};

inline ChromaTerms chromaTerms(const uint8_t* uRow, const uint8_t* vRow) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i offset = _mm_set1_epi16(kRgbChromaOffset);
    const __m128i lumaOffset = _mm_set1_epi16(kRgbLumaGain * kRgbLumaOffset);
    const __m128i u =
        _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(uRow)), zero), offset);
    const __m128i v =
        _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(vRow)), zero), offset);
    // blue -17696..15199, green -10963..8672, red -14240..11770: int16.
    const __m128i blue = _mm_sub_epi16(_mm_mullo_epi16(u, multiplier(kRgbUToBlue)), lumaOffset);
    const __m128i green = _mm_sub_epi16(
        _mm_add_epi16(_mm_mullo_epi16(u, multiplier(kRgbUToGreen)), _mm_mullo_epi16(v, multiplier(kRgbVToGreen))),
        lumaOffset);
    const __m128i red = _mm_sub_epi16(_mm_mullo_epi16(v, multiplier(kRgbVToRed)), lumaOffset);
    ChromaTerms t;
    t.blueLo = _mm_unpacklo_epi16(blue, blue);
    t.blueHi = _mm_unpackhi_epi16(blue, blue);
    t.greenLo = _mm_unpacklo_epi16(green, green);
    t.greenHi = _mm_unpackhi_epi16(green, green);
    t.redLo = _mm_unpacklo_epi16(red, red);
    t.redHi = _mm_unpackhi_epi16(red, red);
    return t;
}

// 16 pixels of one row: 16 luma bytes in, 64 bytes out.
inline void convertRow16(uint8_t* target, const uint8_t* luma, const ChromaTerms& t) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i gain = multiplier(kRgbLumaGain);
    const __m128i div64 = multiplier(1 << (16 - kRgbShift));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(luma));
    // 74 * Y: 0..18870.
    const __m128i yLo = _mm_mullo_epi16(_mm_unpacklo_epi8(y, zero), gain);
    const __m128i yHi = _mm_mullo_epi16(_mm_unpackhi_epi8(y, zero), gain);
    // The blue sum reaches 34069: saturating add, and 32767 still gives
    // 255.  Green (-10963..27542) and red (-14240..30640) fit.  The high
    // half of x * 1024 is floor(x / 64), the arithmetic shift by 6 with no
    // rounding term, on the multiply ports instead of the shuffle ports.
    // packus is the limit to 0..255.
    const __m128i b = _mm_packus_epi16(_mm_mulhi_epi16(div64, _mm_adds_epi16(yLo, t.blueLo)),
                                       _mm_mulhi_epi16(div64, _mm_adds_epi16(yHi, t.blueHi)));
    const __m128i g = _mm_packus_epi16(_mm_mulhi_epi16(div64, _mm_add_epi16(yLo, t.greenLo)),
                                       _mm_mulhi_epi16(div64, _mm_add_epi16(yHi, t.greenHi)));
    const __m128i r = _mm_packus_epi16(_mm_mulhi_epi16(div64, _mm_add_epi16(yLo, t.redLo)),
                                       _mm_mulhi_epi16(div64, _mm_add_epi16(yHi, t.redHi)));
    const __m128i bgLo = _mm_unpacklo_epi8(b, g);
    const __m128i bgHi = _mm_unpackhi_epi8(b, g);
    const __m128i rgLo = _mm_unpacklo_epi8(r, g);
    const __m128i rgHi = _mm_unpackhi_epi8(r, g);
    __m128i* out = reinterpret_cast<__m128i*>(target);
    _mm_storeu_si128(out + 0, _mm_unpacklo_epi16(bgLo, rgLo));
    _mm_storeu_si128(out + 1, _mm_unpackhi_epi16(bgLo, rgLo));
    _mm_storeu_si128(out + 2, _mm_unpacklo_epi16(bgHi, rgHi));
    _mm_storeu_si128(out + 3, _mm_unpackhi_epi16(bgHi, rgHi));
}

inline void convertStep(uint8_t* upperTarget, uint8_t* lowerTarget, const uint8_t* upperLuma, const uint8_t* lowerLuma,
                        const uint8_t* uRow, const uint8_t* vRow, uint32_t j) {
    const ChromaTerms t = chromaTerms(uRow + j, vRow + j);
    convertRow16(upperTarget + 8 * j, upperLuma + 2 * j, t);
    convertRow16(lowerTarget + 8 * j, lowerLuma + 2 * j, t);
}

}  // namespace

void convertRowPairToRgb32_sse2(uint8_t* upperTarget, uint8_t* lowerTarget, const uint8_t* upperLuma,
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
