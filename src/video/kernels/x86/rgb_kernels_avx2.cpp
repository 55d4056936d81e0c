#if defined(__i386__) || defined(__x86_64__)

#include <immintrin.h>

#include "video/kernels/rgb_kernels.h"

namespace vantrel {

namespace {

// A multiplier the compiler cannot see: left alone, it turns each
// multiply by a constant into shifts and adds, which compete with the
// shuffles for the same execution ports and run far slower here.
inline __m256i multiplier(int16_t value) {
    __m256i m = _mm256_set1_epi16(value);
    __asm__("" : "+x"(m));
    return m;
}

// Chroma terms of 16 chroma samples, each lane doubled.  AVX2 unpacks stay
// inside 128-bit halves, so lo holds columns 0..7 | 16..23 and hi columns
// 8..15 | 24..31, the same order in which the luma bytes unpack.  The luma
// offset (-74 * 16 = -1184) is folded in here instead of per pixel.
struct ChromaTerms {
    __m256i blueLo, blueHi, greenLo, greenHi, redLo, redHi;
};

inline ChromaTerms chromaTerms(const uint8_t* uRow, const uint8_t* vRow) {
    const __m256i offset = _mm256_set1_epi16(kRgbChromaOffset);
    const __m256i lumaOffset = _mm256_set1_epi16(kRgbLumaGain * kRgbLumaOffset);
    const __m256i u =
        _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(uRow))), offset);
    const __m256i v =
        _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(vRow))), offset);
    // blue -17696..15199, green -10963..8672, red -14240..11770: int16.
    const __m256i blue = _mm256_sub_epi16(_mm256_mullo_epi16(u, multiplier(kRgbUToBlue)), lumaOffset);
    const __m256i green = _mm256_sub_epi16(_mm256_add_epi16(_mm256_mullo_epi16(u, multiplier(kRgbUToGreen)),
                                                            _mm256_mullo_epi16(v, multiplier(kRgbVToGreen))),
                                           lumaOffset);
    const __m256i red = _mm256_sub_epi16(_mm256_mullo_epi16(v, multiplier(kRgbVToRed)), lumaOffset);
    ChromaTerms t;
    t.blueLo = _mm256_unpacklo_epi16(blue, blue);
    t.blueHi = _mm256_unpackhi_epi16(blue, blue);
    t.greenLo = _mm256_unpacklo_epi16(green, green);
    t.greenHi = _mm256_unpackhi_epi16(green, green);
    t.redLo = _mm256_unpacklo_epi16(red, red);
    t.redHi = _mm256_unpackhi_epi16(red, red);
    return t;
}

// 32 pixels of one row: 32 luma bytes in, 128 bytes out.
inline void convertRow32(uint8_t* target, const uint8_t* luma, const ChromaTerms& t) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i gain = multiplier(kRgbLumaGain);
    const __m256i div64 = multiplier(1 << (16 - kRgbShift));
    const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(luma));
    // 74 * Y: 0..18870.
    const __m256i yLo = _mm256_mullo_epi16(_mm256_unpacklo_epi8(y, zero), gain);
    const __m256i yHi = _mm256_mullo_epi16(_mm256_unpackhi_epi8(y, zero), gain);
    // The blue sum reaches 34069: saturating add, and 32767 still gives
    // 255.  Green (-10963..27542) and red (-14240..30640) fit.  The high
    // half of x * 1024 is floor(x / 64), the arithmetic shift by 6 with no
    // rounding term, on the multiply ports instead of the shuffle ports.
    // packus is the limit to 0..255; per half it gives 16 columns in order.
    const __m256i b = _mm256_packus_epi16(_mm256_mulhi_epi16(div64, _mm256_adds_epi16(yLo, t.blueLo)),
                                          _mm256_mulhi_epi16(div64, _mm256_adds_epi16(yHi, t.blueHi)));
    const __m256i g = _mm256_packus_epi16(_mm256_mulhi_epi16(div64, _mm256_add_epi16(yLo, t.greenLo)),
                                          _mm256_mulhi_epi16(div64, _mm256_add_epi16(yHi, t.greenHi)));
    const __m256i r = _mm256_packus_epi16(_mm256_mulhi_epi16(div64, _mm256_add_epi16(yLo, t.redLo)),
                                          _mm256_mulhi_epi16(div64, _mm256_add_epi16(yHi, t.redHi)));
    const __m256i bgLo = _mm256_unpacklo_epi8(b, g);  // columns 0..7 | 16..23
    const __m256i bgHi = _mm256_unpackhi_epi8(b, g);  // columns 8..15 | 24..31
    const __m256i rgLo = _mm256_unpacklo_epi8(r, g);
    const __m256i rgHi = _mm256_unpackhi_epi8(r, g);
    const __m256i p0 = _mm256_unpacklo_epi16(bgLo, rgLo);  // 0..3 | 16..19
    const __m256i p1 = _mm256_unpackhi_epi16(bgLo, rgLo);  // 4..7 | 20..23
    const __m256i p2 = _mm256_unpacklo_epi16(bgHi, rgHi);  // 8..11 | 24..27
    const __m256i p3 = _mm256_unpackhi_epi16(bgHi, rgHi);  // 12..15 | 28..31
    __m256i* out = reinterpret_cast<__m256i*>(target);
    _mm256_storeu_si256(out + 0, _mm256_permute2x128_si256(p0, p1, 0x20));
    _mm256_storeu_si256(out + 1, _mm256_permute2x128_si256(p2, p3, 0x20));
    _mm256_storeu_si256(out + 2, _mm256_permute2x128_si256(p0, p1, 0x31));
    _mm256_storeu_si256(out + 3, _mm256_permute2x128_si256(p2, p3, 0x31));
}

inline void convertStep(uint8_t* upperTarget, uint8_t* lowerTarget, const uint8_t* upperLuma, const uint8_t* lowerLuma,
                        const uint8_t* uRow, const uint8_t* vRow, uint32_t j) {
    const ChromaTerms t = chromaTerms(uRow + j, vRow + j);
    convertRow32(upperTarget + 8 * j, upperLuma + 2 * j, t);
    convertRow32(lowerTarget + 8 * j, lowerLuma + 2 * j, t);
}

}  // namespace

void convertRowPairToRgb32_avx2(uint8_t* upperTarget, uint8_t* lowerTarget, const uint8_t* upperLuma,
                                const uint8_t* lowerLuma, const uint8_t* uRow, const uint8_t* vRow,
                                uint32_t chromaCount) {
    if (chromaCount < 16) {
        convertRowPairToRgb32_sse2(upperTarget, lowerTarget, upperLuma, lowerLuma, uRow, vRow, chromaCount);
        return;
    }
    uint32_t j = 0;
    for (; j + 16 <= chromaCount; j += 16) convertStep(upperTarget, lowerTarget, upperLuma, lowerLuma, uRow, vRow, j);
    // The last 2..30 columns: one more step ending at the row's end, which
    // rewrites some pixels with the same bytes and reads nothing beyond.
    if (j < chromaCount) convertStep(upperTarget, lowerTarget, upperLuma, lowerLuma, uRow, vRow, chromaCount - 16);
}

}  // namespace vantrel

#endif
