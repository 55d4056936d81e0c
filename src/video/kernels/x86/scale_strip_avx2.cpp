// AVX2 horizontal pass of the general scaler for any table: eight rows at a
// time through a strip transposed to floats.  Every lane performs the scalar
// reference's operations in its order, so the bytes are the reference's.
#if defined(__i386__) || defined(__x86_64__)

#include <immintrin.h>

#include <cstddef>

#include "video/kernels/scale_kernels.h"
#include "video/kernels/x86/scale_avx2.h"

namespace vantrel {

namespace {

// 8 x 8 32-bit elements: r[i] holds row i; afterwards r[j] holds column j.
inline void transpose8x8Epi32(__m256i r[8]) {
    const __m256i t0 = _mm256_unpacklo_epi32(r[0], r[1]), t1 = _mm256_unpackhi_epi32(r[0], r[1]);
    const __m256i t2 = _mm256_unpacklo_epi32(r[2], r[3]), t3 = _mm256_unpackhi_epi32(r[2], r[3]);
    const __m256i t4 = _mm256_unpacklo_epi32(r[4], r[5]), t5 = _mm256_unpackhi_epi32(r[4], r[5]);
    const __m256i t6 = _mm256_unpacklo_epi32(r[6], r[7]), t7 = _mm256_unpackhi_epi32(r[6], r[7]);
    const __m256i u0 = _mm256_unpacklo_epi64(t0, t2), u1 = _mm256_unpackhi_epi64(t0, t2);
    const __m256i u2 = _mm256_unpacklo_epi64(t1, t3), u3 = _mm256_unpackhi_epi64(t1, t3);
    const __m256i u4 = _mm256_unpacklo_epi64(t4, t6), u5 = _mm256_unpackhi_epi64(t4, t6);
    const __m256i u6 = _mm256_unpacklo_epi64(t5, t7), u7 = _mm256_unpackhi_epi64(t5, t7);
    r[0] = _mm256_permute2x128_si256(u0, u4, 0x20);
    r[1] = _mm256_permute2x128_si256(u1, u5, 0x20);
    r[2] = _mm256_permute2x128_si256(u2, u6, 0x20);
    r[3] = _mm256_permute2x128_si256(u3, u7, 0x20);
    r[4] = _mm256_permute2x128_si256(u0, u4, 0x31);
    r[5] = _mm256_permute2x128_si256(u1, u5, 0x31);
    r[6] = _mm256_permute2x128_si256(u2, u6, 0x31);
    r[7] = _mm256_permute2x128_si256(u3, u7, 0x31);
}

// The truncated sum of one output column over the strip's eight rows.
template <int Taps>
inline __m256i columnSum(const float* strip, const int32_t* colTaps, const float* colWeights, int32_t tapCount) {
    if (Taps > 0) tapCount = Taps;
    // The first sum is 0 + p0 = p0: no product is negative (nor -0), so
    // starting from the first product gives the same bits.
    __m256 a =
        _mm256_mul_ps(_mm256_loadu_ps(strip + static_cast<size_t>(colTaps[0]) * 8), _mm256_broadcast_ss(colWeights));
    for (int32_t k = 1; k < tapCount; ++k)
        a = _mm256_add_ps(a, _mm256_mul_ps(_mm256_loadu_ps(strip + static_cast<size_t>(colTaps[k]) * 8),
                                           _mm256_broadcast_ss(colWeights + k)));
    return _mm256_and_si256(_mm256_cvttps_epi32(a), _mm256_set1_epi32(0xFF));
}

// The high 8 bytes of v to p, any alignment.
inline void storeHigh(uint8_t* p, __m128i v) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_unpackhi_epi64(v, v));
}

// Taps > 0 fixes the tap count at compile time (the enlargement's two taps
// unrolled); 0 takes it from the plan.
template <int Taps>
void stripRows(const HorizontalPlan& plan, const uint8_t* intermediate, uint8_t* dstPlane, int32_t dstStride,
               int32_t dstHeight) {
    const int32_t tapCount = Taps > 0 ? Taps : plan.tapCount;
    const int32_t srcWidth = plan.srcWidth, dstWidth = plan.dstWidth;
    const int32_t* taps = plan.taps;
    const float* weights = plan.weights;
    // Eight rows at a time, across rows: the strip is transposed so that one
    // column's eight samples are one vector, and every lane of an output
    // column shares its taps and weights.  Transposes and packs keep to few
    // shuffles: groups of four bytes move as 32-bit elements, and bytes are
    // taken apart with shifts and masks.
    float* strip = static_cast<float*>(plan.work);
    const __m256i low = _mm256_set1_epi32(0xFF);
    // Within each 128-bit lane: four columns of four rows to four rows of
    // four columns.
    const __m256i rowsFirst = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0, 4, 8, 12, 1, 5,
                                               9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    int32_t r0 = 0;
    for (; r0 < dstHeight && dstHeight >= 8; r0 += 8) {
        // The last strip starts early enough to hold eight rows: the rows it
        // repeats get the same bytes again, and no row is left to the
        // reference.
        if (r0 + 8 > dstHeight) r0 = dstHeight - 8;
        const uint8_t* in = intermediate + static_cast<size_t>(r0) * srcWidth;
        int32_t c = 0;
        for (; c + 32 <= srcWidth; c += 32) {
            __m256i groups[8];
#pragma GCC unroll 8
            for (int q = 0; q < 8; ++q)
                groups[q] =
                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + static_cast<size_t>(q) * srcWidth + c));
            // groups[d]: columns c + 4d .. c + 4d + 3, one 32-bit element a row.
            transpose8x8Epi32(groups);
#pragma GCC unroll 8
            for (int d = 0; d < 8; ++d)
#pragma GCC unroll 4
                for (int b = 0; b < 4; ++b) {
                    const __m256i v = _mm256_and_si256(_mm256_srli_epi32(groups[d], 8 * b), low);
                    _mm256_storeu_ps(strip + static_cast<size_t>(c + 4 * d + b) * 8, _mm256_cvtepi32_ps(v));
                }
        }
        for (; c + 8 <= srcWidth; c += 8) {
            __m128i rows[8], cols[4];
#pragma GCC unroll 8
            for (int q = 0; q < 8; ++q)
                rows[q] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + static_cast<size_t>(q) * srcWidth + c));
            transpose8x8(rows, cols);
#pragma GCC unroll 4
            for (int j = 0; j < 4; ++j) {
                _mm256_storeu_ps(strip + static_cast<size_t>(c + 2 * j) * 8, floatsOf(cols[j]));
                _mm256_storeu_ps(strip + static_cast<size_t>(c + 2 * j + 1) * 8, floatsOf(_mm_srli_si128(cols[j], 8)));
            }
        }
        for (; c < srcWidth; ++c)
            for (int q = 0; q < 8; ++q)
                strip[static_cast<size_t>(c) * 8 + q] = static_cast<float>(in[static_cast<size_t>(q) * srcWidth + c]);

        uint8_t* out = dstPlane + static_cast<size_t>(r0) * dstStride;
        int32_t x = 0;
        for (; x + 8 <= dstWidth; x += 8) {
            __m256i s[8];
#pragma GCC unroll 8
            for (int j = 0; j < 8; ++j)
                s[j] = columnSum<Taps>(strip, taps + static_cast<size_t>(x + j) * tapCount,
                                       weights + static_cast<size_t>(x + j) * tapCount, tapCount);
            // Values 0..255, so the saturating packs are exact.  Per lane:
            // four columns of rows 0-3 (low lane) or 4-7 (high lane).
            const __m256i a = _mm256_packus_epi16(_mm256_packs_epi32(s[0], s[1]), _mm256_packs_epi32(s[2], s[3]));
            const __m256i b = _mm256_packus_epi16(_mm256_packs_epi32(s[4], s[5]), _mm256_packs_epi32(s[6], s[7]));
            const __m256i ar = _mm256_shuffle_epi8(a, rowsFirst), br = _mm256_shuffle_epi8(b, rowsFirst);
            // Rows 0, 1 | 4, 5 and rows 2, 3 | 6, 7, eight columns each.
            const __m256i lo = _mm256_unpacklo_epi32(ar, br), hi = _mm256_unpackhi_epi32(ar, br);
            const __m128i r01 = _mm256_castsi256_si128(lo), r45 = _mm256_extracti128_si256(lo, 1);
            const __m128i r23 = _mm256_castsi256_si128(hi), r67 = _mm256_extracti128_si256(hi, 1);
            const size_t st = static_cast<size_t>(dstStride);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), r01);
            storeHigh(out + st + x, r01);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 2 * st + x), r23);
            storeHigh(out + 3 * st + x, r23);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 4 * st + x), r45);
            storeHigh(out + 5 * st + x, r45);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 6 * st + x), r67);
            storeHigh(out + 7 * st + x, r67);
        }
        for (; x < dstWidth; ++x) {
            alignas(32) int32_t values[8];
            _mm256_store_si256(reinterpret_cast<__m256i*>(values),
                               columnSum<Taps>(strip, taps + static_cast<size_t>(x) * tapCount,
                                               weights + static_cast<size_t>(x) * tapCount, tapCount));
            for (int q = 0; q < 8; ++q) out[static_cast<size_t>(q) * dstStride + x] = static_cast<uint8_t>(values[q]);
        }
    }
    if (r0 < dstHeight)
        horizontalRows_c(plan, intermediate + static_cast<size_t>(r0) * srcWidth,
                         dstPlane + static_cast<size_t>(r0) * dstStride, dstStride, dstHeight - r0);
}

}  // namespace

void horizontalStripRows_avx2(const HorizontalPlan& plan, const uint8_t* intermediate, uint8_t* dstPlane,
                              int32_t dstStride, int32_t rowCount) {
    if (plan.tapCount == 2)
        stripRows<2>(plan, intermediate, dstPlane, dstStride, rowCount);
    else
        stripRows<0>(plan, intermediate, dstPlane, dstStride, rowCount);
}

}  // namespace vantrel

#endif
