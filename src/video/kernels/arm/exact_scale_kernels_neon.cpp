#include <arm_neon.h>

#include <algorithm>
#include <cstring>

#include "video/kernels/exact_scale_kernels.h"

namespace vantrel {

namespace {

// Outputs rows of the vertical rule from the same source rows, each row
// loaded and widened once for all of them.
template <int Outputs>
void verticalRows(int16_t* const* out, const uint8_t* const* rows, const int16_t* const* weights, int32_t taps,
                  int32_t width) {
    int32_t x = 0;
    for (; x + 16 <= width; x += 16) {
        uint32x4_t a[Outputs][4];
#pragma GCC unroll 4
        for (int o = 0; o < Outputs; ++o) a[o][0] = a[o][1] = a[o][2] = a[o][3] = vdupq_n_u32(64);
        for (int32_t k = 0; k < taps; ++k) {
            const uint8x16_t r = vld1q_u8(rows[k] + x);
            const uint16x8_t lo = vmovl_u8(vget_low_u8(r)), hi = vmovl_u8(vget_high_u8(r));
#pragma GCC unroll 4
            for (int o = 0; o < Outputs; ++o) {
                // Weights are 0 .. 16384: unsigned products, at most 255 * 2^14 + 64 in all.
                const uint16_t w = static_cast<uint16_t>(weights[o][k]);
                a[o][0] = vmlal_n_u16(a[o][0], vget_low_u16(lo), w);
                a[o][1] = vmlal_n_u16(a[o][1], vget_high_u16(lo), w);
                a[o][2] = vmlal_n_u16(a[o][2], vget_low_u16(hi), w);
                a[o][3] = vmlal_n_u16(a[o][3], vget_high_u16(hi), w);
            }
        }
#pragma GCC unroll 4
        for (int o = 0; o < Outputs; ++o) {
            vst1q_s16(out[o] + x,
                      vreinterpretq_s16_u16(vcombine_u16(vshrn_n_u32(a[o][0], 7), vshrn_n_u32(a[o][1], 7))));
            vst1q_s16(out[o] + x + 8,
                      vreinterpretq_s16_u16(vcombine_u16(vshrn_n_u32(a[o][2], 7), vshrn_n_u32(a[o][3], 7))));
        }
    }
#pragma GCC unroll 4
    for (int o = 0; o < Outputs; ++o)
        for (int32_t c = x; c < width; ++c) {
            int32_t acc = 64;
            for (int32_t k = 0; k < taps; ++k) acc += int32_t(weights[o][k]) * rows[k][c];
            out[o][c] = static_cast<int16_t>(acc >> 7);
        }
}

}  // namespace

void exactVertical_neon(int16_t* out, const uint8_t* const* rows, const int16_t* weights, int32_t taps, int32_t width) {
    verticalRows<1>(&out, rows, &weights, taps, width);
}

void exactVerticalBytes_neon(int16_t* out, const uint8_t* const* rows, const int16_t* weights, int32_t taps,
                             int32_t width) {
    // Byte products summed in 16 bits: at most 128 * 255 in all.
    int32_t x = 0;
    for (; x + 16 <= width; x += 16) {
        uint16x8_t lo = vdupq_n_u16(0), hi = lo;
        for (int32_t k = 0; k < taps; ++k) {
            const uint8x8_t w = vdup_n_u8(static_cast<uint8_t>(weights[k] >> 7));
            const uint8x16_t r = vld1q_u8(rows[k] + x);
            lo = vmlal_u8(lo, vget_low_u8(r), w);
            hi = vmlal_u8(hi, vget_high_u8(r), w);
        }
        vst1q_s16(out + x, vreinterpretq_s16_u16(lo));
        vst1q_s16(out + x + 8, vreinterpretq_s16_u16(hi));
    }
    for (; x < width; ++x) {
        int32_t acc = 0;
        for (int32_t k = 0; k < taps; ++k) acc += int32_t(weights[k] >> 7) * rows[k][x];
        out[x] = static_cast<int16_t>(acc);
    }
}

void exactVerticalTwo_neon(int16_t* out0, int16_t* out1, const uint8_t* const* rows, const int16_t* weights0,
                           const int16_t* weights1, int32_t taps, int32_t width) {
    int16_t* const out[2] = {out0, out1};
    const int16_t* const weights[2] = {weights0, weights1};
    verticalRows<2>(out, rows, weights, taps, width);
}

namespace {

// Four outputs' sums before rounding, for windows of 2 or 4 taps.
int32x4_t horizontal4(const int16_t* in, const int32_t* first, const int16_t* w, int32_t tapStride) {
    if (tapStride == 2) {
        int32x4_t pairs = vdupq_n_s32(0);
        int32_t v;
        std::memcpy(&v, in + first[0], 4);
        pairs = vsetq_lane_s32(v, pairs, 0);
        std::memcpy(&v, in + first[1], 4);
        pairs = vsetq_lane_s32(v, pairs, 1);
        std::memcpy(&v, in + first[2], 4);
        pairs = vsetq_lane_s32(v, pairs, 2);
        std::memcpy(&v, in + first[3], 4);
        pairs = vsetq_lane_s32(v, pairs, 3);
        const int16x8_t s = vreinterpretq_s16_s32(pairs), ww = vld1q_s16(w);
        return vpaddq_s32(vmull_s16(vget_low_s16(s), vget_low_s16(ww)), vmull_high_s16(s, ww));
    }
    const int16x8_t s01 = vcombine_s16(vld1_s16(in + first[0]), vld1_s16(in + first[1]));
    const int16x8_t s23 = vcombine_s16(vld1_s16(in + first[2]), vld1_s16(in + first[3]));
    const int16x8_t w01 = vld1q_s16(w), w23 = vld1q_s16(w + 8);
    const int32x4_t p01 = vpaddq_s32(vmull_s16(vget_low_s16(s01), vget_low_s16(w01)), vmull_high_s16(s01, w01));
    const int32x4_t p23 = vpaddq_s32(vmull_s16(vget_low_s16(s23), vget_low_s16(w23)), vmull_high_s16(s23, w23));
    return vpaddq_s32(p01, p23);
}

// Group h of block b (four outputs) after rounding and the shift.
template <int Pairs, bool Wide>
inline __attribute__((always_inline)) int32x4_t laneGroup(const int16_t* in, const ExactLanePlan& plan, int32_t b,
                                                          int32_t h) {
    constexpr size_t recordBytes = Wide ? 96 : 64;
    const int16_t* at = in + plan.base[2 * b + h];
    const uint8x16_t first = vld1q_u8(reinterpret_cast<const uint8_t*>(at));
    const uint8x16_t second = Wide ? vld1q_u8(reinterpret_cast<const uint8_t*>(at + 8)) : first;
    const uint8_t* record = plan.table + static_cast<size_t>(b) * Pairs * recordBytes + 16 * h;
    int32x4_t lo = vdupq_n_s32(0), hi = lo;
    for (int p = 0; p < Pairs; ++p) {
        const uint8_t* r = record + p * recordBytes;
        // Indices of 16 and more (0x80) give 0.
        uint8x16_t bytes = vqtbl1q_u8(first, vld1q_u8(r));
        if (Wide) bytes = vorrq_u8(bytes, vqtbl1q_u8(second, vld1q_u8(r + 64)));
        const int16x8_t s = vreinterpretq_s16_u8(bytes);
        const int16x8_t w = vreinterpretq_s16_u8(vld1q_u8(r + 32));
        lo = vmlal_s16(lo, vget_low_s16(s), vget_low_s16(w));
        hi = vmlal_high_s16(hi, s, w);
    }
    // Lanes of lo: outputs 0 and 1 tap by tap, of hi 2 and 3.
    return vshrq_n_s32(vaddq_s32(vpaddq_s32(lo, hi), vdupq_n_s32(1 << 20)), 21);
}

template <int Pairs, bool Wide>
void lanes(uint8_t* out, const int16_t* in, const ExactLanePlan& plan) {
    for (int32_t b = 0; b < plan.blocks; ++b) {
        // 0 .. 256 after the shift: narrowed with saturation at 255.
        const uint16x8_t v = vcombine_u16(vqmovun_s32(laneGroup<Pairs, Wide>(in, plan, b, 0)),
                                          vqmovun_s32(laneGroup<Pairs, Wide>(in, plan, b, 1)));
        vst1_u8(out + 8 * b, vqmovn_u16(v));
    }
}

}  // namespace

void exactHorizontalLanes_neon(uint8_t* out, const int16_t* in, const ExactLanePlan& plan) {
    if (plan.window == 8)
        plan.pairs == 1 ? lanes<1, false>(out, in, plan) : lanes<2, false>(out, in, plan);
    else
        plan.pairs == 1 ? lanes<1, true>(out, in, plan) : lanes<2, true>(out, in, plan);
}

void exactHorizontal_neon(uint8_t* out, const int16_t* in, const int32_t* first, const int16_t* weights,
                          int32_t tapStride, int32_t count) {
    int32_t j = 0;
    if (tapStride <= 4) {
        for (; j + 4 <= count; j += 4) {
            const int32x4_t sum = horizontal4(in, first + j, weights + static_cast<size_t>(j) * tapStride, tapStride);
            // Below 2^30 before the shift, 0 .. 256 after: narrowed with saturation at 255.
            const uint16x4_t v = vqmovun_s32(vshrq_n_s32(vaddq_s32(sum, vdupq_n_s32(1 << 20)), 21));
            const uint8x8_t b = vqmovn_u16(vcombine_u16(v, v));
            const uint32_t four = vget_lane_u32(vreinterpret_u32_u8(b), 0);
            std::memcpy(out + j, &four, 4);
        }
        exactHorizontal_c(out + j, in, first + j, weights + static_cast<size_t>(j) * tapStride, tapStride, count - j);
        return;
    }
    for (; j + 4 <= count; j += 4) {
        int32x4_t acc[4];
#pragma GCC unroll 4
        for (int o = 0; o < 4; ++o) {
            const int16_t* s = in + first[j + o];
            const int16_t* w = weights + static_cast<size_t>(j + o) * tapStride;
            int32x4_t a = vdupq_n_s32(0);
            for (int32_t k = 0; k < tapStride; k += 8) {
                const int16x8_t x = vld1q_s16(s + k), y = vld1q_s16(w + k);
                a = vmlal_s16(a, vget_low_s16(x), vget_low_s16(y));
                a = vmlal_high_s16(a, x, y);
            }
            acc[o] = a;
        }
        // Pairwise sums down to one lane per output, in order.
        const int32x4_t sum = vpaddq_s32(vpaddq_s32(acc[0], acc[1]), vpaddq_s32(acc[2], acc[3]));
        const uint16x4_t v = vqmovun_s32(vshrq_n_s32(vaddq_s32(sum, vdupq_n_s32(1 << 20)), 21));
        const uint8x8_t b = vqmovn_u16(vcombine_u16(v, v));
        const uint32_t four = vget_lane_u32(vreinterpret_u32_u8(b), 0);
        std::memcpy(out + j, &four, 4);
    }
    for (; j < count; ++j) {
        const int16_t* s = in + first[j];
        const int16_t* w = weights + static_cast<size_t>(j) * tapStride;
        int32x4_t acc = vdupq_n_s32(0);
        for (int32_t k = 0; k < tapStride; k += 8) {
            const int16x8_t a = vld1q_s16(s + k), b = vld1q_s16(w + k);
            acc = vmlal_s16(acc, vget_low_s16(a), vget_low_s16(b));
            acc = vmlal_high_s16(acc, a, b);
        }
        const int32_t sum = vaddvq_s32(acc) + (1 << 20);
        out[j] = static_cast<uint8_t>(std::min(sum >> 21, 255));
    }
}

namespace {

// A row's horizontal sums of sixteen outputs from j (exactHalf_c), at most
// 8 * 255: the bytes 2j - 1 + k deinterleaved by the loads from 2j - 1 and
// 2j + 1, taps 0 and 3 weighing 1, taps 1 and 2 weighing 3.
struct HalfSums {
    uint16x8_t lo, hi;
};
inline __attribute__((always_inline)) HalfSums halfRow16(const uint8_t* row, int32_t j) {
    const uint8x16x2_t l = vld2q_u8(row + 2 * j - 1);
    const uint8x16x2_t r = vld2q_u8(row + 2 * j + 1);
    const uint16x8_t outerLo = vaddl_u8(vget_low_u8(l.val[0]), vget_low_u8(r.val[1]));
    const uint16x8_t outerHi = vaddl_u8(vget_high_u8(l.val[0]), vget_high_u8(r.val[1]));
    const uint16x8_t innerLo = vaddl_u8(vget_low_u8(l.val[1]), vget_low_u8(r.val[0]));
    const uint16x8_t innerHi = vaddl_u8(vget_high_u8(l.val[1]), vget_high_u8(r.val[0]));
    return {vmlaq_n_u16(outerLo, innerLo, 3), vmlaq_n_u16(outerHi, innerHi, 3)};
}

// (T + 32) >> 6 from four rows' sums: T at most 64 * 255, so the rounded
// narrowing shift's bytes.
inline uint8x8_t halfOut(uint16x8_t h0, uint16x8_t h1, uint16x8_t h2, uint16x8_t h3) {
    return vrshrn_n_u16(vmlaq_n_u16(vaddq_u16(h0, h3), vaddq_u16(h1, h2), 3), 6);
}

}  // namespace

void exactHalf_neon(uint8_t* out, ptrdiff_t outStride, int32_t outputs, const uint8_t* const* rows, int32_t width,
                    int32_t count) {
    if (count <= 0) return;
    // The row pointers local: the byte stores may alias the caller's.
    const uint8_t* r[2 * kExactHalfRows + 2];
    for (int32_t k = 0; k < 2 * outputs + 2; ++k) r[k] = rows[k];
    // Sixteen outputs of every output row from j, each source row's sums once.
    const auto block16 = [&](int32_t j) {
        HalfSums h0 = halfRow16(r[0], j), h1 = halfRow16(r[1], j);
        for (int32_t o = 0; o < outputs; ++o) {
            const HalfSums h2 = halfRow16(r[2 * o + 2], j), h3 = halfRow16(r[2 * o + 3], j);
            vst1q_u8(out + o * outStride + j,
                     vcombine_u8(halfOut(h0.lo, h1.lo, h2.lo, h3.lo), halfOut(h0.hi, h1.hi, h2.hi, h3.hi)));
            h0 = h2, h1 = h3;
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

// A channel's horizontal sums of sixteen outputs from the four-way
// deinterleaved loads from bytes 4j - 2 (l) and 4j + 2 (r): samples 2j - 1
// and 2j in l's lanes c and 2 + c, 2j + 1 and 2j + 2 in r's.
inline __attribute__((always_inline)) HalfSums halfChannel(const uint8x16x4_t& l, const uint8x16x4_t& r, int c) {
    const uint8x16_t s0 = c ? l.val[1] : l.val[0], s1 = c ? l.val[3] : l.val[2];
    const uint8x16_t s2 = c ? r.val[1] : r.val[0], s3 = c ? r.val[3] : r.val[2];
    const uint16x8_t outerLo = vaddl_u8(vget_low_u8(s0), vget_low_u8(s3));
    const uint16x8_t outerHi = vaddl_u8(vget_high_u8(s0), vget_high_u8(s3));
    const uint16x8_t innerLo = vaddl_u8(vget_low_u8(s1), vget_low_u8(s2));
    const uint16x8_t innerHi = vaddl_u8(vget_high_u8(s1), vget_high_u8(s2));
    return {vmlaq_n_u16(outerLo, innerLo, 3), vmlaq_n_u16(outerHi, innerHi, 3)};
}

struct HalfPairSums {
    HalfSums c[2];
};
inline __attribute__((always_inline)) HalfPairSums halfPairRow16(const uint8_t* row, int32_t j) {
    const uint8x16x4_t l = vld4q_u8(row + 4 * j - 2);
    const uint8x16x4_t r = vld4q_u8(row + 4 * j + 2);
    return {{halfChannel(l, r, 0), halfChannel(l, r, 1)}};
}

}  // namespace

void exactHalfPairs_neon(uint8_t* out, ptrdiff_t outStride, int32_t outputs, const uint8_t* const* rows, int32_t width,
                         int32_t count) {
    if (count <= 0) return;
    const uint8_t* r[2 * kExactHalfRows + 2];
    for (int32_t k = 0; k < 2 * outputs + 2; ++k) r[k] = rows[k];
    // Sixteen output pairs of every output row from pair j.
    const auto block16 = [&](int32_t j) {
        HalfPairSums h0 = halfPairRow16(r[0], j), h1 = halfPairRow16(r[1], j);
        for (int32_t o = 0; o < outputs; ++o) {
            const HalfPairSums h2 = halfPairRow16(r[2 * o + 2], j), h3 = halfPairRow16(r[2 * o + 3], j);
            uint8x16x2_t v;
            for (int c = 0; c < 2; ++c)
                v.val[c] = vcombine_u8(halfOut(h0.c[c].lo, h1.c[c].lo, h2.c[c].lo, h3.c[c].lo),
                                       halfOut(h0.c[c].hi, h1.c[c].hi, h2.c[c].hi, h3.c[c].hi));
            vst2q_u8(out + o * outStride + 2 * j, v);
            h0 = h2, h1 = h3;
        }
    };
    // A block of n pairs from pair j reads bytes 4j - 2 .. 4j + 4n + 1.
    int32_t j = 1;
    for (; j + 16 <= count && 4 * j + 65 <= 2 * width - 1; j += 16) block16(j);
    // The last whole block moved back over outputs already written (the same
    // bytes again), the scalar rest only the edges'.
    const int32_t last = std::min(count - 16, (2 * width - 66) / 4);
    if (j < count && last >= 1 && last < j) {
        block16(last);
        j = last + 16;
    }
    for (int32_t o = 0; o < outputs; ++o)
        for (int32_t c = 0; c < 2; ++c) {
            out[o * outStride + c] = exactHalfPairSample(r + 2 * o, width, 0, c);
            for (int32_t k = j; k < count; ++k)
                out[o * outStride + 2 * k + c] = exactHalfPairSample(r + 2 * o, width, k, c);
        }
}

}  // namespace vantrel
