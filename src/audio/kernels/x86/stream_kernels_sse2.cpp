// The audio stream's kernels on SSE2: the high-quality filter eight taps a
// step (pmaddwd sums pairs of products exactly in 32 bits), the split and
// merge of stereo eight frames a step.
#include <emmintrin.h>

#include <cstddef>

#include "audio/kernels/stream_kernels.h"

namespace vantrel {
namespace {

// Adds the swapped 64-bit halves, then the swapped neighbours: 1, 2, 3, 4 becomes 4, 6, 4, 6 and
// then 10 in each lane.
inline int32_t horizontalSum(__m128i v) {
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtsi128_si32(v);
}

}  // namespace

// Each output is the dot product of one table row with the window from its tap's start. The rows
// must begin on 16-byte boundaries and rowLength must be a multiple of 8, because whole vectors
// are loaded, padding included; the window needs readable samples for that full length.
void streamFilter_sse2(const int16_t* window, const int16_t* hi, const int16_t* lo, uint32_t rowLength,
                       uint32_t loShift, const StreamTap* taps, uint32_t count, int32_t* out) {
    const int32_t round = 1 << (loShift - 1);
    for (uint32_t k = 0; k < count; ++k) {
        const int16_t* x = window + taps[k].start;
        const int16_t* h = hi + size_t(taps[k].row) * rowLength;
        const int16_t* l = lo + size_t(taps[k].row) * rowLength;
        __m128i sumHi = _mm_setzero_si128(), sumLo = _mm_setzero_si128();
        for (uint32_t t = 0; t < rowLength; t += 8) {
            // A tap may start at any sample, so the window load is unaligned while the row loads
            // are aligned.
            const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + t));
            sumHi = _mm_add_epi32(sumHi, _mm_madd_epi16(w, _mm_load_si128(reinterpret_cast<const __m128i*>(h + t))));
            sumLo = _mm_add_epi32(sumLo, _mm_madd_epi16(w, _mm_load_si128(reinterpret_cast<const __m128i*>(l + t))));
        }
        // Only the low sum is rounded and shifted down before it joins the high one. With loShift
        // 4, a low sum of 24 adds (24 + 8) >> 4 = 2.
        out[k] = horizontalSum(sumHi) + ((horizontalSum(sumLo) + round) >> loShift);
    }
}

// Rounds each product to 14 fewer bits before adding, so pmaddwd, which adds pairs of products
// first, cannot be used: two products of 8192 give 1 + 1 = 2 here, but rounded as one sum they
// would give 1. Rows need the same alignment and multiple of 8 as in streamFilter_sse2.
void streamWingFilter_sse2(const int16_t* window, const int16_t* rows, uint32_t rowLength, int32_t gain,
                           const StreamTap* taps, uint32_t count, int16_t* out) {
    const __m128i half = _mm_set1_epi32(8192);
    for (uint32_t k = 0; k < count; ++k) {
        const int16_t* x = window + taps[k].start;
        const int16_t* c = rows + size_t(taps[k].row) * rowLength;
        __m128i sum = _mm_setzero_si128();
        for (uint32_t t = 0; t < rowLength; t += 8) {
            const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + t));
            const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(c + t));
            // The 32-bit products from their two halves, each rounded.
            const __m128i lo = _mm_mullo_epi16(v, w), hi = _mm_mulhi_epi16(v, w);
            // Interleaving the low and high halves rebuilds four signed products. The largest,
            // 2^30, still has room for the added half. The order of lanes is lost on nothing,
            // since all of them end in one sum.
            sum = _mm_add_epi32(sum, _mm_srai_epi32(_mm_add_epi32(_mm_unpacklo_epi16(lo, hi), half), 14));
            sum = _mm_add_epi32(sum, _mm_srai_epi32(_mm_add_epi32(_mm_unpackhi_epi16(lo, hi), half), 14));
        }
        out[k] = streamWingFinish(horizontalSum(sum), gain);
    }
}

// Only stereo has a vector path; other channel counts go whole to the C kernel, which also takes
// the last frames, up to seven, of a stereo call.
void streamSplit_sse2(const int16_t* in, uint32_t channels, uint32_t frames, int16_t* const* dst) {
    if (channels != 2) {
        streamSplit_c(in, channels, frames, dst);
        return;
    }
    int16_t* left = dst[0];
    int16_t* right = dst[1];
    uint32_t k = 0;
    for (; k + 8 <= frames; k += 8) {
        // The index is widened before it is doubled, so a large frame count cannot wrap in 32
        // bits.
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * size_t(k)));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * size_t(k) + 8));
        // Every sample is a 16-bit value, so the saturating packs are exact.
        const __m128i l =
            _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(a, 16), 16), _mm_srai_epi32(_mm_slli_epi32(b, 16), 16));
        // Each 32-bit lane holds one frame, left in the low half and right in the high half. The
        // right sample needs just an arithmetic shift down; the left is first moved up so that its
        // own sign fills the lane. The frame (-2, 5) is 0x0005FFFE and yields -2 and 5.
        const __m128i r = _mm_packs_epi32(_mm_srai_epi32(a, 16), _mm_srai_epi32(b, 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(left + k), l);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(right + k), r);
    }
    int16_t* tail[2] = {left + k, right + k};
    streamSplit_c(in + 2 * size_t(k), 2, frames - k, tail);
}

// The inverse of streamSplit_sse2, with the same fallback and tail. The output is a byte pointer
// stored to unaligned, four bytes a stereo frame.
void streamMerge16_sse2(const int16_t* const* src, uint32_t channels, uint32_t frames, uint8_t* out) {
    if (channels != 2) {
        streamMerge16_c(src, channels, frames, out);
        return;
    }
    const int16_t* left = src[0];
    const int16_t* right = src[1];
    uint32_t k = 0;
    for (; k + 8 <= frames; k += 8) {
        const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(left + k));
        const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(right + k));
        // The low unpack gives frames k to k + 3 as left, right pairs, and the high unpack the
        // next four.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * size_t(k)), _mm_unpacklo_epi16(l, r));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * size_t(k) + 16), _mm_unpackhi_epi16(l, r));
    }
    const int16_t* tail[2] = {left + k, right + k};
    streamMerge16_c(tail, 2, frames - k, out + 4 * size_t(k));
}

// Rounds each 32-bit value to 14 fewer bits and clamps it: 24576 becomes (24576 + 8192) >> 14 = 2,
// while 2^30 becomes 65536 and is held to 32767.
void streamFinish16_sse2(const int32_t* values, uint32_t count, uint8_t* out) {
    const __m128i half = _mm_set1_epi32(8192);
    uint32_t k = 0;
    for (; k + 8 <= count; k += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + k));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + k + 4));
        // The saturating pack is the limit to 16 bits.
        const __m128i v =
            _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(a, half), 14), _mm_srai_epi32(_mm_add_epi32(b, half), 14));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * size_t(k)), v);
    }
    // The last values, up to seven, go through the C kernel, so no load or store passes the end of
    // either buffer.
    streamFinish16_c(values + k, count - k, out + 2 * size_t(k));
}

}  // namespace vantrel
