#pragma once

#include <cstddef>
#include <cstdint>

namespace vantrel {

// The fixed-point rule of the YUV to RGB conversion, one set per matrix and
// range (docs/api.md states it):
//   y = lumaGain * (Y - lumaOffset),  u = U - 128,  v = V - 128
//   blue  = limit((y + uToBlue * u + rounding) >> shift)
//   green = limit((y + uToGreen * u + vToGreen * v + rounding) >> shift)
//   red   = limit((y + vToRed * v + rounding) >> shift)
// with >> an arithmetic shift (it floors) and limit clamping to 0..255.
// Every coefficient fits in 16 signed bits and every sum in 32 (at most
// 9539 * 255 + 17545 * 128 < 2^23), so SIMD forms take the products in
// 16-bit pairs summed to 32 bits and are exact.
struct YuvToRgbMatrix {
    int32_t lumaOffset;
    int32_t lumaGain;
    int32_t uToBlue, uToGreen, vToGreen, vToRed;
    int32_t rounding;
    uint32_t shift;
};

// BT.601 limited range is the 6-bit rule of the seven exports' conversion
// (no rounding term); the others are 13-bit and round half up.
constexpr YuvToRgbMatrix YUV_BT601_LIMITED = {16, 74, 129, -25, -52, 102, 0, 6};
constexpr YuvToRgbMatrix YUV_BT601_FULL = {0, 8192, 14516, -2819, -5850, 11485, 4096, 13};
constexpr YuvToRgbMatrix YUV_BT709_LIMITED = {16, 9539, 17305, -1747, -4366, 14686, 4096, 13};
constexpr YuvToRgbMatrix YUV_BT709_FULL = {0, 8192, 15201, -1535, -3835, 12901, 4096, 13};
constexpr YuvToRgbMatrix YUV_BT2020_LIMITED = {16, 9539, 17545, -1535, -5328, 13752, 4096, 13};
constexpr YuvToRgbMatrix YUV_BT2020_FULL = {0, 8192, 15412, -1348, -4681, 12080, 4096, 13};

// Packed RGB layouts, in the order of their format codes (16 up): the
// channel each byte of a pixel holds, alpha always 255.
enum RgbChannel : uint8_t { RGB_RED, RGB_GREEN, RGB_BLUE, RGB_ALPHA };
enum RgbLayout : uint32_t { RGB_LAYOUT_BGRA, RGB_LAYOUT_RGBA, RGB_LAYOUT_ARGB, RGB_LAYOUT_ABGR, RGB_LAYOUT_RGB24,
                            RGB_LAYOUT_BGR24, RGB_LAYOUT_COUNT };
struct RgbLayoutInfo {
    uint32_t bytesPerPixel;
    uint8_t order[4];
};
inline constexpr RgbLayoutInfo RGB_LAYOUTS[RGB_LAYOUT_COUNT] = {
    {4, {RGB_BLUE, RGB_GREEN, RGB_RED, RGB_ALPHA}}, {4, {RGB_RED, RGB_GREEN, RGB_BLUE, RGB_ALPHA}},
    {4, {RGB_ALPHA, RGB_RED, RGB_GREEN, RGB_BLUE}}, {4, {RGB_ALPHA, RGB_BLUE, RGB_GREEN, RGB_RED}},
    {3, {RGB_RED, RGB_GREEN, RGB_BLUE, RGB_ALPHA}}, {3, {RGB_BLUE, RGB_GREEN, RGB_RED, RGB_ALPHA}},
};

// One row of width pixels to a packed layout.  Half: chroma sample j
// colours pixels 2j and 2j + 1 (ceil(width / 2) samples read); full: one
// chroma sample a pixel.  Writes width * bytesPerPixel bytes, reads
// nothing past the rows.
using ConvertRowToRgb = void(uint8_t* target, const uint8_t* luma, const uint8_t* u, const uint8_t* v, uint32_t width,
                             const YuvToRgbMatrix& matrix, uint32_t layout);
// The same as the half row, with chroma sample j as the pair U, V at bytes
// 2j and 2j + 1 of one row (NV12).
using ConvertRowPairsToRgb = void(uint8_t* target, const uint8_t* luma, const uint8_t* pairs, uint32_t width,
                                  const YuvToRgbMatrix& matrix, uint32_t layout);
// Two rows of the half row's rule sharing their chroma row (4:2:0): the
// same bytes as two calls of the half row.  Null in a table row that has
// none of its own: the frame loop then calls the half row twice.
using ConvertRowPairHalfToRgb = void(uint8_t* targetA, uint8_t* targetB, const uint8_t* lumaA, const uint8_t* lumaB,
                                     const uint8_t* u, const uint8_t* v, uint32_t width, const YuvToRgbMatrix& matrix,
                                     uint32_t layout);
// Pairs a0 b0 a1 b1 ... to two rows a and b, count pairs, and back.
using SplitPairs = void(uint8_t* first, uint8_t* second, const uint8_t* pairs, uint32_t count);
using MergePairs = void(uint8_t* pairs, const uint8_t* first, const uint8_t* second, uint32_t count);

// The picture kernels of one engine, chosen when it is created.
struct PictureKernels {
    ConvertRowToRgb* convertRowHalf;
    ConvertRowToRgb* convertRowFull;
    ConvertRowPairsToRgb* convertRowPairs;
    ConvertRowPairHalfToRgb* convertRowPairHalf;
    SplitPairs* splitPairs;
    MergePairs* mergePairs;
};

// The scalar references.
ConvertRowToRgb convertRowHalf_c, convertRowFull_c;
ConvertRowPairsToRgb convertRowPairs_c;
SplitPairs splitPairs_c;
MergePairs mergePairs_c;
#if defined(__i386__) || defined(__x86_64__)
ConvertRowToRgb convertRowHalf_sse2, convertRowFull_sse2, convertRowHalf_avx2, convertRowFull_avx2;
ConvertRowToRgb convertRowHalf_avx512, convertRowFull_avx512;
ConvertRowPairsToRgb convertRowPairs_sse2, convertRowPairs_avx2, convertRowPairs_avx512;
ConvertRowPairHalfToRgb convertRowPairHalf_avx2;
SplitPairs splitPairs_sse2, splitPairs_avx2;
MergePairs mergePairs_sse2, mergePairs_avx2;
#elif defined(__aarch64__)
ConvertRowToRgb convertRowHalf_neon, convertRowFull_neon;
ConvertRowPairsToRgb convertRowPairs_neon;
SplitPairs splitPairs_neon;
MergePairs mergePairs_neon;
#endif

// Every row of picture kernels this build has, the references first; a
// level names only what it adds (null: the level below's).
struct PictureKernelVariant {
    const char* name;
    uint32_t requiredFlags;
    PictureKernels kernels;
};
#if defined(__i386__) || defined(__x86_64__)
constexpr int PICTURE_KERNEL_VARIANT_COUNT = 4;
#elif defined(__aarch64__)
constexpr int PICTURE_KERNEL_VARIANT_COUNT = 2;
#else
constexpr int PICTURE_KERNEL_VARIANT_COUNT = 1;
#endif
extern const PictureKernelVariant PICTURE_KERNEL_VARIANTS[PICTURE_KERNEL_VARIANT_COUNT];

// Each entry from the last row whose instructions are all in cpuFlags and
// that names it.
PictureKernels selectPictureKernels(uint32_t cpuFlags);
// The same, with the name of the row the converter row came from.
const char* selectedPictureVariant(uint32_t cpuFlags);

}  // namespace vantrel
