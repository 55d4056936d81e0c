#pragma once

#include <cstdint>

namespace vantrel {

// BT.601 studio range in 6-bit fixed point: every colour sum is
// 74 * (Y - 16) plus a chroma term, shifted right by 6 (no rounding term)
// and limited to 0..255.  One chroma sample colours a 2 x 2 block.
constexpr int kRgbLumaOffset = 16;
constexpr int kRgbChromaOffset = 128;
constexpr int kRgbLumaGain = 74;
constexpr int kRgbVToRed = 102;
constexpr int kRgbUToGreen = -25;
constexpr int kRgbVToGreen = -52;
constexpr int kRgbUToBlue = 129;
constexpr int kRgbShift = 6;

// Converts one pair of luma rows sharing one chroma row to 32-bit pixels
// (blue, green, red, green), chromaCount chroma samples = 2 * chromaCount
// pixels in each target row.
using ConvertRowPair = void(uint8_t* upperTarget, uint8_t* lowerTarget, const uint8_t* upperLuma,
                            const uint8_t* lowerLuma, const uint8_t* uRow, const uint8_t* vRow, uint32_t chromaCount);
using ConvertRowPairFn = ConvertRowPair*;

// Every variant writes all 2 * chromaCount pixels of both target rows, as
// the bytes blue, green, red, green, and reads nothing past the rows.
ConvertRowPair convertRowPairToRgb32_c;
#if defined(__i386__) || defined(__x86_64__)
ConvertRowPair convertRowPairToRgb32_sse2, convertRowPairToRgb32_avx2;
ConvertRowPair convertRowPairToRgb32_avx512;  // the AVX2 pair below 32 chroma samples

// The AVX-512 rows' constants, one 64-byte vector each, defined in another
// file than the kernel's.  Its compiler then sees no values, so it keeps the
// multiplies instead of turning them into shifts and adds, and 32-bit code
// reads each constant as a memory operand from here instead of copying all
// of them to the stack on every call.
struct alignas(64) RgbWords {
    int16_t v[32];
};
struct alignas(64) RgbDwords {
    int32_t v[16];
};
struct RgbAvx512Constants {
    RgbWords uToBlue, uToGreen, vToGreen, vToRed;
    RgbWords blueOffset, greenOffset, redOffset;  // chroma and luma offsets folded in
    RgbWords evenGain, oddGain;                   // the luma gain on even and on odd bytes
    RgbWords chromaPairOrder;                     // U and V pairs in the transposed order
    RgbDwords transposeOrder;                     // 4 x 4 dwords
};
extern const RgbAvx512Constants kRgbAvx512Constants;

// The AVX2 rows' constants, one 32-byte vector each, kept out of the
// kernel's sight for the same reasons.
struct alignas(32) RgbWords16 {
    int16_t v[16];
};
struct alignas(32) RgbBytes32 {
    uint8_t v[32];
};
struct RgbAvx2Constants {
    RgbWords16 uToBlue, uToGreen, vToGreen, vToRed;
    RgbWords16 blueOffset, greenOffset, redOffset;  // chroma and luma offsets folded in
    RgbWords16 lumaGain, floorDiv64;                // 74, and 1024 whose high product is the shift by 6
    RgbBytes32 lumaWords;                           // 16 luma bytes as words, lanes holding alternate fours
    RgbBytes32 chromaWords;                         // 16 chroma bytes as words, lanes holding alternate pairs
};
extern const RgbAvx2Constants kRgbAvx2Constants;
#elif defined(__aarch64__)
ConvertRowPair convertRowPairToRgb32_neon;
#endif

}  // namespace vantrel
