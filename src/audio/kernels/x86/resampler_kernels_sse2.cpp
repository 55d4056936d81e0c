// The converter's filter as one dot product per output: the phase table
// holds, for each phase, the taps of both wings in window order.  Every
// product is rounded on its own before the sum, as the reference does, so
// the bytes are the same.  Four outputs at a time share the horizontal sums,
// the gain and the limit.
#include <emmintrin.h>

#include <cstring>

#include "audio/kernels/resampler_kernels.h"
#include "audio/kernels/x86/move_sse2.h"

namespace vantrel {
namespace {

// The sum of rounded terms (c * x + 8192) >> 14 over a row.  With the
// product p = 65536 hi + lo (lo unsigned), each term is 4 hi + (lo + 8192)
// >> 14: the high halves are summed four times in 32 bits, the carries
// (0 to 4 each) in 16 bits.  pavgw gives (lo + 8192) >> 1 without losing
// the seventeenth bit.
template <uint32_t kRowLength>
__attribute__((always_inline)) inline __m128i dot(const int16_t* row, const int16_t* x, uint32_t rowLength) {
    const uint32_t length = kRowLength ? kRowLength : rowLength;
    const __m128i four = _mm_set1_epi16(4);
    const __m128i half = _mm_set1_epi16(8191);
    __m128i acc = _mm_setzero_si128();
    __m128i carries = _mm_setzero_si128();
    // Rows are whole multiples of 16 taps.  |hi| <= 16384, so two high
    // halves add in 16 bits before they are widened.
#pragma GCC unroll 8
    for (uint32_t j = 0; j < length; j += 16) {
        const __m128i c0 = _mm_load_si128(reinterpret_cast<const __m128i*>(row + j));
        const __m128i c1 = _mm_load_si128(reinterpret_cast<const __m128i*>(row + j + 8));
        const __m128i w0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + j));
        const __m128i w1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + j + 8));
        const __m128i hi = _mm_add_epi16(_mm_mulhi_epi16(c0, w0), _mm_mulhi_epi16(c1, w1));
        acc = _mm_add_epi32(acc, _mm_madd_epi16(hi, four));
        carries = _mm_add_epi16(carries, _mm_srli_epi16(_mm_avg_epu16(_mm_mullo_epi16(c0, w0), half), 13));
        carries = _mm_add_epi16(carries, _mm_srli_epi16(_mm_avg_epu16(_mm_mullo_epi16(c1, w1), half), 13));
    }
    // At most 4 per tap: a lane's carries stay far below 2^15.
    return _mm_add_epi32(acc, _mm_madd_epi16(carries, _mm_set1_epi16(1)));
}

// v = ((sum >> 2) * gain + 4096) >> 13 on 4 lanes.  SSE2 has no 32-bit low
// multiply: the low halves of two unsigned 64-bit products are the same
// bits.  |v * gain| < 2^31 as in the reference.
inline __m128i finish(__m128i sum, __m128i gain) {
    const __m128i v = _mm_srai_epi32(sum, 2);
    const __m128i even = _mm_mul_epu32(v, gain);
    const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(v, 32), gain);
    const __m128i product = _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                                               _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
    return _mm_srai_epi32(_mm_add_epi32(product, _mm_set1_epi32(4096)), 13);
}

template <uint32_t kRowLength>
uint32_t run(ResamplerState* state, const ResamplerPhaseTable* table, int16_t* out) {
    ResamplerState& s = *state;
    const ResamplerPhaseTable& t = *table;
    const uint32_t m = t.keyCount;
    const uint32_t rowLength = t.rowLength;
    const __m128i gain = _mm_set1_epi32(static_cast<int32_t>(s.gain & 0xFFFF));
    const PhaseRun p = phaseRun(s, t);
    const int16_t* base = p.base;
    const uint32_t step = p.step, count = p.count;
    uint32_t time = p.time;
    uint32_t k = 0;
    for (; k + 4 <= count; k += 4) {
        __m128i a[4];
#pragma GCC unroll 4
        for (int o = 0; o < 4; ++o, time += step)
            a[o] = dot<kRowLength>(phaseRow(t.coefficients, m, rowLength, time), base + (time >> 15), rowLength);
        // Transposed sums: lane o of the result is output o.
        const __m128i s01 = _mm_add_epi32(_mm_unpacklo_epi32(a[0], a[1]), _mm_unpackhi_epi32(a[0], a[1]));
        const __m128i s23 = _mm_add_epi32(_mm_unpacklo_epi32(a[2], a[3]), _mm_unpackhi_epi32(a[2], a[3]));
        const __m128i sums = _mm_add_epi32(_mm_unpacklo_epi64(s01, s23), _mm_unpackhi_epi64(s01, s23));
        // Saturating pack: the limit to -32768..32767.
        const __m128i v = finish(sums, gain);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + k), _mm_packs_epi32(v, v));
    }
    for (; k < count; ++k, time += step) {
        __m128i h = dot<kRowLength>(phaseRow(t.coefficients, m, rowLength, time), base + (time >> 15), rowLength);
        h = _mm_add_epi32(h, _mm_shuffle_epi32(h, _MM_SHUFFLE(1, 0, 3, 2)));
        h = _mm_add_epi32(h, _mm_shuffle_epi32(h, _MM_SHUFFLE(2, 3, 0, 1)));
        const __m128i v = finish(h, gain);
        const int16_t sample = static_cast<int16_t>(_mm_cvtsi128_si32(_mm_packs_epi32(v, v)));
        std::memcpy(out + k, &sample, 2);  // the host's buffer may be odd
    }
    s.time = time;
    return count;
}

}  // namespace

ResamplerFilterFn planResamplerFilter_sse2(const ResamplerState&, const ResamplerPhaseTable& table) {
    return table.rowLength == 16 ? run<16> : run<0>;
}

// Each step loads all it moves before it stores, so a destination below
// the source may overlap it.
void moveSamples_sse2(int16_t* dst, const int16_t* src, uint32_t count) {
    uint32_t i = 0;
    for (; i + 32 <= count; i += 32) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 8));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 16));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 24));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), a);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 8), b);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 16), c);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 24), d);
    }
    for (; i + 8 <= count; i += 8)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)));
    moveLastSamples_sse2(dst, src, i, count);
}

}  // namespace vantrel
