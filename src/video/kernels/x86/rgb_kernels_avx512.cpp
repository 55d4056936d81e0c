// AVX-512 (BW) row pairs of the RGB32 conversion, 64 pixels a row per step.
// The sums are the AVX2 rows', split the other way: each row's luma goes
// into even and odd pixels, so that one chroma term serves both pixels of
// its pair without being doubled, and the pixels are put back together by
// the unpacks that build the stores.
#if defined(__i386__) || defined(__x86_64__)

#include <immintrin.h>

#include "video/kernels/rgb_kernels.h"

namespace vantrel {

namespace {

inline __m512i load(const RgbWords& w) { return _mm512_load_si512(w.v); }

// Chroma terms of 32 chroma samples in the transposed order, the luma
// offset folded in: blue -17696..15199, green -10963..8672, red
// -14240..11770.  The offsets hold the chroma offset too; 129 * U passes
// 32767 but wraps back into range with its offset.
struct ChromaTerms {
    __m512i blue, green, red;
};

inline ChromaTerms chromaTerms(const uint8_t* uRow, const uint8_t* vRow) {
    const RgbAvx512Constants& k = kRgbAvx512Constants;
    const __m512i pairs = _mm512_permutex2var_epi16(
        _mm512_zextsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(uRow))), load(k.chromaPairOrder),
        _mm512_zextsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(vRow))));
    const __m512i u = _mm512_unpacklo_epi8(pairs, _mm512_setzero_si512());
    const __m512i v = _mm512_unpackhi_epi8(pairs, _mm512_setzero_si512());
    const __m512i blue = _mm512_add_epi16(_mm512_mullo_epi16(u, load(k.uToBlue)), load(k.blueOffset));
    const __m512i green = _mm512_add_epi16(
        _mm512_add_epi16(_mm512_mullo_epi16(u, load(k.uToGreen)), _mm512_mullo_epi16(v, load(k.vToGreen))),
        load(k.greenOffset));
    const __m512i red = _mm512_add_epi16(_mm512_mullo_epi16(v, load(k.vToRed)), load(k.redOffset));
    return {blue, green, red};
}

// One colour of 32 even and 32 odd pixels: per lane, the even pixels' bytes
// and then the odd ones'.  The shift is the floor of the sum / 64 and
// packus the limit to 0..255.
inline __m512i colour(__m512i evenSum, __m512i oddSum) {
    return _mm512_packus_epi16(_mm512_srai_epi16(evenSum, kRgbShift), _mm512_srai_epi16(oddSum, kRgbShift));
}

// 64 pixels of one row: 64 luma bytes in, 256 bytes out.
inline void convertRow64(uint8_t* target, const uint8_t* luma, const ChromaTerms& t) {
    const RgbAvx512Constants& k = kRgbAvx512Constants;
    // The dword transpose, applied to the luma bytes here and to the chroma
    // pairs by chromaPairOrder, puts into lane j the pixel pairs whose
    // unpacked pixels make lane j of the four stores, so that every unpack
    // below stays inside its lane.
    const __m512i y = _mm512_permutexvar_epi32(_mm512_load_si512(k.transposeOrder.v), _mm512_loadu_si512(luma));
    // 74 * Y of the even and of the odd pixels, 0..18870.
    const __m512i even = _mm512_maddubs_epi16(y, load(k.evenGain));
    const __m512i odd = _mm512_maddubs_epi16(y, load(k.oddGain));
    // The blue sum reaches 34069: saturating add, and 32767 still gives
    // 255.  Green (-10963..27542) and red (-14240..30640) fit.
    const __m512i b = colour(_mm512_adds_epi16(even, t.blue), _mm512_adds_epi16(odd, t.blue));
    const __m512i g = colour(_mm512_add_epi16(even, t.green), _mm512_add_epi16(odd, t.green));
    const __m512i r = colour(_mm512_add_epi16(even, t.red), _mm512_add_epi16(odd, t.red));
    const __m512i bgEven = _mm512_unpacklo_epi8(b, g), bgOdd = _mm512_unpackhi_epi8(b, g);
    const __m512i rgEven = _mm512_unpacklo_epi8(r, g), rgOdd = _mm512_unpackhi_epi8(r, g);
    // Whole even and odd pixels, then the two interleaved: lane j of store
    // s is pixels 16s + 4j .. 16s + 4j + 3.
    const __m512i even0 = _mm512_unpacklo_epi16(bgEven, rgEven), even1 = _mm512_unpackhi_epi16(bgEven, rgEven);
    const __m512i odd0 = _mm512_unpacklo_epi16(bgOdd, rgOdd), odd1 = _mm512_unpackhi_epi16(bgOdd, rgOdd);
    _mm512_storeu_si512(target, _mm512_unpacklo_epi32(even0, odd0));
    _mm512_storeu_si512(target + 64, _mm512_unpackhi_epi32(even0, odd0));
    _mm512_storeu_si512(target + 128, _mm512_unpacklo_epi32(even1, odd1));
    _mm512_storeu_si512(target + 192, _mm512_unpackhi_epi32(even1, odd1));
}

__attribute__((always_inline)) inline void convertStep(uint8_t* upperTarget, uint8_t* lowerTarget,
                                                       const uint8_t* upperLuma, const uint8_t* lowerLuma,
                                                       const uint8_t* uRow, const uint8_t* vRow, uint32_t j) {
    const ChromaTerms t = chromaTerms(uRow + j, vRow + j);
    convertRow64(lowerTarget + 8 * j, lowerLuma + 2 * j, t);
    convertRow64(upperTarget + 8 * j, upperLuma + 2 * j, t);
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
    // Every second step takes its two rows the other way round: each row
    // then gets its stores 512 bytes at a time (they drain faster here than
    // runs of 256), and each step's terms serve its two rows back to back,
    // so that in 32-bit code's eight registers they are never stored to the
    // stack, as two steps' terms held at once would be.
    for (; j + 64 <= chromaCount; j += 64) {
        const ChromaTerms t0 = chromaTerms(uRow + j, vRow + j);
        convertRow64(lowerTarget + 8 * j, lowerLuma + 2 * j, t0);
        convertRow64(upperTarget + 8 * j, upperLuma + 2 * j, t0);
        const ChromaTerms t1 = chromaTerms(uRow + j + 32, vRow + j + 32);
        convertRow64(upperTarget + 8 * j + 256, upperLuma + 2 * j + 64, t1);
        convertRow64(lowerTarget + 8 * j + 256, lowerLuma + 2 * j + 64, t1);
    }
    if (j + 32 <= chromaCount) {
        convertStep(upperTarget, lowerTarget, upperLuma, lowerLuma, uRow, vRow, j);
        j += 32;
    }
    // The last 2..62 columns: one more step ending at the row's end, which
    // rewrites some pixels with the same bytes and reads nothing beyond.
    if (j < chromaCount) convertStep(upperTarget, lowerTarget, upperLuma, lowerLuma, uRow, vRow, chromaCount - 32);
}

}  // namespace vantrel

#endif
