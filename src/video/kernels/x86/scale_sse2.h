// Helpers of the SSE2 passes of the general scaler, for the files compiled
// with SSE2.
#pragma once

#include <emmintrin.h>

namespace vantrel {
namespace {

// Truncated sums to bytes: the low 8 bits of each, as the reference keeps
// them (the mask makes the saturating packs exact for any value).
inline __m128i bytesOf(__m128 a0, __m128 a1, __m128 a2, __m128 a3) {
    const __m128i low = _mm_set1_epi32(0xFF);
    const __m128i i0 = _mm_and_si128(_mm_cvttps_epi32(a0), low);
    const __m128i i1 = _mm_and_si128(_mm_cvttps_epi32(a1), low);
    const __m128i i2 = _mm_and_si128(_mm_cvttps_epi32(a2), low);
    const __m128i i3 = _mm_and_si128(_mm_cvttps_epi32(a3), low);
    return _mm_packus_epi16(_mm_packs_epi32(i0, i1), _mm_packs_epi32(i2, i3));
}

// The same for sums known to lie in 0..255: the packs are exact unmasked.
inline __m128i bytesOfInRange(__m128 a0, __m128 a1, __m128 a2, __m128 a3) {
    return _mm_packus_epi16(_mm_packs_epi32(_mm_cvttps_epi32(a0), _mm_cvttps_epi32(a1)),
                            _mm_packs_epi32(_mm_cvttps_epi32(a2), _mm_cvttps_epi32(a3)));
}

}  // namespace
}  // namespace vantrel
