// The high-quality stream filter on AVX2: sixteen taps a step.  Integer sums
// within 32 bits (the set-up bounds them), so the reference's values.
#include <immintrin.h>

#include <cstddef>

#include "audio/kernels/stream_kernels.h"

namespace vantrel {
namespace {

inline int32_t horizontalSum(__m256i v) {
    __m128i s = _mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, _MM_SHUFFLE(1, 0, 3, 2)));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtsi128_si32(s);
}

}  // namespace

void streamFilter_avx2(const int16_t* window, const int16_t* hi, const int16_t* lo, uint32_t rowLength,
                       uint32_t loShift, const StreamTap* taps, uint32_t count, int32_t* out) {
    const int32_t round = 1 << (loShift - 1);
    for (uint32_t k = 0; k < count; ++k) {
        const int16_t* x = window + taps[k].start;
        const int16_t* h = hi + size_t(taps[k].row) * rowLength;
        const int16_t* l = lo + size_t(taps[k].row) * rowLength;
        __m256i sumHi = _mm256_setzero_si256(), sumLo = _mm256_setzero_si256();
        for (uint32_t t = 0; t < rowLength; t += 16) {
            const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + t));
            sumHi = _mm256_add_epi32(sumHi,
                                     _mm256_madd_epi16(w, _mm256_load_si256(reinterpret_cast<const __m256i*>(h + t))));
            sumLo = _mm256_add_epi32(sumLo,
                                     _mm256_madd_epi16(w, _mm256_load_si256(reinterpret_cast<const __m256i*>(l + t))));
        }
        out[k] = horizontalSum(sumHi) + ((horizontalSum(sumLo) + round) >> loShift);
    }
}

}  // namespace vantrel
