// AVX2 rows of the fast downscaler.  Every output is the scalar reference's
// byte.
#if defined(__i386__) || defined(__x86_64__)

#include <immintrin.h>

#include <cstddef>

#include "video/kernels/decimate_kernels.h"

namespace vantrel {

void decimateRow_avx2(uint8_t* dst, const uint8_t* srcRow, int32_t columns, int32_t stepFixed, int32_t halfStep) {
    if (stepFixed == 2048 && halfStep == 1) {
        // Step 2: the rounded mean of each pair, exactly what pavgb computes.
        const __m256i even = _mm256_set1_epi16(0x00FF);
        int32_t j = 0;
        for (; j + 32 <= columns; j += 32) {
            const uint8_t* s = srcRow + 2 * static_cast<size_t>(j);
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
            const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 32));
            const __m256i e = _mm256_packus_epi16(_mm256_and_si256(a, even), _mm256_and_si256(b, even));
            const __m256i o = _mm256_packus_epi16(_mm256_srli_epi16(a, 8), _mm256_srli_epi16(b, 8));
            // packus works within 128-bit lanes: put the quarters back in order.
            const __m256i m = _mm256_permute4x64_epi64(_mm256_avg_epu8(e, o), 0xD8);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + j), m);
        }
        decimateRow_c(dst + j, srcRow + 2 * static_cast<size_t>(j), columns - j, stepFixed, halfStep);
        return;
    }
    if (stepFixed == 1536 && halfStep == 0) {
        // Step 1.5: outputs 2k and 2k + 1 are S[3k] and S[3k + 1].  Sixteen
        // outputs come from 23 bytes; the loads reach 28 bytes past the
        // block's start, which output j + 19 reads anyway.
        const __m128i pick = _mm_setr_epi8(0, 1, 3, 4, 6, 7, 9, 10, -1, -1, -1, -1, -1, -1, -1, -1);
        int32_t j = 0;
        for (; j + 20 <= columns; j += 16) {
            const uint8_t* s = srcRow + static_cast<size_t>(j) / 2 * 3;
            const __m128i lo = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)), pick);
            const __m128i hi = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 12)), pick);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + j), _mm_unpacklo_epi64(lo, hi));
        }
        decimateRow_c(dst + j, srcRow + static_cast<size_t>(j) / 2 * 3, columns - j, stepFixed, halfStep);
        return;
    }
    decimateRow_c(dst, srcRow, columns, stepFixed, halfStep);
}

}  // namespace vantrel

#endif
