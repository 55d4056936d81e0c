#pragma once
// The pair rows at 128 bits, for the file of each x86 level to compile with
// its own instructions (the SSSE3 one with kPairShuffle).  Each returns the
// outputs it wrote, a whole number of groups that read no byte past the
// rule's last; the reference takes the rest.
#include <emmintrin.h>
#if defined(__SSSE3__)
#include <tmmintrin.h>
#endif

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vantrel {
namespace {

// The low word of each 32-bit lane of a and b, in order: sign-extended, the
// signed pack gives its bits back.
inline __m128i packLowWords(__m128i a, __m128i b) {
    return _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(a, 16), 16), _mm_srai_epi32(_mm_slli_epi32(b, 16), 16));
}

// Step 2: pavgb of each pair with the next one lands in the low word of each
// 32-bit lane.  Eight outputs from 32 bytes, all of them read.
inline int32_t pairHalf128(uint8_t* dst, const uint8_t* src, int32_t columns) {
    int32_t j = 0;
    for (; j + 8 <= columns; j += 8) {
        const uint8_t* s = src + 4 * static_cast<size_t>(j);
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
        const __m128i ma = _mm_avg_epu8(a, _mm_srli_epi32(a, 16));
        const __m128i mb = _mm_avg_epu8(b, _mm_srli_epi32(b, 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * static_cast<size_t>(j)), packLowWords(ma, mb));
    }
    return j;
}

// Step 4: the pairs 4j and 4j + 2 meet in the low word of each 64-bit lane.
// Eight outputs from 64 bytes, whose last two the rule leaves unread: a
// group runs only with a column after it.
inline int32_t pairQuarter128(uint8_t* dst, const uint8_t* src, int32_t columns) {
    int32_t j = 0;
    for (; j + 9 <= columns; j += 8) {
        const uint8_t* s = src + 8 * static_cast<size_t>(j);
        __m128i m[4];
        for (int k = 0; k < 4; ++k) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16 * k));
            // Lanes 0 and 2 to the low half.
            m[k] = _mm_shuffle_epi32(_mm_avg_epu8(x, _mm_srli_epi64(x, 32)), _MM_SHUFFLE(3, 1, 2, 0));
        }
        const __m128i lo = _mm_unpacklo_epi64(m[0], m[1]), hi = _mm_unpacklo_epi64(m[2], m[3]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * static_cast<size_t>(j)), packLowWords(lo, hi));
    }
    return j;
}

#if defined(__SSSE3__)
// Step 1.5: of every three pairs the first two.  Eight outputs from 22
// bytes: sixteen shuffled, the last four loaded on their own.
inline int32_t pairTwoThirds128(uint8_t* dst, const uint8_t* src, int32_t columns) {
    const __m128i pick = _mm_setr_epi8(0, 1, 2, 3, 6, 7, 8, 9, 12, 13, 14, 15, -1, -1, -1, -1);
    int32_t j = 0;
    for (; j + 8 <= columns; j += 8) {
        const uint8_t* s = src + 3 * static_cast<size_t>(j);
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        int32_t last;
        std::memcpy(&last, s + 18, 4);
        const __m128i out = _mm_or_si128(_mm_shuffle_epi8(a, pick), _mm_slli_si128(_mm_cvtsi32_si128(last), 12));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * static_cast<size_t>(j)), out);
    }
    return j;
}
#endif

}  // namespace
}  // namespace vantrel
