// The high-quality stream filter on AVX-512 BW: thirty-two taps a step, a
// last sixteen on 256-bit vectors.  Integer sums within 32 bits (the set-up
// bounds them), so the reference's values.
#include <immintrin.h>

#include <cstddef>

#include "audio/kernels/stream_kernels.h"

namespace vantrel {
namespace {

// Folds sixteen lanes to eight, four, two and then one. Integer addition gives the same total in
// whatever order the lanes are added.
inline int32_t horizontalSum(__m512i v) {
    const __m256i half = _mm256_add_epi32(_mm512_castsi512_si256(v), _mm512_extracti64x4_epi64(v, 1));
    __m128i s = _mm_add_epi32(_mm256_castsi256_si128(half), _mm256_extracti128_si256(half, 1));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, _MM_SHUFFLE(1, 0, 3, 2)));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtsi128_si32(s);
}

}  // namespace

void streamFilter_avx512(const int16_t* window, const int16_t* hi, const int16_t* lo, uint32_t rowLength,
                         uint32_t loShift, const StreamTap* taps, uint32_t count, int32_t* out) {
    // Half of the divisor 2^loShift, so the shift below rounds to nearest; loShift must be at
    // least 1.
    const int32_t round = 1 << (loShift - 1);
    for (uint32_t k = 0; k < count; ++k) {
        const int16_t* x = window + taps[k].start;
        const int16_t* h = hi + size_t(taps[k].row) * rowLength;
        const int16_t* l = lo + size_t(taps[k].row) * rowLength;
        __m512i sumHi = _mm512_setzero_si512(), sumLo = _mm512_setzero_si512();
        uint32_t t = 0;
        for (; t + 32 <= rowLength; t += 32) {
            const __m512i w = _mm512_loadu_si512(x + t);
            sumHi = _mm512_add_epi32(sumHi, _mm512_madd_epi16(w, _mm512_loadu_si512(h + t)));
            sumLo = _mm512_add_epi32(sumLo, _mm512_madd_epi16(w, _mm512_loadu_si512(l + t)));
        }
        // Only a remainder of exactly sixteen taps fits here, so rowLength must be a multiple of
        // 16: 48 taps run as 32 and then 16. The aligned loads need h + t on a 32-byte boundary,
        // which such a length keeps for each row of an aligned table.
        if (t < rowLength) {
            const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + t));
            const __m256i ph = _mm256_madd_epi16(w, _mm256_load_si256(reinterpret_cast<const __m256i*>(h + t)));
            const __m256i pl = _mm256_madd_epi16(w, _mm256_load_si256(reinterpret_cast<const __m256i*>(l + t)));
            // The zero extension leaves the upper eight lanes of the sums unchanged; a plain cast
            // would leave them undefined.
            sumHi = _mm512_add_epi32(sumHi, _mm512_zextsi256_si512(ph));
            sumLo = _mm512_add_epi32(sumLo, _mm512_zextsi256_si512(pl));
        }
        out[k] = horizontalSum(sumHi) + ((horizontalSum(sumLo) + round) >> loShift);
    }
}

}  // namespace vantrel
