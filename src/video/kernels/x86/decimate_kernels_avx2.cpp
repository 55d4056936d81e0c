// AVX2 rows of the fast downscaler.  Every output is the scalar reference's
// byte.
#if defined(__i386__) || defined(__x86_64__)

#include <immintrin.h>

#include <cstddef>

#include "video/kernels/decimate_kernels.h"

namespace vantrel {

void decimateRowHalf_avx2(uint8_t* dst, const uint8_t* srcRow, int32_t columns) {
    // maddubs against ones sums each pair into 16 bits; pavgw against zero
    // is (sum + 1) >> 1, the reference's rounding.  Fewer operations than
    // separating the even and odd bytes, which matters here: at this step
    // the row is read at the speed of the cache.
    const __m256i ones = _mm256_set1_epi8(1);
    const __m256i zero = _mm256_setzero_si256();
    int32_t j = 0;
    for (; j + 32 <= columns; j += 32) {
        const uint8_t* s = srcRow + 2 * static_cast<size_t>(j);
        const __m256i a = _mm256_maddubs_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s)), ones);
        const __m256i b = _mm256_maddubs_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 32)), ones);
        const __m256i m = _mm256_packus_epi16(_mm256_avg_epu16(a, zero), _mm256_avg_epu16(b, zero));
        // packus works within 128-bit lanes: put the quarters back in order.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + j), _mm256_permute4x64_epi64(m, 0xD8));
    }
    decimateRowHalf_c(dst + j, srcRow + 2 * static_cast<size_t>(j), columns - j);
}

void decimateRowTwoThirds_avx2(uint8_t* dst, const uint8_t* srcRow, int32_t columns) {
    // Sixteen outputs come from 23 bytes; the loads reach 28 bytes past the
    // block's start, which output j + 19 reads anyway.
    const __m128i pick = _mm_setr_epi8(0, 1, 3, 4, 6, 7, 9, 10, -1, -1, -1, -1, -1, -1, -1, -1);
    int32_t j = 0;
    for (const uint8_t* s = srcRow; j + 20 <= columns; j += 16, s += 24) {
        const __m128i lo = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)), pick);
        const __m128i hi = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 12)), pick);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + j), _mm_unpacklo_epi64(lo, hi));
    }
    decimateRowTwoThirds_c(dst + j, srcRow + static_cast<size_t>(j) / 2 * 3, columns - j);
}

}  // namespace vantrel

#endif
