// SSE2 picture rows: eight pixels a step, the products in 16-bit pairs
// summed to 32 bits by pmaddwd (exact: every sum is below 2^23).
#include <emmintrin.h>

#include <cstring>

#include "video/kernels/picture_kernels.h"

namespace vantrel {

namespace {

struct Constants {
    __m128i lumaOffset, chromaOffset, gainEven, gainOdd, blue, green, red, rounding, shift;
};

Constants constantsOf(const YuvToRgbMatrix& m) {
    Constants c;
    c.lumaOffset = _mm_set1_epi16(static_cast<int16_t>(m.lumaOffset));
    c.chromaOffset = _mm_set1_epi16(128);
    // Word pairs: (gain, 0) takes the even word of each pair, (0, gain) the odd.
    c.gainEven = _mm_set1_epi32(m.lumaGain & 0xFFFF);
    c.gainOdd = _mm_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(m.lumaGain) << 16));
    // Chroma pairs (U, V) times (uToBlue, 0), (uToGreen, vToGreen), (0, vToRed).
    c.blue = _mm_set1_epi32(m.uToBlue & 0xFFFF);
    c.green = _mm_set1_epi32(static_cast<int32_t>((m.uToGreen & 0xFFFF) | (static_cast<uint32_t>(m.vToGreen) << 16)));
    c.red = _mm_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(m.vToRed) << 16));
    c.rounding = _mm_set1_epi32(m.rounding);
    c.shift = _mm_cvtsi32_si128(static_cast<int>(m.shift));
    return c;
}

// The words of one channel for pixels 0..7 from luma terms of even and odd
// pixels and the chroma term they share: shifted sums, saturated to 16
// bits (the bytes' limit follows in the pack to bytes).
inline __m128i channelHalf(__m128i even, __m128i odd, __m128i term, __m128i shift) {
    const __m128i e = _mm_sra_epi32(_mm_add_epi32(even, term), shift);
    const __m128i o = _mm_sra_epi32(_mm_add_epi32(odd, term), shift);
    return _mm_packs_epi32(_mm_unpacklo_epi32(e, o), _mm_unpackhi_epi32(e, o));
}

inline __m128i channelFull(__m128i low, __m128i high, __m128i lowPairs, __m128i highPairs, __m128i k, __m128i shift) {
    const __m128i a = _mm_sra_epi32(_mm_add_epi32(low, _mm_madd_epi16(lowPairs, k)), shift);
    const __m128i b = _mm_sra_epi32(_mm_add_epi32(high, _mm_madd_epi16(highPairs, k)), shift);
    return _mm_packs_epi32(a, b);
}

// Eight pixels of channel words (red, green, blue) to the layout's bytes.
template <uint32_t L>
inline void storeBlock(uint8_t* target, __m128i red, __m128i green, __m128i blue) {
    constexpr RgbLayoutInfo layout = RGB_LAYOUTS[L];
    const __m128i alpha = _mm_set1_epi16(255);
    const __m128i channel[4] = {red, green, blue, alpha};
    const __m128i x = _mm_packus_epi16(channel[layout.order[0]], channel[layout.order[1]]);
    const __m128i z =
        _mm_packus_epi16(channel[layout.order[2]], channel[layout.bytesPerPixel == 4 ? layout.order[3] : 3]);
    const __m128i x2 = _mm_unpacklo_epi8(x, _mm_srli_si128(x, 8));
    const __m128i z2 = _mm_unpacklo_epi8(z, _mm_srli_si128(z, 8));
    const __m128i low = _mm_unpacklo_epi16(x2, z2), high = _mm_unpackhi_epi16(x2, z2);
    if (layout.bytesPerPixel == 4) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target), low);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + 16), high);
    } else {
        // No byte shuffle in SSE2: the 24-bit pixels through the stack.
        alignas(16) uint8_t pixels[32];
        _mm_store_si128(reinterpret_cast<__m128i*>(pixels), low);
        _mm_store_si128(reinterpret_cast<__m128i*>(pixels + 16), high);
        for (int i = 0; i < 8; ++i) std::memcpy(target + 3 * i, pixels + 4 * i, 3);
    }
}

// paired: u is NV12's row of U, V pairs and v is unused.
template <uint32_t L, bool paired>
void rowHalf(uint8_t* target, const uint8_t* luma, const uint8_t* u, const uint8_t* v, uint32_t width,
             const YuvToRgbMatrix& m) {
    constexpr uint32_t bytes = RGB_LAYOUTS[L].bytesPerPixel;
    const Constants c = constantsOf(m);
    const __m128i zero = _mm_setzero_si128();
    uint32_t x = 0;
    for (; x + 8 <= width; x += 8) {
        const __m128i y = _mm_sub_epi16(
            _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(luma + x)), zero), c.lumaOffset);
        const __m128i even = _mm_add_epi32(_mm_madd_epi16(y, c.gainEven), c.rounding);
        const __m128i odd = _mm_add_epi32(_mm_madd_epi16(y, c.gainOdd), c.rounding);
        __m128i uv;
        if (paired) {
            uv = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(u + x));
        } else {
            int32_t u4, v4;
            std::memcpy(&u4, u + x / 2, 4);
            std::memcpy(&v4, v + x / 2, 4);
            uv = _mm_unpacklo_epi8(_mm_cvtsi32_si128(u4), _mm_cvtsi32_si128(v4));
        }
        const __m128i pairs = _mm_sub_epi16(_mm_unpacklo_epi8(uv, zero), c.chromaOffset);
        const __m128i red = channelHalf(even, odd, _mm_madd_epi16(pairs, c.red), c.shift);
        const __m128i green = channelHalf(even, odd, _mm_madd_epi16(pairs, c.green), c.shift);
        const __m128i blue = channelHalf(even, odd, _mm_madd_epi16(pairs, c.blue), c.shift);
        storeBlock<L>(target + size_t(x) * bytes, red, green, blue);
    }
    if (x < width && paired) convertRowPairs_c(target + size_t(x) * bytes, luma + x, u + x, width - x, m, L);
    if (x < width && !paired)
        convertRowHalf_c(target + size_t(x) * bytes, luma + x, u + x / 2, v + x / 2, width - x, m, L);
}

// Two rows sharing one chroma row (4:2:0): the chroma terms once for both.
template <uint32_t L>
void rowPairHalf(uint8_t* targetA, uint8_t* targetB, const uint8_t* lumaA, const uint8_t* lumaB, const uint8_t* u,
                 const uint8_t* v, uint32_t width, const YuvToRgbMatrix& m) {
    constexpr uint32_t bytes = RGB_LAYOUTS[L].bytesPerPixel;
    const Constants c = constantsOf(m);
    const __m128i zero = _mm_setzero_si128();
    uint32_t x = 0;
    for (; x + 8 <= width; x += 8) {
        int32_t u4, v4;
        std::memcpy(&u4, u + x / 2, 4);
        std::memcpy(&v4, v + x / 2, 4);
        const __m128i pairs = _mm_sub_epi16(
            _mm_unpacklo_epi8(_mm_unpacklo_epi8(_mm_cvtsi32_si128(u4), _mm_cvtsi32_si128(v4)), zero), c.chromaOffset);
        const __m128i redTerm = _mm_madd_epi16(pairs, c.red);
        const __m128i greenTerm = _mm_madd_epi16(pairs, c.green);
        const __m128i blueTerm = _mm_madd_epi16(pairs, c.blue);
        for (int row = 0; row < 2; ++row) {
            const __m128i y = _mm_sub_epi16(
                _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>((row == 0 ? lumaA : lumaB) + x)),
                                  zero),
                c.lumaOffset);
            const __m128i even = _mm_add_epi32(_mm_madd_epi16(y, c.gainEven), c.rounding);
            const __m128i odd = _mm_add_epi32(_mm_madd_epi16(y, c.gainOdd), c.rounding);
            storeBlock<L>((row == 0 ? targetA : targetB) + size_t(x) * bytes, channelHalf(even, odd, redTerm, c.shift),
                          channelHalf(even, odd, greenTerm, c.shift), channelHalf(even, odd, blueTerm, c.shift));
        }
    }
    if (x < width) {
        convertRowHalf_c(targetA + size_t(x) * bytes, lumaA + x, u + x / 2, v + x / 2, width - x, m, L);
        convertRowHalf_c(targetB + size_t(x) * bytes, lumaB + x, u + x / 2, v + x / 2, width - x, m, L);
    }
}

template <uint32_t L>
void rowFull(uint8_t* target, const uint8_t* luma, const uint8_t* u, const uint8_t* v, uint32_t width,
             const YuvToRgbMatrix& m) {
    constexpr uint32_t bytes = RGB_LAYOUTS[L].bytesPerPixel;
    const Constants c = constantsOf(m);
    const __m128i zero = _mm_setzero_si128();
    uint32_t x = 0;
    for (; x + 8 <= width; x += 8) {
        const __m128i y = _mm_sub_epi16(
            _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(luma + x)), zero), c.lumaOffset);
        const __m128i low = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(y, zero), c.gainEven), c.rounding);
        const __m128i high = _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(y, zero), c.gainEven), c.rounding);
        const __m128i uw = _mm_sub_epi16(
            _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(u + x)), zero), c.chromaOffset);
        const __m128i vw = _mm_sub_epi16(
            _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + x)), zero), c.chromaOffset);
        const __m128i lowPairs = _mm_unpacklo_epi16(uw, vw), highPairs = _mm_unpackhi_epi16(uw, vw);
        const __m128i red = channelFull(low, high, lowPairs, highPairs, c.red, c.shift);
        const __m128i green = channelFull(low, high, lowPairs, highPairs, c.green, c.shift);
        const __m128i blue = channelFull(low, high, lowPairs, highPairs, c.blue, c.shift);
        storeBlock<L>(target + size_t(x) * bytes, red, green, blue);
    }
    if (x < width) convertRowFull_c(target + size_t(x) * bytes, luma + x, u + x, v + x, width - x, m, L);
}

using Row = void(uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, uint32_t, const YuvToRgbMatrix&);
using RowPair = void(uint8_t*, uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, uint32_t,
                     const YuvToRgbMatrix&);
constexpr RowPair* kRowPairs[RGB_LAYOUT_COUNT] = {rowPairHalf<0>, rowPairHalf<1>, rowPairHalf<2>,
                                                  rowPairHalf<3>, rowPairHalf<4>, rowPairHalf<5>};
constexpr Row* kHalf[RGB_LAYOUT_COUNT] = {rowHalf<0, false>, rowHalf<1, false>, rowHalf<2, false>,
                                          rowHalf<3, false>, rowHalf<4, false>, rowHalf<5, false>};
constexpr Row* kPairs[RGB_LAYOUT_COUNT] = {rowHalf<0, true>, rowHalf<1, true>, rowHalf<2, true>,
                                           rowHalf<3, true>, rowHalf<4, true>, rowHalf<5, true>};
constexpr Row* kFull[RGB_LAYOUT_COUNT] = {rowFull<0>, rowFull<1>, rowFull<2>, rowFull<3>, rowFull<4>, rowFull<5>};

}  // namespace

void convertRowHalf_sse2(uint8_t* target, const uint8_t* luma, const uint8_t* u, const uint8_t* v, uint32_t width,
                         const YuvToRgbMatrix& matrix, uint32_t layout) {
    kHalf[layout](target, luma, u, v, width, matrix);
}

void convertRowPairs_sse2(uint8_t* target, const uint8_t* luma, const uint8_t* pairs, uint32_t width,
                          const YuvToRgbMatrix& matrix, uint32_t layout) {
    kPairs[layout](target, luma, pairs, nullptr, width, matrix);
}

void convertRowPairHalf_sse2(uint8_t* targetA, uint8_t* targetB, const uint8_t* lumaA, const uint8_t* lumaB,
                             const uint8_t* u, const uint8_t* v, uint32_t width, const YuvToRgbMatrix& matrix,
                             uint32_t layout) {
    kRowPairs[layout](targetA, targetB, lumaA, lumaB, u, v, width, matrix);
}

void convertRowFull_sse2(uint8_t* target, const uint8_t* luma, const uint8_t* u, const uint8_t* v, uint32_t width,
                         const YuvToRgbMatrix& matrix, uint32_t layout) {
    kFull[layout](target, luma, u, v, width, matrix);
}

void splitPairs_sse2(uint8_t* first, uint8_t* second, const uint8_t* pairs, uint32_t count) {
    const __m128i mask = _mm_set1_epi16(0x00FF);
    uint32_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pairs + 2 * i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pairs + 2 * i + 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(first + i),
                         _mm_packus_epi16(_mm_and_si128(a, mask), _mm_and_si128(b, mask)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(second + i),
                         _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8)));
    }
    if (i < count) splitPairs_c(first + i, second + i, pairs + 2 * i, count - i);
}

void mergePairs_sse2(uint8_t* pairs, const uint8_t* first, const uint8_t* second, uint32_t count) {
    uint32_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(second + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pairs + 2 * i), _mm_unpacklo_epi8(a, b));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pairs + 2 * i + 16), _mm_unpackhi_epi8(a, b));
    }
    if (i < count) mergePairs_c(pairs + 2 * i, first + i, second + i, count - i);
}

}  // namespace vantrel
