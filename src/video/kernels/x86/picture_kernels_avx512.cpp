// AVX-512 picture rows: thirty-two pixels a step, the AVX2 rows' arithmetic
// in four lanes; shorter rests go to the AVX2 rows.
#include <immintrin.h>

#include "video/kernels/picture_kernels.h"

namespace vantrel {

namespace {

// Converts one row of 8-bit YUV to packed RGB bytes in blocks of thirty-two pixels. An exported
// function picks a row template by layout index; the row builds its vectors from the matrix once,
// then per block widens luma and chroma to words, forms rounded 32-bit luma terms, adds a chroma
// term per channel, shifts, narrows to words and hands three channel vectors to storeBlock. Pixels
// stay grouped by 128-bit lane until the store, since the packs and unpacks work inside lanes. No
// state survives a call, and the pixels after the last block go to the matching AVX2 function.
struct Constants {
    __m512i lumaOffset, chromaOffset, gainEven, gainOdd, blue, green, red, rounding;
    __m128i shift;
};

Constants constantsOf(const YuvToRgbMatrix& m) {
    Constants c;
    c.lumaOffset = _mm512_set1_epi16(static_cast<int16_t>(m.lumaOffset));
    c.chromaOffset = _mm512_set1_epi16(128);
    // The factors are laid out as word pairs for madd, which multiplies signed words and adds each
    // two products into one 32-bit sum. The mask keeps a negative factor out of the upper word:
    // -25 & 0xFFFF is 0x0000FFE7, so the partner word is multiplied by zero.
    c.gainEven = _mm512_set1_epi32(m.lumaGain & 0xFFFF);
    c.gainOdd = _mm512_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(m.lumaGain) << 16));
    c.blue = _mm512_set1_epi32(m.uToBlue & 0xFFFF);
    c.green =
        _mm512_set1_epi32(static_cast<int32_t>((m.uToGreen & 0xFFFF) | (static_cast<uint32_t>(m.vToGreen) << 16)));
    c.red = _mm512_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(m.vToRed) << 16));
    c.rounding = _mm512_set1_epi32(m.rounding);
    // The sra intrinsics used here take one count for the whole vector, from the low 64 bits of an
    // XMM register.
    c.shift = _mm_cvtsi32_si128(static_cast<int>(m.shift));
    return c;
}

// One chroma term serves two pixels: dword j of term belongs to pixel 2j in even and to pixel 2j+1
// in odd, so it is computed once and added twice.
inline __m512i channelHalf(__m512i even, __m512i odd, __m512i term, __m128i shift) {
    // Words e0..e3 o0..o3 in each lane (pixels 0 2 4 6 1 3 5 7 of its
    // eight): the byte shuffle of the store puts them in order.
    const __m512i e = _mm512_sra_epi32(_mm512_add_epi32(even, term), shift);
    const __m512i o = _mm512_sra_epi32(_mm512_add_epi32(odd, term), shift);
    return _mm512_packs_epi32(e, o);
}

// With full chroma each pixel has its own dword. low and high hold the first and last four pixels
// of each lane, so the pack, which also works by lane, leaves the words in pixel order and needs
// no later reordering.
inline __m512i channelFull(__m512i low, __m512i high, __m512i lowPairs, __m512i highPairs, __m512i k,
                           __m128i shift) {
    const __m512i a = _mm512_sra_epi32(_mm512_add_epi32(low, _mm512_madd_epi16(lowPairs, k)), shift);
    const __m512i b = _mm512_sra_epi32(_mm512_add_epi32(high, _mm512_madd_epi16(highPairs, k)), shift);
    return _mm512_packs_epi32(a, b);
}

// Thirty-two pixels of channel words (lane k: pixels 8k..8k+7) to the
// layout's bytes; the 24-bit layouts overhang by 4 bytes as in AVX2.
template <uint32_t L, bool split>
inline void storeBlock(uint8_t* target, __m512i red, __m512i green, __m512i blue) {
    constexpr RgbLayoutInfo layout = RGB_LAYOUTS[L];
    const __m512i alpha = _mm512_set1_epi16(255);
    const __m512i channel[4] = {red, green, blue, alpha};
    // The unsigned pack does the clamping to a byte: a word of -20 becomes 0 and 300 becomes 255.
    // The signed pack before it only limited values to 16 bits, which does not change that
    // outcome.
    const __m512i x = _mm512_packus_epi16(channel[layout.order[0]], channel[layout.order[1]]);
    // A 24-bit layout has no fourth channel, so alpha fills the slot to keep four bytes per pixel
    // through the unpacks; the squeeze below drops it.
    const __m512i z =
        _mm512_packus_epi16(channel[layout.order[2]], channel[layout.bytesPerPixel == 4 ? layout.order[3] : 3]);
    // Each lane holds 8 bytes of one channel, then 8 of the next: pairs of
    // the two in pixel order.
    const __m512i order = _mm512_broadcast_i32x4(split ? _mm_setr_epi8(0, 8, 4, 12, 1, 9, 5, 13, 2, 10, 6, 14, 3, 11, 7, 15)
                                                       : _mm_setr_epi8(0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15));
    const __m512i x2 = _mm512_shuffle_epi8(x, order);
    const __m512i z2 = _mm512_shuffle_epi8(z, order);
    const __m512i low = _mm512_unpacklo_epi16(x2, z2), high = _mm512_unpackhi_epi16(x2, z2);
    // The unpacks leave pixels 0-3 of each lane's eight in low and 4-7 in high. Taking 128-bit
    // pieces alternately from both gives pixels 0-15 here, and the next line gives 16-31.
    const __m512i first = _mm512_permutex2var_epi64(low, _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11), high);
    const __m512i second = _mm512_permutex2var_epi64(low, _mm512_setr_epi64(4, 5, 12, 13, 6, 7, 14, 15), high);
    if (layout.bytesPerPixel == 4) {
        _mm512_storeu_si512(target, first);
        _mm512_storeu_si512(target + 64, second);
    } else {
        // Drops each fourth byte, packing a lane's four pixels into its first 12 bytes; the -1
        // entries write zeros to the other 4.
        const __m512i squeeze = _mm512_broadcast_i32x4(
            _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1));
        const __m512i a = _mm512_shuffle_epi8(first, squeeze), b = _mm512_shuffle_epi8(second, squeeze);
        // Each store writes 16 bytes but advances 12, so the next one overwrites the 4 zero bytes;
        // the stores must stay in ascending order. The last covers bytes 84 to 99, four beyond the
        // block's 96.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target), _mm512_castsi512_si128(a));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + 12), _mm512_extracti32x4_epi32(a, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + 24), _mm512_extracti32x4_epi32(a, 2));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + 36), _mm512_extracti32x4_epi32(a, 3));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + 48), _mm512_castsi512_si128(b));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + 60), _mm512_extracti32x4_epi32(b, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + 72), _mm512_extracti32x4_epi32(b, 2));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + 84), _mm512_extracti32x4_epi32(b, 3));
    }
}

// Pixels that must remain before a block may be written. A 24-bit block touches 100 bytes: 33
// pixels are only 99 bytes, 34 are 102, so the overhang stays inside the row and is overwritten by
// the pixels that follow.
template <uint32_t L>
constexpr uint32_t kReach = RGB_LAYOUTS[L].bytesPerPixel == 4 ? 32 : 34;

// paired: u is NV12's row of U, V pairs and v is unused.
template <uint32_t L, bool paired>
void rowHalf(uint8_t* target, const uint8_t* luma, const uint8_t* u, const uint8_t* v, uint32_t width,
             const YuvToRgbMatrix& m) {
    constexpr uint32_t bytes = RGB_LAYOUTS[L].bytesPerPixel;
    const Constants c = constantsOf(m);
    uint32_t x = 0;
    // The test asks for kReach pixels but the step is 32. A 24-bit row of 64 pixels therefore does
    // one block here and leaves 32 to AVX2, while a 4-byte layout does both blocks.
    for (; x + kReach<L> <= width; x += 32) {
        const __m512i y = _mm512_sub_epi16(
            _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(luma + x))), c.lumaOffset);
        // Rounding is added to the luma terms once, so the three channels share it and channelHalf
        // only has to add chroma and shift.
        const __m512i even = _mm512_add_epi32(_mm512_madd_epi16(y, c.gainEven), c.rounding);
        const __m512i odd = _mm512_add_epi32(_mm512_madd_epi16(y, c.gainOdd), c.rounding);
        __m256i uv;
        if (paired) {
            // Two pixels share one two-byte pair, so the pair row advances one byte per pixel and
            // the offset is x; the separate planes below use x / 2.
            uv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(u + x));
        } else {
            const __m128i u16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + x / 2));
            const __m128i v16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + x / 2));
            uv = _mm256_setr_m128i(_mm_unpacklo_epi8(u16, v16), _mm_unpackhi_epi8(u16, v16));
        }
        // After widening, dword j holds the centred (U, V) of pixels 2j and 2j+1, the same dword
        // that holds their two luma words. That alignment lets the terms be added without a
        // permute.
        const __m512i pairs = _mm512_sub_epi16(_mm512_cvtepu8_epi16(uv), c.chromaOffset);
        const __m512i red = channelHalf(even, odd, _mm512_madd_epi16(pairs, c.red), c.shift);
        const __m512i green = channelHalf(even, odd, _mm512_madd_epi16(pairs, c.green), c.shift);
        const __m512i blue = channelHalf(even, odd, _mm512_madd_epi16(pairs, c.blue), c.shift);
        storeBlock<L, true>(target + size_t(x) * bytes, red, green, blue);
    }
    // x is a multiple of 32, so the rest starts on an even pixel and its chroma offset is exact. A
    // width of zero skips both the loop and the rest.
    if (x < width && paired) convertRowPairs_avx2(target + size_t(x) * bytes, luma + x, u + x, width - x, m, L);
    if (x < width && !paired)
        convertRowHalf_avx2(target + size_t(x) * bytes, luma + x, u + x / 2, v + x / 2, width - x, m, L);
}

template <uint32_t L>
void rowFull(uint8_t* target, const uint8_t* luma, const uint8_t* u, const uint8_t* v, uint32_t width,
             const YuvToRgbMatrix& m) {
    constexpr uint32_t bytes = RGB_LAYOUTS[L].bytesPerPixel;
    const Constants c = constantsOf(m);
    const __m512i zero = _mm512_setzero_si512();
    uint32_t x = 0;
    for (; x + kReach<L> <= width; x += 32) {
        const __m512i y = _mm512_sub_epi16(
            _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(luma + x))), c.lumaOffset);
        // Unpacking with zero gives each pixel the pair (y, 0), so gainEven alone yields its luma
        // product. The chroma words are unpacked in the same way below, which keeps the dwords of
        // both in step.
        const __m512i low = _mm512_add_epi32(_mm512_madd_epi16(_mm512_unpacklo_epi16(y, zero), c.gainEven), c.rounding);
        const __m512i high =
            _mm512_add_epi32(_mm512_madd_epi16(_mm512_unpackhi_epi16(y, zero), c.gainEven), c.rounding);
        const __m512i uw = _mm512_sub_epi16(
            _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(u + x))), c.chromaOffset);
        const __m512i vw = _mm512_sub_epi16(
            _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + x))), c.chromaOffset);
        const __m512i lowPairs = _mm512_unpacklo_epi16(uw, vw), highPairs = _mm512_unpackhi_epi16(uw, vw);
        const __m512i red = channelFull(low, high, lowPairs, highPairs, c.red, c.shift);
        const __m512i green = channelFull(low, high, lowPairs, highPairs, c.green, c.shift);
        const __m512i blue = channelFull(low, high, lowPairs, highPairs, c.blue, c.shift);
        storeBlock<L, false>(target + size_t(x) * bytes, red, green, blue);
    }
    if (x < width) convertRowFull_avx2(target + size_t(x) * bytes, luma + x, u + x, v + x, width - x, m, L);
}

using Row = void(uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, uint32_t, const YuvToRgbMatrix&);
// Entry i must be the template for RGB_LAYOUTS[i], as the callers index these tables with the
// layout number unchecked; it must be below RGB_LAYOUT_COUNT.
constexpr Row* kHalf[RGB_LAYOUT_COUNT] = {rowHalf<0, false>, rowHalf<1, false>, rowHalf<2, false>,
                                          rowHalf<3, false>, rowHalf<4, false>, rowHalf<5, false>};
constexpr Row* kPairs[RGB_LAYOUT_COUNT] = {rowHalf<0, true>, rowHalf<1, true>, rowHalf<2, true>,
                                           rowHalf<3, true>, rowHalf<4, true>, rowHalf<5, true>};
constexpr Row* kFull[RGB_LAYOUT_COUNT] = {rowFull<0>, rowFull<1>, rowFull<2>, rowFull<3>, rowFull<4>, rowFull<5>};

}  // namespace

// The byte and word operations on 512-bit vectors need AVX-512BW besides the foundation set, so
// the caller must choose this function only on a processor that has both.
void convertRowHalf_avx512(uint8_t* target, const uint8_t* luma, const uint8_t* u, const uint8_t* v, uint32_t width,
                           const YuvToRgbMatrix& matrix, uint32_t layout) {
    kHalf[layout](target, luma, u, v, width, matrix);
}

void convertRowPairs_avx512(uint8_t* target, const uint8_t* luma, const uint8_t* pairs, uint32_t width,
                          const YuvToRgbMatrix& matrix, uint32_t layout) {
    kPairs[layout](target, luma, pairs, nullptr, width, matrix);
}

void convertRowFull_avx512(uint8_t* target, const uint8_t* luma, const uint8_t* u, const uint8_t* v, uint32_t width,
                           const YuvToRgbMatrix& matrix, uint32_t layout) {
    kFull[layout](target, luma, u, v, width, matrix);
}

}  // namespace vantrel
