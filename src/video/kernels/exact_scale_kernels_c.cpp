/*
 * Scales pictures in two fixed-point passes: the vertical one blends byte rows into 16-bit
 * intermediates, and the horizontal one filters these down to bytes. The first pass drops 7 bits
 * and the second 21, so with weights summing to 16384 in both, the scale cancels out. The half
 * forms skip the intermediates and go from source rows to bytes one sample at a time. Interleaved
 * pairs are split while still intermediates and merged again as finished bytes.
 */
#include <algorithm>
#include <cstring>

#include "video/kernels/exact_scale_kernels.h"

namespace vantrel {

void exactVertical_c(int16_t* out, const uint8_t* const* rows, const int16_t* weights, int32_t taps, int32_t width) {
    for (int32_t x = 0; x < width; ++x) {
        // 64 is half of 1 << 7, so the shift rounds half up. With weights summing to 16384,
        // samples of 255 give 32640, which still fits the unclamped 16-bit store.
        int32_t acc = 64;
        for (int32_t k = 0; k < taps; ++k) acc += int32_t(weights[k]) * rows[k][x];
        out[x] = static_cast<int16_t>(acc >> 7);
    }
}

namespace {

// The rule over the rows of nonzero weight only: the same sums.
void verticalTrimmed(int16_t* out, const uint8_t* const* rows, const int16_t* weights, int32_t taps, int32_t width) {
    // Only zeros at the ends go; inner ones stay. Weights 0 0 5 0 7 0 leave lo = 2, hi = 5. If all
    // are zero, one row remains and the output is 0.
    int32_t lo = 0, hi = taps;
    while (lo + 1 < hi && weights[lo] == 0) ++lo;
    while (hi - 1 > lo && weights[hi - 1] == 0) --hi;
    exactVertical_c(out, rows + lo, weights + lo, hi - lo, width);
}

}  // namespace

void exactVerticalTwo_c(int16_t* out0, int16_t* out1, const uint8_t* const* rows, const int16_t* weights0,
                        const int16_t* weights1, int32_t taps, int32_t width) {
    verticalTrimmed(out0, rows, weights0, taps, width);
    verticalTrimmed(out1, rows, weights1, taps, width);
}

void exactHorizontal_c(uint8_t* out, const int16_t* in, const int32_t* first, const int16_t* weights, int32_t tapStride,
                       int32_t count) {
    for (int32_t j = 0; j < count; ++j) {
        const int16_t* s = in + first[j];
        const int16_t* w = weights + static_cast<size_t>(j) * tapStride;
        int32_t acc = 1 << 20;
        for (int32_t k = 0; k < tapStride; ++k) acc += int32_t(w[k]) * s[k];
        // Only the top is clamped, so the sum must not be negative. An intermediate of 32640 under
        // weights summing to 16384 comes back as 255.
        out[j] = static_cast<uint8_t>(std::min(acc >> 21, 255));
    }
}

void exactHorizontalLanes_c(uint8_t* out, const int16_t* in, const ExactLanePlan& plan) {
    const size_t recordBytes = exactLaneRecordBytes(plan.window);
    for (int32_t b = 0; b < plan.blocks; ++b) {
        const uint8_t* block = plan.table + static_cast<size_t>(b) * plan.pairs * recordBytes;
        for (int32_t h = 0; h < 2; ++h) {
            const int16_t* window = in + plan.base[2 * b + h];
            for (int32_t o = 0; o < 4; ++o) {
                int32_t acc = 1 << 20;
                for (int32_t p = 0; p < plan.pairs; ++p) {
                    const uint8_t* record = block + p * recordBytes;
                    int16_t w[8];
                    // The weights lie in a byte table, so they are copied out rather than read
                    // through an int16_t pointer.
                    std::memcpy(w, record + 32 + 16 * h, sizeof w);
                    for (int32_t q = 0; q < 2; ++q) {
                        const int32_t at = 16 * h + 4 * o + 2 * q;
                        // Index bytes are byte offsets, halved to give samples. A first byte of
                        // 0x80 or more means the sample lies 8 or further on, at the offset 64
                        // bytes later in the record. For h = 1, o = 2, q = 1, at is 26: record[26]
                        // = 6 picks sample 3, while 0x80 there with record[90] = 6 picks 11.
                        const int32_t s = record[at] < 0x80 ? record[at] >> 1 : 8 + (record[64 + at] >> 1);
                        acc += int32_t(w[2 * o + q]) * window[s];
                    }
                }
                out[8 * b + 4 * h + o] = static_cast<uint8_t>(std::min(acc >> 21, 255));
            }
        }
    }
}

void exactHalf_c(uint8_t* out, ptrdiff_t outStride, int32_t outputs, const uint8_t* const* rows, int32_t width,
                 int32_t count) {
    // Each output row starts two source rows below the one before.
    for (int32_t o = 0; o < outputs; ++o)
        for (int32_t j = 0; j < count; ++j) out[o * outStride + j] = exactHalfSample(rows + 2 * o, width, j);
}

void exactHalfPairs_c(uint8_t* out, ptrdiff_t outStride, int32_t outputs, const uint8_t* const* rows, int32_t width,
                      int32_t count) {
    for (int32_t o = 0; o < outputs; ++o)
        for (int32_t j = 0; j < count; ++j)
            for (int32_t c = 0; c < 2; ++c)
                out[o * outStride + 2 * j + c] = exactHalfPairSample(rows + 2 * o, width, j, c);
}

void exactSplit_c(int16_t* a, int16_t* b, const int16_t* pairs, int32_t count) {
    for (int32_t j = 0; j < count; ++j) {
        a[j] = pairs[2 * j];
        b[j] = pairs[2 * j + 1];
    }
}

void exactMerge_c(uint8_t* pairs, const uint8_t* a, const uint8_t* b, int32_t count) {
    for (int32_t j = 0; j < count; ++j) {
        pairs[2 * j] = a[j];
        pairs[2 * j + 1] = b[j];
    }
}

ExactScaleKernels selectExactScaleKernels(uint32_t cpuFlags) {
    return chooseKernels(EXACT_SCALE_KERNEL_LEVELS, cpuFlags).kernels;
}

KernelChoice<ExactScaleKernels> describeExactScaleKernels(uint32_t cpuFlags) {
    return chooseKernels(EXACT_SCALE_KERNEL_LEVELS, cpuFlags);
}

}  // namespace vantrel
