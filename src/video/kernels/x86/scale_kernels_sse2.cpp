// SSE2 vertical pass of the general scaler (the horizontal strips are in
// scale_strip_sse2.cpp).  Every lane performs the scalar reference's
// operations in its order, so the bytes are the reference's.
#if defined(__i386__) || defined(__x86_64__)

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "video/kernels/scale_kernels.h"
#include "video/kernels/scale_scalar.h"
#include "video/kernels/scale_vertical_pass.h"
#include "video/kernels/x86/scale_sse2.h"

namespace vantrel {

namespace {

// The inner loops stay functions of their own: inlined into the shared
// driver they leave 32-bit x86 short of registers (the DLL measured 3%
// slower, the native build 1% faster).
// One output row of the vertical pass from the source bytes.
__attribute__((noinline)) void verticalRowDirect(const uint8_t* srcPlane, int32_t srcStride, uint8_t* out,
                                                 int32_t srcWidth, const int32_t* rowTaps, const float* rowWeights,
                                                 int32_t tapCount) {
    const __m128i zero = _mm_setzero_si128();
    int32_t x = 0;
    for (; x + 16 <= srcWidth; x += 16) {
        __m128 a0 = _mm_setzero_ps(), a1 = _mm_setzero_ps(), a2 = _mm_setzero_ps(), a3 = _mm_setzero_ps();
        for (int32_t k = 0; k < tapCount; ++k) {
            const uint8_t* row = srcPlane + static_cast<size_t>(rowTaps[k]) * srcStride + x;
            const __m128 w = _mm_set1_ps(rowWeights[k]);
            const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row));
            const __m128i lo = _mm_unpacklo_epi8(p, zero), hi = _mm_unpackhi_epi8(p, zero);
            a0 = _mm_add_ps(a0, _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(lo, zero)), w));
            a1 = _mm_add_ps(a1, _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(lo, zero)), w));
            a2 = _mm_add_ps(a2, _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(hi, zero)), w));
            a3 = _mm_add_ps(a3, _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(hi, zero)), w));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), bytesOf(a0, a1, a2, a3));
    }
    for (; x + 4 <= srcWidth; x += 4) {
        __m128 a = _mm_setzero_ps();
        for (int32_t k = 0; k < tapCount; ++k) {
            const uint8_t* row = srcPlane + static_cast<size_t>(rowTaps[k]) * srcStride + x;
            int32_t four;
            std::memcpy(&four, row, 4);
            const __m128i p = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(four), zero), zero);
            a = _mm_add_ps(a, _mm_mul_ps(_mm_cvtepi32_ps(p), _mm_set1_ps(rowWeights[k])));
        }
        const int32_t four = _mm_cvtsi128_si32(bytesOf(a, a, a, a));
        std::memcpy(out + x, &four, 4);
    }
    verticalColumnsDirect_c(srcPlane, srcStride, out, x, srcWidth, rowTaps, rowWeights, tapCount);
}

// The same from source rows already converted to floats (the conversion is
// exact, so the products are those of the direct form).  InRange: the row's
// weights keep every sum below 256 (weightsWithinOne), so the packs need no
// mask.
template <bool InRange>
void cachedRow(const float* const* rows, uint8_t* out, int32_t srcWidth, const float* rowWeights, int32_t tapCount) {
    int32_t x = 0;
#if defined(__x86_64__)
    // Thirty-two columns a step where there are registers for them: fewer
    // loop and weight instructions per product.
    for (; x + 32 <= srcWidth; x += 32) {
        const __m128 w0 = _mm_set1_ps(rowWeights[0]);
        const float* r0 = rows[0] + x;
        __m128 a0 = _mm_mul_ps(_mm_loadu_ps(r0), w0), a1 = _mm_mul_ps(_mm_loadu_ps(r0 + 4), w0);
        __m128 a2 = _mm_mul_ps(_mm_loadu_ps(r0 + 8), w0), a3 = _mm_mul_ps(_mm_loadu_ps(r0 + 12), w0);
        __m128 a4 = _mm_mul_ps(_mm_loadu_ps(r0 + 16), w0), a5 = _mm_mul_ps(_mm_loadu_ps(r0 + 20), w0);
        __m128 a6 = _mm_mul_ps(_mm_loadu_ps(r0 + 24), w0), a7 = _mm_mul_ps(_mm_loadu_ps(r0 + 28), w0);
        for (int32_t k = 1; k < tapCount; ++k) {
            const float* row = rows[k] + x;
            const __m128 w = _mm_set1_ps(rowWeights[k]);
            a0 = _mm_add_ps(a0, _mm_mul_ps(_mm_loadu_ps(row), w));
            a1 = _mm_add_ps(a1, _mm_mul_ps(_mm_loadu_ps(row + 4), w));
            a2 = _mm_add_ps(a2, _mm_mul_ps(_mm_loadu_ps(row + 8), w));
            a3 = _mm_add_ps(a3, _mm_mul_ps(_mm_loadu_ps(row + 12), w));
            a4 = _mm_add_ps(a4, _mm_mul_ps(_mm_loadu_ps(row + 16), w));
            a5 = _mm_add_ps(a5, _mm_mul_ps(_mm_loadu_ps(row + 20), w));
            a6 = _mm_add_ps(a6, _mm_mul_ps(_mm_loadu_ps(row + 24), w));
            a7 = _mm_add_ps(a7, _mm_mul_ps(_mm_loadu_ps(row + 28), w));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                         InRange ? bytesOfInRange(a0, a1, a2, a3) : bytesOf(a0, a1, a2, a3));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x + 16),
                         InRange ? bytesOfInRange(a4, a5, a6, a7) : bytesOf(a4, a5, a6, a7));
    }
#endif
    for (; x + 16 <= srcWidth; x += 16) {
        // 0 + p0 = p0 for the non-negative products: start from the first.
        const __m128 w0 = _mm_set1_ps(rowWeights[0]);
        __m128 a0 = _mm_mul_ps(_mm_loadu_ps(rows[0] + x), w0), a1 = _mm_mul_ps(_mm_loadu_ps(rows[0] + x + 4), w0);
        __m128 a2 = _mm_mul_ps(_mm_loadu_ps(rows[0] + x + 8), w0), a3 = _mm_mul_ps(_mm_loadu_ps(rows[0] + x + 12), w0);
        for (int32_t k = 1; k < tapCount; ++k) {
            const float* row = rows[k] + x;
            const __m128 w = _mm_set1_ps(rowWeights[k]);
            a0 = _mm_add_ps(a0, _mm_mul_ps(_mm_loadu_ps(row), w));
            a1 = _mm_add_ps(a1, _mm_mul_ps(_mm_loadu_ps(row + 4), w));
            a2 = _mm_add_ps(a2, _mm_mul_ps(_mm_loadu_ps(row + 8), w));
            a3 = _mm_add_ps(a3, _mm_mul_ps(_mm_loadu_ps(row + 12), w));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                         InRange ? bytesOfInRange(a0, a1, a2, a3) : bytesOf(a0, a1, a2, a3));
    }
    verticalColumnsCached_c(rows, out, x, srcWidth, rowWeights, tapCount);
}

__attribute__((noinline)) void verticalRowCached(const float* const* rows, uint8_t* out, int32_t srcWidth,
                                                 const float* rowWeights, int32_t tapCount) {
    if (weightsWithinOne(rowWeights, tapCount))
        cachedRow<true>(rows, out, srcWidth, rowWeights, tapCount);
    else
        cachedRow<false>(rows, out, srcWidth, rowWeights, tapCount);
}

__attribute__((noinline)) void convertRow(float* dst, const uint8_t* src, int32_t width) {
    const __m128i zero = _mm_setzero_si128();
    int32_t x = 0;
    // Sixteen bytes a step: one load and four stores, where eight a step
    // spent as much on the loop as on the conversion.
    for (; x + 16 <= width; x += 16) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
        const __m128i lo = _mm_unpacklo_epi8(p, zero), hi = _mm_unpackhi_epi8(p, zero);
        _mm_storeu_ps(dst + x, _mm_cvtepi32_ps(_mm_unpacklo_epi16(lo, zero)));
        _mm_storeu_ps(dst + x + 4, _mm_cvtepi32_ps(_mm_unpackhi_epi16(lo, zero)));
        _mm_storeu_ps(dst + x + 8, _mm_cvtepi32_ps(_mm_unpacklo_epi16(hi, zero)));
        _mm_storeu_ps(dst + x + 12, _mm_cvtepi32_ps(_mm_unpackhi_epi16(hi, zero)));
    }
    for (; x + 8 <= width; x += 8) {
        const __m128i p = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + x)), zero);
        _mm_storeu_ps(dst + x, _mm_cvtepi32_ps(_mm_unpacklo_epi16(p, zero)));
        _mm_storeu_ps(dst + x + 4, _mm_cvtepi32_ps(_mm_unpackhi_epi16(p, zero)));
    }
    for (; x < width; ++x) dst[x] = static_cast<float>(src[x]);
}

}  // namespace

void filterVertical_sse2(const uint8_t* srcPlane, int32_t srcStride, uint8_t* intermediate, int32_t srcWidth,
                         int32_t dstHeight, const int32_t* taps, const float* weights, int32_t tapCount, void* work) {
    verticalPass<verticalRowDirect, verticalRowCached, convertRow>(srcPlane, srcStride, intermediate, srcWidth,
                                                                   dstHeight, taps, weights, tapCount, work);
}

}  // namespace vantrel

#endif
