// Stereo split and merge eight frames a step; the rest as the reference.
#include <emmintrin.h>

#include "audio/kernels/stereo_kernels.h"

namespace vantrel {

// Input is interleaved, left sample first, so a step reads 16 samples; the unaligned loads and
// stores put no alignment demand on the three buffers.
void splitStereo_sse2(const int16_t* in, int16_t* left, int16_t* right, uint32_t frames) {
    uint32_t i = 0;
    for (; i + 8 <= frames; i += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * size_t(i)));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * size_t(i) + 8));
        // Each 32-bit lane holds a pair: its halves, sign-extended, pack back
        // to 16 bits without saturating.
        const __m128i l =
            _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(a, 16), 16), _mm_srai_epi32(_mm_slli_epi32(b, 16), 16));
        // The right sample is the upper half, so one arithmetic shift extends it: lane 0xFFFE0003
        // gives right -2, left 3.
        const __m128i r = _mm_packs_epi32(_mm_srai_epi32(a, 16), _mm_srai_epi32(b, 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(left + i), l);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(right + i), r);
    }
    // With 19 frames the loop stops at i = 16, leaving 3 frames from in + 32.
    splitStereo_c(in + 2 * size_t(i), left + i, right + i, frames - i);
}

void mergeStereo_sse2(const int16_t* left, const int16_t* right, uint8_t* out, uint32_t frames) {
    uint32_t k = 0;
    // The index is widened before scaling because 4 * k would wrap in 32 bits from 2^30 frames.
    for (; k + 8 <= frames; k += 8) {
        const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(left + k));
        const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(right + k));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * size_t(k)), _mm_unpacklo_epi16(l, r));
        // The low unpack wrote frames 0 to 3, four bytes each, so frames 4 to 7 start 16 bytes on.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * size_t(k) + 16), _mm_unpackhi_epi16(l, r));
    }
    mergeStereo_c(left + k, right + k, out + 4 * size_t(k), frames - k);
}

}  // namespace vantrel
