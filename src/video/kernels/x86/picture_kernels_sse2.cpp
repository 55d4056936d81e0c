// SSE2 picture rows: eight pixels a step, the products in 16-bit pairs
// summed to 32 bits by pmaddwd (exact: every sum is below 2^23); the 6-bit
// rule in words, sixteen pixels a step.
#include <emmintrin.h>

#include <cstring>

#include "video/kernels/picture_kernels.h"

namespace vantrel {

namespace {

// Converts rows of 8-bit YUV to packed RGB bytes and splits or merges rows of byte pairs. Per
// call, fitsWords chooses between two paths: sixteen pixels a step in 16-bit words, or eight a
// step with 32-bit sums. Both evaluate the same formula from the same matrix, so a word row can
// pass its rest to the 32-bit row, which passes its own rest to the scalar function. The row-pair
// variants compute the chroma terms once and apply them to two luma rows. A layout index picks the
// template instance from a table, and no state is kept between calls.
struct Constants {
    __m128i lumaOffset, chromaOffset, gainEven, gainOdd, blue, green, red, rounding, shift;
};

// madd reads the factors as signed 16-bit words, so they must fit that range. Casting to unsigned
// before the left shift keeps the shift of a negative factor well defined.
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
    // The shift is arithmetic so that a negative sum stays negative and is clamped to 0 by the
    // later pack; a logical shift would turn it into a large positive value.
    const __m128i e = _mm_sra_epi32(_mm_add_epi32(even, term), shift);
    const __m128i o = _mm_sra_epi32(_mm_add_epi32(odd, term), shift);
    // e holds pixels 0 2 4 6 and o holds 1 3 5 7; interleaving them before the pack restores the
    // order 0 to 7, so storeBlock needs no variant for split pixels.
    return _mm_packs_epi32(_mm_unpacklo_epi32(e, o), _mm_unpackhi_epi32(e, o));
}

// Full chroma gives each pixel its own (U, V) dword. low and lowPairs cover pixels 0-3, high and
// highPairs 4-7, and k selects the channel through its two factors.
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
    // Saturates to 0..255 and places eight bytes of the first channel below eight of the second; a
    // word of 300 is stored as 255 and one of -20 as 0.
    const __m128i x = _mm_packus_epi16(channel[layout.order[0]], channel[layout.order[1]]);
    const __m128i z =
        _mm_packus_epi16(channel[layout.order[2]], channel[layout.bytesPerPixel == 4 ? layout.order[3] : 3]);
    // Moving the upper eight bytes down and interleaving turns a0..a7 b0..b7 into a0 b0 a1 b1 and
    // so on. The same is done for the other two channels, then 16-bit unpacks join the pairs into
    // four-byte pixels.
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
        // Copies three of each four bytes and so writes exactly 24 bytes. With no overhang, the
        // row loops can take a block whenever eight pixels remain.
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
        // The 64-bit load reads just the eight luma bytes of this step. After the subtraction a
        // word may be negative, for instance 10 - 16 = -6, which the signed madd handles.
        const __m128i y = _mm_sub_epi16(
            _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(luma + x)), zero), c.lumaOffset);
        // The rounding goes into the luma terms, so it is added once rather than once per channel.
        const __m128i even = _mm_add_epi32(_mm_madd_epi16(y, c.gainEven), c.rounding);
        const __m128i odd = _mm_add_epi32(_mm_madd_epi16(y, c.gainOdd), c.rounding);
        __m128i uv;
        if (paired) {
            // Eight pixels share four U, V pairs, that is eight bytes, so the pair row advances at
            // the same rate as luma and is indexed by x.
            uv = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(u + x));
        } else {
            // Eight pixels need four samples of each plane. memcpy reads exactly those four bytes
            // at whatever alignment, where a wider load could run past the end of the plane.
            int32_t u4, v4;
            std::memcpy(&u4, u + x / 2, 4);
            std::memcpy(&v4, v + x / 2, 4);
            uv = _mm_unpacklo_epi8(_mm_cvtsi32_si128(u4), _mm_cvtsi32_si128(v4));
        }
        // Widening gives dwords of centred (U, V), dword j belonging to pixels 2j and 2j+1 as in
        // the luma vector, so one madd per channel yields terms that line up with even and odd.
        const __m128i pairs = _mm_sub_epi16(_mm_unpacklo_epi8(uv, zero), c.chromaOffset);
        const __m128i red = channelHalf(even, odd, _mm_madd_epi16(pairs, c.red), c.shift);
        const __m128i green = channelHalf(even, odd, _mm_madd_epi16(pairs, c.green), c.shift);
        const __m128i blue = channelHalf(even, odd, _mm_madd_epi16(pairs, c.blue), c.shift);
        storeBlock<L>(target + size_t(x) * bytes, red, green, blue);
    }
    // Fewer than eight pixels remain. x is a multiple of eight, so the rest begins on the first
    // pixel of a chroma sample and x / 2 loses nothing.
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
        // These products depend only on chroma, so they stay outside the row loop; for each row
        // only the luma terms, the sums and the store are repeated.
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
    // The rest is done row by row, both calls reading the same chroma samples. Both rows share one
    // width, so one x serves both targets.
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
        // Pairing each luma word with zero gives a pixel a dword of its own, (y, 0). gainEven then
        // picks y, and gainOdd has no use in this row.
        const __m128i low = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(y, zero), c.gainEven), c.rounding);
        const __m128i high = _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(y, zero), c.gainEven), c.rounding);
        const __m128i uw = _mm_sub_epi16(
            _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(u + x)), zero), c.chromaOffset);
        const __m128i vw = _mm_sub_epi16(
            _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + x)), zero), c.chromaOffset);
        // Interleaving U and V words gives one (U, V) dword per pixel in the same order as low and
        // high, the arrangement channelFull relies on.
        const __m128i lowPairs = _mm_unpacklo_epi16(uw, vw), highPairs = _mm_unpackhi_epi16(uw, vw);
        const __m128i red = channelFull(low, high, lowPairs, highPairs, c.red, c.shift);
        const __m128i green = channelFull(low, high, lowPairs, highPairs, c.green, c.shift);
        const __m128i blue = channelFull(low, high, lowPairs, highPairs, c.blue, c.shift);
        storeBlock<L>(target + size_t(x) * bytes, red, green, blue);
    }
    if (x < width) convertRowFull_c(target + size_t(x) * bytes, luma + x, u + x, v + x, width - x, m, L);
}

// The word rule (fitsWords: the 6-bit rule): sixteen pixels a step in
// 16-bit words, half the work of the sums in 32 bits.  Words of pixels 0-7
// are "lo", of 8-15 "hi".
struct Words {
    __m128i gain, lumaBias, chromaOffset, blue, uToGreen, vToGreen, red, shift;
};

Words wordsOf(const YuvToRgbMatrix& m) {
    // Products and sums wrap in words: exact wherever the true value fits.
    Words w;
    w.gain = _mm_set1_epi16(static_cast<int16_t>(m.lumaGain));
    // Folds the luma offset and the rounding into one constant, since gain * (Y - offset) +
    // rounding equals gain * Y + bias. With gain 74, offset 16 and rounding 32 the bias is 32 -
    // 1184 = -1152; luma 235 gives 17390 - 1152 = 16238, which a shift of 6 turns into 253.
    w.lumaBias = _mm_set1_epi16(static_cast<int16_t>(m.rounding - m.lumaGain * m.lumaOffset));
    w.chromaOffset = _mm_set1_epi16(128);
    w.blue = _mm_set1_epi16(static_cast<int16_t>(m.uToBlue));
    w.uToGreen = _mm_set1_epi16(static_cast<int16_t>(m.uToGreen));
    w.vToGreen = _mm_set1_epi16(static_cast<int16_t>(m.vToGreen));
    w.red = _mm_set1_epi16(static_cast<int16_t>(m.vToRed));
    w.shift = _mm_cvtsi32_si128(static_cast<int>(m.shift));
    return w;
}

// The chroma terms of sixteen pixels, lo and hi.
struct ChromaWords {
    __m128i redLo, redHi, greenLo, greenHi, blueLo, blueHi;
};

// Says how chroma is addressed for pixel x: HALF reads both planes at x / 2, PAIRS reads
// interleaved bytes at u + x and leaves v alone, FULL reads both planes at x. The value is a
// template argument, so the choice is made at compile time.
enum ChromaKind { CHROMA_HALF, CHROMA_PAIRS, CHROMA_FULL };

// Wrapping arithmetic is enough here: even if an intermediate result overflowed, the sum is right
// modulo 2^16, and so exact when the true sum fits a signed word.
inline __m128i greenWords(__m128i uw, __m128i vw, const Words& w) {
    return _mm_add_epi16(_mm_mullo_epi16(uw, w.uToGreen), _mm_mullo_epi16(vw, w.vToGreen));
}

template <ChromaKind C>
inline ChromaWords chromaWords(const uint8_t* u, const uint8_t* v, uint32_t x, const Words& w) {
    const __m128i zero = _mm_setzero_si128();
    ChromaWords t;
    if (C == CHROMA_FULL) {
        // Sixteen samples for sixteen pixels, so nothing is doubled: the low eight make the lo
        // words, the high eight the hi words.
        const __m128i u8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + x));
        const __m128i v8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + x));
        const __m128i uLo = _mm_sub_epi16(_mm_unpacklo_epi8(u8, zero), w.chromaOffset);
        const __m128i uHi = _mm_sub_epi16(_mm_unpackhi_epi8(u8, zero), w.chromaOffset);
        const __m128i vLo = _mm_sub_epi16(_mm_unpacklo_epi8(v8, zero), w.chromaOffset);
        const __m128i vHi = _mm_sub_epi16(_mm_unpackhi_epi8(v8, zero), w.chromaOffset);
        t.redLo = _mm_mullo_epi16(vLo, w.red);
        t.redHi = _mm_mullo_epi16(vHi, w.red);
        t.greenLo = greenWords(uLo, vLo, w);
        t.greenHi = greenWords(uHi, vHi, w);
        t.blueLo = _mm_mullo_epi16(uLo, w.blue);
        t.blueHi = _mm_mullo_epi16(uHi, w.blue);
        return t;
    }
    // Eight samples, the terms once each, then every word doubled for its
    // two pixels.
    __m128i uw, vw;
    if (C == CHROMA_PAIRS) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + x));
        // On little-endian x86 a pair read as a word has U in the low byte and V in the high one.
        // The bytes 0x5A, 0x90 form 0x905A: the mask gives 90 and the shift 144, centred to -38
        // and 16.
        uw = _mm_sub_epi16(_mm_and_si128(p, _mm_set1_epi16(0x00FF)), w.chromaOffset);
        vw = _mm_sub_epi16(_mm_srli_epi16(p, 8), w.chromaOffset);
    } else {
        // Loads only eight bytes from each plane, the samples of sixteen pixels.
        uw = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(u + x / 2)), zero),
                           w.chromaOffset);
        vw = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + x / 2)), zero),
                           w.chromaOffset);
    }
    const __m128i red = _mm_mullo_epi16(vw, w.red), green = greenWords(uw, vw, w);
    const __m128i blue = _mm_mullo_epi16(uw, w.blue);
    // Unpacking a vector with itself repeats its words: terms r0 to r3 become r0 r0 r1 r1 r2 r2 r3
    // r3 for pixels 0-7, and the high half does the same for 8-15. Doubling after the
    // multiplication saves computing each product twice.
    t.redLo = _mm_unpacklo_epi16(red, red);
    t.redHi = _mm_unpackhi_epi16(red, red);
    t.greenLo = _mm_unpacklo_epi16(green, green);
    t.greenHi = _mm_unpackhi_epi16(green, green);
    t.blueLo = _mm_unpacklo_epi16(blue, blue);
    t.blueHi = _mm_unpackhi_epi16(blue, blue);
    return t;
}

// Sixteen pixels of channel bytes to the layout's bytes.
template <uint32_t L>
inline void storeBytes(uint8_t* target, __m128i red, __m128i green, __m128i blue) {
    constexpr RgbLayoutInfo layout = RGB_LAYOUTS[L];
    // -1 is the byte 0xFF, an opaque alpha. In 24-bit layouts the same vector only pads the fourth
    // byte, which the copy at the end leaves out.
    const __m128i channel[4] = {red, green, blue, _mm_set1_epi8(-1)};
    const __m128i a = channel[layout.order[0]], b = channel[layout.order[1]], c = channel[layout.order[2]];
    const __m128i d = channel[layout.bytesPerPixel == 4 ? layout.order[3] : 3];
    // Two rounds of interleaving transpose four channel vectors: bytes first, into (a, b) and (c,
    // d) pairs, then pairs into whole pixels. q0 to q3 hold pixels 0-3, 4-7, 8-11 and 12-15 in
    // memory order.
    const __m128i ab0 = _mm_unpacklo_epi8(a, b), ab1 = _mm_unpackhi_epi8(a, b);
    const __m128i cd0 = _mm_unpacklo_epi8(c, d), cd1 = _mm_unpackhi_epi8(c, d);
    const __m128i q0 = _mm_unpacklo_epi16(ab0, cd0), q1 = _mm_unpackhi_epi16(ab0, cd0);
    const __m128i q2 = _mm_unpacklo_epi16(ab1, cd1), q3 = _mm_unpackhi_epi16(ab1, cd1);
    if (layout.bytesPerPixel == 4) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target), q0);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + 16), q1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + 32), q2);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + 48), q3);
    } else {
        alignas(16) uint8_t pixels[64];
        _mm_store_si128(reinterpret_cast<__m128i*>(pixels), q0);
        _mm_store_si128(reinterpret_cast<__m128i*>(pixels + 16), q1);
        _mm_store_si128(reinterpret_cast<__m128i*>(pixels + 32), q2);
        _mm_store_si128(reinterpret_cast<__m128i*>(pixels + 48), q3);
        // Writes 48 bytes and no more, so a block needs no spare pixels after it.
        for (int i = 0; i < 16; ++i) std::memcpy(target + 3 * i, pixels + 4 * i, 3);
    }
}

// One channel's bytes: the luma words plus the chroma terms, saturated,
// shifted and packed.
inline __m128i channelWords(__m128i lumaLo, __m128i lumaHi, __m128i termLo, __m128i termHi, __m128i shift) {
    // This addition has to saturate, unlike those that built its operands. 20000 + 16000 would
    // wrap to -29536 and end as 0; held at 32767 and shifted by 6 it is 511, which the pack turns
    // into 255 as it should be. The negative side ends at 0 in the same way.
    return _mm_packus_epi16(_mm_sra_epi16(_mm_adds_epi16(lumaLo, termLo), shift),
                            _mm_sra_epi16(_mm_adds_epi16(lumaHi, termHi), shift));
}

// One row's sixteen pixels from its luma and the chroma terms.
template <uint32_t L>
inline void blockWords(uint8_t* target, const uint8_t* luma, const ChromaWords& t, const Words& w) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i l8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(luma));
    // lumaBias already carries offset and rounding, so the luma bytes are multiplied unshifted and
    // no separate subtraction is needed. The low eight bytes go to lo, the high eight to hi,
    // matching the halves in ChromaWords.
    const __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(l8, zero), w.gain), w.lumaBias);
    const __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(l8, zero), w.gain), w.lumaBias);
    storeBytes<L>(target, channelWords(lo, hi, t.redLo, t.redHi, w.shift),
                  channelWords(lo, hi, t.greenLo, t.greenHi, w.shift),
                  channelWords(lo, hi, t.blueLo, t.blueHi, w.shift));
}

// The rests go to the 32-bit rows, and theirs to the scalar rows.
template <uint32_t L, ChromaKind C>
void rowWords(uint8_t* target, const uint8_t* luma, const uint8_t* u, const uint8_t* v, uint32_t width,
              const YuvToRgbMatrix& m) {
    constexpr uint32_t bytes = RGB_LAYOUTS[L].bytesPerPixel;
    const Words w = wordsOf(m);
    uint32_t x = 0;
    // luma is passed already advanced, whereas chromaWords gets the plane starts and x, because
    // its offset depends on the chroma kind.
    for (; x + 16 <= width; x += 16) blockWords<L>(target + size_t(x) * bytes, luma + x, chromaWords<C>(u, v, x, w), w);
    if (x == width) return;
    // From here target is the start of the rest, while the source pointers are advanced in the
    // calls. A width of 45 gives 32 pixels in words, 8 in the 32-bit row and 5 in the scalar one.
    target += size_t(x) * bytes;
    if (C == CHROMA_FULL) rowFull<L>(target, luma + x, u + x, v + x, width - x, m);
    if (C == CHROMA_PAIRS) rowHalf<L, true>(target, luma + x, u + x, nullptr, width - x, m);
    if (C == CHROMA_HALF) rowHalf<L, false>(target, luma + x, u + x / 2, v + x / 2, width - x, m);
}

template <uint32_t L>
void rowPairWords(uint8_t* targetA, uint8_t* targetB, const uint8_t* lumaA, const uint8_t* lumaB, const uint8_t* u,
                  const uint8_t* v, uint32_t width, const YuvToRgbMatrix& m) {
    constexpr uint32_t bytes = RGB_LAYOUTS[L].bytesPerPixel;
    const Words w = wordsOf(m);
    uint32_t x = 0;
    for (; x + 16 <= width; x += 16) {
        // The terms are taken once and used for both luma rows, which is the gain over two
        // separate calls of rowWords.
        const ChromaWords t = chromaWords<CHROMA_HALF>(u, v, x, w);
        blockWords<L>(targetA + size_t(x) * bytes, lumaA + x, t, w);
        blockWords<L>(targetB + size_t(x) * bytes, lumaB + x, t, w);
    }
    // Up to fifteen pixels remain and still go as a pair, so the 32-bit step shares its chroma
    // terms too. x is a multiple of sixteen, which makes x / 2 exact.
    if (x < width)
        rowPairHalf<L>(targetA + size_t(x) * bytes, targetB + size_t(x) * bytes, lumaA + x, lumaB + x, u + x / 2,
                       v + x / 2, width - x, m);
}

using Row = void(uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, uint32_t, const YuvToRgbMatrix&);
using RowPair = void(uint8_t*, uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, uint32_t,
                     const YuvToRgbMatrix&);
// In these tables the position is the layout number, which callers use as an unchecked index. A
// new layout needs its entry at the same position in each of them.
constexpr RowPair* kRowPairs[RGB_LAYOUT_COUNT] = {rowPairHalf<0>, rowPairHalf<1>, rowPairHalf<2>,
                                                  rowPairHalf<3>, rowPairHalf<4>, rowPairHalf<5>};
constexpr Row* kHalf[RGB_LAYOUT_COUNT] = {rowHalf<0, false>, rowHalf<1, false>, rowHalf<2, false>,
                                          rowHalf<3, false>, rowHalf<4, false>, rowHalf<5, false>};
constexpr Row* kPairs[RGB_LAYOUT_COUNT] = {rowHalf<0, true>, rowHalf<1, true>, rowHalf<2, true>,
                                           rowHalf<3, true>, rowHalf<4, true>, rowHalf<5, true>};
constexpr Row* kFull[RGB_LAYOUT_COUNT] = {rowFull<0>, rowFull<1>, rowFull<2>, rowFull<3>, rowFull<4>, rowFull<5>};
constexpr RowPair* kRowPairWords[RGB_LAYOUT_COUNT] = {rowPairWords<0>, rowPairWords<1>, rowPairWords<2>,
                                                      rowPairWords<3>, rowPairWords<4>, rowPairWords<5>};
// One table per chroma kind, with the same type as kHalf, kPairs and kFull, so that the functions
// below can choose between a word table and a 32-bit one in a single expression.
template <ChromaKind C>
constexpr Row* kWords[RGB_LAYOUT_COUNT] = {rowWords<0, C>, rowWords<1, C>, rowWords<2, C>,
                                           rowWords<3, C>, rowWords<4, C>, rowWords<5, C>};

}  // namespace

// fitsWords decides whether the 16-bit path may be used with this matrix; the word rows do not
// check again, so they must not be reached without this test.
void convertRowHalf_sse2(uint8_t* target, const uint8_t* luma, const uint8_t* u, const uint8_t* v, uint32_t width,
                         const YuvToRgbMatrix& matrix, uint32_t layout) {
    (fitsWords(matrix) ? kWords<CHROMA_HALF> : kHalf)[layout](target, luma, u, v, width, matrix);
}

// The pair row travels in the u parameter; the null v is not dereferenced, because the paired
// variants read only u.
void convertRowPairs_sse2(uint8_t* target, const uint8_t* luma, const uint8_t* pairs, uint32_t width,
                          const YuvToRgbMatrix& matrix, uint32_t layout) {
    (fitsWords(matrix) ? kWords<CHROMA_PAIRS> : kPairs)[layout](target, luma, pairs, nullptr, width, matrix);
}

// Both luma rows must belong to the same chroma row and have the same width, as the samples in u
// and v are applied to both.
void convertRowPairHalf_sse2(uint8_t* targetA, uint8_t* targetB, const uint8_t* lumaA, const uint8_t* lumaB,
                             const uint8_t* u, const uint8_t* v, uint32_t width, const YuvToRgbMatrix& matrix,
                             uint32_t layout) {
    (fitsWords(matrix) ? kRowPairWords : kRowPairs)[layout](targetA, targetB, lumaA, lumaB, u, v, width, matrix);
}

void convertRowFull_sse2(uint8_t* target, const uint8_t* luma, const uint8_t* u, const uint8_t* v, uint32_t width,
                         const YuvToRgbMatrix& matrix, uint32_t layout) {
    (fitsWords(matrix) ? kWords<CHROMA_FULL> : kFull)[layout](target, luma, u, v, width, matrix);
}

// count is the number of pairs, so 2 * count bytes are read and count bytes go to each output. A
// step takes 32 bytes and yields sixteen for each side.
void splitPairs_sse2(uint8_t* first, uint8_t* second, const uint8_t* pairs, uint32_t count) {
    const __m128i mask = _mm_set1_epi16(0x00FF);
    uint32_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pairs + 2 * i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pairs + 2 * i + 16));
        // The mask leaves the first byte of each pair as a word of 0 to 255, so the saturating
        // pack only narrows it and changes no value.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(first + i),
                         _mm_packus_epi16(_mm_and_si128(a, mask), _mm_and_si128(b, mask)));
        // The logical shift brings the second byte down with zeros above it. An arithmetic one
        // would make a byte of 200 negative, and the pack would store 0.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(second + i),
                         _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8)));
    }
    // The pair pointer advances two bytes for each one of the outputs, hence 2 * i. With a count
    // below sixteen the scalar function does the whole row, and a count of zero calls nothing.
    if (i < count) splitPairs_c(first + i, second + i, pairs + 2 * i, count - i);
}

// The inverse of splitPairs_sse2: count bytes from each input give 2 * count bytes of output, and
// the rest below sixteen goes to the scalar function.
void mergePairs_sse2(uint8_t* pairs, const uint8_t* first, const uint8_t* second, uint32_t count) {
    uint32_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(second + i));
        // The low unpack makes pairs 0-7 and the high one pairs 8-15, so the two stores lie next
        // to each other and fill exactly 32 bytes.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pairs + 2 * i), _mm_unpacklo_epi8(a, b));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pairs + 2 * i + 16), _mm_unpackhi_epi8(a, b));
    }
    if (i < count) mergePairs_c(pairs + 2 * i, first + i, second + i, count - i);
}

}  // namespace vantrel
