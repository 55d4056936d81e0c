#pragma once

#include <cstddef>
#include <cstdint>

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

// Horizontal: from an intermediate row to bytes,
//   out[j] = min(255, (sum_k weights[j * tapStride + k] * in[first[j] + k] + (1 << 20)) >> 21)
// for k < tapStride (padding weights are 0), j < count.  At most
// 32640 * 2^14 + 2^20 < 2^30 before the shift.  in[] is readable up to
// first[j] + tapStride for every j.
using ExactHorizontal = void(uint8_t* out, const int16_t* in, const int32_t* first, const int16_t* weights,
                             int32_t tapStride, int32_t count);

// NV12's interleaved chroma: an intermediate row of pairs split into its two
// channels, and two byte rows merged into pairs.
using ExactSplit = void(int16_t* a, int16_t* b, const int16_t* pairs, int32_t count);
using ExactMerge = void(uint8_t* pairs, const uint8_t* a, const uint8_t* b, int32_t count);

// Horizontal tables pad every output's taps to one of these widths, the
// widest tap count rounded up (2, 4, or a multiple of 8).
inline int32_t exactTapStride(int32_t taps) {
    if (taps <= 2) return 2;
    if (taps <= 4) return 4;
    return (taps + 7) & ~7;
}

struct ExactScaleKernels {
    ExactVertical* vertical;
    ExactHorizontal* horizontal;
    ExactSplit* split;
    ExactMerge* merge;
};

ExactVertical exactVertical_c;
ExactHorizontal exactHorizontal_c;
ExactSplit exactSplit_c;
ExactMerge exactMerge_c;
#if defined(__i386__) || defined(__x86_64__)
ExactVertical exactVertical_sse2, exactVertical_avx2;
ExactHorizontal exactHorizontal_sse2, exactHorizontal_avx2;
ExactSplit exactSplit_sse2;
ExactMerge exactMerge_sse2;
#elif defined(__aarch64__)
ExactVertical exactVertical_neon;
ExactHorizontal exactHorizontal_neon;
#endif

// Every set this build has, the scalar references first.
struct ExactScaleKernelVariant {
    const char* name;
    uint32_t requiredFlags;  // CpuFlag bits
    ExactScaleKernels kernels;
};
#if defined(__i386__) || defined(__x86_64__)
constexpr int EXACT_SCALE_KERNEL_VARIANT_COUNT = 3;
#elif defined(__aarch64__)
constexpr int EXACT_SCALE_KERNEL_VARIANT_COUNT = 2;
#else
constexpr int EXACT_SCALE_KERNEL_VARIANT_COUNT = 1;
#endif
extern const ExactScaleKernelVariant EXACT_SCALE_KERNEL_VARIANTS[EXACT_SCALE_KERNEL_VARIANT_COUNT];

// The last row of the table whose instructions are all in cpuFlags.
ExactScaleKernels selectExactScaleKernels(uint32_t cpuFlags);

}  // namespace vantrel
