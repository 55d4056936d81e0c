// AVX2 picture rows: sixteen pixels a step, the SSE2 rows' arithmetic in two
// lanes, the lanes put in order at the store; 4:2:0 rows also in pairs that
// share their chroma terms.  The 6-bit rule runs in words, thirty-two
// pixels a step.
#include <immintrin.h>

#include <cstring>

#include "video/kernels/picture_kernels.h"

namespace vantrel {

namespace {

// The matrix spread over registers for madd on word pairs. gainEven sits in the low word of each
// 32-bit lane and gainOdd in the high word, so each picks one of two neighbouring luma samples.
// For (U, V) pairs, blue weighs the low word, red the high word and green both.
struct Constants {
    __m256i lumaOffset, chromaOffset, gainEven, gainOdd, blue, green, red, rounding;
    // The shift count is in an xmm register because the matrix supplies it at run time and the sra
    // intrinsics take it in that form.
    __m128i shift;
};

// Builds the registers once per row call, before the pixel loop.
Constants constantsOf(const YuvToRgbMatrix& m) {
    Constants c;
    c.lumaOffset = _mm256_set1_epi16(static_cast<int16_t>(m.lumaOffset));
    c.chromaOffset = _mm256_set1_epi16(128);
    // The mask clears the high word, so a madd with this constant ignores the odd pixel.
    c.gainEven = _mm256_set1_epi32(m.lumaGain & 0xFFFF);
    c.gainOdd = _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(m.lumaGain) << 16));
    c.blue = _mm256_set1_epi32(m.uToBlue & 0xFFFF);
    // uToGreen is masked because a negative value would otherwise fill the upper half with ones
    // and destroy vToGreen.
    c.green =
        _mm256_set1_epi32(static_cast<int32_t>((m.uToGreen & 0xFFFF) | (static_cast<uint32_t>(m.vToGreen) << 16)));
    c.red = _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(m.vToRed) << 16));
    // Added to the luma sums only, so it enters each channel once.
    c.rounding = _mm256_set1_epi32(m.rounding);
    c.shift = _mm_cvtsi32_si128(static_cast<int>(m.shift));
    return c;
}

// Used where two neighbouring pixels share a chroma sample: lane k of term serves pixel 2k through
// even and pixel 2k + 1 through odd.
inline __m256i channelHalf(__m256i even, __m256i odd, __m256i term, __m128i shift) {
    // Words e0..e3 o0..o3 in each lane (pixels 0 2 4 6 1 3 5 7 of its
    // eight): the byte shuffle of the store puts them in order.
    const __m256i e = _mm256_sra_epi32(_mm256_add_epi32(even, term), shift);
    const __m256i o = _mm256_sra_epi32(_mm256_add_epi32(odd, term), shift);
    // Signed saturation keeps values outside 0 to 255 on their proper side, so the unsigned pack
    // in storeBlock can still clamp them correctly.
    return _mm256_packs_epi32(e, o);
}

// The counterpart of channelHalf for chroma at full width, where even and odd pixels each bring
// their own (U, V) pairs. Called with low as the even sums and high as the odd ones, it returns
// the same split word order.
inline __m256i channelFull(__m256i low, __m256i high, __m256i lowPairs, __m256i highPairs, __m256i k, __m128i shift) {
    const __m256i a = _mm256_sra_epi32(_mm256_add_epi32(low, _mm256_madd_epi16(lowPairs, k)), shift);
    const __m256i b = _mm256_sra_epi32(_mm256_add_epi32(high, _mm256_madd_epi16(highPairs, k)), shift);
    return _mm256_packs_epi32(a, b);
}

// Sixteen pixels of channel words to the layout's bytes.  The 24-bit
// layouts store four 16-byte pieces 12 bytes apart: 4 bytes past the block,
// which the callers leave room for and overwrite next.
template <uint32_t L, bool split>
inline void storeBlock(uint8_t* target, __m256i red, __m256i green, __m256i blue) {
    constexpr RgbLayoutInfo layout = RGB_LAYOUTS[L];
    const __m256i alpha = _mm256_set1_epi16(255);
    const __m256i channel[4] = {red, green, blue, alpha};
    // Clamps to 0 to 255 while packing. The layout's order decides which channel becomes which
    // byte, so one routine serves all layouts.
    const __m256i x = _mm256_packus_epi16(channel[layout.order[0]], channel[layout.order[1]]);
    const __m256i z =
        _mm256_packus_epi16(channel[layout.order[2]], channel[layout.bytesPerPixel == 4 ? layout.order[3] : 3]);
    // Each lane holds 8 bytes of one channel, then 8 of the next: pairs of
    // the two in pixel order.
    const __m256i order = split ? _mm256_setr_epi8(0, 8, 4, 12, 1, 9, 5, 13, 2, 10, 6, 14, 3, 11, 7, 15, 0, 8, 4, 12, 1,
                                                   9, 5, 13, 2, 10, 6, 14, 3, 11, 7, 15)
                                : _mm256_setr_epi8(0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15, 0, 8, 1, 9, 2,
                                                   10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15);
    // In split order word 0 of a lane is pixel 0 and word 4 is pixel 1. The indices 0, 8, 4, 12
    // therefore give both channels of pixel 0, then both of pixel 1.
    const __m256i x2 = _mm256_shuffle_epi8(x, order);
    const __m256i z2 = _mm256_shuffle_epi8(z, order);
    // Joining the byte pairs of x2 and z2 gives whole four-byte pixels, but per lane: low has
    // pixels 0-3 and 8-11, high has 4-7 and 12-15. The permutes below restore 0-7 and 8-15.
    const __m256i low = _mm256_unpacklo_epi16(x2, z2), high = _mm256_unpackhi_epi16(x2, z2);
    const __m256i first = _mm256_permute2x128_si256(low, high, 0x20);
    const __m256i second = _mm256_permute2x128_si256(low, high, 0x31);
    if (layout.bytesPerPixel == 4) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(target), first);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(target + 32), second);
    } else {
        // Drops each fourth byte, which for these layouts is only filler, leaving twelve useful
        // bytes and four zeros per lane.
        const __m256i squeeze = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4, 5,
                                                 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
        const __m256i a = _mm256_shuffle_epi8(first, squeeze), b = _mm256_shuffle_epi8(second, squeeze);
        // The stores must run in rising order, as each one covers the four zero bytes left by the
        // one before. The last ends at byte 51, although the block owns only 48.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target), _mm256_castsi256_si128(a));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + 12), _mm256_extracti128_si256(a, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + 24), _mm256_castsi256_si128(b));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + 36), _mm256_extracti128_si256(b, 1));
    }
}

// Pixels a block needs beyond its own: two more for the 24-bit overhang.
template <uint32_t L>
constexpr uint32_t kReach = RGB_LAYOUTS[L].bytesPerPixel == 4 ? 16 : 18;

// paired: u is NV12's row of U, V pairs and v is unused.
template <uint32_t L, bool paired>
void rowHalf(uint8_t* target, const uint8_t* luma, const uint8_t* u, const uint8_t* v, uint32_t width,
             const YuvToRgbMatrix& m) {
    constexpr uint32_t bytes = RGB_LAYOUTS[L].bytesPerPixel;
    const Constants c = constantsOf(m);
    uint32_t x = 0;
    // A 24-bit block writes 52 bytes, and demanding 18 pixels guarantees 54. A 24-bit row of 32
    // pixels therefore converts 16 here and leaves 16 to the scalar code.
    for (; x + kReach<L> <= width; x += 16) {
        const __m256i y = _mm256_sub_epi16(
            _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(luma + x))), c.lumaOffset);
        // Each 32-bit lane holds two neighbouring luma words; the two gains pull out pixels 0, 2,
        // 4 and so on here, and 1, 3, 5 and so on next.
        const __m256i even = _mm256_add_epi32(_mm256_madd_epi16(y, c.gainEven), c.rounding);
        const __m256i odd = _mm256_add_epi32(_mm256_madd_epi16(y, c.gainOdd), c.rounding);
        // Eight chroma samples serve sixteen pixels. Interleaved chroma takes as many bytes as
        // there are pixels, so its offset is x; separate planes advance by x / 2, which is exact
        // because x is a multiple of 16.
        const __m128i uv = paired ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + x))
                                  : _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(u + x / 2)),
                                                      _mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + x / 2)));
        // Removing 128 makes chroma signed. The widening keeps pairs 0-3 in the low lane and 4-7
        // in the high one, matching luma pixels 0-7 and 8-15.
        const __m256i pairs = _mm256_sub_epi16(_mm256_cvtepu8_epi16(uv), c.chromaOffset);
        const __m256i red = channelHalf(even, odd, _mm256_madd_epi16(pairs, c.red), c.shift);
        const __m256i green = channelHalf(even, odd, _mm256_madd_epi16(pairs, c.green), c.shift);
        const __m256i blue = channelHalf(even, odd, _mm256_madd_epi16(pairs, c.blue), c.shift);
        storeBlock<L, true>(target + size_t(x) * bytes, red, green, blue);
    }
    // The scalar rows take every pixel the reach test refused, and write nothing past the row's
    // end.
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
    uint32_t x = 0;
    for (; x + kReach<L> <= width; x += 16) {
        const __m128i uv = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(u + x / 2)),
                                             _mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + x / 2)));
        const __m256i pairs = _mm256_sub_epi16(_mm256_cvtepu8_epi16(uv), c.chromaOffset);
        // These products depend on chroma alone, so both luma rows below can use them unchanged.
        const __m256i redTerm = _mm256_madd_epi16(pairs, c.red);
        const __m256i greenTerm = _mm256_madd_epi16(pairs, c.green);
        const __m256i blueTerm = _mm256_madd_epi16(pairs, c.blue);
        // Luma is loaded and scaled per row, while the two targets advance together at the same x.
        for (int row = 0; row < 2; ++row) {
            const uint8_t* luma = row == 0 ? lumaA : lumaB;
            const __m256i y = _mm256_sub_epi16(
                _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(luma + x))), c.lumaOffset);
            const __m256i even = _mm256_add_epi32(_mm256_madd_epi16(y, c.gainEven), c.rounding);
            const __m256i odd = _mm256_add_epi32(_mm256_madd_epi16(y, c.gainOdd), c.rounding);
            storeBlock<L, true>((row == 0 ? targetA : targetB) + size_t(x) * bytes,
                                channelHalf(even, odd, redTerm, c.shift), channelHalf(even, odd, greenTerm, c.shift),
                                channelHalf(even, odd, blueTerm, c.shift));
        }
    }
    // Both rows stopped at the same x, so each is finished separately from the same chroma
    // position.
    if (x < width) {
        convertRowHalf_c(targetA + size_t(x) * bytes, lumaA + x, u + x / 2, v + x / 2, width - x, m, L);
        convertRowHalf_c(targetB + size_t(x) * bytes, lumaB + x, u + x / 2, v + x / 2, width - x, m, L);
    }
}

// Converts a row in which each pixel has its own U and V. Luma is handled as in rowHalf; only the
// pairing of the chroma differs.
template <uint32_t L>
void rowFull(uint8_t* target, const uint8_t* luma, const uint8_t* u, const uint8_t* v, uint32_t width,
             const YuvToRgbMatrix& m) {
    constexpr uint32_t bytes = RGB_LAYOUTS[L].bytesPerPixel;
    const Constants c = constantsOf(m);
    uint32_t x = 0;
    for (; x + kReach<L> <= width; x += 16) {
        const __m256i y = _mm256_sub_epi16(
            _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(luma + x))), c.lumaOffset);
        const __m256i even = _mm256_add_epi32(_mm256_madd_epi16(y, c.gainEven), c.rounding);
        const __m256i odd = _mm256_add_epi32(_mm256_madd_epi16(y, c.gainOdd), c.rounding);
        // Sixteen U words, one per pixel, in the same lane order as the luma words.
        const __m256i uw = _mm256_sub_epi16(
            _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(u + x))), c.chromaOffset);
        const __m256i vw = _mm256_sub_epi16(
            _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v + x))), c.chromaOffset);
        // (U, V) pairs of the even pixels and of the odd ones, by blends.
        const __m256i evenPairs = _mm256_blend_epi16(uw, _mm256_slli_epi32(vw, 16), 0xAA);
        // The blend mask 0xAA takes the odd words from its second operand. For lane 0 the even
        // pair is (U0, V0), with V0 shifted up, and the odd pair is (U1, V1), with U1 shifted
        // down.
        const __m256i oddPairs = _mm256_blend_epi16(_mm256_srli_epi32(uw, 16), vw, 0xAA);
        // even and odd already contain the rounding, so channelFull only adds the chroma products
        // and shifts.
        const __m256i red = channelFull(even, odd, evenPairs, oddPairs, c.red, c.shift);
        const __m256i green = channelFull(even, odd, evenPairs, oddPairs, c.green, c.shift);
        const __m256i blue = channelFull(even, odd, evenPairs, oddPairs, c.blue, c.shift);
        storeBlock<L, true>(target + size_t(x) * bytes, red, green, blue);
    }
    if (x < width) convertRowFull_c(target + size_t(x) * bytes, luma + x, u + x, v + x, width - x, m, L);
}

// The word rule (fitsWords: the 6-bit rule): thirty-two pixels a step in
// 16-bit words, half the work of the sums in 32 bits.  Words of pixels
// 0-7 and 16-23 are "lo", of 8-15 and 24-31 "hi": the order of the byte
// unpacks of a 32-byte load, undone by the packs.
struct Words {
    // lumaBias folds the luma offset and the rounding into one word, which saves a subtraction and
    // an addition per block.
    __m256i gain, lumaBias, chromaOffset, blue, uToGreen, vToGreen, red;
    __m128i shift;
};

Words wordsOf(const YuvToRgbMatrix& m) {
    // Products and sums wrap in words: exact wherever the true value fits.
    Words w;
    w.gain = _mm256_set1_epi16(static_cast<int16_t>(m.lumaGain));
    // gain * (y - offset) + rounding is rewritten as gain * y + bias. With gain 75, offset 16 and
    // rounding 32, for example, the bias is -1168; y = 16 gives 32, and 32 >> 6 is 0.
    w.lumaBias = _mm256_set1_epi16(static_cast<int16_t>(m.rounding - m.lumaGain * m.lumaOffset));
    w.chromaOffset = _mm256_set1_epi16(128);
    w.blue = _mm256_set1_epi16(static_cast<int16_t>(m.uToBlue));
    w.uToGreen = _mm256_set1_epi16(static_cast<int16_t>(m.uToGreen));
    w.vToGreen = _mm256_set1_epi16(static_cast<int16_t>(m.vToGreen));
    w.red = _mm256_set1_epi16(static_cast<int16_t>(m.vToRed));
    w.shift = _mm_cvtsi32_si128(static_cast<int>(m.shift));
    return w;
}

// The chroma terms of thirty-two pixels, lo and hi.
struct ChromaWords {
    // Kept apart from the luma so that one set can serve two rows. The lo and hi halves follow the
    // same pixel order as the unpacked luma words.
    __m256i redLo, redHi, greenLo, greenHi, blueLo, blueHi;
};

// CHROMA_HALF reads separate planes with one sample per two pixels, CHROMA_PAIRS the same density
// as interleaved U, V bytes, and CHROMA_FULL separate planes with one sample per pixel.
enum ChromaKind { CHROMA_HALF, CHROMA_PAIRS, CHROMA_FULL };

// Both products and their sum keep only 16 bits, so the result is right only if the full green
// term fits a signed word. The fitsWords test selects the matrices sent this way.
inline __m256i greenWords(__m256i uw, __m256i vw, const Words& w) {
    return _mm256_add_epi16(_mm256_mullo_epi16(uw, w.uToGreen), _mm256_mullo_epi16(vw, w.vToGreen));
}

// Computes the chroma part of thirty-two pixels starting at pixel x. The pointers are those of the
// row's start, as each kind turns x into its own byte offset. CHROMA_PAIRS never reads v, which
// may therefore be null.
template <ChromaKind C>
inline ChromaWords chromaWords(const uint8_t* u, const uint8_t* v, uint32_t x, const Words& w) {
    ChromaWords t;
    if (C == CHROMA_FULL) {
        const __m256i zero = _mm256_setzero_si256();
        const __m256i u8 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(u + x));
        const __m256i v8 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + x));
        // Unpacking against zero widens within each lane, so uLo covers pixels 0-7 and 16-23 and
        // uHi the others, just as blockWords does for luma.
        const __m256i uLo = _mm256_sub_epi16(_mm256_unpacklo_epi8(u8, zero), w.chromaOffset);
        const __m256i uHi = _mm256_sub_epi16(_mm256_unpackhi_epi8(u8, zero), w.chromaOffset);
        const __m256i vLo = _mm256_sub_epi16(_mm256_unpacklo_epi8(v8, zero), w.chromaOffset);
        const __m256i vHi = _mm256_sub_epi16(_mm256_unpackhi_epi8(v8, zero), w.chromaOffset);
        t.redLo = _mm256_mullo_epi16(vLo, w.red);
        t.redHi = _mm256_mullo_epi16(vHi, w.red);
        t.greenLo = greenWords(uLo, vLo, w);
        t.greenHi = greenWords(uHi, vHi, w);
        t.blueLo = _mm256_mullo_epi16(uLo, w.blue);
        t.blueHi = _mm256_mullo_epi16(uHi, w.blue);
        return t;
    }
    // Sixteen samples in order, the terms once each, then every word
    // doubled for its two pixels (the in-lane unpacks give lo and hi).
    __m256i uw, vw;
    if (C == CHROMA_PAIRS) {
        const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(u + x));
        // In each little-endian word U is the low byte and V the high one, so a mask and a shift
        // separate them without disturbing sample order.
        uw = _mm256_sub_epi16(_mm256_and_si256(p, _mm256_set1_epi16(0x00FF)), w.chromaOffset);
        vw = _mm256_sub_epi16(_mm256_srli_epi16(p, 8), w.chromaOffset);
    } else {
        // This widening works across lanes, giving samples 0-7 in the low lane and 8-15 in the
        // high one, the same arrangement as the interleaved branch.
        uw = _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(u + x / 2))),
                              w.chromaOffset);
        vw = _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v + x / 2))),
                              w.chromaOffset);
    }
    const __m256i red = _mm256_mullo_epi16(vw, w.red), green = greenWords(uw, vw, w);
    const __m256i blue = _mm256_mullo_epi16(uw, w.blue);
    // Doubling the low words of each lane repeats samples 0-3 and 8-11, which belong to pixels 0-7
    // and 16-23; unpackhi covers pixels 8-15 and 24-31.
    t.redLo = _mm256_unpacklo_epi16(red, red);
    t.redHi = _mm256_unpackhi_epi16(red, red);
    t.greenLo = _mm256_unpacklo_epi16(green, green);
    t.greenHi = _mm256_unpackhi_epi16(green, green);
    t.blueLo = _mm256_unpacklo_epi16(blue, blue);
    t.blueHi = _mm256_unpackhi_epi16(blue, blue);
    return t;
}

// Thirty-two pixels of channel bytes (each lane sixteen pixels in order)
// to the layout's bytes.  The 24-bit layouts store eight 16-byte pieces 12
// bytes apart, in order: 4 bytes past the block, as storeBlock.
template <uint32_t L>
inline void storeBytes(uint8_t* target, __m256i red, __m256i green, __m256i blue) {
    constexpr RgbLayoutInfo layout = RGB_LAYOUTS[L];
    // All bits set makes alpha 255. For 24-bit layouts it is mere filler that the squeeze removes.
    const __m256i channel[4] = {red, green, blue, _mm256_set1_epi8(-1)};
    const __m256i a = channel[layout.order[0]], b = channel[layout.order[1]], c = channel[layout.order[2]];
    const __m256i d = channel[layout.bytesPerPixel == 4 ? layout.order[3] : 3];
    const __m256i ab0 = _mm256_unpacklo_epi8(a, b), ab1 = _mm256_unpackhi_epi8(a, b);
    const __m256i cd0 = _mm256_unpacklo_epi8(c, d), cd1 = _mm256_unpackhi_epi8(c, d);
    // Pixels 0-3 | 16-19, 4-7 | 20-23, 8-11 | 24-27, 12-15 | 28-31.
    const __m256i q0 = _mm256_unpacklo_epi16(ab0, cd0), q1 = _mm256_unpackhi_epi16(ab0, cd0);
    const __m256i q2 = _mm256_unpacklo_epi16(ab1, cd1), q3 = _mm256_unpackhi_epi16(ab1, cd1);
    if (layout.bytesPerPixel == 4) {
        __m256i* out = reinterpret_cast<__m256i*>(target);
        // The low lanes of q0 to q3 hold pixels 0-15 and the high lanes 16-31, so both 0x20 stores
        // come before the 0x31 ones.
        _mm256_storeu_si256(out, _mm256_permute2x128_si256(q0, q1, 0x20));
        _mm256_storeu_si256(out + 1, _mm256_permute2x128_si256(q2, q3, 0x20));
        _mm256_storeu_si256(out + 2, _mm256_permute2x128_si256(q0, q1, 0x31));
        _mm256_storeu_si256(out + 3, _mm256_permute2x128_si256(q2, q3, 0x31));
    } else {
        const __m256i squeeze = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4, 5,
                                                 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
        const __m256i s0 = _mm256_shuffle_epi8(q0, squeeze), s1 = _mm256_shuffle_epi8(q1, squeeze);
        const __m256i s2 = _mm256_shuffle_epi8(q2, squeeze), s3 = _mm256_shuffle_epi8(q3, squeeze);
        // As in storeBlock, the order matters: each piece overwrites the four zero bytes of the
        // previous one. All low lanes go first, and the last piece ends at byte 99 of a 96-byte
        // block.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target), _mm256_castsi256_si128(s0));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + 12), _mm256_castsi256_si128(s1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + 24), _mm256_castsi256_si128(s2));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + 36), _mm256_castsi256_si128(s3));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + 48), _mm256_extracti128_si256(s0, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + 60), _mm256_extracti128_si256(s1, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + 72), _mm256_extracti128_si256(s2, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + 84), _mm256_extracti128_si256(s3, 1));
    }
}

// One channel's bytes: the luma words plus the chroma terms, saturated,
// shifted and packed.
inline __m256i channelWords(__m256i lumaLo, __m256i lumaHi, __m256i termLo, __m256i termHi, __m128i shift) {
    // The saturating add clips an overflowing sum instead of wrapping it to the other sign. With a
    // shift of 6, 32767 becomes 511 and is still packed to 255, while -32768 becomes -512 and is
    // packed to 0. The pack also brings lo and hi back into pixel order.
    return _mm256_packus_epi16(_mm256_sra_epi16(_mm256_adds_epi16(lumaLo, termLo), shift),
                               _mm256_sra_epi16(_mm256_adds_epi16(lumaHi, termHi), shift));
}

// One row's thirty-two pixels from its luma and the chroma terms.
template <uint32_t L>
inline void blockWords(uint8_t* target, const uint8_t* luma, const ChromaWords& t, const Words& w) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i l8 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(luma));
    // The product may pass the signed range before the bias pulls it back; since both steps wrap,
    // only the final luma value has to fit.
    const __m256i lo = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(l8, zero), w.gain), w.lumaBias);
    const __m256i hi = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(l8, zero), w.gain), w.lumaBias);
    storeBytes<L>(target, channelWords(lo, hi, t.redLo, t.redHi, w.shift),
                  channelWords(lo, hi, t.greenLo, t.greenHi, w.shift),
                  channelWords(lo, hi, t.blueLo, t.blueHi, w.shift));
}

// Pixels a word block needs beyond its own: two more for the 24-bit overhang.
template <uint32_t L>
constexpr uint32_t kWordReach = RGB_LAYOUTS[L].bytesPerPixel == 4 ? 32 : 34;

// The rests go to the 32-bit rows, and theirs to the scalar rows.
template <uint32_t L, ChromaKind C>
void rowWords(uint8_t* target, const uint8_t* luma, const uint8_t* u, const uint8_t* v, uint32_t width,
              const YuvToRgbMatrix& m) {
    constexpr uint32_t bytes = RGB_LAYOUTS[L].bytesPerPixel;
    const Words w = wordsOf(m);
    uint32_t x = 0;
    // The limit counts 34 pixels for 24-bit layouts, or 102 bytes, against the 100 bytes a block
    // writes.
    for (; x + kWordReach<L> <= width; x += 32)
        blockWords<L>(target + size_t(x) * bytes, luma + x, chromaWords<C>(u, v, x, w), w);
    if (x == width) return;
    target += size_t(x) * bytes;
    // C is a template constant, so exactly one of these calls runs. The chroma pointers advance at
    // each kind's own rate: x for full and interleaved samples, x / 2 for separate half-width
    // planes.
    if (C == CHROMA_FULL) rowFull<L>(target, luma + x, u + x, v + x, width - x, m);
    if (C == CHROMA_PAIRS) rowHalf<L, true>(target, luma + x, u + x, nullptr, width - x, m);
    if (C == CHROMA_HALF) rowHalf<L, false>(target, luma + x, u + x / 2, v + x / 2, width - x, m);
}

// Converts two luma rows over one chroma row, computing the chroma words once per block and
// passing them to blockWords twice.
template <uint32_t L>
void rowPairWords(uint8_t* targetA, uint8_t* targetB, const uint8_t* lumaA, const uint8_t* lumaB, const uint8_t* u,
                  const uint8_t* v, uint32_t width, const YuvToRgbMatrix& m) {
    constexpr uint32_t bytes = RGB_LAYOUTS[L].bytesPerPixel;
    const Words w = wordsOf(m);
    uint32_t x = 0;
    for (; x + kWordReach<L> <= width; x += 32) {
        const ChromaWords t = chromaWords<CHROMA_HALF>(u, v, x, w);
        blockWords<L>(targetA + size_t(x) * bytes, lumaA + x, t, w);
        blockWords<L>(targetB + size_t(x) * bytes, lumaB + x, t, w);
    }
    // What is left, at most 31 pixels or 33 for 24-bit layouts, still goes through a routine that
    // shares chroma between both rows.
    if (x < width)
        rowPairHalf<L>(targetA + size_t(x) * bytes, targetB + size_t(x) * bytes, lumaA + x, lumaB + x, u + x / 2,
                       v + x / 2, width - x, m);
}

using Row = void(uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, uint32_t, const YuvToRgbMatrix&);
using RowPair = void(uint8_t*, uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, uint32_t,
                     const YuvToRgbMatrix&);
// The layout number is both the table index and the template argument, so entry n must be
// instantiated with n. Should RGB_LAYOUT_COUNT grow without new entries here, the added slots
// would be null pointers.
constexpr RowPair* kRowPairs[RGB_LAYOUT_COUNT] = {rowPairHalf<0>, rowPairHalf<1>, rowPairHalf<2>,
                                                  rowPairHalf<3>, rowPairHalf<4>, rowPairHalf<5>};
constexpr Row* kHalf[RGB_LAYOUT_COUNT] = {rowHalf<0, false>, rowHalf<1, false>, rowHalf<2, false>,
                                          rowHalf<3, false>, rowHalf<4, false>, rowHalf<5, false>};
// The interleaved rows keep the unused v parameter so that they share the Row type with the other
// tables.
constexpr Row* kPairs[RGB_LAYOUT_COUNT] = {rowHalf<0, true>, rowHalf<1, true>, rowHalf<2, true>,
                                           rowHalf<3, true>, rowHalf<4, true>, rowHalf<5, true>};
constexpr Row* kFull[RGB_LAYOUT_COUNT] = {rowFull<0>, rowFull<1>, rowFull<2>, rowFull<3>, rowFull<4>, rowFull<5>};
constexpr RowPair* kRowPairWords[RGB_LAYOUT_COUNT] = {rowPairWords<0>, rowPairWords<1>, rowPairWords<2>,
                                                      rowPairWords<3>, rowPairWords<4>, rowPairWords<5>};
// One table per chroma kind, indexed like the 32-bit tables so that either can be chosen with the
// same layout number.
template <ChromaKind C>
constexpr Row* kWords[RGB_LAYOUT_COUNT] = {rowWords<0, C>, rowWords<1, C>, rowWords<2, C>,
                                           rowWords<3, C>, rowWords<4, C>, rowWords<5, C>};

}  // namespace

// fitsWords picks the faster word rows when the matrix allows them, otherwise the 32-bit rows.
// layout is not checked, so it must be below RGB_LAYOUT_COUNT.
void convertRowHalf_avx2(uint8_t* target, const uint8_t* luma, const uint8_t* u, const uint8_t* v, uint32_t width,
                         const YuvToRgbMatrix& matrix, uint32_t layout) {
    (fitsWords(matrix) ? kWords<CHROMA_HALF> : kHalf)[layout](target, luma, u, v, width, matrix);
}

// Takes interleaved chroma through the same row signature, with null in place of the second plane
// because the paired variants never read it.
void convertRowPairs_avx2(uint8_t* target, const uint8_t* luma, const uint8_t* pairs, uint32_t width,
                          const YuvToRgbMatrix& matrix, uint32_t layout) {
    (fitsWords(matrix) ? kWords<CHROMA_PAIRS> : kPairs)[layout](target, luma, pairs, nullptr, width, matrix);
}

// Both luma rows must have the same width and share the given chroma row; the targets are written
// block by block in turn, so they must not overlap.
void convertRowPairHalf_avx2(uint8_t* targetA, uint8_t* targetB, const uint8_t* lumaA, const uint8_t* lumaB,
                             const uint8_t* u, const uint8_t* v, uint32_t width, const YuvToRgbMatrix& matrix,
                             uint32_t layout) {
    (fitsWords(matrix) ? kRowPairWords : kRowPairs)[layout](targetA, targetB, lumaA, lumaB, u, v, width, matrix);
}

// Expects width samples in both u and v, unlike the half-width entry points.
void convertRowFull_avx2(uint8_t* target, const uint8_t* luma, const uint8_t* u, const uint8_t* v, uint32_t width,
                         const YuvToRgbMatrix& matrix, uint32_t layout) {
    (fitsWords(matrix) ? kWords<CHROMA_FULL> : kFull)[layout](target, luma, u, v, width, matrix);
}

// Separates interleaved bytes into two rows, 32 pairs at a time: masking keeps the first byte of
// each pair, and shifting right by 8 keeps the second.
void splitPairs_avx2(uint8_t* first, uint8_t* second, const uint8_t* pairs, uint32_t count) {
    const __m256i mask = _mm256_set1_epi16(0x00FF);
    uint32_t i = 0;
    for (; i + 32 <= count; i += 32) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pairs + 2 * i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pairs + 2 * i + 32));
        // The pack works in lanes: quadwords 0, 2, 1, 3 back in order.
        const __m256i evens = _mm256_packus_epi16(_mm256_and_si256(a, mask), _mm256_and_si256(b, mask));
        // After masking or shifting, each word is at most 255, so the unsigned pack changes no
        // value.
        const __m256i odds = _mm256_packus_epi16(_mm256_srli_epi16(a, 8), _mm256_srli_epi16(b, 8));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(first + i), _mm256_permute4x64_epi64(evens, 0xD8));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(second + i), _mm256_permute4x64_epi64(odds, 0xD8));
    }
    // The SSE2 version takes the last 1 to 31 pairs, with the source moved by two bytes per pair.
    if (i < count) splitPairs_sse2(first + i, second + i, pairs + 2 * i, count - i);
}

// The inverse of splitPairs_avx2: bytes first[i] and second[i] end up at pairs[2i] and pairs[2i +
// 1].
void mergePairs_avx2(uint8_t* pairs, const uint8_t* first, const uint8_t* second, uint32_t count) {
    uint32_t i = 0;
    for (; i + 32 <= count; i += 32) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(first + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(second + i));
        // The unpacks stay within lanes, so low holds pairs 0-7 and 16-23 and high holds 8-15 and
        // 24-31. Taking both low lanes and then both high lanes puts them in order.
        const __m256i low = _mm256_unpacklo_epi8(a, b), high = _mm256_unpackhi_epi8(a, b);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(pairs + 2 * i), _mm256_permute2x128_si256(low, high, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(pairs + 2 * i + 32), _mm256_permute2x128_si256(low, high, 0x31));
    }
    if (i < count) mergePairs_sse2(pairs + 2 * i, first + i, second + i, count - i);
}

}  // namespace vantrel
