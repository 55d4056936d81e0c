// Helpers of the AVX2 passes of the general scaler, for the files compiled
// with AVX2 alone.
#pragma once

#include <immintrin.h>

#include <cstdint>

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
}  // namespace vantrel
