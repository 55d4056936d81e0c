// AVX2 vertical pass of the general scaler.  Every lane performs the scalar
// reference's operations in its order (no FMA: the build forbids
// contraction), so the bytes are the reference's.
#if defined(__i386__) || defined(__x86_64__)

#include <immintrin.h>

#include <cstddef>
#include <cstring>

#include "video/kernels/scale_kernels.h"
#include "video/kernels/scale_scalar.h"
#include "video/kernels/scale_vertical_pass.h"
#include "video/kernels/x86/scale_avx2.h"

namespace vantrel {

namespace {

// The inner loops stay functions of their own: inlined into the shared
// driver they leave 32-bit x86 short of registers (the DLL measured 3%
// slower, the native build 1% faster).
// One output row of the vertical pass from the source bytes.
__attribute__((noinline)) void verticalRowDirect(const uint8_t* srcPlane, int32_t srcStride, uint8_t* out,
                                                 int32_t srcWidth, const int32_t* rowTaps, const float* rowWeights,
                                                 int32_t tapCount) {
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
    verticalColumnsDirect_c(srcPlane, srcStride, out, x, srcWidth, rowTaps, rowWeights, tapCount);
}

// The same from source rows already converted to floats (the conversion is
// exact, so the products are those of the direct form).  InRange: the row's
// weights keep every sum below 256 (weightsWithinOne).
template <bool InRange>
void cachedRow(const float* const* rows, uint8_t* out, int32_t srcWidth, const float* rowWeights, int32_t tapCount) {
    int32_t x = 0;
#if defined(__x86_64__)
    // Sixty-four columns a step where there are registers for them: fewer
    // instructions per product.
    for (; x + 64 <= srcWidth; x += 64) {
        const __m256 w0 = _mm256_broadcast_ss(rowWeights);
        const float* r0 = rows[0] + x;
        __m256 a0 = _mm256_mul_ps(_mm256_loadu_ps(r0), w0), a1 = _mm256_mul_ps(_mm256_loadu_ps(r0 + 8), w0);
        __m256 a2 = _mm256_mul_ps(_mm256_loadu_ps(r0 + 16), w0), a3 = _mm256_mul_ps(_mm256_loadu_ps(r0 + 24), w0);
        __m256 a4 = _mm256_mul_ps(_mm256_loadu_ps(r0 + 32), w0), a5 = _mm256_mul_ps(_mm256_loadu_ps(r0 + 40), w0);
        __m256 a6 = _mm256_mul_ps(_mm256_loadu_ps(r0 + 48), w0), a7 = _mm256_mul_ps(_mm256_loadu_ps(r0 + 56), w0);
        for (int32_t k = 1; k < tapCount; ++k) {
            const float* row = rows[k] + x;
            const __m256 w = _mm256_broadcast_ss(rowWeights + k);
            a0 = _mm256_add_ps(a0, _mm256_mul_ps(_mm256_loadu_ps(row), w));
            a1 = _mm256_add_ps(a1, _mm256_mul_ps(_mm256_loadu_ps(row + 8), w));
            a2 = _mm256_add_ps(a2, _mm256_mul_ps(_mm256_loadu_ps(row + 16), w));
            a3 = _mm256_add_ps(a3, _mm256_mul_ps(_mm256_loadu_ps(row + 24), w));
            a4 = _mm256_add_ps(a4, _mm256_mul_ps(_mm256_loadu_ps(row + 32), w));
            a5 = _mm256_add_ps(a5, _mm256_mul_ps(_mm256_loadu_ps(row + 40), w));
            a6 = _mm256_add_ps(a6, _mm256_mul_ps(_mm256_loadu_ps(row + 48), w));
            a7 = _mm256_add_ps(a7, _mm256_mul_ps(_mm256_loadu_ps(row + 56), w));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x),
                            InRange ? bytesOfInRange(a0, a1, a2, a3) : bytesOf(a0, a1, a2, a3));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x + 32),
                            InRange ? bytesOfInRange(a4, a5, a6, a7) : bytesOf(a4, a5, a6, a7));
    }
#endif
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
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x),
                            InRange ? bytesOfInRange(a0, a1, a2, a3) : bytesOf(a0, a1, a2, a3));
    }
    const auto step = [&](int32_t x) {
        __m256 a = _mm256_setzero_ps();
        for (int32_t k = 0; k < tapCount; ++k)
            a = _mm256_add_ps(a, _mm256_mul_ps(_mm256_loadu_ps(rows[k] + x), _mm256_broadcast_ss(rowWeights + k)));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), InRange ? bytesOfInRange(a) : bytesOf(a));
    };
    for (; x + 8 <= srcWidth; x += 8) step(x);
    // Rows of eight columns or more end with a step that ends at the row's
    // end, rewriting a few bytes with the same values.
    if (x < srcWidth && srcWidth >= 8)
        step(srcWidth - 8);
    else
        verticalColumnsCached_c(rows, out, x, srcWidth, rowWeights, tapCount);
}

__attribute__((noinline)) void verticalRowCached(const float* const* rows, uint8_t* out, int32_t srcWidth,
                                                 const float* rowWeights, int32_t tapCount) {
    if (weightsWithinOne(rowWeights, tapCount))
        cachedRow<true>(rows, out, srcWidth, rowWeights, tapCount);
    else
        cachedRow<false>(rows, out, srcWidth, rowWeights, tapCount);
}

// Pointers to an end rather than an index: with an index 32-bit x86 spills
// the count, realigns the stack and reloads it behind the loop's stores, a
// few cycles of a call made once a source row.
__attribute__((noinline)) void convertRow(float* dst, const uint8_t* src, int32_t width) {
    // Four vectors a step: one at a time, the loop's own work held this
    // store-bound sweep back (the 640x480 to 320x180 frame measured 7%
    // faster).
    for (const uint8_t* const end32 = src + (width & ~31); src != end32; src += 32, dst += 32) {
        _mm256_storeu_ps(dst, floatsOf(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src))));
        _mm256_storeu_ps(dst + 8, floatsOf(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + 8))));
        _mm256_storeu_ps(dst + 16, floatsOf(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + 16))));
        _mm256_storeu_ps(dst + 24, floatsOf(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + 24))));
    }
    for (const uint8_t* const end8 = src + (width & 24); src != end8; src += 8, dst += 8)
        _mm256_storeu_ps(dst, floatsOf(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src))));
    for (const uint8_t* const end = src + (width & 7); src != end; ++src, ++dst) *dst = static_cast<float>(*src);
}

}  // namespace

void filterVertical_avx2(const uint8_t* srcPlane, int32_t srcStride, uint8_t* intermediate, int32_t srcWidth,
                         int32_t dstHeight, const int32_t* taps, const float* weights, int32_t tapCount, void* work) {
    // Enlargements by 2 and 4: exact in 16-bit integers.
    if (filterVerticalDyadic_avx2(srcPlane, srcStride, intermediate, srcWidth, dstHeight, taps, weights, tapCount))
        return;
    verticalPass<verticalRowDirect, verticalRowCached, convertRow, verticalRowDyadic_avx2>(
        srcPlane, srcStride, intermediate, srcWidth, dstHeight, taps, weights, tapCount, work);
}

}  // namespace vantrel

#endif
