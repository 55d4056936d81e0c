#pragma once

// Byte transposes of the strip passes, for every file built with SSE2 or
// more; static, so each file compiles its own with its own instruction set.

#include <emmintrin.h>

namespace vantrel {

// 8 x 8 bytes: a[i] holds row i in its low 8 bytes; out[j] holds column 2j in
// its low and column 2j + 1 in its high 8 bytes.
static inline void transpose8x8(const __m128i a[8], __m128i out[4]) {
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

}  // namespace vantrel
