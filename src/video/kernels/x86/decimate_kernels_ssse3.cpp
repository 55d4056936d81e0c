// SSSE3 rows of the fast downscaler.  Every output is the scalar reference's
// byte.
#if defined(__i386__) || defined(__x86_64__)

#include <tmmintrin.h>

#include <cstddef>
#include <cstring>

#include "video/kernels/decimate_kernels.h"
#include "video/kernels/decimate_plan_rows.h"
#include "video/kernels/decimate_thirds.h"

namespace vantrel {

namespace {

// Sixteen outputs of the quarter step from 64 bytes: the words of
// (S[4j], S[4j + 2]) packed to byte pairs, then the rounded mean of each
// pair as the half step takes it (maddubs against ones, pavgw against
// zero).  The pairs sit at bytes 0 and 2 of each 32-bit lane, or at 1 and 3
// for a load one byte earlier (`early`), the row's last block.
template <bool kEarly>
inline __m128i quarterMeans(const uint8_t* s) {
    const __m128i even = _mm_set1_epi16(0x00FF);
    const __m128i ones = _mm_set1_epi8(1);
    const __m128i zero = _mm_setzero_si128();
    __m128i w[4];
    for (int q = 0; q < 4; ++q) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16 * q));
        w[q] = kEarly ? _mm_srli_epi16(v, 8) : _mm_and_si128(v, even);
    }
    const __m128i a = _mm_maddubs_epi16(_mm_packus_epi16(w[0], w[1]), ones);
    const __m128i b = _mm_maddubs_epi16(_mm_packus_epi16(w[2], w[3]), ones);
    return _mm_packus_epi16(_mm_avg_epu16(a, zero), _mm_avg_epu16(b, zero));
}

// The windows' shuffles of the steps of thirds: 4/3's, and 8/3's placing
// a window's outputs from byte 0 or from byte 6.
constexpr auto kFourThirdsShuffles = thirdsShuffles<kDecimateFourThirdsStep.stepFixed, 16>(0, -1, 0);
constexpr auto kEightThirdsLow = thirdsShuffles<kDecimateEightThirdsStep.stepFixed, 16>(0, -1, 0);
constexpr auto kEightThirdsHigh = thirdsShuffles<kDecimateEightThirdsStep.stepFixed, 16>(6, -1, 0);

inline __m128i shuffleOf(const int8_t* bytes) { return _mm_load_si128(reinterpret_cast<const __m128i*>(bytes)); }

// The first twelve or six bytes of v, nothing after them.
inline void storeTwelve(uint8_t* d, __m128i v) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d), v);
    const uint32_t last = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(v, 8)));
    std::memcpy(d + 8, &last, 4);
}
inline void storeSix(uint8_t* d, __m128i v) {
    const uint32_t first = static_cast<uint32_t>(_mm_cvtsi128_si32(v));
    const uint16_t last = static_cast<uint16_t>(_mm_extract_epi16(v, 2));
    std::memcpy(d, &first, 4);
    std::memcpy(d + 4, &last, 2);
}

// Each window's bytes and their rounded means with the byte after (pavgb is
// the rule's (a + b + 1) >> 1): one shuffle of these is a window of 8/3.
inline __m128i pairMeans(const uint8_t* s) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    return _mm_avg_epu8(v, _mm_srli_si128(v, 1));
}

}  // namespace

void decimateRowHalf_ssse3(uint8_t* dst, const uint8_t* srcRow, int32_t columns, const uint8_t* nextRow) {
    // The AVX2 row's pair sums (maddubs against ones, then pavgw against
    // zero: (sum + 1) >> 1) at half the width: one operation fewer per
    // sixteen outputs than SSE2's masks and byte means, and the row is read
    // at the speed of the cache.  One prefetch of the next row per line read.
    const __m128i ones = _mm_set1_epi8(1);
    const __m128i zero = _mm_setzero_si128();
    int32_t j = 0;
    for (; j + 32 <= columns; j += 32) {
        const uint8_t* s = srcRow + 2 * static_cast<size_t>(j);
        __builtin_prefetch(nextRow + 2 * static_cast<size_t>(j), 0, 0);
        for (int half = 0; half < 2; ++half) {
            const uint8_t* h = s + 32 * half;
            const __m128i a = _mm_maddubs_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h)), ones);
            const __m128i b = _mm_maddubs_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h + 16)), ones);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + j + 16 * half),
                             _mm_packus_epi16(_mm_avg_epu16(a, zero), _mm_avg_epu16(b, zero)));
        }
    }
    if (j < columns) decimateRowHalf_c(dst + j, srcRow + 2 * static_cast<size_t>(j), columns - j, nullptr);
}

void decimateRowTwoThirds_ssse3(uint8_t* dst, const uint8_t* srcRow, int32_t columns, const uint8_t*) {
    // Sixteen outputs from bytes 0..22 of each 24: the first eight from a
    // load at the block's start, the last eight from one at byte 7, which
    // ends on the block's last byte read, so no step reads past its block.
    const __m128i pickLow = _mm_setr_epi8(0, 1, 3, 4, 6, 7, 9, 10, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i pickHigh = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, 5, 6, 8, 9, 11, 12, 14, 15);
    int32_t j = 0;
    for (const uint8_t* s = srcRow; j + 16 <= columns; j += 16, s += 24) {
        const __m128i lo = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)), pickLow);
        const __m128i hi = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 7)), pickHigh);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + j), _mm_or_si128(lo, hi));
    }
    if (j < columns) decimateRowTwoThirds_c(dst + j, srcRow + static_cast<size_t>(j) / 2 * 3, columns - j, nullptr);
}

void decimateRowQuarter_ssse3(uint8_t* dst, const uint8_t* srcRow, int32_t columns, const uint8_t* nextRow) {
    // As the SSE2 row: a block goes while an output follows it, and the
    // row's last sixteen load from one byte earlier.
    int32_t j = 0;
    for (; j + 16 < columns; j += 16) {
        __builtin_prefetch(nextRow + 4 * static_cast<size_t>(j), 0, 0);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + j), quarterMeans<false>(srcRow + 4 * static_cast<size_t>(j)));
    }
    if (j < columns && columns > 16) {
        const size_t last = static_cast<size_t>(columns) - 16;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + last), quarterMeans<true>(srcRow + 4 * last - 1));
        return;
    }
    if (j < columns) decimateRowQuarter_c(dst + j, srcRow + 4 * static_cast<size_t>(j), columns - j, nullptr);
}

void decimateRowFourThirds_ssse3(uint8_t* dst, const uint8_t* srcRow, int32_t columns, const uint8_t* nextRow) {
    // Twelve outputs a window, one shuffle.  Four windows go to three
    // stores of sixteen, joined by byte shifts, none over another: measured
    // faster than a store a window twelve bytes apart.  The rest of a run a
    // window a store, the last twelve bytes wide.
    constexpr int32_t kStep = kDecimateFourThirdsStep.stepFixed;
    decimateThirdsRow<kStep, 0>(
        dst, srcRow, columns, nextRow, [&](uint8_t* d, const uint8_t* s, int pattern, int32_t windows) {
            const __m128i m = shuffleOf(kFourThirdsShuffles.bytes[pattern]);
            auto window = [&](const uint8_t* at) {
                return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), m);
            };
            int32_t w = 0;
            for (; w + 4 <= windows; w += 4, s += 64, d += 48) {
                const __m128i a = window(s), b = window(s + 16), c = window(s + 32), e = window(s + 48);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_or_si128(a, _mm_slli_si128(b, 12)));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16),
                                 _mm_or_si128(_mm_srli_si128(b, 4), _mm_slli_si128(c, 8)));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 32),
                                 _mm_or_si128(_mm_srli_si128(c, 8), _mm_slli_si128(e, 4)));
            }
            if (w == windows) return;
            for (; w + 1 < windows; ++w, s += 16, d += 12) _mm_storeu_si128(reinterpret_cast<__m128i*>(d), window(s));
            storeTwelve(d, window(s));
        });
}

void decimateRowEightThirds_ssse3(uint8_t* dst, const uint8_t* srcRow, int32_t columns, const uint8_t* nextRow) {
    // Six outputs a window from its pair means; two windows' shuffles, one
    // placing from byte 6, make twelve outputs a store, sixteen bytes wide
    // while a window follows.
    constexpr int32_t kStep = kDecimateEightThirdsStep.stepFixed;
    decimateThirdsRow<kStep, 1>(dst, srcRow, columns, nextRow,
                                [&](uint8_t* d, const uint8_t* s, int pattern, int32_t windows) {
                                    const __m128i lo = shuffleOf(kEightThirdsLow.bytes[pattern]);
                                    const __m128i hi = shuffleOf(kEightThirdsHigh.bytes[pattern]);
                                    int32_t w = 0;
                                    for (; w + 2 <= windows; w += 2, s += 32, d += 12) {
                                        const __m128i a = _mm_shuffle_epi8(pairMeans(s), lo);
                                        const __m128i b = _mm_shuffle_epi8(pairMeans(s + 16), hi);
                                        if (w + 2 < windows)
                                            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_or_si128(a, b));
                                        else
                                            storeTwelve(d, _mm_or_si128(a, b));
                                    }
                                    if (w < windows) storeSix(d, _mm_shuffle_epi8(pairMeans(s), lo));
                                });
}

// Flattened: the rows inlined into the walk, no call a row.
__attribute__((flatten)) void decimatePlaneFixed_ssse3(const DecimateRows& rows, const DecimatePlan& plan) {
    decimateFixedStepPlane<decimateRowHalf_ssse3, decimateRowTwoThirds_ssse3, decimateRowQuarter_ssse3,
                           decimateRowFourThirds_ssse3, decimateRowEightThirds_ssse3>(rows, plan);
}

}  // namespace vantrel

#endif
