#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <tuple>

#include "platform/cpu.h"
#include "platform/kernel_registry.h"

namespace vantrel {

// Passes of the exact scaler (vantrel_scale's VANTREL_SCALE_EXACT), all in
// integers, so every variant gives the reference's bytes by construction.
// Weights are non-negative 14-bit fixed point; those of one output sample
// sum to exactly 1 << 14.
//
// Vertical: one intermediate row of 16-bit samples with 7 fraction bits,
//   out[x] = (sum_k weights[k] * rows[k][x] + 64) >> 7        x < width
// At most 255 * 2^14 + 64 before the shift: out[x] <= 32640 (int16).
using ExactVertical = void(int16_t* out, const uint8_t* const* rows, const int16_t* weights, int32_t taps,
                           int32_t width);

// The vertical rule for a row whose weights are all multiples of 128 and
// below 1 << 14 (at most 32 taps): the sum is 128 times that of the weights
// over 128, which sum to 128, and the rounding adds nothing, so
//   out[x] = sum_k (weights[k] >> 7) * rows[k][x]        (at most 32640)
// in 16 bits, from byte products (the 2:1, 4:1 and 8:1 reductions' rows and
// the 1:2 enlargement's).
using ExactVerticalBytes = ExactVertical;
inline bool exactByteWeights(const int16_t* weights, int32_t taps) {
    if (taps > 32) return false;
    for (int32_t k = 0; k < taps; ++k)
        if (weights[k] % 128 != 0 || weights[k] >= (1 << 14)) return false;
    return true;
}

// Two rows of the vertical rule from the same source rows, out0 with
// weights0 and out1 with weights1 (each 0 on the rows outside its own
// window): the rows' loads and widening shared where two outputs' windows
// overlap.
using ExactVerticalTwo = void(int16_t* out0, int16_t* out1, const uint8_t* const* rows, const int16_t* weights0,
                              const int16_t* weights1, int32_t taps, int32_t width);

// Horizontal: from an intermediate row to bytes,
//   out[j] = min(255, (sum_k weights[j * tapStride + k] * in[first[j] + k] + (1 << 20)) >> 21)
// for k < tapStride (padding weights are 0), j < count.  At most
// 32640 * 2^14 + 2^20 < 2^30 before the shift.  in[] is readable up to
// first[j] + tapStride for every j.
using ExactHorizontal = void(uint8_t* out, const int16_t* in, const int32_t* first, const int16_t* weights,
                             int32_t tapStride, int32_t count);

// The horizontal rule for windows of 2 to 4 taps through byte shuffles: a
// block of 8 outputs is two groups of 4, each reading one window of 8
// samples (or 16: wide),
//   in[base[2b + h]] .. in[base[2b + h] + window - 1]
// (readable).  Per block and tap pair p, a record at table + (b * pairs + p)
// * exactLaneRecordBytes(window): 32 control bytes, 16 weights, and for wide
// windows 32 more control bytes; half h of each (16 bytes, 8 weights) is
// group h's.  For the group's output o, the bytes 4o + 2q and 4o + 2q + 1 of
// the two samples its tap 2p + q reads, weighed by weight 2o + q, are window
// samples 2s and 2s + 1 with s the control byte's value (narrow).  Wide: the
// first control's bytes index the window's first 8 samples and the second's
// the last 8, the one that does not set 0x80.  Writes blocks * 8 outputs.
struct ExactLanePlan {
    int32_t pairs;   // 1 or 2
    int32_t window;  // 8 or 16
    int32_t blocks;
    const int32_t* base;
    const uint8_t* table;
};
inline size_t exactLaneRecordBytes(int32_t window) { return window == 8 ? 64 : 96; }
using ExactHorizontalLanes = void(uint8_t* out, const int16_t* in, const ExactLanePlan& plan);

// NV12's interleaved chroma: an intermediate row of pairs split into its two
// channels, and two byte rows merged into pairs.
using ExactSplit = void(int16_t* a, int16_t* b, const int16_t* pairs, int32_t count);
using ExactMerge = void(uint8_t* pairs, const uint8_t* a, const uint8_t* b, int32_t count);

// The 2:1 reduction's two passes in one, where both directions' tables give
// every output 2048 * (1, 3, 3, 1) on samples 2j - 1 .. 2j + 2 clamped to the
// row (exactHalving): the vertical pass's samples are then 16 times
// V = sum of (1, 3, 3, 1) times the rows' bytes, and the horizontal rule's
// sum 2^15 times T = sum of (1, 3, 3, 1) times V, so its byte is
//   out[j] = (T + 32) >> 6,  T = sum_m t[m] sum_k t[k] rows[m][clamp(2j - 1 + k)]
// with t = (1, 3, 3, 1), clamp to 0 .. width - 1, j < count: T at most
// 64 * 255, byte products summed in 16 bits.  outputs rows (1 to
// kExactHalfRows) at out + o * outStride, each from rows[2o .. 2o + 3] of the
// 2 * outputs + 2 source rows (clamped by the caller), each width bytes: the
// rows' horizontal sums shared by the outputs they weigh in.
constexpr int32_t kExactHalfRows = 4;
using ExactHalf = void(uint8_t* out, ptrdiff_t outStride, int32_t outputs, const uint8_t* const* rows, int32_t width,
                       int32_t count);

// Output j of ExactHalf, for the vector rows' edges.
static inline uint8_t exactHalfSample(const uint8_t* const* rows, int32_t width, int32_t j) {
    const auto column = [rows, width](int32_t x) {
        x = std::min(std::max(x, 0), width - 1);
        return rows[0][x] + rows[3][x] + 3 * (rows[1][x] + rows[2][x]);
    };
    return static_cast<uint8_t>(
        (column(2 * j - 1) + column(2 * j + 2) + 3 * (column(2 * j) + column(2 * j + 1)) + 32) >> 6);
}

// The same for NV12's interleaved pairs: width and count in pairs, rows of
// 2 * width bytes, outputs of 2 * count; each channel's bytes as ExactHalf's.
using ExactHalfPairs = ExactHalf;

// Output j of channel c of ExactHalfPairs.
static inline uint8_t exactHalfPairSample(const uint8_t* const* rows, int32_t width, int32_t j, int32_t c) {
    const auto column = [rows, width, c](int32_t x) {
        x = 2 * std::min(std::max(x, 0), width - 1) + c;
        return rows[0][x] + rows[3][x] + 3 * (rows[1][x] + rows[2][x]);
    };
    return static_cast<uint8_t>(
        (column(2 * j - 1) + column(2 * j + 2) + 3 * (column(2 * j) + column(2 * j + 1)) + 32) >> 6);
}

// Horizontal tables pad every output's taps to one of these widths, the
// widest tap count rounded up (2, 4, or a multiple of 8).
inline int32_t exactTapStride(int32_t taps) {
    if (taps <= 2) return 2;
    if (taps <= 4) return 4;
    return (taps + 7) & ~7;
}

struct ExactScaleKernels {
    ExactVertical* vertical = nullptr;
    ExactHorizontal* horizontal = nullptr;
    ExactSplit* split = nullptr;
    ExactMerge* merge = nullptr;
    ExactHorizontalLanes* lanes = nullptr;      // plans of windows of 8 samples
    ExactHorizontalLanes* wideLanes = nullptr;  // of 16
    ExactVerticalTwo* verticalTwo = nullptr;
    ExactVerticalBytes* verticalBytes = nullptr;
    ExactHalf* half = nullptr;
    ExactHalfPairs* halfPairs = nullptr;

    static constexpr auto kSlots =
        std::make_tuple(&ExactScaleKernels::vertical, &ExactScaleKernels::horizontal, &ExactScaleKernels::split,
                        &ExactScaleKernels::merge, &ExactScaleKernels::lanes, &ExactScaleKernels::wideLanes,
                        &ExactScaleKernels::verticalTwo, &ExactScaleKernels::verticalBytes, &ExactScaleKernels::half,
                        &ExactScaleKernels::halfPairs);
    static constexpr const char* kSlotNames[] = {"vertical",  "horizontal",  "split",         "merge", "lanes",
                                                 "wideLanes", "verticalTwo", "verticalBytes", "half",  "halfPairs"};
};

ExactVertical exactVertical_c;
ExactVerticalTwo exactVerticalTwo_c;
ExactHorizontal exactHorizontal_c;
ExactSplit exactSplit_c;
ExactMerge exactMerge_c;
// The lane plans' reference: slower than the direct horizontal pass, so an
// engine whose lanes (or wideLanes) kernel is this one builds no plans (of
// wide windows).
ExactHorizontalLanes exactHorizontalLanes_c;
// Slower than the separate passes' vector rows: an engine whose half kernel
// is this one keeps to them.
ExactHalf exactHalf_c;
ExactHalfPairs exactHalfPairs_c;
#if defined(__i386__) || defined(__x86_64__)
ExactVertical exactVertical_sse2, exactVertical_avx2;
ExactVerticalTwo exactVerticalTwo_sse2, exactVerticalTwo_avx2;
ExactVerticalBytes exactVerticalBytes_ssse3, exactVerticalBytes_avx2;
ExactHorizontal exactHorizontal_sse2, exactHorizontal_avx2;
ExactSplit exactSplit_sse2;
ExactMerge exactMerge_sse2;
ExactHorizontalLanes exactHorizontalLanes_ssse3, exactHorizontalLanes_avx2;
ExactHalf exactHalf_sse2, exactHalf_ssse3, exactHalf_avx2;
ExactHalfPairs exactHalfPairs_ssse3, exactHalfPairs_avx2;
#elif defined(__aarch64__)
ExactVertical exactVertical_neon;
ExactVerticalTwo exactVerticalTwo_neon;
ExactVerticalBytes exactVerticalBytes_neon;
ExactHorizontal exactHorizontal_neon;
ExactHorizontalLanes exactHorizontalLanes_neon;
ExactHalf exactHalf_neon;
ExactHalfPairs exactHalfPairs_neon;
#endif

// The ladder, slowest first: each level sets what it improves on the levels
// below it.  Tests, fuzz targets and benchmarks go through this one table.
inline constexpr KernelLevel<ExactScaleKernels> EXACT_SCALE_KERNEL_LEVELS[] = {
    {"scalar", 0,
     [] {
         KernelAdds<ExactScaleKernels> k;
         k.set(&ExactScaleKernels::vertical, exactVertical_c);
         k.set(&ExactScaleKernels::horizontal, exactHorizontal_c);
         k.set(&ExactScaleKernels::split, exactSplit_c);
         k.set(&ExactScaleKernels::merge, exactMerge_c);
         k.set(&ExactScaleKernels::lanes, exactHorizontalLanes_c);
         k.set(&ExactScaleKernels::wideLanes, exactHorizontalLanes_c);
         k.set(&ExactScaleKernels::verticalTwo, exactVerticalTwo_c);
         // The rule's own pass is the byte rows' reference.
         k.set(&ExactScaleKernels::verticalBytes, exactVertical_c);
         k.set(&ExactScaleKernels::half, exactHalf_c);
         k.set(&ExactScaleKernels::halfPairs, exactHalfPairs_c);
         return k;
     }()},
#if defined(__i386__) || defined(__x86_64__)
    {"sse2", CPU_SSE2,
     [] {
         KernelAdds<ExactScaleKernels> k;
         k.set(&ExactScaleKernels::vertical, exactVertical_sse2);
         k.set(&ExactScaleKernels::verticalTwo, exactVerticalTwo_sse2);
         // Without byte products the rule's own pass is the fastest.
         k.set(&ExactScaleKernels::verticalBytes, exactVertical_sse2);
         k.set(&ExactScaleKernels::horizontal, exactHorizontal_sse2);
         k.set(&ExactScaleKernels::split, exactSplit_sse2);
         k.set(&ExactScaleKernels::merge, exactMerge_sse2);
         k.set(&ExactScaleKernels::half, exactHalf_sse2);
         return k;
     }()},
    // Byte shuffles for the lane plans of narrow windows (with two shuffles a
    // tap pair the wide ones lose to the SSE2 horizontal pass), byte
    // products for the vertical rows of byte weights.
    {"ssse3", CPU_SSE2 | CPU_SSSE3,
     [] {
         KernelAdds<ExactScaleKernels> k;
         k.set(&ExactScaleKernels::lanes, exactHorizontalLanes_ssse3);
         k.set(&ExactScaleKernels::verticalBytes, exactVerticalBytes_ssse3);
         k.set(&ExactScaleKernels::half, exactHalf_ssse3);
         k.set(&ExactScaleKernels::halfPairs, exactHalfPairs_ssse3);
         return k;
     }()},
    // The AVX2 passes hand their tails to the SSE2 ones, so need both; the
    // split and merge stay SSE2's.
    {"avx2", CPU_SSE2 | CPU_SSSE3 | CPU_AVX2,
     [] {
         KernelAdds<ExactScaleKernels> k;
         k.set(&ExactScaleKernels::vertical, exactVertical_avx2);
         k.set(&ExactScaleKernels::verticalTwo, exactVerticalTwo_avx2);
         k.set(&ExactScaleKernels::verticalBytes, exactVerticalBytes_avx2);
         k.set(&ExactScaleKernels::horizontal, exactHorizontal_avx2);
         k.set(&ExactScaleKernels::lanes, exactHorizontalLanes_avx2);
         k.set(&ExactScaleKernels::wideLanes, exactHorizontalLanes_avx2);
         k.set(&ExactScaleKernels::half, exactHalf_avx2);
         k.set(&ExactScaleKernels::halfPairs, exactHalfPairs_avx2);
         return k;
     }()},
#elif defined(__aarch64__)
    // The split and merge stay the scalar ones.
    {"neon", CPU_NEON,
     [] {
         KernelAdds<ExactScaleKernels> k;
         k.set(&ExactScaleKernels::vertical, exactVertical_neon);
         k.set(&ExactScaleKernels::verticalTwo, exactVerticalTwo_neon);
         k.set(&ExactScaleKernels::verticalBytes, exactVerticalBytes_neon);
         k.set(&ExactScaleKernels::horizontal, exactHorizontal_neon);
         k.set(&ExactScaleKernels::lanes, exactHorizontalLanes_neon);
         k.set(&ExactScaleKernels::wideLanes, exactHorizontalLanes_neon);
         k.set(&ExactScaleKernels::half, exactHalf_neon);
         k.set(&ExactScaleKernels::halfPairs, exactHalfPairs_neon);
         return k;
     }()},
#endif
};
static_assert(groundedLadder(EXACT_SCALE_KERNEL_LEVELS), "the scalar level sets every slot, every other improves one");

// A pure function of the mask: every level whose instructions are all in
// cpuFlags, bottom up.
ExactScaleKernels selectExactScaleKernels(uint32_t cpuFlags);
// The same with the level that gave each slot, for benchmarks and reports.
KernelChoice<ExactScaleKernels> describeExactScaleKernels(uint32_t cpuFlags);

}  // namespace vantrel
