/*
 * Converts YUV rows to packed RGB one pixel at a time and splits or merges interleaved byte pairs.
 * The row converters differ only in how they find a pixel's chroma; all of them end in storePixel,
 * which holds the arithmetic and the channel order. They keep no state, so rows can be converted
 * in any order.
 */
#include "video/kernels/picture_kernels.h"

namespace vantrel {

namespace {

// sum >> shift floors; limit clamps to a byte.
inline uint8_t limit(int32_t sum, uint32_t shift) {
    // The clamp follows the shift, so a sum of -1 floors to -1 and becomes 0.
    const int32_t shifted = sum >> shift;
    return static_cast<uint8_t>(shifted < 0 ? 0 : shifted > 255 ? 255 : shifted);
}

inline void storePixel(uint8_t* p, uint8_t luma, uint8_t uSample, uint8_t vSample, const YuvToRgbMatrix& m,
                       const RgbLayoutInfo& layout) {
    // The offset and rounding are shared by all three colours, so they go in once here. Under
    // YUV_BT601_LIMITED, luma 235 with chroma 128 gives 74 * 219 = 16206, and >> 6 makes every
    // colour 253.
    const int32_t y = m.lumaGain * (int32_t(luma) - m.lumaOffset) + m.rounding;
    const int32_t u = int32_t(uSample) - 128, v = int32_t(vSample) - 128;
    uint8_t channel[4];
    channel[RGB_RED] = limit(y + m.vToRed * v, m.shift);
    channel[RGB_GREEN] = limit(y + m.uToGreen * u + m.vToGreen * v, m.shift);
    channel[RGB_BLUE] = limit(y + m.uToBlue * u, m.shift);
    channel[RGB_ALPHA] = 255;
    // Three-byte layouts stop before the alpha entry, so nothing is written past the pixel.
    for (uint32_t i = 0; i < layout.bytesPerPixel; ++i) p[i] = channel[layout.order[i]];
}

}  // namespace

void convertRowHalf_c(uint8_t* target, const uint8_t* luma, const uint8_t* u, const uint8_t* v, uint32_t width,
                      const YuvToRgbMatrix& matrix, uint32_t layout) {
    // The layout is not range checked: it must be below RGB_LAYOUT_COUNT.
    const RgbLayoutInfo& l = RGB_LAYOUTS[layout];
    // An odd width leaves the last chroma sample to one pixel: width 5 reads u[0] to u[2].
    for (uint32_t x = 0; x < width; ++x)
        storePixel(target + size_t(x) * l.bytesPerPixel, luma[x], u[x / 2], v[x / 2], matrix, l);
}

void convertRowFull_c(uint8_t* target, const uint8_t* luma, const uint8_t* u, const uint8_t* v, uint32_t width,
                      const YuvToRgbMatrix& matrix, uint32_t layout) {
    const RgbLayoutInfo& l = RGB_LAYOUTS[layout];
    for (uint32_t x = 0; x < width; ++x)
        storePixel(target + size_t(x) * l.bytesPerPixel, luma[x], u[x], v[x], matrix, l);
}

void convertRowPairs_c(uint8_t* target, const uint8_t* luma, const uint8_t* pairs, uint32_t width,
                       const YuvToRgbMatrix& matrix, uint32_t layout) {
    const RgbLayoutInfo& l = RGB_LAYOUTS[layout];
    // x / 2 * 2 clears the low bit, so pixels 4 and 5 both take bytes 4 and 5 of the pairs.
    for (uint32_t x = 0; x < width; ++x)
        storePixel(target + size_t(x) * l.bytesPerPixel, luma[x], pairs[x / 2 * 2], pairs[x / 2 * 2 + 1], matrix, l);
}

void convertRowPairHalf_c(uint8_t* targetA, uint8_t* targetB, const uint8_t* lumaA, const uint8_t* lumaB,
                          const uint8_t* u, const uint8_t* v, uint32_t width, const YuvToRgbMatrix& matrix,
                          uint32_t layout) {
    convertRowHalf_c(targetA, lumaA, u, v, width, matrix, layout);
    convertRowHalf_c(targetB, lumaB, u, v, width, matrix, layout);
}

void splitPairs_c(uint8_t* first, uint8_t* second, const uint8_t* pairs, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        first[i] = pairs[2 * i];
        second[i] = pairs[2 * i + 1];
    }
}

void mergePairs_c(uint8_t* pairs, const uint8_t* first, const uint8_t* second, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        pairs[2 * i] = first[i];
        pairs[2 * i + 1] = second[i];
    }
}

}  // namespace vantrel
