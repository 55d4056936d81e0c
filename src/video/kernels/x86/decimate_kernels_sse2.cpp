// SSE2 rows of the fast downscaler.  Every output is the scalar reference's
// byte.
#if defined(__i386__) || defined(__x86_64__)

#include <emmintrin.h>

#include <cstddef>

#include "video/kernels/decimate_kernels.h"

namespace vantrel {

void decimateRowHalf_sse2(uint8_t* dst, const uint8_t* srcRow, int32_t columns) {
    // The rounded mean of each pair, exactly what pavgb computes.
    const __m128i even = _mm_set1_epi16(0x00FF);
    int32_t j = 0;
    for (; j + 16 <= columns; j += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(srcRow + 2 * static_cast<size_t>(j)));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(srcRow + 2 * static_cast<size_t>(j) + 16));
        const __m128i e = _mm_packus_epi16(_mm_and_si128(a, even), _mm_and_si128(b, even));
        const __m128i o = _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + j), _mm_avg_epu8(e, o));
    }
    decimateRowHalf_c(dst + j, srcRow + 2 * static_cast<size_t>(j), columns - j);
}

void decimateRowTwoThirds_sse2(uint8_t* dst, const uint8_t* srcRow, int32_t columns) {
    // Each 64-bit lane builds eight outputs from twelve bytes with shifts and
    // masks; the loads reach 28 bytes past the block's start, which output
    // j + 19 reads anyway.
    const __m128i m0 = _mm_set1_epi64x(0x000000000000FFFFll);
    const __m128i m1 = _mm_set1_epi64x(0x00000000FFFF0000ll);
    const __m128i m2 = _mm_set1_epi64x(0x0000FFFF00000000ll);
    int32_t j = 0;
    // Sixteen outputs from each 24 source bytes.
    for (const uint8_t* s = srcRow; j + 20 <= columns; j += 16, s += 24) {
        const __m128i x = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s)),
                                             _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + 12)));
        const __m128i y = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + 8)),
                                             _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + 20)));
        __m128i o = _mm_and_si128(x, m0);
        o = _mm_or_si128(o, _mm_and_si128(_mm_srli_epi64(x, 8), m1));
        o = _mm_or_si128(o, _mm_and_si128(_mm_srli_epi64(x, 16), m2));
        o = _mm_or_si128(o, _mm_slli_epi64(_mm_srli_epi64(y, 8), 48));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + j), o);
    }
    decimateRowTwoThirds_c(dst + j, srcRow + static_cast<size_t>(j) / 2 * 3, columns - j);
}

}  // namespace vantrel

#endif
