#pragma once

#include <cstddef>
#include <cstdint>
#include <tuple>

#include "platform/cpu.h"
#include "platform/kernel_registry.h"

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

// Whether the rule can run in 16-bit words: the luma term (rounding in it),
// blue's and red's chroma products and green's chroma sum fit 16 signed
// bits for every sample, and the shift is at most 7, so that a sum
// saturated at 32767 still gives 255 and one at -32768 still 0.  Then
// (y + term with signed saturation) >> shift, packed to bytes with unsigned
// saturation, is the rule's byte.  True of the 6-bit rule alone.  Static:
// the kernel files of each instruction set keep their own copy.
static constexpr bool fitsWords(const YuvToRgbMatrix& m) {
    const auto word = [](int64_t x) { return x >= -32768 && x <= 32767; };
    const auto ends = [&](int64_t k) { return word(k * -128) && word(k * 127); };
    const int64_t gain = m.lumaGain, offset = m.lumaOffset, ug = m.uToGreen, vg = m.vToGreen;
    return m.shift <= 7 && word(gain * (0 - offset) + m.rounding) && word(gain * (255 - offset) + m.rounding) &&
           ends(m.uToBlue) && ends(m.vToRed) && word(ug * -128 + vg * -128) && word(ug * -128 + vg * 127) &&
           word(ug * 127 + vg * -128) && word(ug * 127 + vg * 127);
}
static_assert(fitsWords(YUV_BT601_LIMITED) && !fitsWords(YUV_BT709_LIMITED), "the word rule is the 6-bit rule's");

// Packed RGB layouts, in the order of their format codes (16 up): the
// channel each byte of a pixel holds, alpha always 255.
enum RgbChannel : uint8_t { RGB_RED, RGB_GREEN, RGB_BLUE, RGB_ALPHA };
enum RgbLayout : uint32_t {
    RGB_LAYOUT_BGRA,
    RGB_LAYOUT_RGBA,
    RGB_LAYOUT_ARGB,
    RGB_LAYOUT_ABGR,
    RGB_LAYOUT_RGB24,
    RGB_LAYOUT_BGR24,
    RGB_LAYOUT_COUNT
};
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
// same bytes as two calls of the half row.
using ConvertRowPairHalfToRgb = void(uint8_t* targetA, uint8_t* targetB, const uint8_t* lumaA, const uint8_t* lumaB,
                                     const uint8_t* u, const uint8_t* v, uint32_t width, const YuvToRgbMatrix& matrix,
                                     uint32_t layout);
// Pairs a0 b0 a1 b1 ... to two rows a and b, count pairs, and back.
using SplitPairs = void(uint8_t* first, uint8_t* second, const uint8_t* pairs, uint32_t count);
using MergePairs = void(uint8_t* pairs, const uint8_t* first, const uint8_t* second, uint32_t count);

// The rotations' and repacks' rows and blocks.  Element: 1 byte (a plane),
// 2 (NV12's pairs) or 4 (a 32-bit pixel), by the slot's number.
// Transpose: element j of src row i to element i of dst row j, for
// i < height and j < width; strides in bytes, either sign.
using TransposePlane = void(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride, uint32_t width,
                            uint32_t height);
// Reverse: element j of dst is element count - 1 - j of src.
using ReverseRow = void(uint8_t* dst, const uint8_t* src, uint32_t count);
// Means rounded half up: rows, out[j] = (a[j] + b[j] + 1) >> 1 for j < count;
// blocks, out[j] = (a[2j] + a[2j + 1] + b[2j] + b[2j + 1] + 2) >> 2 for
// j < ceil(width / 2), an odd last column counted twice.
using MeanRows = void(uint8_t* out, const uint8_t* a, const uint8_t* b, uint32_t count);
using MeanBlocks = void(uint8_t* out, const uint8_t* a, const uint8_t* b, uint32_t width);

// The picture kernels of one engine, chosen when it is created.
struct PictureKernels {
    ConvertRowToRgb* convertRowHalf = nullptr;
    ConvertRowToRgb* convertRowFull = nullptr;
    ConvertRowPairsToRgb* convertRowPairs = nullptr;
    ConvertRowPairHalfToRgb* convertRowPairHalf = nullptr;
    SplitPairs* splitPairs = nullptr;
    MergePairs* mergePairs = nullptr;
    TransposePlane* transposePlane1 = nullptr;
    TransposePlane* transposePlane2 = nullptr;
    TransposePlane* transposePlane4 = nullptr;
    ReverseRow* reverseRow1 = nullptr;
    ReverseRow* reverseRow2 = nullptr;
    ReverseRow* reverseRow4 = nullptr;
    MeanRows* meanRows = nullptr;
    MeanBlocks* meanBlocks = nullptr;

    static constexpr auto kSlots = std::make_tuple(
        &PictureKernels::convertRowHalf, &PictureKernels::convertRowFull, &PictureKernels::convertRowPairs,
        &PictureKernels::convertRowPairHalf, &PictureKernels::splitPairs, &PictureKernels::mergePairs,
        &PictureKernels::transposePlane1, &PictureKernels::transposePlane2, &PictureKernels::transposePlane4,
        &PictureKernels::reverseRow1, &PictureKernels::reverseRow2, &PictureKernels::reverseRow4,
        &PictureKernels::meanRows, &PictureKernels::meanBlocks);
    static constexpr const char* kSlotNames[] = {
        "convertRowHalf", "convertRowFull",  "convertRowPairs", "convertRowPairHalf", "splitPairs",
        "mergePairs",     "transposePlane1", "transposePlane2", "transposePlane4",    "reverseRow1",
        "reverseRow2",    "reverseRow4",     "meanRows",        "meanBlocks"};
};

// The scalar references (the row pair: two half rows).
ConvertRowToRgb convertRowHalf_c, convertRowFull_c;
ConvertRowPairsToRgb convertRowPairs_c;
ConvertRowPairHalfToRgb convertRowPairHalf_c;
SplitPairs splitPairs_c;
MergePairs mergePairs_c;
TransposePlane transposePlane1_c, transposePlane2_c, transposePlane4_c;
ReverseRow reverseRow1_c, reverseRow2_c, reverseRow4_c;
MeanRows meanRows_c;
MeanBlocks meanBlocks_c;
// 24-bit pixels have no slot: their rotations call these references.
TransposePlane transposePlane3_c;
ReverseRow reverseRow3_c;
#if defined(__i386__) || defined(__x86_64__)
ConvertRowToRgb convertRowHalf_sse2, convertRowFull_sse2, convertRowHalf_avx2, convertRowFull_avx2;
ConvertRowPairsToRgb convertRowPairs_sse2, convertRowPairs_avx2;
ConvertRowPairHalfToRgb convertRowPairHalf_sse2, convertRowPairHalf_avx2;
SplitPairs splitPairs_sse2, splitPairs_avx2;
MergePairs mergePairs_sse2, mergePairs_avx2;
TransposePlane transposePlane1_sse2, transposePlane2_sse2, transposePlane4_sse2, transposePlane1_avx2,
    transposePlane2_avx2, transposePlane4_avx2;
ReverseRow reverseRow1_sse2, reverseRow2_sse2, reverseRow4_sse2, reverseRow1_avx2, reverseRow2_avx2, reverseRow4_avx2;
MeanRows meanRows_sse2, meanRows_avx2;
MeanBlocks meanBlocks_sse2, meanBlocks_avx2;
#elif defined(__aarch64__)
ConvertRowToRgb convertRowHalf_neon, convertRowFull_neon;
ConvertRowPairsToRgb convertRowPairs_neon;
ConvertRowPairHalfToRgb convertRowPairHalf_neon;
SplitPairs splitPairs_neon;
MergePairs mergePairs_neon;
TransposePlane transposePlane1_neon, transposePlane2_neon, transposePlane4_neon;
ReverseRow reverseRow1_neon, reverseRow2_neon, reverseRow4_neon;
MeanRows meanRows_neon;
MeanBlocks meanBlocks_neon;
#endif

// The ladder, slowest first: each level sets what it improves on the levels
// below it.  Tests, fuzz targets and benchmarks go through this one table.
// No AVX-512 level yet: its rows wait for a machine that runs them to prove
// them against the references (until then AVX-512 processors take AVX2's).
inline constexpr KernelLevel<PictureKernels> PICTURE_KERNEL_LEVELS[] = {
    {"scalar", 0,
     [] {
         KernelAdds<PictureKernels> k;
         k.set(&PictureKernels::convertRowHalf, convertRowHalf_c);
         k.set(&PictureKernels::convertRowFull, convertRowFull_c);
         k.set(&PictureKernels::convertRowPairs, convertRowPairs_c);
         k.set(&PictureKernels::convertRowPairHalf, convertRowPairHalf_c);
         k.set(&PictureKernels::splitPairs, splitPairs_c);
         k.set(&PictureKernels::mergePairs, mergePairs_c);
         k.set(&PictureKernels::transposePlane1, transposePlane1_c);
         k.set(&PictureKernels::transposePlane2, transposePlane2_c);
         k.set(&PictureKernels::transposePlane4, transposePlane4_c);
         k.set(&PictureKernels::reverseRow1, reverseRow1_c);
         k.set(&PictureKernels::reverseRow2, reverseRow2_c);
         k.set(&PictureKernels::reverseRow4, reverseRow4_c);
         k.set(&PictureKernels::meanRows, meanRows_c);
         k.set(&PictureKernels::meanBlocks, meanBlocks_c);
         return k;
     }()},
#if defined(__i386__) || defined(__x86_64__)
    {"sse2", CPU_SSE2,
     [] {
         KernelAdds<PictureKernels> k;
         k.set(&PictureKernels::convertRowHalf, convertRowHalf_sse2);
         k.set(&PictureKernels::convertRowFull, convertRowFull_sse2);
         k.set(&PictureKernels::convertRowPairs, convertRowPairs_sse2);
         k.set(&PictureKernels::convertRowPairHalf, convertRowPairHalf_sse2);
         k.set(&PictureKernels::splitPairs, splitPairs_sse2);
         k.set(&PictureKernels::mergePairs, mergePairs_sse2);
         k.set(&PictureKernels::transposePlane1, transposePlane1_sse2);
         k.set(&PictureKernels::transposePlane2, transposePlane2_sse2);
         k.set(&PictureKernels::transposePlane4, transposePlane4_sse2);
         k.set(&PictureKernels::reverseRow1, reverseRow1_sse2);
         k.set(&PictureKernels::reverseRow2, reverseRow2_sse2);
         k.set(&PictureKernels::reverseRow4, reverseRow4_sse2);
         k.set(&PictureKernels::meanRows, meanRows_sse2);
         k.set(&PictureKernels::meanBlocks, meanBlocks_sse2);
         return k;
     }()},
    // The AVX2 rows hand their rests to the scalar rows, the pair rows to SSE2.
    {"avx2", CPU_SSE2 | CPU_AVX2,
     [] {
         KernelAdds<PictureKernels> k;
         k.set(&PictureKernels::convertRowHalf, convertRowHalf_avx2);
         k.set(&PictureKernels::convertRowFull, convertRowFull_avx2);
         k.set(&PictureKernels::convertRowPairs, convertRowPairs_avx2);
         k.set(&PictureKernels::convertRowPairHalf, convertRowPairHalf_avx2);
         k.set(&PictureKernels::splitPairs, splitPairs_avx2);
         k.set(&PictureKernels::mergePairs, mergePairs_avx2);
         k.set(&PictureKernels::transposePlane1, transposePlane1_avx2);
         k.set(&PictureKernels::transposePlane2, transposePlane2_avx2);
         k.set(&PictureKernels::transposePlane4, transposePlane4_avx2);
         k.set(&PictureKernels::reverseRow1, reverseRow1_avx2);
         k.set(&PictureKernels::reverseRow2, reverseRow2_avx2);
         k.set(&PictureKernels::reverseRow4, reverseRow4_avx2);
         k.set(&PictureKernels::meanRows, meanRows_avx2);
         k.set(&PictureKernels::meanBlocks, meanBlocks_avx2);
         return k;
     }()},
#elif defined(__aarch64__)
    {"neon", CPU_NEON,
     [] {
         KernelAdds<PictureKernels> k;
         k.set(&PictureKernels::convertRowHalf, convertRowHalf_neon);
         k.set(&PictureKernels::convertRowFull, convertRowFull_neon);
         k.set(&PictureKernels::convertRowPairs, convertRowPairs_neon);
         k.set(&PictureKernels::convertRowPairHalf, convertRowPairHalf_neon);
         k.set(&PictureKernels::splitPairs, splitPairs_neon);
         k.set(&PictureKernels::mergePairs, mergePairs_neon);
         k.set(&PictureKernels::transposePlane1, transposePlane1_neon);
         k.set(&PictureKernels::transposePlane2, transposePlane2_neon);
         k.set(&PictureKernels::transposePlane4, transposePlane4_neon);
         k.set(&PictureKernels::reverseRow1, reverseRow1_neon);
         k.set(&PictureKernels::reverseRow2, reverseRow2_neon);
         k.set(&PictureKernels::reverseRow4, reverseRow4_neon);
         k.set(&PictureKernels::meanRows, meanRows_neon);
         k.set(&PictureKernels::meanBlocks, meanBlocks_neon);
         return k;
     }()},
#endif
};
static_assert(groundedLadder(PICTURE_KERNEL_LEVELS), "the scalar level sets every slot, every other improves one");

// A pure function of the mask: every level whose instructions are all in
// cpuFlags, bottom up.
PictureKernels selectPictureKernels(uint32_t cpuFlags);
// The same with the level that gave each slot, for benchmarks and reports.
KernelChoice<PictureKernels> describePictureKernels(uint32_t cpuFlags);

}  // namespace vantrel
