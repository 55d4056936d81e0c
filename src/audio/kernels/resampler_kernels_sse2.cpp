// The converter's filter as one dot product per output: the phase table
// holds, for each phase, the taps of both wings in window order.  Every
// product is widened to 32 bits and rounded on its own before the sum, as
// the reference does, so the bytes are the same.
#include <emmintrin.h>

#include <cstring>

#include "audio/kernels/audio_kernels.h"
#include "audio/resampler.h"

namespace vantrel {
namespace {

// Rounded terms (c * x + 8192) >> 14 of 8 lanes, summed in pairs into acc.
// |c * x| < 2^30, so the 32-bit lane never wraps.
inline __m128i addTerms(__m128i acc, __m128i c, __m128i x) {
    const __m128i lo = _mm_mullo_epi16(c, x);
    const __m128i hi = _mm_mulhi_epi16(c, x);
    const __m128i half = _mm_set1_epi32(8192);
    const __m128i a = _mm_srai_epi32(_mm_add_epi32(_mm_unpacklo_epi16(lo, hi), half), 14);
    const __m128i b = _mm_srai_epi32(_mm_add_epi32(_mm_unpackhi_epi16(lo, hi), half), 14);
    return _mm_add_epi32(acc, _mm_add_epi32(a, b));
}

inline int32_t horizontalSum(__m128i v) {
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtsi128_si32(v);
}

}  // namespace

uint32_t resamplerFilter_sse2(ResamplerState* state, const ResamplerPhaseTable* table,
                              int16_t* out) {
    ResamplerState& s = *state;
    const uint32_t m = table->keyCount;
    const uint32_t rowLength = table->rowLength;
    const int16_t* base = s.window - (table->leftTaps - 1);
    const int32_t gain = static_cast<int32_t>(s.gain & 0xFFFF);
    uint32_t time = s.time;
    const uint32_t end = time + s.blockTime;
    uint32_t count = 0;
    while (time < end) {
        const uint32_t u = (time & 32767) * m;  // < 2^23
        const int16_t* row = table->coefficients + ((u >> 15) * 2 + ((u & 32767) == 0)) * rowLength;
        const int16_t* x = base + (time >> 15);
        __m128i acc = _mm_setzero_si128();
        for (uint32_t j = 0; j < rowLength; j += 8) {
            const __m128i c = _mm_load_si128(reinterpret_cast<const __m128i*>(row + j));
            const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + j));
            acc = addTerms(acc, c, w);
        }
        // Guard bits for the Q13 gain; |v * gain| < 2^31 as in the reference.
        const int32_t v = ((horizontalSum(acc) >> 2) * gain + 4096) >> 13;
        const int16_t sample = static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
        std::memcpy(out + count++, &sample, 2);  // the host's buffer may be odd
        time += s.timeStep;
    }
    s.time = time;
    return count;
}

}  // namespace vantrel
