// AVX2 row of the fast downscaler at any step, through its plane's column
// plan.  Every output is the scalar reference's byte.
#if defined(__i386__) || defined(__x86_64__)

#include <immintrin.h>

#include <cstddef>

#include "video/kernels/decimate_kernels.h"

namespace vantrel {

namespace {

inline __m128i load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// A window of one chunk in each 128-bit lane: pshufb stays within lanes.
inline __m256i load2(const uint8_t* low, const uint8_t* high) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(load(low)), load(high), 1);
}

// The SSSE3 row's chunk (see there) for chunks c and c + 1 at once, from
// a and b, whose shuffles lie side by side in the plan.
template <int kWindows, bool kPair>
inline __m256i chunkPair(const uint8_t* a, const uint8_t* b, size_t halfStep, const uint8_t* masks) {
    __m256i out = _mm256_setzero_si256();
    for (int w = 0; w < kWindows; ++w) {
        __m256i v = load2(a + 16 * w, b + 16 * w);
        if (kPair) v = _mm256_avg_epu8(v, load2(a + halfStep + 16 * w, b + halfStep + 16 * w));
        const __m256i mask = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(masks + 32 * w));
        out = _mm256_or_si256(out, _mm256_shuffle_epi8(v, mask));
    }
    return out;
}

template <int kWindows, bool kPair>
inline __m128i chunk(const uint8_t* s, size_t halfStep, const uint8_t* masks) {
    __m128i out = _mm_setzero_si128();
    for (int w = 0; w < kWindows; ++w) {
        __m128i v = load(s + 16 * w);
        if (kPair) v = _mm_avg_epu8(v, load(s + halfStep + 16 * w));
        out = _mm_or_si128(out, _mm_shuffle_epi8(v, load(masks + 32 * w)));
    }
    return out;
}

template <int kWindows, bool kPair>
void chunks(uint8_t* dst, const uint8_t* srcRow, int32_t columns, const DecimatePlan& plan) {
    // Locals, not the plan's fields: the stores could change those as far
    // as the compiler knows.
    const size_t halfStep = static_cast<size_t>(plan.halfStep);
    const int32_t full = plan.chunks, count = plan.chunks + plan.lastChunk;
    const uint32_t* const first = plan.first;
    const uint8_t* const masks = plan.masks;
    // A chunk's shuffles: see DecimatePlan::mask.
    auto masksOf = [masks](int32_t c) {
        return masks + 32 * kWindows * static_cast<size_t>(c >> 1) + 16 * static_cast<size_t>(c & 1);
    };
    int32_t c = 0;
    for (; c + 2 <= full; c += 2)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 16 * size_t(c)),
                            chunkPair<kWindows, kPair>(srcRow + first[c], srcRow + first[c + 1], halfStep, masksOf(c)));
    for (; c < count; ++c) {
        const size_t out = c < full ? 16 * size_t(c) : size_t(columns) - 16;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + out),
                         chunk<kWindows, kPair>(srcRow + first[c], halfStep, masksOf(c)));
    }
}

using Chunks = void(uint8_t*, const uint8_t*, int32_t, const DecimatePlan&);

template <bool kPair>
Chunks* chunksFor(int32_t windows) {
    static constexpr Chunks* table[8] = {chunks<1, kPair>, chunks<2, kPair>, chunks<3, kPair>, chunks<4, kPair>,
                                         chunks<5, kPair>, chunks<6, kPair>, chunks<7, kPair>, chunks<8, kPair>};
    return table[windows - 1];
}

}  // namespace

void decimateRow_avx2(uint8_t* dst, const uint8_t* srcRow, int32_t columns, const DecimatePlan& plan) {
    if (plan.chunks + plan.lastChunk > 0)
        (plan.halfStep ? chunksFor<true> : chunksFor<false>)(plan.windows)(dst, srcRow, columns, plan);
    const int32_t done = plan.lastChunk ? columns : 16 * plan.chunks;
    decimateColumns_c(dst, srcRow, done, columns, plan.stepFixed, plan.halfStep);
}

}  // namespace vantrel

#endif
