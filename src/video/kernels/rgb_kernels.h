#pragma once

#include "video/kernels/video_kernels.h"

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

// Every variant writes all 2 * chromaCount pixels of both target rows, as
// the bytes blue, green, red, green, and reads nothing past the rows.
ConvertRowPair convertRowPairToRgb32_c;
#if defined(__i386__) || defined(__x86_64__)
ConvertRowPair convertRowPairToRgb32_sse2, convertRowPairToRgb32_avx2;
ConvertRowPair convertRowPairToRgb32_avx512;  // the AVX2 pair below 32 chroma samples
#elif defined(__aarch64__)
ConvertRowPair convertRowPairToRgb32_neon;
#endif

}  // namespace vantrel
