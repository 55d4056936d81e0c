#pragma once

#include <cstdint>

namespace vantrel {

// Passes of the general scaler.  Every output sample is
//   acc = 0; for k ascending: acc = acc + float(sample) * weight   (single precision)
// stored as the low 8 bits of acc truncated toward zero.  Variants keep that
// order in every lane, so all of them give the same bytes.  Weights are
// never negative and tapCount is at least 1.

// intermediate[r * srcWidth + x] from source rows taps[r * tapCount + k].
// work: 64-byte aligned, at least scaleVerticalWorkBytes() bytes; its
// contents are not kept.
using FilterVerticalFn = void (*)(const uint8_t* srcPlane, int32_t srcStride, uint8_t* intermediate,
                                  int32_t srcWidth, int32_t dstHeight, const int32_t* taps,
                                  const float* weights, int32_t tapCount, void* work);

// dstPlane[r * dstStride + x] from intermediate columns taps[x * tapCount + k]
// of row r.  work: 64-byte aligned, at least scaleHorizontalWorkBytes() bytes;
// its contents are not kept.
using FilterHorizontalFn = void (*)(const uint8_t* intermediate, int32_t srcWidth, uint8_t* dstPlane,
                                    int32_t dstStride, int32_t dstWidth, int32_t dstHeight,
                                    const int32_t* taps, const float* weights, int32_t tapCount,
                                    void* work);

// Source rows converted to floats once, kept for the output rows that share
// them: this many rows of the vertical pass's work area.
constexpr int32_t kVerticalCachedRows = 16;

// Work area of the vertical pass: kVerticalCachedRows float rows, within the
// 72 bytes per sample of the larger width that the spent raw tables hold.
inline uint64_t scaleVerticalWorkBytes(int32_t srcWidth) {
    return 4ull * kVerticalCachedRows * static_cast<uint64_t>(srcWidth);
}

// Work area of the horizontal pass: a strip of 8 rows transposed to floats
// plus 8 output bytes per column, or a plan of the row-by-row passes (16.25
// bytes per output column for two taps; more taps use the row pass only when
// their plan fits this size).  Within the 72 bytes per sample of the larger
// width.
inline uint64_t scaleHorizontalWorkBytes(int32_t srcWidth, int32_t dstWidth) {
    return 32ull * static_cast<uint64_t>(srcWidth) + 24ull * static_cast<uint64_t>(dstWidth) + 64;
}

void filterVertical_c(const uint8_t* srcPlane, int32_t srcStride, uint8_t* intermediate, int32_t srcWidth,
                      int32_t dstHeight, const int32_t* taps, const float* weights, int32_t tapCount, void* work);
void filterHorizontal_c(const uint8_t* intermediate, int32_t srcWidth, uint8_t* dstPlane, int32_t dstStride,
                        int32_t dstWidth, int32_t dstHeight, const int32_t* taps, const float* weights,
                        int32_t tapCount, void* work);

#if defined(__i386__) || defined(__x86_64__)
void filterVertical_sse2(const uint8_t* srcPlane, int32_t srcStride, uint8_t* intermediate, int32_t srcWidth,
                         int32_t dstHeight, const int32_t* taps, const float* weights, int32_t tapCount, void* work);
void filterHorizontal_sse2(const uint8_t* intermediate, int32_t srcWidth, uint8_t* dstPlane, int32_t dstStride,
                           int32_t dstWidth, int32_t dstHeight, const int32_t* taps, const float* weights,
                           int32_t tapCount, void* work);

void filterVertical_avx2(const uint8_t* srcPlane, int32_t srcStride, uint8_t* intermediate, int32_t srcWidth,
                         int32_t dstHeight, const int32_t* taps, const float* weights, int32_t tapCount, void* work);
void filterHorizontal_avx2(const uint8_t* intermediate, int32_t srcWidth, uint8_t* dstPlane, int32_t dstStride,
                           int32_t dstWidth, int32_t dstHeight, const int32_t* taps, const float* weights,
                           int32_t tapCount, void* work);
#endif

}  // namespace vantrel
