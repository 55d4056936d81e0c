// The phase-table dot product of the SSE2 variant, 16 taps a step.  Same
// per-term rounding, so the same bytes.
#include <immintrin.h>

#include <cstring>

#include "audio/kernels/audio_kernels.h"
#include "audio/resampler.h"

namespace vantrel {
namespace {

// |c * x| < 2^30: the widened product never wraps its 32-bit lane.
inline __m256i addTerms(__m256i acc, __m256i c, __m256i x) {
    const __m256i lo = _mm256_mullo_epi16(c, x);
    const __m256i hi = _mm256_mulhi_epi16(c, x);
    const __m256i half = _mm256_set1_epi32(8192);
    const __m256i a = _mm256_srai_epi32(_mm256_add_epi32(_mm256_unpacklo_epi16(lo, hi), half), 14);
    const __m256i b = _mm256_srai_epi32(_mm256_add_epi32(_mm256_unpackhi_epi16(lo, hi), half), 14);
    return _mm256_add_epi32(acc, _mm256_add_epi32(a, b));
}

inline int32_t horizontalSum(__m256i v) {
    __m128i s = _mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, _MM_SHUFFLE(1, 0, 3, 2)));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtsi128_si32(s);
}

}  // namespace

uint32_t resamplerFilter_avx2(ResamplerState* state, const ResamplerPhaseTable* table,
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
        __m256i acc = _mm256_setzero_si256();
        for (uint32_t j = 0; j < rowLength; j += 16) {
            const __m256i c = _mm256_load_si256(reinterpret_cast<const __m256i*>(row + j));
            const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + j));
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
