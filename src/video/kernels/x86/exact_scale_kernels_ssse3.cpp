#include <tmmintrin.h>

#include <algorithm>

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

void exactVerticalBytes_ssse3(int16_t* out, const uint8_t* const* rows, const int16_t* weights, int32_t taps,
                              int32_t width) {
    // Byte pairs of rows (k, k + 1) times byte pairs of weights, summed in
    // 16 bits: each pair's sum at most 128 * 255, and so is the whole.
    __m128i w[16];
    const uint8_t* r[32];
    const int32_t pairs = (taps + 1) / 2;
    for (int32_t k = 0; k < pairs; ++k) {
        const bool pair = 2 * k + 1 < taps;
        const int32_t w0 = weights[2 * k] >> 7, w1 = pair ? weights[2 * k + 1] >> 7 : 0;
        w[k] = _mm_set1_epi16(static_cast<int16_t>(w0 | w1 << 8));
        r[2 * k] = rows[2 * k];
        r[2 * k + 1] = pair ? rows[2 * k + 1] : rows[2 * k];
    }
    int32_t x = 0;
    for (; x + 16 <= width; x += 16) {
        __m128i lo = _mm_setzero_si128(), hi = lo;
        for (int32_t k = 0; k < pairs; ++k) {
            const __m128i r0 = load128(r[2 * k] + x), r1 = load128(r[2 * k + 1] + x);
            lo = _mm_add_epi16(lo, _mm_maddubs_epi16(_mm_unpacklo_epi8(r0, r1), w[k]));
            hi = _mm_add_epi16(hi, _mm_maddubs_epi16(_mm_unpackhi_epi8(r0, r1), w[k]));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), lo);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x + 8), hi);
    }
    for (; x < width; ++x) {
        int32_t acc = 0;
        for (int32_t k = 0; k < taps; ++k) acc += int32_t(weights[k] >> 7) * rows[k][x];
        out[x] = static_cast<int16_t>(acc);
    }
}

void exactHorizontalLanes_ssse3(uint8_t* out, const int16_t* in, const ExactLanePlan& plan) {
    if (plan.window == 8)
        plan.pairs == 1 ? lanes<1, false>(out, in, plan) : lanes<2, false>(out, in, plan);
    else
        plan.pairs == 1 ? lanes<1, true>(out, in, plan) : lanes<2, true>(out, in, plan);
}

namespace {

// A row's horizontal sums of eight outputs from j (exactHalf_c), at most
// 8 * 255: byte pairs (2j - 1, 2j) times (1, 3) and (2j + 1, 2j + 2) times (3, 1).
inline __attribute__((always_inline)) __m128i halfRow8(const uint8_t* row, int32_t j, __m128i w13, __m128i w31) {
    return _mm_add_epi16(_mm_maddubs_epi16(load128(row + 2 * j - 1), w13),
                         _mm_maddubs_epi16(load128(row + 2 * j + 1), w31));
}

// (T + 32) >> 6 from four rows' sums, as mulhrs by 512 rounds it:
// ((512 T >> 14) + 1) >> 1.
inline __m128i halfOut(__m128i h0, __m128i h1, __m128i h2, __m128i h3) {
    const __m128i mid = _mm_add_epi16(h1, h2);
    const __m128i t = _mm_add_epi16(_mm_add_epi16(h0, h3), _mm_add_epi16(mid, _mm_add_epi16(mid, mid)));
    return _mm_mulhrs_epi16(t, _mm_set1_epi16(512));
}

}  // namespace

void exactHalf_ssse3(uint8_t* out, ptrdiff_t outStride, int32_t outputs, const uint8_t* const* rows, int32_t width,
                     int32_t count) {
    if (count <= 0) return;
    // The row pointers local: the byte stores may alias the caller's.
    const uint8_t* r[2 * kExactHalfRows + 2];
    for (int32_t k = 0; k < 2 * outputs + 2; ++k) r[k] = rows[k];
    const __m128i w13 = _mm_set1_epi16(1 | 3 << 8), w31 = _mm_set1_epi16(3 | 1 << 8);
    // Sixteen outputs of every output row from j, each source row's sums once.
    const auto block16 = [&](int32_t j) {
        __m128i a0 = halfRow8(r[0], j, w13, w31), a1 = halfRow8(r[1], j, w13, w31);
        __m128i b0 = halfRow8(r[0], j + 8, w13, w31), b1 = halfRow8(r[1], j + 8, w13, w31);
        for (int32_t o = 0; o < outputs; ++o) {
            const __m128i a2 = halfRow8(r[2 * o + 2], j, w13, w31), a3 = halfRow8(r[2 * o + 3], j, w13, w31);
            const __m128i b2 = halfRow8(r[2 * o + 2], j + 8, w13, w31);
            const __m128i b3 = halfRow8(r[2 * o + 3], j + 8, w13, w31);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o * outStride + j),
                             _mm_packus_epi16(halfOut(a0, a1, a2, a3), halfOut(b0, b1, b2, b3)));
            a0 = a2, a1 = a3, b0 = b2, b1 = b3;
        }
    };
    // A block of n outputs from j reads bytes 2j - 1 .. 2j + 2n.
    int32_t j = 1;
    for (; j + 16 <= count && 2 * j + 32 <= width - 1; j += 16) block16(j);
    // The last whole block moved back over outputs already written (the same
    // bytes again), the scalar rest only the edges'.
    const int32_t last = std::min(count - 16, (width - 33) / 2);
    if (j < count && last >= 1 && last < j) {
        block16(last);
        j = last + 16;
    }
    for (int32_t o = 0; o < outputs; ++o) {
        out[o * outStride] = exactHalfSample(r + 2 * o, width, 0);
        for (int32_t k = j; k < count; ++k) out[o * outStride + k] = exactHalfSample(r + 2 * o, width, k);
    }
}

namespace {

// A row's horizontal sums of four output pairs from pair j, channels
// alternating: each 4 bytes (pair a, pair b) reordered to (a0, b0, a1, b1).
inline __attribute__((always_inline)) __m128i halfPairRow4(const uint8_t* row, int32_t j, __m128i w13, __m128i w31,
                                                           __m128i order) {
    return _mm_add_epi16(_mm_maddubs_epi16(_mm_shuffle_epi8(load128(row + 4 * j - 2), order), w13),
                         _mm_maddubs_epi16(_mm_shuffle_epi8(load128(row + 4 * j + 2), order), w31));
}

}  // namespace

void exactHalfPairs_ssse3(uint8_t* out, ptrdiff_t outStride, int32_t outputs, const uint8_t* const* rows, int32_t width,
                          int32_t count) {
    if (count <= 0) return;
    const uint8_t* r[2 * kExactHalfRows + 2];
    for (int32_t k = 0; k < 2 * outputs + 2; ++k) r[k] = rows[k];
    const __m128i w13 = _mm_set1_epi16(1 | 3 << 8), w31 = _mm_set1_epi16(3 | 1 << 8);
    const __m128i order = _mm_setr_epi8(0, 2, 1, 3, 4, 6, 5, 7, 8, 10, 9, 11, 12, 14, 13, 15);
    // Eight output pairs of every output row from pair j.
    const auto block8 = [&](int32_t j) {
        __m128i a0 = halfPairRow4(r[0], j, w13, w31, order), a1 = halfPairRow4(r[1], j, w13, w31, order);
        __m128i b0 = halfPairRow4(r[0], j + 4, w13, w31, order), b1 = halfPairRow4(r[1], j + 4, w13, w31, order);
        for (int32_t o = 0; o < outputs; ++o) {
            const __m128i a2 = halfPairRow4(r[2 * o + 2], j, w13, w31, order);
            const __m128i a3 = halfPairRow4(r[2 * o + 3], j, w13, w31, order);
            const __m128i b2 = halfPairRow4(r[2 * o + 2], j + 4, w13, w31, order);
            const __m128i b3 = halfPairRow4(r[2 * o + 3], j + 4, w13, w31, order);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o * outStride + 2 * j),
                             _mm_packus_epi16(halfOut(a0, a1, a2, a3), halfOut(b0, b1, b2, b3)));
            a0 = a2, a1 = a3, b0 = b2, b1 = b3;
        }
    };
    // A block of n pairs from pair j reads bytes 4j - 2 .. 4j + 4n + 1.
    int32_t j = 1;
    for (; j + 8 <= count && 4 * j + 33 <= 2 * width - 1; j += 8) block8(j);
    // The last whole block moved back over outputs already written (the same
    // bytes again), the scalar rest only the edges'.
    const int32_t last = std::min(count - 8, (2 * width - 34) / 4);
    if (j < count && last >= 1 && last < j) {
        block8(last);
        j = last + 8;
    }
    for (int32_t o = 0; o < outputs; ++o)
        for (int32_t c = 0; c < 2; ++c) {
            out[o * outStride + c] = exactHalfPairSample(r + 2 * o, width, 0, c);
            for (int32_t k = j; k < count; ++k)
                out[o * outStride + 2 * k + c] = exactHalfPairSample(r + 2 * o, width, k, c);
        }
}

}  // namespace vantrel
