#pragma once

// The general scaler's scalar rules, written once: the reference kernels
// are made of them, and every vector kernel leaves its tails to them
// (libyuv's _Any_ rows in spirit).  The functions are static: each file that
// includes this header compiles its own copy with its own instruction set,
// so none built for one set can stand in for another's at link time.

#include <cstddef>
#include <cstdint>

namespace vantrel {

// The stored byte: acc truncated toward zero, low 8 bits.  acc lies in
// [0, 255 + rounding error] for tables whose non-negative weights sum to
// one, and far below 2^31 for any the kernels accept, so the conversion is
// always in range.
static inline uint8_t truncateToByte(float acc) { return static_cast<uint8_t>(static_cast<int32_t>(acc)); }

// Columns x0 .. srcWidth - 1 of one output row of the vertical pass, from
// the source bytes.  Product and sum each rounded to single: no FMA (the
// build forbids contraction), the truncated byte depends on it.
static inline void verticalColumnsDirect_c(const uint8_t* srcPlane, int32_t srcStride, uint8_t* out, int32_t x0,
                                           int32_t srcWidth, const int32_t* rowTaps, const float* rowWeights,
                                           int32_t tapCount) {
    for (int32_t x = x0; x < srcWidth; ++x) {
        float acc = 0.0f;
        for (int32_t k = 0; k < tapCount; ++k)
            acc = acc + static_cast<float>(srcPlane[static_cast<size_t>(rowTaps[k]) * srcStride + x]) * rowWeights[k];
        out[x] = truncateToByte(acc);
    }
}

// The same from source rows already converted to floats (exactly, so the
// products are those of the direct form).
static inline void verticalColumnsCached_c(const float* const* rows, uint8_t* out, int32_t x0, int32_t srcWidth,
                                           const float* rowWeights, int32_t tapCount) {
    for (int32_t x = x0; x < srcWidth; ++x) {
        float acc = 0.0f;
        for (int32_t k = 0; k < tapCount; ++k) acc = acc + rows[k][x] * rowWeights[k];
        out[x] = truncateToByte(acc);
    }
}

// Output columns x0 .. x1 - 1 of one row of the horizontal pass, from the
// intermediate row in.
static inline void horizontalColumnRange_c(const int32_t* taps, const float* weights, int32_t tapCount,
                                           const uint8_t* in, uint8_t* out, int32_t x0, int32_t x1) {
    for (int32_t x = x0; x < x1; ++x) {
        const int32_t* colTaps = taps + static_cast<size_t>(x) * tapCount;
        const float* colWeights = weights + static_cast<size_t>(x) * tapCount;
        float acc = 0.0f;
        for (int32_t k = 0; k < tapCount; ++k) acc = acc + static_cast<float>(in[colTaps[k]]) * colWeights[k];
        out[x] = truncateToByte(acc);
    }
}

}  // namespace vantrel
