// NEON picture rows: sixteen pixels a step; widening multiplies to 32 bits
// (exact, as every sum is below 2^23), narrowing with saturation to the
// byte limit, and the structure stores for the layouts.  The 6-bit rule
// runs in 16-bit lanes.
#include <arm_neon.h>

#include "video/kernels/picture_kernels.h"

namespace vantrel {

namespace {

// Multipliers are kept as int16_t because the widening multiplies take a 16-bit scalar; the
// rounding and shift are already spread over four lanes, so they are set up once per row call
// rather than once per block.
struct Constants {
    int16_t gain, uToBlue, uToGreen, vToGreen, vToRed;
    int32x4_t rounding, shift;  // shift negative: vshlq shifts right, arithmetically
    uint8x8_t lumaOffset;
};

// The matrix coefficients must fit a signed 16-bit value and the luma offset a byte, since the
// casts simply drop higher bits. The shift is negated here because vshlq_s32 moves right only for
// negative counts.
Constants constantsOf(const YuvToRgbMatrix& m) {
    return {static_cast<int16_t>(m.lumaGain),
            static_cast<int16_t>(m.uToBlue),
            static_cast<int16_t>(m.uToGreen),
            static_cast<int16_t>(m.vToGreen),
            static_cast<int16_t>(m.vToRed),
            vdupq_n_s32(m.rounding),
            vdupq_n_s32(-static_cast<int32_t>(m.shift)),
            vdup_n_u8(static_cast<uint8_t>(m.lumaOffset))};
}

// Eight bytes of one channel from four-lane sums: shifted, then saturated
// to 16 bits and to 0..255.
inline uint8x8_t toBytes(int32x4_t low, int32x4_t high, int32x4_t shift) {
    // The shift itself rounds down, so the rounding constant has to be in the sums already. Both
    // narrowings must saturate: a shifted value of 65546 goes to 32767 and then 255, where plain
    // narrowing to 16 bits would leave 10. Negative values end at 0.
    return vqmovun_s16(vcombine_s16(vqmovn_s32(vshlq_s32(low, shift)), vqmovn_s32(vshlq_s32(high, shift))));
}

// Luma minus its offset as 16-bit lanes (the unsigned difference read
// signed: luma below the offset gives its negative value).
inline int16x8_t lumaLanes(uint8x8_t y, uint8x8_t offset) { return vreinterpretq_s16_u16(vsubl_u8(y, offset)); }
// Centres chroma on zero, giving -128 .. 127. Byte 0 minus 128 wraps to 65408 unsigned, which read
// as signed is -128.
inline int16x8_t chromaLanes(uint8x8_t c) { return vreinterpretq_s16_u16(vsubl_u8(c, vdup_n_u8(128))); }

// Eight pixels of one channel: luma terms plus chroma terms, both as two
// four-lane halves.
struct Terms {
    // low holds pixels 0 to 3 of the eight and high holds 4 to 7; toBytes joins them in that
    // order.
    int32x4_t low, high;
};
// The rounding constant enters as the accumulator of the luma product. It is therefore counted
// once per channel sum, and the chroma terms must not carry it as well.
inline Terms lumaTerms(int16x8_t y, const Constants& c) {
    return {vmlal_n_s16(c.rounding, vget_low_s16(y), c.gain), vmlal_n_s16(c.rounding, vget_high_s16(y), c.gain)};
}
// y comes from lumaTerms and includes the rounding; chroma is the plain product sum for one
// colour. One y serves all three colours of the same eight pixels.
inline uint8x8_t channel(Terms y, Terms chroma, int32x4_t shift) {
    return toBytes(vaddq_s32(y.low, chroma.low), vaddq_s32(y.high, chroma.high), shift);
}

// Nothing here depends on luma, which lets the half-width rows use one set for both even and odd
// pixels, and rowPairHalf use it for two rows as well.
struct ChromaTerms {
    Terms red, green, blue;
};
// Takes chroma already centred by chromaLanes. Red depends on v alone, blue on u alone, and green
// on both.
inline ChromaTerms chromaTerms(int16x8_t u, int16x8_t v, const Constants& c) {
    ChromaTerms t;
    t.red = {vmull_n_s16(vget_low_s16(v), c.vToRed), vmull_n_s16(vget_high_s16(v), c.vToRed)};
    t.blue = {vmull_n_s16(vget_low_s16(u), c.uToBlue), vmull_n_s16(vget_high_s16(u), c.uToBlue)};
    // Both green products are added, never subtracted, so a negative contribution must come from
    // the sign of the matrix coefficient.
    t.green = {vmlal_n_s16(vmull_n_s16(vget_low_s16(u), c.uToGreen), vget_low_s16(v), c.vToGreen),
               vmlal_n_s16(vmull_n_s16(vget_high_s16(u), c.uToGreen), vget_high_s16(v), c.vToGreen)};
    return t;
}

template <uint32_t L>
inline void storeBlock(uint8_t* target, uint8x16_t red, uint8x16_t green, uint8x16_t blue) {
    // The layout is a compile-time constant, so the test on bytesPerPixel below costs nothing per
    // block once optimised.
    constexpr RgbLayoutInfo layout = RGB_LAYOUTS[L];
    // layout.order picks from this array by position: 0 red, 1 green, 2 blue, 3 a constant 255. An
    // order of 2, 1, 0, 3 would thus write blue, green, red, 255 for each pixel.
    const uint8x16_t channels[4] = {red, green, blue, vdupq_n_u8(255)};
    if (layout.bytesPerPixel == 4) {
        uint8x16x4_t out;
        for (int i = 0; i < 4; ++i) out.val[i] = channels[layout.order[i]];
        // Interleaves and writes exactly 64 bytes, sixteen pixels of four; the three-byte branch
        // writes 48. The caller must have a whole block of room.
        vst4q_u8(target, out);
    } else {
        uint8x16x3_t out;
        for (int i = 0; i < 3; ++i) out.val[i] = channels[layout.order[i]];
        vst3q_u8(target, out);
    }
}

// paired: u is NV12's row of U, V pairs and v is unused.
template <uint32_t L, bool paired>
void rowHalf(uint8_t* target, const uint8_t* luma, const uint8_t* u, const uint8_t* v, uint32_t width,
             const YuvToRgbMatrix& m) {
    constexpr uint32_t bytes = RGB_LAYOUTS[L].bytesPerPixel;
    const Constants c = constantsOf(m);
    uint32_t x = 0;
    // Only whole blocks run here, so no load or store passes the row's end. A width of 37 takes
    // blocks at 0 and 16 and leaves five pixels from x = 32; a width of 0 does nothing at all.
    for (; x + 16 <= width; x += 16) {
        // Pixels 2i and 2i + 1 share chroma sample i. Splitting luma this way puts both in lane i,
        // level with their chroma, so the chroma never has to be duplicated.
        const uint8x8x2_t y = vld2_u8(luma + x);  // even and odd pixels
        const Terms even = lumaTerms(lumaLanes(y.val[0], c.lumaOffset), c);
        const Terms odd = lumaTerms(lumaLanes(y.val[1], c.lumaOffset), c);
        // Sixteen pixels need eight U and eight V samples: sixteen bytes at u + x when
        // interleaved, or eight bytes from each plane at x / 2. The paired form does not touch v,
        // which may then be null.
        const uint8x8x2_t uv = paired ? vld2_u8(u + x) : uint8x8x2_t{{vld1_u8(u + x / 2), vld1_u8(v + x / 2)}};
        const ChromaTerms t = chromaTerms(chromaLanes(uv.val[0]), chromaLanes(uv.val[1]), c);
        // Zipping undoes the even and odd split: lanes e0 .. e7 and o0 .. o7 become e0, o0, e1, o1
        // and so on, with pixels 0 to 7 in val[0] and 8 to 15 in val[1].
        const uint8x8x2_t red = vzip_u8(channel(even, t.red, c.shift), channel(odd, t.red, c.shift));
        const uint8x8x2_t green = vzip_u8(channel(even, t.green, c.shift), channel(odd, t.green, c.shift));
        const uint8x8x2_t blue = vzip_u8(channel(even, t.blue, c.shift), channel(odd, t.blue, c.shift));
        // x is widened before the multiply so that the byte offset is not computed in 32 bits,
        // where it could wrap.
        storeBlock<L>(target + size_t(x) * bytes, vcombine_u8(red.val[0], red.val[1]),
                      vcombine_u8(green.val[0], green.val[1]), vcombine_u8(blue.val[0], blue.val[1]));
    }
    // x is a multiple of 16 here, so the rest starts on a U byte and on an even pixel. With width
    // 37 the paired rest reads chroma from u + 32, the planar one from u + 16 and v + 16.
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
    for (; x + 16 <= width; x += 16) {
        // Computed before the row loop because both rows use the same values; only the luma work
        // is repeated for the second row.
        const ChromaTerms t = chromaTerms(chromaLanes(vld1_u8(u + x / 2)), chromaLanes(vld1_u8(v + x / 2)), c);
        for (int row = 0; row < 2; ++row) {
            const uint8x8x2_t y = vld2_u8((row == 0 ? lumaA : lumaB) + x);
            const Terms even = lumaTerms(lumaLanes(y.val[0], c.lumaOffset), c);
            const Terms odd = lumaTerms(lumaLanes(y.val[1], c.lumaOffset), c);
            const uint8x8x2_t red = vzip_u8(channel(even, t.red, c.shift), channel(odd, t.red, c.shift));
            const uint8x8x2_t green = vzip_u8(channel(even, t.green, c.shift), channel(odd, t.green, c.shift));
            const uint8x8x2_t blue = vzip_u8(channel(even, t.blue, c.shift), channel(odd, t.blue, c.shift));
            storeBlock<L>((row == 0 ? targetA : targetB) + size_t(x) * bytes, vcombine_u8(red.val[0], red.val[1]),
                          vcombine_u8(green.val[0], green.val[1]), vcombine_u8(blue.val[0], blue.val[1]));
        }
    }
    // The two rests are separate scalar calls, each given the same chroma position, so both rows
    // finish with the same chroma samples as a shared block would use.
    if (x < width) {
        convertRowHalf_c(targetA + size_t(x) * bytes, lumaA + x, u + x / 2, v + x / 2, width - x, m, L);
        convertRowHalf_c(targetB + size_t(x) * bytes, lumaB + x, u + x / 2, v + x / 2, width - x, m, L);
    }
}

// Chroma has one sample per pixel here, so u and v advance with x itself and pixels stay in order:
// no even and odd split and no zip.
template <uint32_t L>
void rowFull(uint8_t* target, const uint8_t* luma, const uint8_t* u, const uint8_t* v, uint32_t width,
             const YuvToRgbMatrix& m) {
    constexpr uint32_t bytes = RGB_LAYOUTS[L].bytesPerPixel;
    const Constants c = constantsOf(m);
    uint32_t x = 0;
    for (; x + 16 <= width; x += 16) {
        // Indexed by colour (red, green, blue), then by half: [0] for pixels 0 to 7 of the block
        // and [1] for 8 to 15.
        uint8x8_t out[3][2];
        for (int half = 0; half < 2; ++half) {
            // The 32-bit sums are built for eight pixels at a time, so a block of sixteen takes
            // two passes, at x and x + 8.
            const uint32_t at = x + 8 * half;
            const Terms y = lumaTerms(lumaLanes(vld1_u8(luma + at), c.lumaOffset), c);
            const ChromaTerms t = chromaTerms(chromaLanes(vld1_u8(u + at)), chromaLanes(vld1_u8(v + at)), c);
            out[0][half] = channel(y, t.red, c.shift);
            out[1][half] = channel(y, t.green, c.shift);
            out[2][half] = channel(y, t.blue, c.shift);
        }
        storeBlock<L>(target + size_t(x) * bytes, vcombine_u8(out[0][0], out[0][1]), vcombine_u8(out[1][0], out[1][1]),
                      vcombine_u8(out[2][0], out[2][1]));
    }
    if (x < width) convertRowFull_c(target + size_t(x) * bytes, luma + x, u + x, v + x, width - x, m, L);
}

// The word rule (fitsWords: the 6-bit rule): every term in a 16-bit lane,
// summed with saturation, half the work of the sums in 32 bits.
struct Words {
    int16_t gain, blue, uToGreen, vToGreen, red;
    // lumaBias folds the rounding and the luma offset into one addend, so luma bytes can be
    // multiplied without subtracting the offset first.
    int16x8_t lumaBias, shift;  // shift negative: vshlq shifts right, arithmetically
};

// As an example, rounding 32, gain 74 and offset 16 give a bias of 32 - 1184 = -1152. Luma 16 then
// yields 1184 - 1152 = 32, the rounding alone, which a shift of 6 turns into 0.
Words wordsOf(const YuvToRgbMatrix& m) {
    // Products and sums wrap in lanes: exact wherever the true value fits.
    return {static_cast<int16_t>(m.lumaGain),
            static_cast<int16_t>(m.uToBlue),
            static_cast<int16_t>(m.uToGreen),
            static_cast<int16_t>(m.vToGreen),
            static_cast<int16_t>(m.vToRed),
            vdupq_n_s16(static_cast<int16_t>(m.rounding - m.lumaGain * m.lumaOffset)),
            vdupq_n_s16(static_cast<int16_t>(-static_cast<int32_t>(m.shift)))};
}

// Products without bias or rounding, as those sit in the luma words; each set may be added to
// several luma vectors.
struct ChromaWords {
    int16x8_t red, green, blue;
};
// These multiplies keep only the low 16 bits, so each term must fit a signed word. A coefficient
// of 256 still does at chroma 0 (-128 * 256 = -32768), while 257 would wrap to a positive value.
// Callers reach this only after fitsWords.
inline ChromaWords chromaWords(uint8x8_t u, uint8x8_t v, const Words& w) {
    const int16x8_t uw = chromaLanes(u), vw = chromaLanes(v);
    return {vmulq_n_s16(vw, w.red), vmlaq_n_s16(vmulq_n_s16(uw, w.uToGreen), vw, w.vToGreen), vmulq_n_s16(uw, w.blue)};
}
// Takes the raw luma byte, unlike lumaTerms, because w.lumaBias already removes the offset.
inline int16x8_t lumaWords(uint8x8_t y, const Words& w) {
    return vmlaq_n_s16(w.lumaBias, vreinterpretq_s16_u16(vmovl_u8(y)), w.gain);
}
// The addition must saturate. With luma 20000 and term 15000 the sum stops at 32767, which shifted
// by 6 is 511 and narrows to 255; a wrapped sum of -30536 would turn a bright pixel into 0.
inline uint8x8_t channelWords(int16x8_t luma, int16x8_t term, int16x8_t shift) {
    return vqmovun_s16(vshlq_s16(vqaddq_s16(luma, term), shift));
}

// Sixteen pixels of a half row: even and odd pixels share the chroma terms.
template <uint32_t L>
inline void blockHalfWords(uint8_t* target, const uint8_t* luma, const ChromaWords& t, const Words& w) {
    // Reads sixteen luma bytes; lane i of either half matches chroma lane i in t, which the caller
    // must have built for the same sixteen columns.
    const uint8x8x2_t y = vld2_u8(luma);
    const int16x8_t even = lumaWords(y.val[0], w), odd = lumaWords(y.val[1], w);
    const uint8x8x2_t red = vzip_u8(channelWords(even, t.red, w.shift), channelWords(odd, t.red, w.shift));
    const uint8x8x2_t green = vzip_u8(channelWords(even, t.green, w.shift), channelWords(odd, t.green, w.shift));
    const uint8x8x2_t blue = vzip_u8(channelWords(even, t.blue, w.shift), channelWords(odd, t.blue, w.shift));
    storeBlock<L>(target, vcombine_u8(red.val[0], red.val[1]), vcombine_u8(green.val[0], green.val[1]),
                  vcombine_u8(blue.val[0], blue.val[1]));
}

// paired: u is NV12's row of U, V pairs and v is unused.  The rests go to
// the 32-bit rows' rests, the scalar rows.
template <uint32_t L, bool paired>
void rowHalfWords(uint8_t* target, const uint8_t* luma, const uint8_t* u, const uint8_t* v, uint32_t width,
                  const YuvToRgbMatrix& m) {
    constexpr uint32_t bytes = RGB_LAYOUTS[L].bytesPerPixel;
    const Words w = wordsOf(m);
    uint32_t x = 0;
    for (; x + 16 <= width; x += 16) {
        // Same chroma addressing as rowHalf: x bytes into interleaved pairs, x / 2 into separate
        // planes, with v left unread when paired.
        const uint8x8x2_t uv = paired ? vld2_u8(u + x) : uint8x8x2_t{{vld1_u8(u + x / 2), vld1_u8(v + x / 2)}};
        blockHalfWords<L>(target + size_t(x) * bytes, luma + x, chromaWords(uv.val[0], uv.val[1], w), w);
    }
    // The scalar rows take the matrix m itself, not the word constants, so nothing in w has to be
    // carried over to the rest.
    if (x < width && paired) convertRowPairs_c(target + size_t(x) * bytes, luma + x, u + x, width - x, m, L);
    if (x < width && !paired)
        convertRowHalf_c(target + size_t(x) * bytes, luma + x, u + x / 2, v + x / 2, width - x, m, L);
}

// Word counterpart of rowPairHalf, with the same arguments so that either can stand in the
// dispatch tables.
template <uint32_t L>
void rowPairWords(uint8_t* targetA, uint8_t* targetB, const uint8_t* lumaA, const uint8_t* lumaB, const uint8_t* u,
                  const uint8_t* v, uint32_t width, const YuvToRgbMatrix& m) {
    constexpr uint32_t bytes = RGB_LAYOUTS[L].bytesPerPixel;
    const Words w = wordsOf(m);
    uint32_t x = 0;
    for (; x + 16 <= width; x += 16) {
        // One set of chroma words feeds both blocks below, saving the second row's chroma loads
        // and multiplies.
        const ChromaWords t = chromaWords(vld1_u8(u + x / 2), vld1_u8(v + x / 2), w);
        blockHalfWords<L>(targetA + size_t(x) * bytes, lumaA + x, t, w);
        blockHalfWords<L>(targetB + size_t(x) * bytes, lumaB + x, t, w);
    }
    if (x < width) {
        convertRowHalf_c(targetA + size_t(x) * bytes, lumaA + x, u + x / 2, v + x / 2, width - x, m, L);
        convertRowHalf_c(targetB + size_t(x) * bytes, lumaB + x, u + x / 2, v + x / 2, width - x, m, L);
    }
}

// Full-width chroma again, but a word vector holds eight pixels, so one sixteen-byte load per
// plane is split into a low and a high half.
template <uint32_t L>
void rowFullWords(uint8_t* target, const uint8_t* luma, const uint8_t* u, const uint8_t* v, uint32_t width,
                  const YuvToRgbMatrix& m) {
    constexpr uint32_t bytes = RGB_LAYOUTS[L].bytesPerPixel;
    const Words w = wordsOf(m);
    uint32_t x = 0;
    for (; x + 16 <= width; x += 16) {
        const uint8x16_t y = vld1q_u8(luma + x), u8 = vld1q_u8(u + x), v8 = vld1q_u8(v + x);
        const int16x8_t low = lumaWords(vget_low_u8(y), w), high = lumaWords(vget_high_u8(y), w);
        // a belongs to the low eight pixels and b to the high eight. They must stay paired with
        // low and high luma in the stores below, since here every pixel has its own chroma.
        const ChromaWords a = chromaWords(vget_low_u8(u8), vget_low_u8(v8), w);
        const ChromaWords b = chromaWords(vget_high_u8(u8), vget_high_u8(v8), w);
        storeBlock<L>(target + size_t(x) * bytes,
                      vcombine_u8(channelWords(low, a.red, w.shift), channelWords(high, b.red, w.shift)),
                      vcombine_u8(channelWords(low, a.green, w.shift), channelWords(high, b.green, w.shift)),
                      vcombine_u8(channelWords(low, a.blue, w.shift), channelWords(high, b.blue, w.shift)));
    }
    if (x < width) convertRowFull_c(target + size_t(x) * bytes, luma + x, u + x, v + x, width - x, m, L);
}

using Row = void(uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, uint32_t, const YuvToRgbMatrix&);
using RowPair = void(uint8_t*, uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, uint32_t,
                     const YuvToRgbMatrix&);
// The position in each table is the layout number and must equal the template argument, as
// storeBlock takes its byte order from that argument. If RGB_LAYOUT_COUNT grew without new entries
// here, the extra slots would be null pointers.
constexpr RowPair* kRowPairs[RGB_LAYOUT_COUNT] = {rowPairHalf<0>, rowPairHalf<1>, rowPairHalf<2>,
                                                  rowPairHalf<3>, rowPairHalf<4>, rowPairHalf<5>};
constexpr Row* kHalf[RGB_LAYOUT_COUNT] = {rowHalf<0, false>, rowHalf<1, false>, rowHalf<2, false>,
                                          rowHalf<3, false>, rowHalf<4, false>, rowHalf<5, false>};
// The same rows as kHalf with paired set, for interleaved chroma; sharing the Row signature is why
// they still take a v argument.
constexpr Row* kPairs[RGB_LAYOUT_COUNT] = {rowHalf<0, true>, rowHalf<1, true>, rowHalf<2, true>,
                                           rowHalf<3, true>, rowHalf<4, true>, rowHalf<5, true>};
constexpr Row* kFull[RGB_LAYOUT_COUNT] = {rowFull<0>, rowFull<1>, rowFull<2>, rowFull<3>, rowFull<4>, rowFull<5>};
// The word tables repeat the order and signatures of the 32-bit ones, so an entry point can choose
// a table first and then index either with the same layout.
constexpr RowPair* kRowPairWords[RGB_LAYOUT_COUNT] = {rowPairWords<0>, rowPairWords<1>, rowPairWords<2>,
                                                      rowPairWords<3>, rowPairWords<4>, rowPairWords<5>};
constexpr Row* kHalfWords[RGB_LAYOUT_COUNT] = {rowHalfWords<0, false>, rowHalfWords<1, false>, rowHalfWords<2, false>,
                                               rowHalfWords<3, false>, rowHalfWords<4, false>, rowHalfWords<5, false>};
constexpr Row* kPairsWords[RGB_LAYOUT_COUNT] = {rowHalfWords<0, true>, rowHalfWords<1, true>, rowHalfWords<2, true>,
                                                rowHalfWords<3, true>, rowHalfWords<4, true>, rowHalfWords<5, true>};
constexpr Row* kFullWords[RGB_LAYOUT_COUNT] = {rowFullWords<0>, rowFullWords<1>, rowFullWords<2>,
                                               rowFullWords<3>, rowFullWords<4>, rowFullWords<5>};

}  // namespace

// The choice between word and 32-bit arithmetic depends on the matrix alone and is made once per
// row. layout indexes the table directly and must be below RGB_LAYOUT_COUNT.
void convertRowHalf_neon(uint8_t* target, const uint8_t* luma, const uint8_t* u, const uint8_t* v, uint32_t width,
                         const YuvToRgbMatrix& matrix, uint32_t layout) {
    (fitsWords(matrix) ? kHalfWords : kHalf)[layout](target, luma, u, v, width, matrix);
}

// Passes null for v, which the paired rows never read, neither in their blocks nor in their scalar
// rest.
void convertRowPairs_neon(uint8_t* target, const uint8_t* luma, const uint8_t* pairs, uint32_t width,
                          const YuvToRgbMatrix& matrix, uint32_t layout) {
    (fitsWords(matrix) ? kPairsWords : kPairs)[layout](target, luma, pairs, nullptr, width, matrix);
}

// Both luma rows must have width pixels, and both targets room for them; u and v are the single
// chroma row the two share.
void convertRowPairHalf_neon(uint8_t* targetA, uint8_t* targetB, const uint8_t* lumaA, const uint8_t* lumaB,
                             const uint8_t* u, const uint8_t* v, uint32_t width, const YuvToRgbMatrix& matrix,
                             uint32_t layout) {
    (fitsWords(matrix) ? kRowPairWords : kRowPairs)[layout](targetA, targetB, lumaA, lumaB, u, v, width, matrix);
}

// u and v must each hold width samples here, not half as many.
void convertRowFull_neon(uint8_t* target, const uint8_t* luma, const uint8_t* u, const uint8_t* v, uint32_t width,
                         const YuvToRgbMatrix& matrix, uint32_t layout) {
    (fitsWords(matrix) ? kFullWords : kFull)[layout](target, luma, u, v, width, matrix);
}

// count is in pairs: 2 * count bytes are read and count bytes go to each output. For 20 pairs one
// block handles 16, and the scalar rest takes 4 from pairs + 32.
void splitPairs_neon(uint8_t* first, uint8_t* second, const uint8_t* pairs, uint32_t count) {
    uint32_t i = 0;
    for (; i + 16 <= count; i += 16) {
        // The load sorts bytes by position: even ones, the first of each pair, into val[0], odd
        // ones into val[1].
        const uint8x16x2_t p = vld2q_u8(pairs + 2 * i);
        vst1q_u8(first + i, p.val[0]);
        vst1q_u8(second + i, p.val[1]);
    }
    if (i < count) splitPairs_c(first + i, second + i, pairs + 2 * i, count - i);
}

// The inverse of splitPairs_neon: byte i of first lands at 2i and byte i of second at 2i + 1, so
// pairs needs room for 2 * count bytes.
void mergePairs_neon(uint8_t* pairs, const uint8_t* first, const uint8_t* second, uint32_t count) {
    uint32_t i = 0;
    for (; i + 16 <= count; i += 16) vst2q_u8(pairs + 2 * i, uint8x16x2_t{{vld1q_u8(first + i), vld1q_u8(second + i)}});
    // Pairs advance by two bytes for each one in the inputs, hence the doubled offset on the
    // output only.
    if (i < count) mergePairs_c(pairs + 2 * i, first + i, second + i, count - i);
}

}  // namespace vantrel
