// The phase-table dot product of the SSE2 variant, 16 taps a step, and
// eight outputs at a time so that the horizontal sums, the gain and the
// limit run on vectors.  Same per-term rounding, so the same bytes.
#include <immintrin.h>

#include <cstring>

#include "audio/kernels/audio_kernels.h"
#include "audio/resampler.h"

namespace vantrel {
namespace {

// The eight 32-bit lanes of acc hold partial sums of rounded terms
// (c * x + 8192) >> 14; |c * x| < 2^30, so no lane ever wraps.
inline __m256i addTerms(__m256i acc, const int16_t* row, const int16_t* x) {
    const __m256i c = _mm256_load_si256(reinterpret_cast<const __m256i*>(row));
    const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x));
    const __m256i lo = _mm256_mullo_epi16(c, w);
    const __m256i hi = _mm256_mulhi_epi16(c, w);
    const __m256i half = _mm256_set1_epi32(8192);
    const __m256i a = _mm256_srai_epi32(_mm256_add_epi32(_mm256_unpacklo_epi16(lo, hi), half), 14);
    const __m256i b = _mm256_srai_epi32(_mm256_add_epi32(_mm256_unpackhi_epi16(lo, hi), half), 14);
    return _mm256_add_epi32(acc, _mm256_add_epi32(a, b));
}

template <uint32_t kRowLength>
inline __m256i dot(const int16_t* row, const int16_t* x, uint32_t rowLength) {
    const uint32_t length = kRowLength ? kRowLength : rowLength;
    __m256i acc = _mm256_setzero_si256();
    for (uint32_t j = 0; j < length; j += 16) acc = addTerms(acc, row + j, x + j);
    return acc;
}

// v = ((sum >> 2) * gain + 4096) >> 13 on every lane; |v * gain| < 2^31 as in
// the reference.
inline __m256i finish(__m256i sum, __m256i gain) {
    const __m256i v = _mm256_mullo_epi32(_mm256_srai_epi32(sum, 2), gain);
    return _mm256_srai_epi32(_mm256_add_epi32(v, _mm256_set1_epi32(4096)), 13);
}

template <uint32_t kRowLength>
uint32_t run(ResamplerState& s, const ResamplerPhaseTable& t, int16_t* out) {
    const uint32_t m = t.keyCount;
    const uint32_t rowLength = t.rowLength;
    const int16_t* base = s.window - (t.leftTaps - 1);
    const __m256i gain = _mm256_set1_epi32(static_cast<int32_t>(s.gain & 0xFFFF));
    uint32_t time = s.time;
    const uint32_t step = s.timeStep;
    // Outputs at time, time + step, ... below time + blockTime.
    const uint32_t count = static_cast<uint32_t>((uint64_t(s.blockTime) + step - 1) / step);
    auto rowOf = [&](uint32_t at) {
        const uint32_t u = (at & 32767) * m;  // < 2^23
        return t.coefficients + ((u >> 15) * 2 + ((u & 32767) == 0)) * rowLength;
    };
    uint32_t k = 0;
    for (; k + 8 <= count; k += 8) {
        __m256i acc[8];
        for (int o = 0; o < 8; ++o, time += step)
            acc[o] = dot<kRowLength>(rowOf(time), base + (time >> 15), rowLength);
        // Eight horizontal sums at once: lane o of the result is output o.
        const __m256i s01 = _mm256_hadd_epi32(acc[0], acc[1]);
        const __m256i s23 = _mm256_hadd_epi32(acc[2], acc[3]);
        const __m256i s45 = _mm256_hadd_epi32(acc[4], acc[5]);
        const __m256i s67 = _mm256_hadd_epi32(acc[6], acc[7]);
        const __m256i s0123 = _mm256_hadd_epi32(s01, s23);
        const __m256i s4567 = _mm256_hadd_epi32(s45, s67);
        const __m256i sums = _mm256_add_epi32(_mm256_permute2x128_si256(s0123, s4567, 0x20),
                                              _mm256_permute2x128_si256(s0123, s4567, 0x31));
        // Saturating pack: the limit to -32768..32767.
        const __m256i v = finish(sums, gain);
        const __m128i packed = _mm_packs_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), packed);
    }
    for (; k < count; ++k, time += step) {
        const __m256i acc = dot<kRowLength>(rowOf(time), base + (time >> 15), rowLength);
        __m128i h = _mm_add_epi32(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
        h = _mm_add_epi32(h, _mm_shuffle_epi32(h, _MM_SHUFFLE(1, 0, 3, 2)));
        h = _mm_add_epi32(h, _mm_shuffle_epi32(h, _MM_SHUFFLE(2, 3, 0, 1)));
        const __m256i v = finish(_mm256_castsi128_si256(h), gain);
        const int16_t sample = static_cast<int16_t>(_mm_cvtsi128_si32(_mm_packs_epi32(_mm256_castsi256_si128(v), _mm256_castsi256_si128(v))));
        std::memcpy(out + k, &sample, 2);  // the host's buffer may be odd
    }
    s.time = time;
    return count;
}

}  // namespace

uint32_t resamplerFilter_avx2(ResamplerState* state, const ResamplerPhaseTable* table,
                              int16_t* out) {
    // Rows of 16 (upsampling and mild downsampling) get a loop without a loop.
    if (table->rowLength == 16) return run<16>(*state, *table, out);
    return run<0>(*state, *table, out);
}

}  // namespace vantrel
