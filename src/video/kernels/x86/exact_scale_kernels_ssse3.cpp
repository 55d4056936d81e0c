#include <tmmintrin.h>

#include "video/kernels/exact_scale_kernels.h"

namespace vantrel {

namespace {

__m128i load128(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }

// Group h of block b (four outputs) before the shift.
template <int Pairs, bool Wide>
inline __attribute__((always_inline)) __m128i group4(const int16_t* in, const ExactLanePlan& plan, int32_t b,
                                                     int32_t h) {
    constexpr size_t recordBytes = Wide ? 96 : 64;
    const int16_t* at = in + plan.base[2 * b + h];
    const __m128i first = load128(at);
    const __m128i second = Wide ? load128(at + 8) : first;
    const uint8_t* record = plan.table + static_cast<size_t>(b) * Pairs * recordBytes + 16 * h;
    __m128i acc = _mm_set1_epi32(1 << 20);
    for (int p = 0; p < Pairs; ++p) {
        const uint8_t* r = record + p * recordBytes;
        __m128i pairs = _mm_shuffle_epi8(first, load128(r));
        if (Wide) pairs = _mm_or_si128(pairs, _mm_shuffle_epi8(second, load128(r + 64)));
        acc = _mm_add_epi32(acc, _mm_madd_epi16(pairs, load128(r + 32)));
    }
    return _mm_srai_epi32(acc, 21);
}

template <int Pairs, bool Wide>
void lanes(uint8_t* out, const int16_t* in, const ExactLanePlan& plan) {
    for (int32_t b = 0; b < plan.blocks; ++b) {
        // Below 2^9 after the shift: packs keeps them, packus saturates at 255.
        const __m128i v = _mm_packs_epi32(group4<Pairs, Wide>(in, plan, b, 0), group4<Pairs, Wide>(in, plan, b, 1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 8 * b), _mm_packus_epi16(v, v));
    }
}

}  // namespace

void exactHorizontalLanes_ssse3(uint8_t* out, const int16_t* in, const ExactLanePlan& plan) {
    if (plan.window == 8)
        plan.pairs == 1 ? lanes<1, false>(out, in, plan) : lanes<2, false>(out, in, plan);
    else
        plan.pairs == 1 ? lanes<1, true>(out, in, plan) : lanes<2, true>(out, in, plan);
}

}  // namespace vantrel
