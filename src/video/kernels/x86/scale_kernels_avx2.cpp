// AVX2 passes of the general scaler.  Every
// lane performs the scalar reference's operations in its order (no FMA: the
// build forbids contraction), so the bytes are the reference's.
#if defined(__i386__) || defined(__x86_64__)

#include <immintrin.h>

#include <cstddef>
#include <cstring>

#include "video/kernels/scale_kernels.h"

namespace vantrel {

namespace {

inline uint8_t truncateToByte(float acc) { return static_cast<uint8_t>(static_cast<int32_t>(acc)); }

// Eight truncated sums to the low 8 bytes.
inline __m128i bytesOf(__m256 a) {
    const __m256i i = _mm256_and_si256(_mm256_cvttps_epi32(a), _mm256_set1_epi32(0xFF));
    const __m128i p = _mm_packs_epi32(_mm256_castsi256_si128(i), _mm256_extracti128_si256(i, 1));
    return _mm_packus_epi16(p, p);
}

// Thirty-two truncated sums to bytes, the low 8 bits of each, in order.
inline __m256i bytesOf(__m256 a0, __m256 a1, __m256 a2, __m256 a3) {
    const __m256i low = _mm256_set1_epi32(0xFF);
    const __m256i i0 = _mm256_and_si256(_mm256_cvttps_epi32(a0), low);
    const __m256i i1 = _mm256_and_si256(_mm256_cvttps_epi32(a1), low);
    const __m256i i2 = _mm256_and_si256(_mm256_cvttps_epi32(a2), low);
    const __m256i i3 = _mm256_and_si256(_mm256_cvttps_epi32(a3), low);
    // The packs work within 128-bit lanes: 32-bit element e then holds bytes
    // 4 * order[e] .. + 3.
    const __m256i p = _mm256_packus_epi16(_mm256_packs_epi32(i0, i1), _mm256_packs_epi32(i2, i3));
    return _mm256_permutevar8x32_epi32(p, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

inline __m256 floatsOf(__m128i eightBytes) { return _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(eightBytes)); }

// 8 x 8 bytes: a[i] holds row i in its low 8 bytes; out[j] holds column 2j in
// its low and column 2j + 1 in its high 8 bytes.
inline void transpose8x8(const __m128i a[8], __m128i out[4]) {
    const __m128i t0 = _mm_unpacklo_epi8(a[0], a[1]);
    const __m128i t1 = _mm_unpacklo_epi8(a[2], a[3]);
    const __m128i t2 = _mm_unpacklo_epi8(a[4], a[5]);
    const __m128i t3 = _mm_unpacklo_epi8(a[6], a[7]);
    const __m128i u0 = _mm_unpacklo_epi16(t0, t1);
    const __m128i u1 = _mm_unpackhi_epi16(t0, t1);
    const __m128i u2 = _mm_unpacklo_epi16(t2, t3);
    const __m128i u3 = _mm_unpackhi_epi16(t2, t3);
    out[0] = _mm_unpacklo_epi32(u0, u2);
    out[1] = _mm_unpackhi_epi32(u0, u2);
    out[2] = _mm_unpacklo_epi32(u1, u3);
    out[3] = _mm_unpackhi_epi32(u1, u3);
}

}  // namespace

namespace {

// One output row of the vertical pass from the source bytes.
void verticalRowDirect(const uint8_t* srcPlane, int32_t srcStride, uint8_t* out, int32_t srcWidth,
                       const int32_t* rowTaps, const float* rowWeights, int32_t tapCount) {
    int32_t x = 0;
    for (; x + 32 <= srcWidth; x += 32) {
        __m256 a0 = _mm256_setzero_ps(), a1 = _mm256_setzero_ps();
        __m256 a2 = _mm256_setzero_ps(), a3 = _mm256_setzero_ps();
        for (int32_t k = 0; k < tapCount; ++k) {
            const uint8_t* row = srcPlane + static_cast<size_t>(rowTaps[k]) * srcStride + x;
            const __m256 w = _mm256_set1_ps(rowWeights[k]);
            const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row));
            const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 16));
            a0 = _mm256_add_ps(a0, _mm256_mul_ps(floatsOf(p), w));
            a1 = _mm256_add_ps(a1, _mm256_mul_ps(floatsOf(_mm_srli_si128(p, 8)), w));
            a2 = _mm256_add_ps(a2, _mm256_mul_ps(floatsOf(q), w));
            a3 = _mm256_add_ps(a3, _mm256_mul_ps(floatsOf(_mm_srli_si128(q, 8)), w));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), bytesOf(a0, a1, a2, a3));
    }
    for (; x + 8 <= srcWidth; x += 8) {
        __m256 a = _mm256_setzero_ps();
        for (int32_t k = 0; k < tapCount; ++k) {
            const uint8_t* row = srcPlane + static_cast<size_t>(rowTaps[k]) * srcStride + x;
            const __m128i p = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row));
            a = _mm256_add_ps(a, _mm256_mul_ps(floatsOf(p), _mm256_set1_ps(rowWeights[k])));
        }
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), bytesOf(a));
    }
    for (; x < srcWidth; ++x) {
        float acc = 0.0f;
        for (int32_t k = 0; k < tapCount; ++k)
            acc = acc + static_cast<float>(srcPlane[static_cast<size_t>(rowTaps[k]) * srcStride + x]) * rowWeights[k];
        out[x] = truncateToByte(acc);
    }
}

// The same from source rows already converted to floats (the conversion is
// exact, so the products are those of the direct form).
void verticalRowCached(const float* const* rows, uint8_t* out, int32_t srcWidth, const float* rowWeights,
                       int32_t tapCount) {
    int32_t x = 0;
    for (; x + 32 <= srcWidth; x += 32) {
        // 0 + p0 = p0 for the non-negative products: start from the first.
        const __m256 w0 = _mm256_broadcast_ss(rowWeights);
        __m256 a0 = _mm256_mul_ps(_mm256_loadu_ps(rows[0] + x), w0);
        __m256 a1 = _mm256_mul_ps(_mm256_loadu_ps(rows[0] + x + 8), w0);
        __m256 a2 = _mm256_mul_ps(_mm256_loadu_ps(rows[0] + x + 16), w0);
        __m256 a3 = _mm256_mul_ps(_mm256_loadu_ps(rows[0] + x + 24), w0);
        for (int32_t k = 1; k < tapCount; ++k) {
            const float* row = rows[k] + x;
            const __m256 w = _mm256_broadcast_ss(rowWeights + k);
            a0 = _mm256_add_ps(a0, _mm256_mul_ps(_mm256_loadu_ps(row), w));
            a1 = _mm256_add_ps(a1, _mm256_mul_ps(_mm256_loadu_ps(row + 8), w));
            a2 = _mm256_add_ps(a2, _mm256_mul_ps(_mm256_loadu_ps(row + 16), w));
            a3 = _mm256_add_ps(a3, _mm256_mul_ps(_mm256_loadu_ps(row + 24), w));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), bytesOf(a0, a1, a2, a3));
    }
    for (; x + 8 <= srcWidth; x += 8) {
        __m256 a = _mm256_setzero_ps();
        for (int32_t k = 0; k < tapCount; ++k)
            a = _mm256_add_ps(a, _mm256_mul_ps(_mm256_loadu_ps(rows[k] + x), _mm256_broadcast_ss(rowWeights + k)));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), bytesOf(a));
    }
    for (; x < srcWidth; ++x) {
        float acc = 0.0f;
        for (int32_t k = 0; k < tapCount; ++k) acc = acc + rows[k][x] * rowWeights[k];
        out[x] = truncateToByte(acc);
    }
}

void convertRow(float* dst, const uint8_t* src, int32_t width) {
    int32_t x = 0;
    for (; x + 8 <= width; x += 8)
        _mm256_storeu_ps(dst + x, floatsOf(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + x))));
    for (; x < width; ++x) dst[x] = static_cast<float>(src[x]);
}

}  // namespace

void filterVertical_avx2(const uint8_t* srcPlane, int32_t srcStride, uint8_t* intermediate, int32_t srcWidth,
                         int32_t dstHeight, const int32_t* taps, const float* weights, int32_t tapCount, void* work) {
    // Every column of an output row shares the taps and weights.  A source
    // row serves several output rows, so it is converted to floats once into
    // slot (row mod kVerticalCachedRows) of the work area; rows whose taps
    // would share a slot, and single-tap tables, read the bytes directly.
    float* cache = static_cast<float*>(work);
    int32_t slotRow[kVerticalCachedRows];
    for (int32_t& r : slotRow) r = -1;
    const float* rows[kVerticalCachedRows];
    const bool useCache = tapCount >= 2 && tapCount <= kVerticalCachedRows;
    int32_t liveTaps[kVerticalCachedRows];
    float liveWeights[kVerticalCachedRows];
    for (int32_t r = 0; r < dstHeight; ++r) {
        const int32_t* rowTaps = taps + static_cast<size_t>(r) * tapCount;
        const float* rowWeights = weights + static_cast<size_t>(r) * tapCount;
        uint8_t* out = intermediate + static_cast<size_t>(r) * srcWidth;
        int32_t liveCount = tapCount;
        if (useCache) {
            // A zero weight adds +0 (weights are never negative and samples
            // finite), which leaves every sum as it was: skipping it changes
            // no byte.  Reductions have many, as compaction keeps a position
            // that any output row weights.
            liveCount = 0;
            for (int32_t k = 0; k < tapCount; ++k)
                if (rowWeights[k] != 0.0f) {
                    liveTaps[liveCount] = rowTaps[k];
                    liveWeights[liveCount++] = rowWeights[k];
                }
            if (liveCount == 0) {
                liveTaps[0] = rowTaps[0];
                liveWeights[0] = rowWeights[0];
                liveCount = 1;
            }
            rowTaps = liveTaps;
            rowWeights = liveWeights;
        }
        bool cached = useCache;
        for (int32_t k = 0; cached && k < liveCount; ++k)
            for (int32_t j = 0; j < k; ++j)
                if (rowTaps[j] != rowTaps[k] && rowTaps[j] % kVerticalCachedRows == rowTaps[k] % kVerticalCachedRows)
                    cached = false;
        if (!cached) {
            verticalRowDirect(srcPlane, srcStride, out, srcWidth, rowTaps, rowWeights, liveCount);
            continue;
        }
        for (int32_t k = 0; k < liveCount; ++k) {
            const int32_t t = rowTaps[k], slot = t % kVerticalCachedRows;
            float* row = cache + static_cast<size_t>(slot) * srcWidth;
            if (slotRow[slot] != t) {
                convertRow(row, srcPlane + static_cast<size_t>(t) * srcStride, srcWidth);
                slotRow[slot] = t;
            }
            rows[k] = row;
        }
        verticalRowCached(rows, out, srcWidth, rowWeights, liveCount);
    }
}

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
    __m256 a = _mm256_mul_ps(_mm256_loadu_ps(strip + static_cast<size_t>(colTaps[0]) * 8),
                             _mm256_broadcast_ss(colWeights));
    for (int32_t k = 1; k < tapCount; ++k)
        a = _mm256_add_ps(a, _mm256_mul_ps(_mm256_loadu_ps(strip + static_cast<size_t>(colTaps[k]) * 8),
                                           _mm256_broadcast_ss(colWeights + k)));
    return _mm256_and_si256(_mm256_cvttps_epi32(a), _mm256_set1_epi32(0xFF));
}

// The high 8 bytes of v to p, any alignment.
inline void storeHigh(uint8_t* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_unpackhi_epi64(v, v)); }

}  // namespace

namespace {

// Taps > 0 fixes the tap count at compile time (the enlargement's two taps
// unrolled); 0 takes it from tapCount.
template <int Taps>
void horizontalPass(const uint8_t* intermediate, int32_t srcWidth, uint8_t* dstPlane, int32_t dstStride,
                    int32_t dstWidth, int32_t dstHeight, const int32_t* taps, const float* weights,
                    int32_t tapCount, void* work) {
    if (Taps > 0) tapCount = Taps;
    // Eight rows at a time, across rows: the strip is transposed so that one
    // column's eight samples are one vector, and every lane of an output
    // column shares its taps and weights.  Transposes and packs keep to few
    // shuffles: groups of four bytes move as 32-bit elements, and bytes are
    // taken apart with shifts and masks.
    float* strip = static_cast<float*>(work);
    const __m256i low = _mm256_set1_epi32(0xFF);
    // Within each 128-bit lane: four columns of four rows to four rows of
    // four columns.
    const __m256i rowsFirst = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0, 4, 8, 12, 1,
                                               5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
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
                groups[q] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + static_cast<size_t>(q) * srcWidth + c));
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
        filterHorizontal_c(intermediate + static_cast<size_t>(r0) * srcWidth, srcWidth,
                           dstPlane + static_cast<size_t>(r0) * dstStride, dstStride, dstWidth, dstHeight - r0, taps,
                           weights, tapCount, work);
}

}  // namespace

namespace {

// Two taps (an enlargement) row by row, without the strip: sixteen outputs
// read at most sixteen consecutive source bytes, so one 16-byte load and a
// byte shuffle per tap and half give the samples, already widened to 32 bits.
// The plan, per group of sixteen outputs: the first column loaded, four
// shuffle controls (tap 0 and 1, outputs 0-7 and 8-15) and the weights split
// by tap.  False when some group reaches further: the strip pass then runs.
struct TwoTapPlan {
    int32_t groups;
    int32_t* base;
    uint8_t* controls;  // groups x 4 x 32 bytes
    float* weights;     // groups x 2 x 16 floats
};

bool planTwoTaps(int32_t srcWidth, int32_t dstWidth, const int32_t* taps, const float* weights, void* work,
                 TwoTapPlan* plan) {
    if (srcWidth < 16 || dstWidth < 16) return false;
    plan->groups = dstWidth / 16;
    const size_t g = static_cast<size_t>(plan->groups);
    plan->weights = static_cast<float*>(work);
    plan->controls = reinterpret_cast<uint8_t*>(plan->weights + g * 32);
    plan->base = reinterpret_cast<int32_t*>(plan->controls + g * 128);
    for (size_t q = 0; q < g; ++q) {
        const int32_t* t = taps + q * 32;
        int32_t lo = t[0], hi = t[0];
        for (int i = 1; i < 32; ++i) {
            lo = t[i] < lo ? t[i] : lo;
            hi = t[i] > hi ? t[i] : hi;
        }
        // Keep the load inside the row: start it earlier at the right edge.
        const int32_t base = lo < srcWidth - 16 ? lo : srcWidth - 16;
        if (base < 0 || hi - base > 15) return false;
        plan->base[q] = base;
        uint8_t* c = plan->controls + q * 128;
        for (int i = 0; i < 128; ++i) c[i] = 0x80;  // zero the upper bytes
        for (int k = 0; k < 2; ++k)
            for (int o = 0; o < 16; ++o) {
                // Control (k, o / 8): output o's byte at 32-bit element o % 8;
                // elements 0-3 in the low lane, 4-7 in the high one.
                c[(2 * k + o / 8) * 32 + (o % 8) * 4] = static_cast<uint8_t>(t[2 * o + k] - base);
                plan->weights[q * 32 + static_cast<size_t>(k) * 16 + o] = weights[q * 32 + 2 * o + k];
            }
    }
    return true;
}

// Outputs 8h .. 8h + 7 of group q, truncated, low 8 bits in 32-bit lanes.
inline void twoTapGroup(const uint8_t* in, const TwoTapPlan& plan, int32_t q, __m256i* i0, __m256i* i1) {
    const __m256i low = _mm256_set1_epi32(0xFF);
    const __m256i v = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + plan.base[q])));
    const __m256i* c = reinterpret_cast<const __m256i*>(plan.controls + static_cast<size_t>(q) * 128);
    const float* w = plan.weights + static_cast<size_t>(q) * 32;
    const __m256 s00 = _mm256_cvtepi32_ps(_mm256_shuffle_epi8(v, _mm256_loadu_si256(c)));
    const __m256 s01 = _mm256_cvtepi32_ps(_mm256_shuffle_epi8(v, _mm256_loadu_si256(c + 1)));
    const __m256 s10 = _mm256_cvtepi32_ps(_mm256_shuffle_epi8(v, _mm256_loadu_si256(c + 2)));
    const __m256 s11 = _mm256_cvtepi32_ps(_mm256_shuffle_epi8(v, _mm256_loadu_si256(c + 3)));
    // acc = 0 + p0 = p0 (no product is negative), then acc + p1.
    const __m256 a0 = _mm256_add_ps(_mm256_mul_ps(s00, _mm256_loadu_ps(w)), _mm256_mul_ps(s10, _mm256_loadu_ps(w + 16)));
    const __m256 a1 = _mm256_add_ps(_mm256_mul_ps(s01, _mm256_loadu_ps(w + 8)), _mm256_mul_ps(s11, _mm256_loadu_ps(w + 24)));
    *i0 = _mm256_and_si256(_mm256_cvttps_epi32(a0), low);
    *i1 = _mm256_and_si256(_mm256_cvttps_epi32(a1), low);
}

void horizontalTwoTapRows(const uint8_t* intermediate, int32_t srcWidth, uint8_t* dstPlane, int32_t dstStride,
                          int32_t dstWidth, int32_t dstHeight, const int32_t* taps, const float* weights,
                          const TwoTapPlan& plan) {
    // After the packs, 32-bit element e of the two lanes holds outputs
    // 4 * order[e] .. + 3.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    for (int32_t r = 0; r < dstHeight; ++r) {
        const uint8_t* in = intermediate + static_cast<size_t>(r) * srcWidth;
        uint8_t* out = dstPlane + static_cast<size_t>(r) * dstStride;
        int32_t q = 0;
        for (; q + 2 <= plan.groups; q += 2) {
            __m256i i0, i1, i2, i3;
            twoTapGroup(in, plan, q, &i0, &i1);
            twoTapGroup(in, plan, q + 1, &i2, &i3);
            // Values 0..255: the saturating packs are exact.
            const __m256i p = _mm256_packus_epi16(_mm256_packs_epi32(i0, i1), _mm256_packs_epi32(i2, i3));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + static_cast<size_t>(q) * 16),
                                _mm256_permutevar8x32_epi32(p, order));
        }
        if (q < plan.groups) {
            __m256i i0, i1;
            twoTapGroup(in, plan, q, &i0, &i1);
            const __m256i p = _mm256_permute4x64_epi64(_mm256_packs_epi32(i0, i1), 0xD8);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + static_cast<size_t>(q) * 16),
                             _mm_packus_epi16(_mm256_castsi256_si128(p), _mm256_extracti128_si256(p, 1)));
        }
        for (int32_t x = plan.groups * 16; x < dstWidth; ++x) {
            float acc = 0.0f;
            for (int32_t k = 0; k < 2; ++k)
                acc = acc + static_cast<float>(in[taps[2 * x + k]]) * weights[2 * x + k];
            out[x] = truncateToByte(acc);
        }
    }
}

}  // namespace

namespace {

// Three to eight taps (moderate reductions) row by row: four outputs read at
// most sixteen consecutive source bytes, so each 128-bit lane loads its own
// sixteen and a byte shuffle per tap gives the samples, widened to 32 bits.
// The plan, per group of eight outputs: the first column of each lane's load,
// then per tap a shuffle control and the eight weights.
constexpr int32_t kRowTapsMax = 8;

struct RowTapsPlan {
    int32_t groups;
    int32_t tapCount;
    uint8_t* data;  // per group: 2 bases (8 bytes), then tapCount x (32-byte control, 8 weights)
};

inline size_t rowTapsGroupBytes(int32_t tapCount) { return 8 + 64 * static_cast<size_t>(tapCount); }

bool planRowTaps(int32_t srcWidth, int32_t dstWidth, const int32_t* taps, const float* weights, int32_t tapCount,
                 void* work, RowTapsPlan* plan) {
    if (tapCount < 3 || tapCount > kRowTapsMax || srcWidth < 16 || dstWidth < 8) return false;
    plan->groups = dstWidth / 8;
    plan->tapCount = tapCount;
    plan->data = static_cast<uint8_t*>(work);
    const size_t groupBytes = rowTapsGroupBytes(tapCount);
    if (static_cast<uint64_t>(plan->groups) * groupBytes > scaleHorizontalWorkBytes(srcWidth, dstWidth)) return false;
    for (int32_t q = 0; q < plan->groups; ++q) {
        uint8_t* g = plan->data + static_cast<size_t>(q) * groupBytes;
        int32_t base[2];
        for (int lane = 0; lane < 2; ++lane) {
            const int32_t* t = taps + (static_cast<size_t>(q) * 8 + 4 * lane) * tapCount;
            int32_t lo = t[0], hi = t[0];
            for (int32_t i = 1; i < 4 * tapCount; ++i) {
                lo = t[i] < lo ? t[i] : lo;
                hi = t[i] > hi ? t[i] : hi;
            }
            // Keep the load inside the row: start it earlier at the right edge.
            base[lane] = lo < srcWidth - 16 ? lo : srcWidth - 16;
            if (base[lane] < 0 || hi - base[lane] > 15) return false;
        }
        std::memcpy(g, base, 8);
        for (int32_t k = 0; k < tapCount; ++k) {
            uint8_t* c = g + 8 + 64 * static_cast<size_t>(k);
            float w[8];
            for (int i = 0; i < 32; ++i) c[i] = 0x80;  // zero the upper bytes
            for (int o = 0; o < 8; ++o) {
                // Output o at 32-bit element o: lane o / 4, element o % 4.
                const size_t entry = (static_cast<size_t>(q) * 8 + o) * tapCount + k;
                c[(o / 4) * 16 + (o % 4) * 4] = static_cast<uint8_t>(taps[entry] - base[o / 4]);
                w[o] = weights[entry];
            }
            std::memcpy(c + 32, w, 32);
        }
    }
    return true;
}

// The eight sums of group q, in the reference's order: acc = 0 + p0 = p0 (no
// product is negative), then acc + pk for k ascending.
inline __m256 rowTapsGroup(const uint8_t* in, const RowTapsPlan& plan, int32_t q) {
    const uint8_t* g = plan.data + static_cast<size_t>(q) * rowTapsGroupBytes(plan.tapCount);
    int32_t base[2];
    std::memcpy(base, g, 8);
    const __m256i v = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + base[0]))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + base[1])), 1);
    const uint8_t* c = g + 8;
    __m256 acc = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_shuffle_epi8(v, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c)))),
                               _mm256_loadu_ps(reinterpret_cast<const float*>(c + 32)));
    for (int32_t k = 1; k < plan.tapCount; ++k) {
        c += 64;
        const __m256 sk = _mm256_cvtepi32_ps(_mm256_shuffle_epi8(v, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c))));
        acc = _mm256_add_ps(acc, _mm256_mul_ps(sk, _mm256_loadu_ps(reinterpret_cast<const float*>(c + 32))));
    }
    return acc;
}

void horizontalRowTaps(const uint8_t* intermediate, int32_t srcWidth, uint8_t* dstPlane, int32_t dstStride,
                       int32_t dstWidth, int32_t dstHeight, const int32_t* taps, const float* weights,
                       const RowTapsPlan& plan) {
    const int32_t tapCount = plan.tapCount;
    for (int32_t r = 0; r < dstHeight; ++r) {
        const uint8_t* in = intermediate + static_cast<size_t>(r) * srcWidth;
        uint8_t* out = dstPlane + static_cast<size_t>(r) * dstStride;
        int32_t q = 0;
        for (; q + 4 <= plan.groups; q += 4) {
            const __m256 a0 = rowTapsGroup(in, plan, q), a1 = rowTapsGroup(in, plan, q + 1);
            const __m256 a2 = rowTapsGroup(in, plan, q + 2), a3 = rowTapsGroup(in, plan, q + 3);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + static_cast<size_t>(q) * 8), bytesOf(a0, a1, a2, a3));
        }
        for (; q < plan.groups; ++q)
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + static_cast<size_t>(q) * 8), bytesOf(rowTapsGroup(in, plan, q)));
        for (int32_t x = plan.groups * 8; x < dstWidth; ++x) {
            float acc = 0.0f;
            for (int32_t k = 0; k < tapCount; ++k)
                acc = acc + static_cast<float>(in[taps[static_cast<size_t>(x) * tapCount + k]]) *
                                weights[static_cast<size_t>(x) * tapCount + k];
            out[x] = truncateToByte(acc);
        }
    }
}

}  // namespace

void filterHorizontal_avx2(const uint8_t* intermediate, int32_t srcWidth, uint8_t* dstPlane, int32_t dstStride,
                           int32_t dstWidth, int32_t dstHeight, const int32_t* taps, const float* weights,
                           int32_t tapCount, void* work) {
    TwoTapPlan plan;
    if (tapCount == 2 && planTwoTaps(srcWidth, dstWidth, taps, weights, work, &plan)) {
        horizontalTwoTapRows(intermediate, srcWidth, dstPlane, dstStride, dstWidth, dstHeight, taps, weights, plan);
        return;
    }
    RowTapsPlan rowPlan;
    if (planRowTaps(srcWidth, dstWidth, taps, weights, tapCount, work, &rowPlan)) {
        horizontalRowTaps(intermediate, srcWidth, dstPlane, dstStride, dstWidth, dstHeight, taps, weights, rowPlan);
        return;
    }
    if (tapCount == 2)
        horizontalPass<2>(intermediate, srcWidth, dstPlane, dstStride, dstWidth, dstHeight, taps, weights, tapCount, work);
    else
        horizontalPass<0>(intermediate, srcWidth, dstPlane, dstStride, dstWidth, dstHeight, taps, weights, tapCount, work);
}

}  // namespace vantrel

#endif
