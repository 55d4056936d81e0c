// AVX-512 (BW) row pairs of the RGB32 conversion: the AVX2 rows' arithmetic
// on 64 pixels a row at a time.
#if defined(__i386__) || defined(__x86_64__)

#include <immintrin.h>

#include "video/kernels/rgb_kernels.h"

namespace vantrel {

namespace {

// A multiplier the compiler cannot see, as in the AVX2 rows: it would turn
// each multiply by a constant into shifts and adds.
inline __m512i multiplier(int16_t value) {
    __m512i m = _mm512_set1_epi16(value);
    __asm__("" : "+v"(m));
    return m;
}

// Chroma terms of 32 chroma samples, the luma offset folded in.  Each row
// doubles them with unpacks, which stay inside 128-bit lanes: lane L of the
// low half then holds pixel columns 16L..16L+7 and of the high half
// 16L+8..16L+15, the order in which the luma bytes unpack.  Kept undoubled,
// three registers instead of six live across both rows: 32-bit x86 has
// eight (measured 8% faster there, the same on 64-bit).
struct ChromaTerms {
    __m512i blue, green, red;
};

inline ChromaTerms chromaTerms(const uint8_t* uRow, const uint8_t* vRow) {
    const __m512i offset = _mm512_set1_epi16(kRgbChromaOffset);
    const __m512i lumaOffset = _mm512_set1_epi16(kRgbLumaGain * kRgbLumaOffset);
    const __m512i u = _mm512_sub_epi16(
        _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(uRow))), offset);
    const __m512i v = _mm512_sub_epi16(
        _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(vRow))), offset);
    // blue -17696..15199, green -10963..8672, red -14240..11770: int16.
    const __m512i blue = _mm512_sub_epi16(_mm512_mullo_epi16(u, multiplier(kRgbUToBlue)), lumaOffset);
    const __m512i green = _mm512_sub_epi16(
        _mm512_add_epi16(_mm512_mullo_epi16(u, multiplier(kRgbUToGreen)),
                         _mm512_mullo_epi16(v, multiplier(kRgbVToGreen))),
        lumaOffset);
    const __m512i red = _mm512_sub_epi16(_mm512_mullo_epi16(v, multiplier(kRgbVToRed)), lumaOffset);
    return {blue, green, red};
}

// 64 pixels of one row: 64 luma bytes in, 256 bytes out.  The sums' ranges
// and the saturations are the AVX2 rows'.
inline void convertRow64(uint8_t* target, const uint8_t* luma, const ChromaTerms& t) {
    const __m512i zero = _mm512_setzero_si512();
    const __m512i gain = multiplier(kRgbLumaGain);
    const __m512i div64 = multiplier(1 << (16 - kRgbShift));
    const __m512i y = _mm512_loadu_si512(luma);
    const __m512i yLo = _mm512_mullo_epi16(_mm512_unpacklo_epi8(y, zero), gain);
    const __m512i yHi = _mm512_mullo_epi16(_mm512_unpackhi_epi8(y, zero), gain);
    const __m512i b =
        _mm512_packus_epi16(_mm512_mulhi_epi16(div64, _mm512_adds_epi16(yLo, _mm512_unpacklo_epi16(t.blue, t.blue))),
                            _mm512_mulhi_epi16(div64, _mm512_adds_epi16(yHi, _mm512_unpackhi_epi16(t.blue, t.blue))));
    const __m512i g =
        _mm512_packus_epi16(_mm512_mulhi_epi16(div64, _mm512_add_epi16(yLo, _mm512_unpacklo_epi16(t.green, t.green))),
                            _mm512_mulhi_epi16(div64, _mm512_add_epi16(yHi, _mm512_unpackhi_epi16(t.green, t.green))));
    const __m512i r =
        _mm512_packus_epi16(_mm512_mulhi_epi16(div64, _mm512_add_epi16(yLo, _mm512_unpacklo_epi16(t.red, t.red))),
                            _mm512_mulhi_epi16(div64, _mm512_add_epi16(yHi, _mm512_unpackhi_epi16(t.red, t.red))));
    // Dword d of b, g and r holds pixels 4d..4d+3.  Transposed as 4 x 4
    // dwords, lane j holds the j-th four pixels of each 16-pixel store, so
    // that the in-lane unpacks below give each store whole.
    const __m512i order = _mm512_setr_epi32(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    const __m512i bt = _mm512_permutexvar_epi32(order, b), gt = _mm512_permutexvar_epi32(order, g);
    const __m512i rt = _mm512_permutexvar_epi32(order, r);
    const __m512i bgLo = _mm512_unpacklo_epi8(bt, gt);
    const __m512i bgHi = _mm512_unpackhi_epi8(bt, gt);
    const __m512i rgLo = _mm512_unpacklo_epi8(rt, gt);
    const __m512i rgHi = _mm512_unpackhi_epi8(rt, gt);
    _mm512_storeu_si512(target, _mm512_unpacklo_epi16(bgLo, rgLo));
    _mm512_storeu_si512(target + 64, _mm512_unpackhi_epi16(bgLo, rgLo));
    _mm512_storeu_si512(target + 128, _mm512_unpacklo_epi16(bgHi, rgHi));
    _mm512_storeu_si512(target + 192, _mm512_unpackhi_epi16(bgHi, rgHi));
}

__attribute__((always_inline)) inline void convertStep(uint8_t* upperTarget, uint8_t* lowerTarget, const uint8_t* upperLuma,
                        const uint8_t* lowerLuma, const uint8_t* uRow, const uint8_t* vRow, uint32_t j) {
    const ChromaTerms t = chromaTerms(uRow + j, vRow + j);
    convertRow64(upperTarget + 8 * j, upperLuma + 2 * j, t);
    convertRow64(lowerTarget + 8 * j, lowerLuma + 2 * j, t);
}

}  // namespace

void convertRowPairToRgb32_avx512(uint8_t* upperTarget, uint8_t* lowerTarget, const uint8_t* upperLuma,
                                  const uint8_t* lowerLuma, const uint8_t* uRow, const uint8_t* vRow,
                                  uint32_t chromaCount) {
    if (chromaCount < 32) {
        convertRowPairToRgb32_avx2(upperTarget, lowerTarget, upperLuma, lowerLuma, uRow, vRow, chromaCount);
        return;
    }
    uint32_t j = 0;
    for (; j + 32 <= chromaCount; j += 32)
        convertStep(upperTarget, lowerTarget, upperLuma, lowerLuma, uRow, vRow, j);
    // The last 2..62 columns: one more step ending at the row's end, which
    // rewrites some pixels with the same bytes and reads nothing beyond.
    if (j < chromaCount) convertStep(upperTarget, lowerTarget, upperLuma, lowerLuma, uRow, vRow, chromaCount - 32);
}

}  // namespace vantrel

#endif
