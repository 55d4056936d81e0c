// AVX2 rows of the fast downscaler.  Every output is the scalar reference's
// byte.
#if defined(__i386__) || defined(__x86_64__)

#include <immintrin.h>

#include <cstddef>
#include <cstring>

#include "video/kernels/decimate_kernels.h"
#include "video/kernels/decimate_plan_rows.h"
#include "video/kernels/decimate_thirds.h"

namespace vantrel {

namespace {

// Thirty-two outputs of the quarter step from 128 bytes, the SSSE3 row's
// way: the words of (S[4j], S[4j + 2]) packed to byte pairs, the rounded
// mean of each pair, packed again.  The packs work within 128-bit lanes,
// which leaves the outputs in groups of four in the order 0 2 4 6 1 3 5 7:
// one permute puts them back.  The pairs sit at bytes 0 and 2 of each
// 32-bit lane, or at 1 and 3 for a load one byte earlier (`early`).
template <bool kEarly>
inline __m256i quarterMeans(const uint8_t* s) {
    const __m256i even = _mm256_set1_epi16(0x00FF);
    const __m256i ones = _mm256_set1_epi8(1);
    const __m256i zero = _mm256_setzero_si256();
    __m256i w[4];
    for (int q = 0; q < 4; ++q) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 32 * q));
        w[q] = kEarly ? _mm256_srli_epi16(v, 8) : _mm256_and_si256(v, even);
    }
    const __m256i a = _mm256_maddubs_epi16(_mm256_packus_epi16(w[0], w[1]), ones);
    const __m256i b = _mm256_maddubs_epi16(_mm256_packus_epi16(w[2], w[3]), ones);
    const __m256i m = _mm256_packus_epi16(_mm256_avg_epu16(a, zero), _mm256_avg_epu16(b, zero));
    return _mm256_permutevar8x32_epi32(m, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

// The shuffles of two windows of the steps of thirds, one a 128-bit lane:
// 4/3's each to its lane's first twelve bytes, 8/3's the high lane's six
// outputs from its byte 6, after the low lane's when the lanes are ORed.
constexpr auto kFourThirdsShuffles = thirdsShuffles<kDecimateFourThirdsStep.stepFixed, 32>(0, 16, 0);
constexpr auto kEightThirdsShuffles = thirdsShuffles<kDecimateEightThirdsStep.stepFixed, 32>(0, 22, 0);

inline __m256i shuffleOf(const int8_t* bytes) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(bytes)); }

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

}  // namespace

void decimateRowHalf_avx2(uint8_t* dst, const uint8_t* srcRow, int32_t columns, const uint8_t* nextRow) {
    // maddubs against ones sums each pair into 16 bits; pavgw against zero
    // is (sum + 1) >> 1, the reference's rounding.  Fewer operations than
    // separating the even and odd bytes, which matters here: at this step
    // the row is read at the speed of the cache.  Each step reads one cache
    // line of the row and asks for the same line of the next: spread out,
    // the prefetches do not wait for each other's misses.
    const __m256i ones = _mm256_set1_epi8(1);
    const __m256i zero = _mm256_setzero_si256();
    int32_t j = 0;
    for (; j + 32 <= columns; j += 32) {
        const uint8_t* s = srcRow + 2 * static_cast<size_t>(j);
        __builtin_prefetch(nextRow + 2 * static_cast<size_t>(j), 0, 0);
        const __m256i a = _mm256_maddubs_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s)), ones);
        const __m256i b = _mm256_maddubs_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 32)), ones);
        const __m256i m = _mm256_packus_epi16(_mm256_avg_epu16(a, zero), _mm256_avg_epu16(b, zero));
        // packus works within 128-bit lanes: put the quarters back in order.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + j), _mm256_permute4x64_epi64(m, 0xD8));
    }
    if (j < columns) decimateRowHalf_c(dst + j, srcRow + 2 * static_cast<size_t>(j), columns - j, nullptr);
}

void decimateRowTwoThirds_avx2(uint8_t* dst, const uint8_t* srcRow, int32_t columns, const uint8_t*) {
    // The SSSE3 row's two loads and shuffles per sixteen outputs, for two
    // blocks of 24 bytes at once: each 128-bit lane shuffles its own block.
    // The loads end on the blocks' last bytes read.
    const __m256i pickLow = _mm256_setr_epi8(0, 1, 3, 4, 6, 7, 9, 10, -1, -1, -1, -1, -1, -1, -1, -1,  //
                                             0, 1, 3, 4, 6, 7, 9, 10, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m256i pickHigh = _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, 5, 6, 8, 9, 11, 12, 14, 15,  //
                                              -1, -1, -1, -1, -1, -1, -1, -1, 5, 6, 8, 9, 11, 12, 14, 15);
    int32_t j = 0;
    for (const uint8_t* s = srcRow; j + 32 <= columns; j += 32, s += 48) {
        const __m256i a =
            _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s))),
                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 24)), 1);
        const __m256i b =
            _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 7))),
                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 31)), 1);
        const __m256i out = _mm256_or_si256(_mm256_shuffle_epi8(a, pickLow), _mm256_shuffle_epi8(b, pickHigh));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + j), out);
    }
    // One more block of sixteen at 128 bits, each lane's shuffle alone.
    if (j + 16 <= columns) {
        const uint8_t* s = srcRow + static_cast<size_t>(j) / 2 * 3;
        const __m128i lo =
            _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)), _mm256_castsi256_si128(pickLow));
        const __m128i hi = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 7)),
                                            _mm256_castsi256_si128(pickHigh));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + j), _mm_or_si128(lo, hi));
        j += 16;
    }
    if (j < columns) decimateRowTwoThirds_c(dst + j, srcRow + static_cast<size_t>(j) / 2 * 3, columns - j, nullptr);
}

void decimateRowQuarter_avx2(uint8_t* dst, const uint8_t* srcRow, int32_t columns, const uint8_t* nextRow) {
    // A block of 32 loads 128 bytes, one past its last output's second
    // sample: a block goes while an output follows it, and the row's last
    // 32 load from one byte earlier, ending on the row's last byte.  Each
    // block asks for the same two lines of the next row.  Rows of 32 or
    // fewer outputs take the SSE2 row.
    if (columns <= 32) {
        decimateRowQuarter_sse2(dst, srcRow, columns, nextRow);
        return;
    }
    int32_t j = 0;
    for (; j + 32 < columns; j += 32) {
        const size_t x = 4 * static_cast<size_t>(j);
        __builtin_prefetch(nextRow + x, 0, 0);
        __builtin_prefetch(nextRow + x + 64, 0, 0);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + j), quarterMeans<false>(srcRow + x));
    }
    const size_t last = static_cast<size_t>(columns) - 32;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + last), quarterMeans<true>(srcRow + 4 * last - 1));
}

void decimateRowFourThirds_avx2(uint8_t* dst, const uint8_t* srcRow, int32_t columns, const uint8_t* nextRow) {
    // Four windows from two loads, one a lane, each shuffled to its twelve
    // outputs; permutes and a blend join the four dozen into a store of 32
    // bytes and one of 16, none over another (overlapping stores 24 bytes
    // apart split cache lines too often).  The last windows of a run as the
    // SSSE3 row stores them.
    constexpr int32_t kStep = kDecimateFourThirdsStep.stepFixed;
    const __m256i firstJoin = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 6, 6);
    const __m256i secondJoin = _mm256_setr_epi32(0, 0, 0, 0, 0, 0, 0, 1);
    const __m256i lastJoin = _mm256_setr_epi32(2, 4, 5, 6, 6, 6, 6, 6);
    decimateThirdsRow<kStep, 0>(
        dst, srcRow, columns, nextRow, [&](uint8_t* d, const uint8_t* s, int pattern, int32_t windows) {
            const __m256i m = shuffleOf(kFourThirdsShuffles.bytes[pattern]);
            int32_t w = 0;
            for (; w + 4 <= windows; w += 4, s += 64, d += 48) {
                const __m256i a = _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s)), m);
                const __m256i b = _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 32)), m);
                const __m256i first = _mm256_blend_epi32(_mm256_permutevar8x32_epi32(a, firstJoin),
                                                         _mm256_permutevar8x32_epi32(b, secondJoin), 0xC0);
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), first);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 32),
                                 _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(b, lastJoin)));
            }
            if (w == windows) return;
            for (; w + 1 < windows; ++w, s += 16, d += 12) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_shuffle_epi8(v, _mm256_castsi256_si128(m)));
            }
            storeTwelve(
                d, _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)), _mm256_castsi256_si128(m)));
        });
}

void decimateRowEightThirds_avx2(uint8_t* dst, const uint8_t* srcRow, int32_t columns, const uint8_t* nextRow) {
    // Two windows a load, one a lane: the pair means of each (pavgb is the
    // rule's rounding), shuffled to six outputs, the high lane's from byte
    // 6, joined by an OR of the lanes into twelve outputs a store, sixteen
    // bytes wide while a window follows.
    constexpr int32_t kStep = kDecimateEightThirdsStep.stepFixed;
    decimateThirdsRow<kStep, 1>(
        dst, srcRow, columns, nextRow, [&](uint8_t* d, const uint8_t* s, int pattern, int32_t windows) {
            const __m256i m = shuffleOf(kEightThirdsShuffles.bytes[pattern]);
            int32_t w = 0;
            for (; w + 2 <= windows; w += 2, s += 32, d += 12) {
                const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
                const __m256i o = _mm256_shuffle_epi8(_mm256_avg_epu8(v, _mm256_srli_si256(v, 1)), m);
                const __m128i both = _mm_or_si128(_mm256_castsi256_si128(o), _mm256_extracti128_si256(o, 1));
                if (w + 2 < windows)
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), both);
                else
                    storeTwelve(d, both);
            }
            if (w < windows) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
                storeSix(d, _mm_shuffle_epi8(_mm_avg_epu8(v, _mm_srli_si128(v, 1)), _mm256_castsi256_si128(m)));
            }
        });
}

// Flattened: the rows inlined into the walk, no call a row.
__attribute__((flatten)) void decimatePlaneFixed_avx2(const DecimateRows& rows, const DecimatePlan& plan) {
    decimateFixedStepPlane<decimateRowHalf_avx2, decimateRowTwoThirds_avx2, decimateRowQuarter_avx2,
                           decimateRowFourThirds_avx2, decimateRowEightThirds_avx2>(rows, plan);
}

}  // namespace vantrel

#endif
