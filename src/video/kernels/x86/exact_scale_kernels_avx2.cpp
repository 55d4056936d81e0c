#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "video/kernels/exact_scale_kernels.h"

namespace vantrel {

namespace {

__m256i weightPair(int16_t w0, int16_t w1) {
    return _mm256_set1_epi32(int32_t(uint32_t(uint16_t(w0)) | uint32_t(uint16_t(w1)) << 16));
}

__m128i load128(const int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// Two 128-bit halves: low lane a, high lane b.
__m256i join(__m128i a, __m128i b) { return _mm256_inserti128_si256(_mm256_castsi128_si256(a), b, 1); }

__m128i loadPair(const int16_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return _mm_cvtsi32_si128(v);
}

__m128i pairs4(const int16_t* in, const int32_t* first) {
    const __m128i p01 = _mm_unpacklo_epi32(loadPair(in + first[0]), loadPair(in + first[1]));
    const __m128i p23 = _mm_unpacklo_epi32(loadPair(in + first[2]), loadPair(in + first[3]));
    return _mm_unpacklo_epi64(p01, p23);
}

__m128i quads2(const int16_t* in, const int32_t* first) {
    return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + first[0])),
                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + first[1])));
}

// Eight outputs of the horizontal rule before rounding, in order; Stride the
// tap stride, or 0 for any multiple of 8 in tapStride.
template <int Stride>
inline __attribute__((always_inline)) __m256i horizontal8(const int16_t* in, const int32_t* first, const int16_t* w,
                                                          int32_t tapStride) {
    if (Stride == 2) {
        const __m256i p = join(pairs4(in, first), pairs4(in, first + 4));
        return _mm256_madd_epi16(p, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w)));
    }
    if (Stride == 4) {
        // Lanes: outputs 0, 1 | 4, 5 and 2, 3 | 6, 7.
        const __m256i q0 = join(quads2(in, first), quads2(in, first + 4));
        const __m256i q1 = join(quads2(in, first + 2), quads2(in, first + 6));
        const __m256i m0 = _mm256_madd_epi16(q0, join(load128(w), load128(w + 16)));
        const __m256i m1 = _mm256_madd_epi16(q1, join(load128(w + 8), load128(w + 24)));
        const __m256 a = _mm256_castsi256_ps(m0), b = _mm256_castsi256_ps(m1);
        return _mm256_add_epi32(_mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0))),
                                _mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1))));
    }
    if (Stride == 8) {
        // v[o]: outputs 2o and 2o + 1 in the two lanes, their weights one load.
        __m256i v[4];
#pragma GCC unroll 4
        for (int o = 0; o < 4; ++o)
            v[o] = _mm256_madd_epi16(join(load128(in + first[2 * o]), load128(in + first[2 * o + 1])),
                                     _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + 16 * o)));
        // Lanes: 0, 2, 4, 6 | 1, 3, 5, 7.
        const __m256i s01 = _mm256_add_epi32(_mm256_unpacklo_epi32(v[0], v[1]), _mm256_unpackhi_epi32(v[0], v[1]));
        const __m256i s23 = _mm256_add_epi32(_mm256_unpacklo_epi32(v[2], v[3]), _mm256_unpackhi_epi32(v[2], v[3]));
        const __m256i r = _mm256_add_epi32(_mm256_unpacklo_epi64(s01, s23), _mm256_unpackhi_epi64(s01, s23));
        return _mm256_permutevar8x32_epi32(r, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
    }
    // v[o]: output o in the low lane, o + 4 in the high one.
    __m256i v[4];
#pragma GCC unroll 4
    for (int o = 0; o < 4; ++o) {
        const int16_t* s0 = in + first[o];
        const int16_t* s1 = in + first[o + 4];
        const int16_t* w0 = w + o * tapStride;
        const int16_t* w1 = w + (o + 4) * tapStride;
        __m256i acc = _mm256_setzero_si256();
        for (int32_t k = 0; k < tapStride; k += 8)
            acc = _mm256_add_epi32(
                acc, _mm256_madd_epi16(join(load128(s0 + k), load128(s1 + k)), join(load128(w0 + k), load128(w1 + k))));
        v[o] = acc;
    }
    const __m256i s01 = _mm256_add_epi32(_mm256_unpacklo_epi32(v[0], v[1]), _mm256_unpackhi_epi32(v[0], v[1]));
    const __m256i s23 = _mm256_add_epi32(_mm256_unpacklo_epi32(v[2], v[3]), _mm256_unpackhi_epi32(v[2], v[3]));
    return _mm256_add_epi32(_mm256_unpacklo_epi64(s01, s23), _mm256_unpackhi_epi64(s01, s23));
}

// Block b of the lane plan (eight outputs, in order) after the shift.
template <int Pairs, bool Wide>
inline __attribute__((always_inline)) __m256i laneBlock(const int16_t* in, const ExactLanePlan& plan, int32_t b) {
    constexpr size_t recordBytes = Wide ? 96 : 64;
    const int16_t* at0 = in + plan.base[2 * b];
    const int16_t* at1 = in + plan.base[2 * b + 1];
    const __m256i first = join(load128(at0), load128(at1));
    const __m256i second = Wide ? join(load128(at0 + 8), load128(at1 + 8)) : first;
    const uint8_t* record = plan.table + static_cast<size_t>(b) * Pairs * recordBytes;
    __m256i acc = _mm256_set1_epi32(1 << 20);
    for (int p = 0; p < Pairs; ++p) {
        const __m256i* r = reinterpret_cast<const __m256i*>(record + p * recordBytes);
        __m256i pairs = _mm256_shuffle_epi8(first, _mm256_loadu_si256(r));
        if (Wide) pairs = _mm256_or_si256(pairs, _mm256_shuffle_epi8(second, _mm256_loadu_si256(r + 2)));
        acc = _mm256_add_epi32(acc, _mm256_madd_epi16(pairs, _mm256_loadu_si256(r + 1)));
    }
    return _mm256_srai_epi32(acc, 21);
}

template <int Pairs, bool Wide>
void lanes(uint8_t* out, const int16_t* in, const ExactLanePlan& plan) {
    int32_t b = 0;
    for (; b + 2 <= plan.blocks; b += 2) {
        // Packs per lane: 0-3, 8-11 | 4-7, 12-15; below 2^9, packus saturates.
        const __m256i v =
            _mm256_packs_epi32(laneBlock<Pairs, Wide>(in, plan, b), laneBlock<Pairs, Wide>(in, plan, b + 1));
        const __m128i bytes = _mm_packus_epi16(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * b), _mm_shuffle_epi32(bytes, _MM_SHUFFLE(3, 1, 2, 0)));
    }
    if (b < plan.blocks) {
        const __m256i s = laneBlock<Pairs, Wide>(in, plan, b);
        const __m128i v = _mm_packs_epi32(_mm256_castsi256_si128(s), _mm256_extracti128_si256(s, 1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 8 * b), _mm_packus_epi16(v, v));
    }
}

}  // namespace

void exactHorizontalLanes_avx2(uint8_t* out, const int16_t* in, const ExactLanePlan& plan) {
    if (plan.window == 8)
        plan.pairs == 1 ? lanes<1, false>(out, in, plan) : lanes<2, false>(out, in, plan);
    else
        plan.pairs == 1 ? lanes<1, true>(out, in, plan) : lanes<2, true>(out, in, plan);
}

namespace {

// Outputs rows of the vertical rule from the same taps source rows, each
// row pair widened once for all of them.  taps <= 32 (in registers and on
// the stack); the columns past the last 32 are left to the caller.  Pairs:
// (taps + 1) / 2 where known when compiled (the loop over them unrolled),
// else 0.
template <int Outputs, int Pairs>
int32_t verticalRows(int16_t* const* out, const uint8_t* const* rows, const int16_t* const* weights, int32_t taps,
                     int32_t width) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i round = _mm256_set1_epi32(64);
    __m256i w[Outputs][16];
    const uint8_t* r[32];
    const int32_t pairs = Pairs ? Pairs : (taps + 1) / 2;
    for (int32_t k = 0; k < pairs; ++k) {
        // An odd last tap pairs with itself at weight 0.
        const bool pair = 2 * k + 1 < taps;
#pragma GCC unroll 4
        for (int o = 0; o < Outputs; ++o)
            w[o][k] = weightPair(weights[o][2 * k], pair ? weights[o][2 * k + 1] : int16_t(0));
        r[2 * k] = rows[2 * k];
        r[2 * k + 1] = pair ? rows[2 * k + 1] : rows[2 * k];
    }
    int32_t x = 0;
    for (; x + 32 <= width; x += 32) {
        __m256i a[Outputs][4];
#pragma GCC unroll 4
        for (int o = 0; o < Outputs; ++o) a[o][0] = a[o][1] = a[o][2] = a[o][3] = round;
#pragma GCC unroll 4
        for (int32_t k = 0; k < pairs; ++k) {
            const __m256i r0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r[2 * k] + x));
            const __m256i r1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r[2 * k + 1] + x));
            // Per lane: lo holds columns 0-7 (16-23), hi 8-15 (24-31).
            const __m256i lo = _mm256_unpacklo_epi8(r0, r1), hi = _mm256_unpackhi_epi8(r0, r1);
            const __m256i s[4] = {_mm256_unpacklo_epi8(lo, zero), _mm256_unpackhi_epi8(lo, zero),
                                  _mm256_unpacklo_epi8(hi, zero), _mm256_unpackhi_epi8(hi, zero)};
#pragma GCC unroll 4
            for (int q = 0; q < 4; ++q)
#pragma GCC unroll 4
                for (int o = 0; o < Outputs; ++o) a[o][q] = _mm256_add_epi32(a[o][q], _mm256_madd_epi16(s[q], w[o][k]));
        }
#pragma GCC unroll 4
        for (int o = 0; o < Outputs; ++o) {
            // p0: columns 0-7 | 16-23, p1: 8-15 | 24-31; at most 32640 each.
            const __m256i p0 = _mm256_packs_epi32(_mm256_srai_epi32(a[o][0], 7), _mm256_srai_epi32(a[o][1], 7));
            const __m256i p1 = _mm256_packs_epi32(_mm256_srai_epi32(a[o][2], 7), _mm256_srai_epi32(a[o][3], 7));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out[o] + x), _mm256_permute2x128_si256(p0, p1, 0x20));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out[o] + x + 16), _mm256_permute2x128_si256(p0, p1, 0x31));
        }
    }
    return x;
}

}  // namespace

void exactVertical_avx2(int16_t* out, const uint8_t* const* rows, const int16_t* weights, int32_t taps, int32_t width) {
    // More than 32 taps (reductions beyond about 16:1) go through the SSE2 row.
    if (taps > 32) {
        exactVertical_sse2(out, rows, weights, taps, width);
        return;
    }
    int32_t x;
    switch ((taps + 1) / 2) {
    case 1: x = verticalRows<1, 1>(&out, rows, &weights, taps, width); break;
    case 2: x = verticalRows<1, 2>(&out, rows, &weights, taps, width); break;
    case 3: x = verticalRows<1, 3>(&out, rows, &weights, taps, width); break;
    case 4: x = verticalRows<1, 4>(&out, rows, &weights, taps, width); break;
    default: x = verticalRows<1, 0>(&out, rows, &weights, taps, width); break;
    }
    if (x < width) {
        // The rest through the SSE2 row on rows offset by x: its own tail
        // rule is the reference.
        const uint8_t* shifted[32];
        for (int32_t k = 0; k < taps; ++k) shifted[k] = rows[k] + x;
        exactVertical_sse2(out + x, shifted, weights, taps, width - x);
    }
}

namespace {

// Pairs: (taps + 1) / 2 where known when compiled, else 0.
template <int Pairs>
int32_t verticalBytes(int16_t* out, const uint8_t* const* rows, const int16_t* weights, int32_t taps, int32_t width) {
    // Byte pairs of rows (k, k + 1) times byte pairs of weights, summed in
    // 16 bits: each pair's sum at most 128 * 255, and so is the whole.
    __m256i w[16];
    const uint8_t* r[32];
    const int32_t pairs = Pairs ? Pairs : (taps + 1) / 2;
    for (int32_t k = 0; k < pairs; ++k) {
        const bool pair = 2 * k + 1 < taps;
        const int32_t w0 = weights[2 * k] >> 7, w1 = pair ? weights[2 * k + 1] >> 7 : 0;
        w[k] = _mm256_set1_epi16(static_cast<int16_t>(w0 | w1 << 8));
        r[2 * k] = rows[2 * k];
        r[2 * k + 1] = pair ? rows[2 * k + 1] : rows[2 * k];
    }
    int32_t x = 0;
    for (; x + 32 <= width; x += 32) {
        __m256i lo = _mm256_setzero_si256(), hi = lo;
#pragma GCC unroll 8
        for (int32_t k = 0; k < pairs; ++k) {
            const __m256i r0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r[2 * k] + x));
            const __m256i r1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r[2 * k + 1] + x));
            lo = _mm256_add_epi16(lo, _mm256_maddubs_epi16(_mm256_unpacklo_epi8(r0, r1), w[k]));
            hi = _mm256_add_epi16(hi, _mm256_maddubs_epi16(_mm256_unpackhi_epi8(r0, r1), w[k]));
        }
        // lo: columns 0-7 | 16-23, hi: 8-15 | 24-31.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), _mm256_permute2x128_si256(lo, hi, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x + 16), _mm256_permute2x128_si256(lo, hi, 0x31));
    }
    return x;
}

}  // namespace

void exactVerticalBytes_avx2(int16_t* out, const uint8_t* const* rows, const int16_t* weights, int32_t taps,
                             int32_t width) {
    int32_t x;
    switch ((taps + 1) / 2) {
    case 1: x = verticalBytes<1>(out, rows, weights, taps, width); break;
    case 2: x = verticalBytes<2>(out, rows, weights, taps, width); break;
    case 4: x = verticalBytes<4>(out, rows, weights, taps, width); break;
    case 8: x = verticalBytes<8>(out, rows, weights, taps, width); break;
    default: x = verticalBytes<0>(out, rows, weights, taps, width); break;
    }
    if (x < width) {
        const uint8_t* shifted[32];
        for (int32_t k = 0; k < taps; ++k) shifted[k] = rows[k] + x;
        exactVerticalBytes_ssse3(out + x, shifted, weights, taps, width - x);
    }
}

void exactVerticalTwo_avx2(int16_t* out0, int16_t* out1, const uint8_t* const* rows, const int16_t* weights0,
                           const int16_t* weights1, int32_t taps, int32_t width) {
    if (taps > 32) {
        exactVertical_avx2(out0, rows, weights0, taps, width);
        exactVertical_avx2(out1, rows, weights1, taps, width);
        return;
    }
    int16_t* const out[2] = {out0, out1};
    const int16_t* const weights[2] = {weights0, weights1};
    int32_t x;
    switch ((taps + 1) / 2) {
    case 1: x = verticalRows<2, 1>(out, rows, weights, taps, width); break;
    case 2: x = verticalRows<2, 2>(out, rows, weights, taps, width); break;
    default: x = verticalRows<2, 0>(out, rows, weights, taps, width); break;
    }
    if (x < width) {
        const uint8_t* shifted[32];
        for (int32_t k = 0; k < taps; ++k) shifted[k] = rows[k] + x;
        exactVerticalTwo_sse2(out0 + x, out1 + x, shifted, weights0, weights1, taps, width - x);
    }
}

namespace {

template <int Stride>
int32_t horizontalRows(uint8_t* out, const int16_t* in, const int32_t* first, const int16_t* weights, int32_t tapStride,
                       int32_t count) {
    const __m256i round = _mm256_set1_epi32(1 << 20);
    int32_t j = 0;
    for (; j + 16 <= count; j += 16) {
        const int16_t* w = weights + static_cast<size_t>(j) * tapStride;
        const __m256i s0 =
            _mm256_srai_epi32(_mm256_add_epi32(horizontal8<Stride>(in, first + j, w, tapStride), round), 21);
        const __m256i s1 = _mm256_srai_epi32(
            _mm256_add_epi32(horizontal8<Stride>(in, first + j + 8, w + 8 * tapStride, tapStride), round), 21);
        // Packs per lane: 0-3, 8-11 | 4-7, 12-15; below 2^9, packus saturates.
        const __m256i v = _mm256_packs_epi32(s0, s1);
        const __m128i b = _mm_packus_epi16(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
        // b: 0-3, 8-11, 4-7, 12-15.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), _mm_shuffle_epi32(b, _MM_SHUFFLE(3, 1, 2, 0)));
    }
    return j;
}

}  // namespace

void exactHorizontal_avx2(uint8_t* out, const int16_t* in, const int32_t* first, const int16_t* weights,
                          int32_t tapStride, int32_t count) {
    // Each stride its own loop, the small ones' tables in registers.
    int32_t j;
    switch (tapStride) {
    case 2: j = horizontalRows<2>(out, in, first, weights, tapStride, count); break;
    case 4: j = horizontalRows<4>(out, in, first, weights, tapStride, count); break;
    case 8: j = horizontalRows<8>(out, in, first, weights, tapStride, count); break;
    default: j = horizontalRows<0>(out, in, first, weights, tapStride, count); break;
    }
    exactHorizontal_sse2(out + j, in, first + j, weights + static_cast<size_t>(j) * tapStride, tapStride, count - j);
}

namespace {

// A row's horizontal sums of sixteen outputs from j, as the SSSE3 pass's.
inline __attribute__((always_inline)) __m256i halfRow16(const uint8_t* row, int32_t j, __m256i w13, __m256i w31) {
    return _mm256_add_epi16(
        _mm256_maddubs_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 2 * j - 1)), w13),
        _mm256_maddubs_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 2 * j + 1)), w31));
}

// (T + 32) >> 6 from four rows' sums, as mulhrs by 512 rounds it:
// ((512 T >> 14) + 1) >> 1.
inline __attribute__((always_inline)) __m256i halfOut(__m256i h0, __m256i h1, __m256i h2, __m256i h3) {
    const __m256i mid = _mm256_add_epi16(h1, h2);
    const __m256i t = _mm256_add_epi16(_mm256_add_epi16(h0, h3), _mm256_add_epi16(mid, _mm256_add_epi16(mid, mid)));
    return _mm256_mulhrs_epi16(t, _mm256_set1_epi16(512));
}

}  // namespace

namespace {

// Thirty-two outputs of every output row from j, each source row's sums once.
// The row pointers local: the byte stores may alias the caller's.
inline __attribute__((always_inline)) void half32(uint8_t* out, ptrdiff_t outStride, int32_t outputs,
                                                  const uint8_t* const* r, int32_t j) {
    const __m256i w13 = _mm256_set1_epi16(1 | 3 << 8), w31 = _mm256_set1_epi16(3 | 1 << 8);
    __m256i a0 = halfRow16(r[0], j, w13, w31), a1 = halfRow16(r[1], j, w13, w31);
    __m256i b0 = halfRow16(r[0], j + 16, w13, w31), b1 = halfRow16(r[1], j + 16, w13, w31);
    for (int32_t o = 0; o < outputs; ++o) {
        const __m256i a2 = halfRow16(r[2 * o + 2], j, w13, w31), a3 = halfRow16(r[2 * o + 3], j, w13, w31);
        const __m256i b2 = halfRow16(r[2 * o + 2], j + 16, w13, w31);
        const __m256i b3 = halfRow16(r[2 * o + 3], j + 16, w13, w31);
        // Packs per lane: 0-7, 16-23 | 8-15, 24-31.
        const __m256i v = _mm256_packus_epi16(halfOut(a0, a1, a2, a3), halfOut(b0, b1, b2, b3));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + o * outStride + j),
                            _mm256_permute4x64_epi64(v, _MM_SHUFFLE(3, 1, 2, 0)));
        a0 = a2, a1 = a3, b0 = b2, b1 = b3;
    }
}

}  // namespace

void exactHalf_avx2(uint8_t* out, ptrdiff_t outStride, int32_t outputs, const uint8_t* const* rows, int32_t width,
                    int32_t count) {
    if (count <= 0) return;
    const uint8_t* r[2 * kExactHalfRows + 2];
    for (int32_t k = 0; k < 2 * outputs + 2; ++k) r[k] = rows[k];
    const auto block32 = [&](int32_t j) { half32(out, outStride, outputs, r, j); };
    // A block of n outputs from j reads bytes 2j - 1 .. 2j + 2n.
    int32_t j = 1;
    for (; j + 32 <= count && 2 * j + 64 <= width - 1; j += 32) block32(j);
    // The last whole block moved back over outputs already written (the same
    // bytes again); narrower rows through the SSSE3 pass, whose edges are the rule's.
    const int32_t last = std::min(count - 32, (width - 65) / 2);
    if (j < count && last >= 1 && last < j) {
        block32(last);
        j = last + 32;
    }
    if (j == 1) {
        exactHalf_ssse3(out, outStride, outputs, rows, width, count);
        return;
    }
    for (int32_t o = 0; o < outputs; ++o) {
        out[o * outStride] = exactHalfSample(r + 2 * o, width, 0);
        for (int32_t k = j; k < count; ++k) out[o * outStride + k] = exactHalfSample(r + 2 * o, width, k);
    }
}

namespace {

// A row's horizontal sums of eight output pairs from pair j, channels
// alternating: each 4 bytes (pair a, pair b) reordered to (a0, b0, a1, b1),
// so the single channel's byte pairs times (1, 3) and (3, 1).
inline __attribute__((always_inline)) __m256i halfPairRow8(const uint8_t* row, int32_t j, __m256i w13, __m256i w31,
                                                           __m256i order) {
    const __m256i l = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 4 * j - 2));
    const __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 4 * j + 2));
    return _mm256_add_epi16(_mm256_maddubs_epi16(_mm256_shuffle_epi8(l, order), w13),
                            _mm256_maddubs_epi16(_mm256_shuffle_epi8(r, order), w31));
}

// Sixteen output pairs of every output row from pair j.
inline __attribute__((always_inline)) void halfPairs16(uint8_t* out, ptrdiff_t outStride, int32_t outputs,
                                                       const uint8_t* const* r, int32_t j) {
    const __m256i w13 = _mm256_set1_epi16(1 | 3 << 8), w31 = _mm256_set1_epi16(3 | 1 << 8);
    const __m256i order = _mm256_setr_epi8(0, 2, 1, 3, 4, 6, 5, 7, 8, 10, 9, 11, 12, 14, 13, 15, 0, 2, 1, 3, 4, 6, 5, 7,
                                           8, 10, 9, 11, 12, 14, 13, 15);
    __m256i a0 = halfPairRow8(r[0], j, w13, w31, order), a1 = halfPairRow8(r[1], j, w13, w31, order);
    __m256i b0 = halfPairRow8(r[0], j + 8, w13, w31, order), b1 = halfPairRow8(r[1], j + 8, w13, w31, order);
    for (int32_t o = 0; o < outputs; ++o) {
        const __m256i a2 = halfPairRow8(r[2 * o + 2], j, w13, w31, order);
        const __m256i a3 = halfPairRow8(r[2 * o + 3], j, w13, w31, order);
        const __m256i b2 = halfPairRow8(r[2 * o + 2], j + 8, w13, w31, order);
        const __m256i b3 = halfPairRow8(r[2 * o + 3], j + 8, w13, w31, order);
        const __m256i v = _mm256_packus_epi16(halfOut(a0, a1, a2, a3), halfOut(b0, b1, b2, b3));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + o * outStride + 2 * j),
                            _mm256_permute4x64_epi64(v, _MM_SHUFFLE(3, 1, 2, 0)));
        a0 = a2, a1 = a3, b0 = b2, b1 = b3;
    }
}

}  // namespace

void exactHalfPairs_avx2(uint8_t* out, ptrdiff_t outStride, int32_t outputs, const uint8_t* const* rows, int32_t width,
                         int32_t count) {
    if (count <= 0) return;
    const uint8_t* r[2 * kExactHalfRows + 2];
    for (int32_t k = 0; k < 2 * outputs + 2; ++k) r[k] = rows[k];
    // A block of n pairs from pair j reads bytes 4j - 2 .. 4j + 4n + 1.
    int32_t j = 1;
    for (; j + 16 <= count && 4 * j + 65 <= 2 * width - 1; j += 16) halfPairs16(out, outStride, outputs, r, j);
    // The last whole block moved back over outputs already written (the same
    // bytes again); narrower rows through the SSSE3 pass.
    const int32_t last = std::min(count - 16, (2 * width - 66) / 4);
    if (j < count && last >= 1 && last < j) {
        halfPairs16(out, outStride, outputs, r, last);
        j = last + 16;
    }
    if (j == 1) {
        exactHalfPairs_ssse3(out, outStride, outputs, rows, width, count);
        return;
    }
    for (int32_t o = 0; o < outputs; ++o)
        for (int32_t c = 0; c < 2; ++c) {
            out[o * outStride + c] = exactHalfPairSample(r + 2 * o, width, 0, c);
            for (int32_t k = j; k < count; ++k)
                out[o * outStride + 2 * k + c] = exactHalfPairSample(r + 2 * o, width, k, c);
        }
}

}  // namespace vantrel
