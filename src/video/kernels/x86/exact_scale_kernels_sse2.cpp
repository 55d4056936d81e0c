/*
 * Scales rows of 8-bit samples with SSE2, either in two passes or by direct halving. The vertical
 * rule sums weighted source rows into 16-bit samples with seven extra fraction bits, and the
 * horizontal rule weights such samples and drops 21 bits to get back to bytes. Halving goes from
 * bytes to bytes in one step, while split and merge convert between interleaved pairs and two
 * separate rows. The vector loops handle whole blocks only and leave the index of the first
 * unwritten output, from which scalar code finishes the row. Nothing is kept between calls.
 */
#include <emmintrin.h>

#include <algorithm>
#include <cstring>

#include "video/kernels/exact_scale_kernels.h"

namespace vantrel {

namespace {

// Two taps' weights in every 32-bit lane, for madd on (row k, row k + 1)
// sample pairs.
__m128i weightPair(int16_t w0, int16_t w1) {
    // Both weights go through uint16_t so that a negative w0 cannot spread its sign bits over w1:
    // (-1, 2) becomes 0x0002FFFF.
    return _mm_set1_epi32(int32_t(uint32_t(uint16_t(w0)) | uint32_t(uint16_t(w1)) << 16));
}

// Four sums of four lanes each: (sum v0, sum v1, sum v2, sum v3).
__m128i reduce4(__m128i v0, __m128i v1, __m128i v2, __m128i v3) {
    // The unpacks line up lanes 0 and 1 with lanes 2 and 3, so s01 holds (v0[0]+v0[2],
    // v1[0]+v1[2], v0[1]+v0[3], v1[1]+v1[3]). The last add joins the two halves of each sum.
    const __m128i s01 = _mm_add_epi32(_mm_unpacklo_epi32(v0, v1), _mm_unpackhi_epi32(v0, v1));
    const __m128i s23 = _mm_add_epi32(_mm_unpacklo_epi32(v2, v3), _mm_unpackhi_epi32(v2, v3));
    return _mm_add_epi32(_mm_unpacklo_epi64(s01, s23), _mm_unpackhi_epi64(s01, s23));
}

// Reads exactly four bytes at any alignment; the copy through memcpy avoids an unaligned or
// wrongly typed int32_t access.
__m128i loadPair(const int16_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return _mm_cvtsi32_si128(v);
}

// Four outputs of the horizontal rule, before rounding; Stride the tap
// stride, or 0 for any multiple of 8 in tapStride.
template <int Stride>
inline __attribute__((always_inline)) __m128i horizontal4(const int16_t* in, const int32_t* first, const int16_t* w,
                                                          int32_t tapStride) {
    // With two taps the weights of four outputs are eight adjacent words, so one load covers them
    // and each madd lane is already a finished output.
    if (Stride == 2) {
        const __m128i p01 = _mm_unpacklo_epi32(loadPair(in + first[0]), loadPair(in + first[1]));
        const __m128i p23 = _mm_unpacklo_epi32(loadPair(in + first[2]), loadPair(in + first[3]));
        return _mm_madd_epi16(_mm_unpacklo_epi64(p01, p23), _mm_loadu_si128(reinterpret_cast<const __m128i*>(w)));
    }
    // Four samples per output fill half a register. The 8-byte loads keep reads within the four
    // samples that start at each first[o].
    if (Stride == 4) {
        const __m128i q01 = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + first[0])),
                                               _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + first[1])));
        const __m128i q23 = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + first[2])),
                                               _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + first[3])));
        const __m128i m01 = _mm_madd_epi16(q01, _mm_loadu_si128(reinterpret_cast<const __m128i*>(w)));
        const __m128i m23 = _mm_madd_epi16(q23, _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + 8)));
        const __m128 a = _mm_castsi128_ps(m01), b = _mm_castsi128_ps(m23);
        // Each output is still two partial sums side by side. The shuffles gather the even lanes
        // (a0, a2, b0, b2) and the odd lanes (a1, a3, b1, b3), whose sum is one lane per output in
        // order.
        return _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0))),
                             _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1))));
    }
    // Outputs of eight or more taps each accumulate a register of partial sums, which reduce4
    // folds together at the end. All tapStride samples from in + first[o] are loaded whatever
    // their weights, so they must be readable.
    __m128i v[4];
#pragma GCC unroll 4
    for (int o = 0; o < 4; ++o) {
        const int16_t* s = in + first[o];
        const int16_t* wo = w + o * tapStride;
        __m128i acc = _mm_setzero_si128();
        // For Stride 8 the count is a compile-time constant and the inner loop runs exactly once.
        const int32_t taps = Stride == 8 ? 8 : tapStride;
        for (int32_t k = 0; k < taps; k += 8)
            acc = _mm_add_epi32(acc, _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + k)),
                                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(wo + k))));
        v[o] = acc;
    }
    return reduce4(v[0], v[1], v[2], v[3]);
}

}  // namespace

namespace {

// Outputs rows of the vertical rule from the same taps source rows (at most
// 32), each row pair widened once for all of them; the columns past the
// last 16 are left to the caller.  Pairs: (taps + 1) / 2 where known when
// compiled, else 0.
template <int Outputs, int Pairs>
int32_t verticalRows(int16_t* const* out, const uint8_t* const* rows, const int16_t* const* weights, int32_t taps,
                     int32_t width) {
    const __m128i zero = _mm_setzero_si128();
    // Half of 128, so the later shift by 7 rounds to nearest instead of down.
    const __m128i round = _mm_set1_epi32(64);
    // Sixteen pairs hold 32 taps, the limit of both local arrays; callers must send larger counts
    // elsewhere.
    __m128i w[Outputs][16];
    const uint8_t* r[32];
    // A nonzero Pairs must equal (taps + 1) / 2, since it replaces the computed count and fixes
    // how many rows are read.
    const int32_t pairs = Pairs ? Pairs : (taps + 1) / 2;
    for (int32_t k = 0; k < pairs; ++k) {
        // An odd last tap pairs with itself at weight 0.
        const bool pair = 2 * k + 1 < taps;
#pragma GCC unroll 4
        for (int o = 0; o < Outputs; ++o)
            w[o][k] = weightPair(weights[o][2 * k], pair ? weights[o][2 * k + 1] : int16_t(0));
        // With three taps, k = 1 sets both r[2] and r[3] to rows[2]. This keeps the block loop
        // free of a branch and never touches rows[3], which the caller need not supply.
        r[2 * k] = rows[2 * k];
        r[2 * k + 1] = pair ? rows[2 * k + 1] : rows[2 * k];
    }
    int32_t x = 0;
    // Only whole blocks of sixteen columns are loaded, so no row is read past width. A width below
    // 16 skips the loop and returns 0.
    for (; x + 16 <= width; x += 16) {
        __m128i a[Outputs][4];
#pragma GCC unroll 4
        for (int o = 0; o < Outputs; ++o) a[o][0] = a[o][1] = a[o][2] = a[o][3] = round;
#pragma GCC unroll 4
        for (int32_t k = 0; k < pairs; ++k) {
            const __m128i r0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r[2 * k] + x));
            const __m128i r1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r[2 * k + 1] + x));
            // Interleaving the two rows puts a column's two samples side by side. Once widened,
            // one madd per lane gives r0 * w0 + r1 * w1 for that column, and s[q] covers columns
            // 4q to 4q + 3.
            const __m128i lo = _mm_unpacklo_epi8(r0, r1), hi = _mm_unpackhi_epi8(r0, r1);
            const __m128i s[4] = {_mm_unpacklo_epi8(lo, zero), _mm_unpackhi_epi8(lo, zero), _mm_unpacklo_epi8(hi, zero),
                                  _mm_unpackhi_epi8(hi, zero)};
#pragma GCC unroll 4
            // The widened samples are used again for each output; only the weights differ, which
            // is the saving over separate calls.
            for (int q = 0; q < 4; ++q)
#pragma GCC unroll 4
                for (int o = 0; o < Outputs; ++o) a[o][q] = _mm_add_epi32(a[o][q], _mm_madd_epi16(s[q], w[o][k]));
        }
#pragma GCC unroll 4
        for (int o = 0; o < Outputs; ++o) {
            // At most 32640: the signed packs keep every value.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out[o] + x),
                             _mm_packs_epi32(_mm_srai_epi32(a[o][0], 7), _mm_srai_epi32(a[o][1], 7)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out[o] + x + 8),
                             _mm_packs_epi32(_mm_srai_epi32(a[o][2], 7), _mm_srai_epi32(a[o][3], 7)));
        }
    }
    // The first column not yet written, a multiple of 16, where verticalTail has to start.
    return x;
}

void verticalTail(int16_t* out, const uint8_t* const* rows, const int16_t* weights, int32_t taps, int32_t x,
                  int32_t width) {
    // Uses the same rounding and shift as the blocks, so the join between them does not show.
    // Samples 10 and 11 with weights of 8192 each give 64 + 81920 + 90112 = 172096, and 172096 >>
    // 7 is 1344, which is 10.5 * 128.
    for (; x < width; ++x) {
        int32_t acc = 64;
        for (int32_t k = 0; k < taps; ++k) acc += int32_t(weights[k]) * rows[k][x];
        out[x] = static_cast<int16_t>(acc >> 7);
    }
}

// The same for any tap count, the weights made per column block.
int32_t verticalAnyTaps(int16_t* out, const uint8_t* const* rows, const int16_t* weights, int32_t taps, int32_t width) {
    // No per-tap arrays are kept here, so taps has no upper limit; the price is broadcasting the
    // weights again for each block.
    const __m128i zero = _mm_setzero_si128();
    const __m128i round = _mm_set1_epi32(64);
    int32_t x = 0;
    for (; x + 16 <= width; x += 16) {
        __m128i a0 = round, a1 = round, a2 = round, a3 = round;
        for (int32_t k = 0; k < taps; k += 2) {
            const bool pair = k + 1 < taps;
            const __m128i w = weightPair(weights[k], pair ? weights[k + 1] : int16_t(0));
            const __m128i r0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k] + x));
            // An odd last tap reuses r0, because rows[k + 1] would lie past the row list.
            const __m128i r1 = pair ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k + 1] + x)) : r0;
            const __m128i lo = _mm_unpacklo_epi8(r0, r1), hi = _mm_unpackhi_epi8(r0, r1);
            a0 = _mm_add_epi32(a0, _mm_madd_epi16(_mm_unpacklo_epi8(lo, zero), w));
            a1 = _mm_add_epi32(a1, _mm_madd_epi16(_mm_unpackhi_epi8(lo, zero), w));
            a2 = _mm_add_epi32(a2, _mm_madd_epi16(_mm_unpacklo_epi8(hi, zero), w));
            a3 = _mm_add_epi32(a3, _mm_madd_epi16(_mm_unpackhi_epi8(hi, zero), w));
        }
        const __m128i p0 = _mm_packs_epi32(_mm_srai_epi32(a0, 7), _mm_srai_epi32(a1, 7));
        const __m128i p1 = _mm_packs_epi32(_mm_srai_epi32(a2, 7), _mm_srai_epi32(a3, 7));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), p0);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x + 8), p1);
    }
    return x;
}

}  // namespace

// Chooses a block loop by the number of row pairs, then finishes the columns past the last whole
// block in scalar code. One to eight taps get loops with a fixed pair count, and nine to 32 share
// one that counts at run time.
void exactVertical_sse2(int16_t* out, const uint8_t* const* rows, const int16_t* weights, int32_t taps, int32_t width) {
    int32_t x;
    // More than 32 taps map to 0 because verticalRows' arrays would overflow. Zero taps also land
    // there and produce zeros, since 64 >> 7 is 0.
    switch (taps <= 32 ? (taps + 1) / 2 : 0) {
    case 0: x = verticalAnyTaps(out, rows, weights, taps, width); break;
    case 1: x = verticalRows<1, 1>(&out, rows, &weights, taps, width); break;
    case 2: x = verticalRows<1, 2>(&out, rows, &weights, taps, width); break;
    case 3: x = verticalRows<1, 3>(&out, rows, &weights, taps, width); break;
    case 4: x = verticalRows<1, 4>(&out, rows, &weights, taps, width); break;
    default: x = verticalRows<1, 0>(&out, rows, &weights, taps, width); break;
    }
    verticalTail(out, rows, weights, taps, x, width);
}

// Makes two output rows from the same source rows in one pass over them. Both weight lists must
// have taps entries, and the results equal two calls of exactVertical_sse2.
void exactVerticalTwo_sse2(int16_t* out0, int16_t* out1, const uint8_t* const* rows, const int16_t* weights0,
                           const int16_t* weights1, int32_t taps, int32_t width) {
    // The shared loop holds at most 32 row pointers, so longer filters are run once per output.
    if (taps > 32) {
        exactVertical_sse2(out0, rows, weights0, taps, width);
        exactVertical_sse2(out1, rows, weights1, taps, width);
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
    // Both outputs stopped at the same x, so each tail starts from it with its own weights.
    verticalTail(out0, rows, weights0, taps, x, width);
    verticalTail(out1, rows, weights1, taps, x, width);
}

namespace {

// Writes outputs in groups of eight and returns how many were written; the remaining zero to seven
// belong to the caller.
template <int Stride>
int32_t horizontalRows(uint8_t* out, const int16_t* in, const int32_t* first, const int16_t* weights, int32_t tapStride,
                       int32_t count) {
    // Half of 2^21. Samples of 32640 under weights that sum to 16384 give 534773760, and adding
    // this before the shift by 21 yields 255 again.
    const __m128i round = _mm_set1_epi32(1 << 20);
    int32_t j = 0;
    for (; j + 8 <= count; j += 8) {
        // Weights lie tapStride apart per output, so they advance by j * tapStride; the product is
        // widened first so it cannot overflow 32 bits.
        const int16_t* w = weights + static_cast<size_t>(j) * tapStride;
        const __m128i s0 = horizontal4<Stride>(in, first + j, w, tapStride);
        const __m128i s1 = horizontal4<Stride>(in, first + j + 4, w + 4 * tapStride, tapStride);
        // Below 2^30 before the shift, below 2^9 after: packs keep them, and
        // packus saturates at 255.
        const __m128i v =
            _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(s0, round), 21), _mm_srai_epi32(_mm_add_epi32(s1, round), 21));
        // The pack also clamps negative sums to 0. Only the low eight bytes are stored, so nothing
        // past out + j + 7 is touched.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + j), _mm_packus_epi16(v, v));
    }
    return j;
}

}  // namespace

// tapStride must be 2, 4 or a multiple of 8. Other values would reach the default loop, which
// steps by eight taps and would read into the next output's weights.
void exactHorizontal_sse2(uint8_t* out, const int16_t* in, const int32_t* first, const int16_t* weights,
                          int32_t tapStride, int32_t count) {
    // Each stride its own loop, the small ones' tables in registers.
    int32_t j;
    switch (tapStride) {
    case 2: j = horizontalRows<2>(out, in, first, weights, tapStride, count); break;
    case 4: j = horizontalRows<4>(out, in, first, weights, tapStride, count); break;
    case 8: j = horizontalRows<8>(out, in, first, weights, tapStride, count); break;
    default: j = horizontalRows<0>(out, in, first, weights, tapStride, count); break;
    }
    // first advances with j but in does not, because the entries of first are offsets from the
    // start of in.
    exactHorizontal_c(out + j, in, first + j, weights + static_cast<size_t>(j) * tapStride, tapStride, count - j);
}

// Separates interleaved 16-bit pairs into two rows. As the only 32-bit pack in SSE2 is a signed
// one, each half is first sign-extended to a full lane: shifting left then right for the low word,
// right alone for the high word.
void exactSplit_sse2(int16_t* a, int16_t* b, const int16_t* pairs, int32_t count) {
    int32_t j = 0;
    for (; j + 8 <= count; j += 8) {
        const __m128i p0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pairs + 2 * j));
        const __m128i p1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pairs + 2 * j + 8));
        // Samples are 0 .. 32640: the signed packs keep them.
        const __m128i a0 = _mm_srai_epi32(_mm_slli_epi32(p0, 16), 16), a1 = _mm_srai_epi32(_mm_slli_epi32(p1, 16), 16);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(a + j), _mm_packs_epi32(a0, a1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(b + j),
                         _mm_packs_epi32(_mm_srai_epi32(p0, 16), _mm_srai_epi32(p1, 16)));
    }
    exactSplit_c(a + j, b + j, pairs + 2 * j, count - j);
}

// Interleaves two byte rows: a0 a1 and b0 b1 become a0 b0 a1 b1. The low and high unpacks come out
// in memory order, so no reordering is needed.
void exactMerge_sse2(uint8_t* pairs, const uint8_t* a, const uint8_t* b, int32_t count) {
    int32_t j = 0;
    for (; j + 16 <= count; j += 16) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + j));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + j));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pairs + 2 * j), _mm_unpacklo_epi8(va, vb));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pairs + 2 * j + 16), _mm_unpackhi_epi8(va, vb));
    }
    exactMerge_c(pairs + 2 * j, a + j, b + j, count - j);
}

namespace {

// A row's horizontal sums of eight outputs from j (exactHalf_c), at most
// 8 * 255: the bytes at 2j - 1 + k as words, the low bytes of the loads from
// 2j - 1 and 2j + 1 the even taps.
inline __attribute__((always_inline)) __m128i halfRow8(const uint8_t* row, int32_t j) {
    const __m128i low = _mm_set1_epi16(0xff);
    // Starts one byte before 2j, so j must be at least 1.
    const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 2 * j - 1));
    const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 2 * j + 1));
    // Each output weighs its four bytes 1, 3, 3, 1. The outer ones are bytes 2j - 1 and 2j + 2,
    // and the inner two are tripled below by adding instead of multiplying.
    const __m128i outer = _mm_add_epi16(_mm_and_si128(l, low), _mm_srli_epi16(r, 8));
    const __m128i inner = _mm_add_epi16(_mm_srli_epi16(l, 8), _mm_and_si128(r, low));
    return _mm_add_epi16(outer, _mm_add_epi16(inner, _mm_add_epi16(inner, inner)));
}

// (T + 32) >> 6 from four rows' sums.
inline __m128i halfOut(__m128i h0, __m128i h1, __m128i h2, __m128i h3) {
    // The rows get the same 1, 3, 3, 1 weights. The total is at most 8 * 2040 = 16320, so it fits
    // a word and the result never exceeds 255.
    const __m128i mid = _mm_add_epi16(h1, h2);
    const __m128i t = _mm_add_epi16(_mm_add_epi16(h0, h3), _mm_add_epi16(mid, _mm_add_epi16(mid, mid)));
    return _mm_srli_epi16(_mm_add_epi16(t, _mm_set1_epi16(32)), 6);
}

}  // namespace

// Halves both directions at once. Output row o uses source rows 2o to 2o + 3, so rows must hold 2
// * outputs + 2 pointers and outputs may not exceed kExactHalfRows.
void exactHalf_sse2(uint8_t* out, ptrdiff_t outStride, int32_t outputs, const uint8_t* const* rows, int32_t width,
                    int32_t count) {
    // Needed because output 0 of each row is written below without a further check.
    if (count <= 0) return;
    // The row pointers local: the byte stores may alias the caller's.
    const uint8_t* r[2 * kExactHalfRows + 2];
    for (int32_t k = 0; k < 2 * outputs + 2; ++k) r[k] = rows[k];
    // Sixteen outputs of every output row from j, each source row's sums once.
    const auto block16 = [&](int32_t j) {
        __m128i a0 = halfRow8(r[0], j), a1 = halfRow8(r[1], j);
        __m128i b0 = halfRow8(r[0], j + 8), b1 = halfRow8(r[1], j + 8);
        for (int32_t o = 0; o < outputs; ++o) {
            const __m128i a2 = halfRow8(r[2 * o + 2], j), a3 = halfRow8(r[2 * o + 3], j);
            const __m128i b2 = halfRow8(r[2 * o + 2], j + 8), b3 = halfRow8(r[2 * o + 3], j + 8);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o * outStride + j),
                             _mm_packus_epi16(halfOut(a0, a1, a2, a3), halfOut(b0, b1, b2, b3)));
            // The next output row starts two source rows lower, so the sums of this one's last two
            // rows become its first two.
            a0 = a2, a1 = a3, b0 = b2, b1 = b3;
        }
    };
    // A block of n outputs from j reads bytes 2j - 1 .. 2j + 2n.
    int32_t j = 1;
    // Starts at 1 because output 0 would need the byte at -1. The second condition keeps the last
    // byte read, 2j + 32, inside the row.
    for (; j + 16 <= count && 2 * j + 32 <= width - 1; j += 16) block16(j);
    // The last whole block moved back over outputs already written (the same
    // bytes again), the scalar rest only the edges'.
    const int32_t last = std::min(count - 16, (width - 33) / 2);
    // For width 90 and count 45 the loop stops at j = 33 and last is min(29, 28) = 28. The block
    // then writes outputs 28 to 43, leaving only 0 and 44 to scalar code. Rows too narrow for a
    // block give last < 1 and stay wholly scalar.
    if (j < count && last >= 1 && last < j) {
        block16(last);
        j = last + 16;
    }
    for (int32_t o = 0; o < outputs; ++o) {
        out[o * outStride] = exactHalfSample(r + 2 * o, width, 0);
        for (int32_t k = j; k < count; ++k) out[o * outStride + k] = exactHalfSample(r + 2 * o, width, k);
    }
}

}  // namespace vantrel
