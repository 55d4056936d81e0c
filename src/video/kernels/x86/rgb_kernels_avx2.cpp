#if defined(__i386__) || defined(__x86_64__)

#include <immintrin.h>

#include "video/kernels/rgb_kernels.h"

namespace vantrel {

namespace {

// Every constant comes from kRgbAvx2Constants as a memory operand: the
// compiler cannot turn the multiplies into shifts and adds (which compete
// with the shuffles for the same ports), and 32-bit code's eight registers
// are left to the sums.
inline __m256i load(const RgbWords16& w) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(w.v)); }
inline __m256i load(const RgbBytes32& b) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(b.v)); }

// GCC at -O2 would call the step helpers, passing their vectors through
// memory.
#define VANTREL_RGB_INLINE __attribute__((always_inline)) inline

VANTREL_RGB_INLINE __m256i broadcast16(const uint8_t* p) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// 74 * Y of 16 luma bytes, 0..18870, as words in lumaWords' order.  A
// broadcast load and an in-lane shuffle put every pixel into the lane of
// its store: lane-crossing permutes run at half the shuffles' rate or less
// here.
VANTREL_RGB_INLINE __m256i lumaTerm(const uint8_t* luma) {
    const RgbAvx2Constants& k = kRgbAvx2Constants;
    return _mm256_mullo_epi16(_mm256_shuffle_epi8(broadcast16(luma), load(k.lumaWords)), load(k.lumaGain));
}

// Chroma terms of 16 chroma samples in chromaWords' order.  The offsets
// hold the chroma and the luma offset (-74 * 16 = -1184); 129 * U passes
// 32767 but wraps back into range with its offset.  Blue -17696..15199,
// green -10963..8672, red -14240..11770.
struct ChromaTerms {
    __m256i blue, green, red;
};

VANTREL_RGB_INLINE ChromaTerms chromaTerms(const uint8_t* uRow, const uint8_t* vRow) {
    const RgbAvx2Constants& k = kRgbAvx2Constants;
    const __m256i u = _mm256_shuffle_epi8(broadcast16(uRow), load(k.chromaWords));
    const __m256i v = _mm256_shuffle_epi8(broadcast16(vRow), load(k.chromaWords));
    ChromaTerms t;
    t.blue = _mm256_add_epi16(_mm256_mullo_epi16(u, load(k.uToBlue)), load(k.blueOffset));
    t.green = _mm256_add_epi16(
        _mm256_add_epi16(_mm256_mullo_epi16(u, load(k.uToGreen)), _mm256_mullo_epi16(v, load(k.vToGreen))),
        load(k.greenOffset));
    t.red = _mm256_add_epi16(_mm256_mullo_epi16(v, load(k.vToRed)), load(k.redOffset));
    return t;
}

// One colour of the 16 pixels of both rows: floor(sum / 64) limited to
// 0..255, the upper row's bytes in the low and the lower row's in the high
// half of each lane; packus is the limit.  The high half of x * 1024 is
// floor(x / 64), the arithmetic shift by 6 with no rounding term, on the
// multiply ports instead of the shuffle ports.  32-bit code shifts: the
// multiplier would take one of its eight registers, and the step would
// then store two of its terms to the stack.
VANTREL_RGB_INLINE __m256i colour(__m256i upperSum, __m256i lowerSum) {
#if defined(__i386__)
    return _mm256_packus_epi16(_mm256_srai_epi16(upperSum, kRgbShift), _mm256_srai_epi16(lowerSum, kRgbShift));
#else
    const __m256i div64 = load(kRgbAvx2Constants.floorDiv64);
    return _mm256_packus_epi16(_mm256_mulhi_epi16(upperSum, div64), _mm256_mulhi_epi16(lowerSum, div64));
#endif
}

// 16 pixels of each row of the pair, 64 bytes out to each target, from
// chroma terms already doubled for them.  Both rows go through every
// instruction together, so that each term is used at once by both.
VANTREL_RGB_INLINE void convertHalf(uint8_t* upperTarget, uint8_t* lowerTarget, const uint8_t* upperLuma,
                                    const uint8_t* lowerLuma, __m256i blue, __m256i green, __m256i red) {
    const __m256i upper = lumaTerm(upperLuma), lower = lumaTerm(lowerLuma);
    // The blue sum reaches 34069: saturating add, and 32767 still gives
    // 255.  Green (-10963..27542) and red (-14240..30640) fit.
    const __m256i b = colour(_mm256_adds_epi16(upper, blue), _mm256_adds_epi16(lower, blue));
    const __m256i g = colour(_mm256_add_epi16(upper, green), _mm256_add_epi16(lower, green));
    const __m256i r = colour(_mm256_add_epi16(upper, red), _mm256_add_epi16(lower, red));
    const __m256i bgUpper = _mm256_unpacklo_epi8(b, g), bgLower = _mm256_unpackhi_epi8(b, g);
    const __m256i rgUpper = _mm256_unpacklo_epi8(r, g), rgLower = _mm256_unpackhi_epi8(r, g);
    __m256i* upperOut = reinterpret_cast<__m256i*>(upperTarget);
    __m256i* lowerOut = reinterpret_cast<__m256i*>(lowerTarget);
    _mm256_storeu_si256(upperOut + 0, _mm256_unpacklo_epi16(bgUpper, rgUpper));  // pixels 0..7
    _mm256_storeu_si256(upperOut + 1, _mm256_unpackhi_epi16(bgUpper, rgUpper));  // 8..15
    _mm256_storeu_si256(lowerOut + 0, _mm256_unpacklo_epi16(bgLower, rgLower));
    _mm256_storeu_si256(lowerOut + 1, _mm256_unpackhi_epi16(bgLower, rgLower));
}

// 32 pixels of each row from 16 chroma samples: each lane's unpack of a
// term with itself doubles the samples of one half.
VANTREL_RGB_INLINE void convertStep(uint8_t* upperTarget, uint8_t* lowerTarget, const uint8_t* upperLuma,
                                    const uint8_t* lowerLuma, const uint8_t* uRow, const uint8_t* vRow, uint32_t j) {
    const ChromaTerms t = chromaTerms(uRow + j, vRow + j);
    convertHalf(upperTarget + 8 * j, lowerTarget + 8 * j, upperLuma + 2 * j, lowerLuma + 2 * j,
                _mm256_unpacklo_epi16(t.blue, t.blue), _mm256_unpacklo_epi16(t.green, t.green),
                _mm256_unpacklo_epi16(t.red, t.red));
    convertHalf(upperTarget + 8 * j + 64, lowerTarget + 8 * j + 64, upperLuma + 2 * j + 16, lowerLuma + 2 * j + 16,
                _mm256_unpackhi_epi16(t.blue, t.blue), _mm256_unpackhi_epi16(t.green, t.green),
                _mm256_unpackhi_epi16(t.red, t.red));
}

#undef VANTREL_RGB_INLINE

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
