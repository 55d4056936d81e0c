// SSE2 rows of the fast downscaler.  Every output is the scalar reference's
// byte.
#if defined(__i386__) || defined(__x86_64__)

#include <emmintrin.h>

#include <cstddef>

#include "video/kernels/decimate_kernels.h"
#include "video/kernels/decimate_plan_rows.h"

namespace vantrel {

namespace {

// The rounded means of sixteen pairs: pavgw of each word's two bytes is
// (even + odd + 1) >> 1, below 256, so one pack (a shuffle, the scarce kind
// here) serves two loads.
inline __m128i halfMeans(const uint8_t* s) {
    const __m128i even = _mm_set1_epi16(0x00FF);
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
    const __m128i ma = _mm_avg_epu16(_mm_and_si128(a, even), _mm_srli_epi16(a, 8));
    const __m128i mb = _mm_avg_epu16(_mm_and_si128(b, even), _mm_srli_epi16(b, 8));
    return _mm_packus_epi16(ma, mb);
}

// Sixteen outputs of the quarter step from the pairs of 64 bytes: the words
// of (S[4j], S[4j + 2]) first, then their means as halfMeans takes them.
// The pairs sit at bytes 0 and 2 of each 32-bit lane, or at 1 and 3 for a
// load one byte earlier (`early`), the row's last block.
template <bool kEarly>
inline __m128i quarterMeans(const uint8_t* s) {
    const __m128i even = _mm_set1_epi16(0x00FF);
    __m128i w[4];
    for (int q = 0; q < 4; ++q) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16 * q));
        w[q] = kEarly ? _mm_srli_epi16(v, 8) : _mm_and_si128(v, even);
    }
    const __m128i a = _mm_packus_epi16(w[0], w[1]), b = _mm_packus_epi16(w[2], w[3]);
    const __m128i ma = _mm_avg_epu16(_mm_and_si128(a, even), _mm_srli_epi16(a, 8));
    const __m128i mb = _mm_avg_epu16(_mm_and_si128(b, even), _mm_srli_epi16(b, 8));
    return _mm_packus_epi16(ma, mb);
}

}  // namespace

void decimateRowHalf_sse2(uint8_t* dst, const uint8_t* srcRow, int32_t columns, const uint8_t* nextRow) {
    // Two blocks a step, one cache line of the row, and a prefetch of the
    // same line of the next row (see the AVX2 row).
    int32_t j = 0;
    for (; j + 32 <= columns; j += 32) {
        const size_t x = 2 * static_cast<size_t>(j);
        __builtin_prefetch(nextRow + x, 0, 0);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + j), halfMeans(srcRow + x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + j + 16), halfMeans(srcRow + x + 32));
    }
    if (j + 16 <= columns) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + j), halfMeans(srcRow + 2 * static_cast<size_t>(j)));
        j += 16;
    }
    if (j < columns) decimateRowHalf_c(dst + j, srcRow + 2 * static_cast<size_t>(j), columns - j, nullptr);
}

void decimateRowTwoThirds_sse2(uint8_t* dst, const uint8_t* srcRow, int32_t columns, const uint8_t*) {
    // Output pairs start at bytes 0, 3, 6, 9 of each twelve: words 0 and 3
    // of a load at byte 0 and of one at byte 3.  Interleaving the two loads'
    // words puts each needed pair of pairs in a 32-bit lane, and one shuffle
    // gathers the lanes of two such groups.  The loads end on byte 22 of
    // each 24, the block's last byte read.
    int32_t j = 0;
    // Sixteen outputs from each 24 source bytes.
    for (const uint8_t* s = srcRow; j + 16 <= columns; j += 16, s += 24) {
        const __m128i lo = _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s)),
                                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + 3)));
        const __m128i hi = _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + 12)),
                                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + 15)));
        const __m128 out = _mm_shuffle_ps(_mm_castsi128_ps(lo), _mm_castsi128_ps(hi), _MM_SHUFFLE(3, 0, 3, 0));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + j), _mm_castps_si128(out));
    }
    if (j < columns) decimateRowTwoThirds_c(dst + j, srcRow + static_cast<size_t>(j) / 2 * 3, columns - j, nullptr);
}

void decimateRowQuarter_sse2(uint8_t* dst, const uint8_t* srcRow, int32_t columns, const uint8_t* nextRow) {
    // A block of sixteen loads 64 bytes, one past its last output's second
    // sample: a block goes while an output follows it, and the row's last
    // sixteen load from one byte earlier, ending on the row's last byte.
    // Each block asks for the same line of the next row (see the half row).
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

// Flattened: the rows inlined into the walk, no call a row.
__attribute__((flatten)) void decimatePlaneFixed_sse2(const DecimateRows& rows, const DecimatePlan& plan) {
    // No byte shuffle for steps 4/3 and 8/3: their planes take the plan's
    // gather (decimatePlane_sse2); these are never reached.
    decimateFixedStepPlane<decimateRowHalf_sse2, decimateRowTwoThirds_sse2, decimateRowQuarter_sse2,
                           decimateRowFourThirds_c, decimateRowEightThirds_c>(rows, plan);
}

}  // namespace vantrel

#endif
