// Helpers of the AVX2 passes of the general scaler, for the files compiled
// with AVX2 alone.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "video/kernels/x86/transpose_sse2.h"

namespace vantrel {
namespace {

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

// The same for sums known to lie in [0, 256): the saturating packs are then
// exact, and the mask can go.
inline __m128i bytesOfInRange(__m256 a) {
    const __m256i i = _mm256_cvttps_epi32(a);
    const __m128i p = _mm_packs_epi32(_mm256_castsi256_si128(i), _mm256_extracti128_si256(i, 1));
    return _mm_packus_epi16(p, p);
}
inline __m256i bytesOfInRange(__m256 a0, __m256 a1, __m256 a2, __m256 a3) {
    const __m256i p = _mm256_packus_epi16(_mm256_packs_epi32(_mm256_cvttps_epi32(a0), _mm256_cvttps_epi32(a1)),
                                          _mm256_packs_epi32(_mm256_cvttps_epi32(a2), _mm256_cvttps_epi32(a3)));
    return _mm256_permutevar8x32_epi32(p, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

inline __m256 floatsOf(__m128i eightBytes) { return _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(eightBytes)); }

}  // namespace
}  // namespace vantrel
