// The high-quality stream filter on AVX2: sixteen taps a step, two outputs
// at a time, whose four sums share one horizontal reduction and, when they
// start at the same sample, the window's loads.  Integer sums
// within 32 bits (the set-up bounds them), so the reference's values.
#include <immintrin.h>

#include <cstddef>

#include "audio/kernels/stream_kernels.h"

namespace vantrel {
namespace {

// The four lane totals of a, b, c, d, by transposing unpacks: two shuffles
// and an add where phaddd takes twice the time.
inline __m128i totals(__m256i a, __m256i b, __m256i c, __m256i d) {
    // Per half: a's lanes 0 + 2, b's 0 + 2, a's 1 + 3, b's 1 + 3; c and d
    // the same.
    const __m256i ab = _mm256_add_epi32(_mm256_unpacklo_epi32(a, b), _mm256_unpackhi_epi32(a, b));
    const __m256i cd = _mm256_add_epi32(_mm256_unpacklo_epi32(c, d), _mm256_unpackhi_epi32(c, d));
    const __m256i abcd = _mm256_add_epi32(_mm256_unpacklo_epi64(ab, cd), _mm256_unpackhi_epi64(ab, cd));
    return _mm_add_epi32(_mm256_castsi256_si128(abcd), _mm256_extracti128_si256(abcd, 1));
}

inline __m256i madd(__m256i w, const int16_t* c) {
    return _mm256_madd_epi16(w, _mm256_load_si256(reinterpret_cast<const __m256i*>(c)));
}

// kRowLength 0: any length; else that length, unrolled.
template <uint32_t kRowLength>
void filterRows(const int16_t* window, const int16_t* hi, const int16_t* lo, uint32_t rowLength, uint32_t loShift,
                const StreamTap* taps, uint32_t count, int32_t* out) {
    const uint32_t length = kRowLength ? kRowLength : rowLength;
    const int32_t round = 1 << (loShift - 1);
    const __m128i shift = _mm_cvtsi32_si128(static_cast<int>(loShift));
    uint32_t k = 0;
    for (; k + 2 <= count; k += 2) {
        const int16_t* x0 = window + taps[k].start;
        const int16_t* x1 = window + taps[k + 1].start;
        const int16_t* h0 = hi + size_t(taps[k].row) * length;
        const int16_t* l0 = lo + size_t(taps[k].row) * length;
        const int16_t* h1 = hi + size_t(taps[k + 1].row) * length;
        const int16_t* l1 = lo + size_t(taps[k + 1].row) * length;
        __m256i sh0 = _mm256_setzero_si256(), sl0 = _mm256_setzero_si256();
        __m256i sh1 = _mm256_setzero_si256(), sl1 = _mm256_setzero_si256();
        if (x0 == x1) {
            // Two phases of one input sample (upsampling: most pairs, in a
            // pattern the branch learns): each group of samples loaded once.
#pragma GCC unroll 8
            for (uint32_t t = 0; t < length; t += 16) {
                const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x0 + t));
                sh0 = _mm256_add_epi32(sh0, madd(w, h0 + t));
                sl0 = _mm256_add_epi32(sl0, madd(w, l0 + t));
                sh1 = _mm256_add_epi32(sh1, madd(w, h1 + t));
                sl1 = _mm256_add_epi32(sl1, madd(w, l1 + t));
            }
        } else {
#pragma GCC unroll 8
            for (uint32_t t = 0; t < length; t += 16) {
                const __m256i w0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x0 + t));
                const __m256i w1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x1 + t));
                sh0 = _mm256_add_epi32(sh0, madd(w0, h0 + t));
                sl0 = _mm256_add_epi32(sl0, madd(w0, l0 + t));
                sh1 = _mm256_add_epi32(sh1, madd(w1, h1 + t));
                sl1 = _mm256_add_epi32(sl1, madd(w1, l1 + t));
            }
        }
        // Lanes: H0, H1, L0, L1.
        const __m128i s = totals(sh0, sh1, sl0, sl1);
        const __m128i l = _mm_sra_epi32(_mm_add_epi32(s, _mm_set1_epi32(round)), shift);
        const __m128i v = _mm_add_epi32(s, _mm_shuffle_epi32(l, _MM_SHUFFLE(3, 2, 3, 2)));
        out[k] = _mm_cvtsi128_si32(v);
        out[k + 1] = _mm_extract_epi32(v, 1);
    }
    if (k < count) streamFilter_c(window, hi, lo, length, loShift, taps + k, count - k, out + k);
}

}  // namespace

void streamFilter_avx2(const int16_t* window, const int16_t* hi, const int16_t* lo, uint32_t rowLength,
                       uint32_t loShift, const StreamTap* taps, uint32_t count, int32_t* out) {
    // The rows of every upward pair and of 48 to 44.1 kHz, unrolled; the
    // rest in a loop.
    if (rowLength == 80) return filterRows<80>(window, hi, lo, rowLength, loShift, taps, count, out);
    filterRows<0>(window, hi, lo, rowLength, loShift, taps, count, out);
}

void streamWingFilter_avx2(const int16_t* window, const int16_t* rows, uint32_t rowLength, int32_t gain,
                           const StreamTap* taps, uint32_t count, int16_t* out) {
    const __m256i half = _mm256_set1_epi32(8192);
    uint32_t k = 0;
    for (; k + 2 <= count; k += 2) {
        __m256i sum[2];
        for (int o = 0; o < 2; ++o) {
            const int16_t* x = window + taps[k + o].start;
            const int16_t* c = rows + size_t(taps[k + o].row) * rowLength;
            __m256i s = _mm256_setzero_si256();
            for (uint32_t t = 0; t < rowLength; t += 16) {
                const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + t));
                const __m256i v = _mm256_load_si256(reinterpret_cast<const __m256i*>(c + t));
                // The 32-bit products from their two halves (the unpacks pair
                // them within each 128-bit lane; the sum takes them all).
                const __m256i lo = _mm256_mullo_epi16(v, w), hi = _mm256_mulhi_epi16(v, w);
                s = _mm256_add_epi32(s, _mm256_srai_epi32(_mm256_add_epi32(_mm256_unpacklo_epi16(lo, hi), half), 14));
                s = _mm256_add_epi32(s, _mm256_srai_epi32(_mm256_add_epi32(_mm256_unpackhi_epi16(lo, hi), half), 14));
            }
            sum[o] = s;
        }
        const __m128i t = totals(sum[0], sum[1], sum[0], sum[1]);
        out[k] = streamWingFinish(_mm_cvtsi128_si32(t), gain);
        out[k + 1] = streamWingFinish(_mm_extract_epi32(t, 1), gain);
    }
    if (k < count) streamWingFilter_c(window, rows, rowLength, gain, taps + k, count - k, out + k);
}

}  // namespace vantrel
