// NEON rows of the fast downscaler.  Every output is the scalar reference's
// byte.
#if defined(__aarch64__)

#include <arm_neon.h>

#include <cstddef>

#include "video/kernels/decimate_kernels.h"
#include "video/kernels/decimate_plan_rows.h"
#include "video/kernels/decimate_thirds.h"

namespace vantrel {

void decimateRowHalf_neon(uint8_t* dst, const uint8_t* srcRow, int32_t columns, const uint8_t* nextRow) {
    // The rounded mean of each pair, exactly what urhadd computes.  The next
    // row is prefetched a line at a time as this one is read.
    int32_t j = 0;
    for (; j + 16 <= columns; j += 16) {
        if ((j & 31) == 0) __builtin_prefetch(nextRow + 2 * static_cast<size_t>(j), 0, 0);
        const uint8x16x2_t pairs = vld2q_u8(srcRow + 2 * static_cast<size_t>(j));
        vst1q_u8(dst + j, vrhaddq_u8(pairs.val[0], pairs.val[1]));
    }
    if (j < columns) decimateRowHalf_c(dst + j, srcRow + 2 * static_cast<size_t>(j), columns - j, nullptr);
}

void decimateRowTwoThirds_neon(uint8_t* dst, const uint8_t* srcRow, int32_t columns, const uint8_t*) {
    // Thirty-two outputs from each 48 source bytes: the first two of every
    // three.  The loads reach 47 bytes past the block's start, which output
    // j + 32 passes anyway.
    int32_t j = 0;
    for (const uint8_t* s = srcRow; j + 33 <= columns; j += 32, s += 48) {
        const uint8x16x3_t triples = vld3q_u8(s);
        const uint8x16x2_t kept = {{triples.val[0], triples.val[1]}};
        vst2q_u8(dst + j, kept);
    }
    if (j < columns) decimateRowTwoThirds_c(dst + j, srcRow + static_cast<size_t>(j) / 2 * 3, columns - j, nullptr);
}

void decimateRowQuarter_neon(uint8_t* dst, const uint8_t* srcRow, int32_t columns, const uint8_t* nextRow) {
    // ld4 splits 64 bytes into the four bytes of each output's span; urhadd
    // of the first and third is the rule.  A block reads one byte past its
    // last output's second sample: a block goes while an output follows it,
    // and the row's last sixteen load from one byte earlier, where the
    // samples are the second and fourth.  Each block asks for the same line
    // of the next row.
    int32_t j = 0;
    for (; j + 16 < columns; j += 16) {
        __builtin_prefetch(nextRow + 4 * static_cast<size_t>(j), 0, 0);
        const uint8x16x4_t q = vld4q_u8(srcRow + 4 * static_cast<size_t>(j));
        vst1q_u8(dst + j, vrhaddq_u8(q.val[0], q.val[2]));
    }
    if (j < columns && columns > 16) {
        const size_t last = static_cast<size_t>(columns) - 16;
        const uint8x16x4_t q = vld4q_u8(srcRow + 4 * last - 1);
        vst1q_u8(dst + last, vrhaddq_u8(q.val[1], q.val[3]));
        return;
    }
    if (j < columns) decimateRowQuarter_c(dst + j, srcRow + 4 * static_cast<size_t>(j), columns - j, nullptr);
}

namespace {

// A table lookup of pattern p of a step of thirds: output i of a window
// from byte offset(p, i); with `twice`, a second window's outputs after
// them from the second table.  Beyond 31 (tbl's zero) elsewhere.
template <int32_t kStep>
inline uint8x16_t thirdsIndices(int p, bool twice) {
    using S = ThirdsStep<kStep>;
    alignas(16) uint8_t m[16];
    for (int i = 0; i < 16; ++i) m[i] = 0xFF;
    for (int i = 0; i < S::kWindowOutputs; ++i) {
        m[i] = static_cast<uint8_t>(S::offset(p, i));
        if (twice) m[S::kWindowOutputs + i] = static_cast<uint8_t>(16 + S::offset(p, i));
    }
    return vld1q_u8(m);
}

}  // namespace

void decimateRowFourThirds_neon(uint8_t* dst, const uint8_t* srcRow, int32_t columns, const uint8_t* nextRow) {
    // Twelve outputs a window, one lookup, stored sixteen bytes wide: the
    // four after them the next window or the rule writes again.
    constexpr int32_t kStep = kDecimateFourThirdsStep.stepFixed;
    const uint8x16_t tables[3] = {thirdsIndices<kStep>(0, false), thirdsIndices<kStep>(1, false),
                                  thirdsIndices<kStep>(2, false)};
    decimateThirdsRow<kStep, 0, 4>(dst, srcRow, columns, nextRow,
                                   [&](uint8_t* d, const uint8_t* s, int pattern, int32_t windows) {
                                       const uint8x16_t m = tables[pattern];
                                       for (int32_t w = 0; w < windows; ++w, s += 16, d += 12)
                                           vst1q_u8(d, vqtbl1q_u8(vld1q_u8(s), m));
                                   });
}

void decimateRowEightThirds_neon(uint8_t* dst, const uint8_t* srcRow, int32_t columns, const uint8_t* nextRow) {
    // Six outputs a window from the rounded means of each byte and the next
    // (vrhadd, the rule's rounding); two windows' means one two-table
    // lookup, twelve outputs a store.
    constexpr int32_t kStep = kDecimateEightThirdsStep.stepFixed;
    // Bytes 6 to 11 of each lookup index the second table: zeros for one.
    const uint8x16_t tables[3] = {thirdsIndices<kStep>(0, true), thirdsIndices<kStep>(1, true),
                                  thirdsIndices<kStep>(2, true)};
    auto means = [](const uint8_t* s) {
        const uint8x16_t v = vld1q_u8(s);
        return vrhaddq_u8(v, vextq_u8(v, v, 1));
    };
    decimateThirdsRow<kStep, 1, 4>(dst, srcRow, columns, nextRow,
                                   [&](uint8_t* d, const uint8_t* s, int pattern, int32_t windows) {
                                       const uint8x16_t m = tables[pattern];
                                       int32_t w = 0;
                                       for (; w + 2 <= windows; w += 2, s += 32, d += 12) {
                                           const uint8x16x2_t t = {{means(s), means(s + 16)}};
                                           vst1q_u8(d, vqtbl2q_u8(t, m));
                                       }
                                       if (w < windows) vst1_u8(d, vget_low_u8(vqtbl1q_u8(means(s), m)));
                                   });
}

// Flattened: the rows inlined into the walk, no call a row.
__attribute__((flatten)) void decimatePlaneFixed_neon(const DecimateRows& rows, const DecimatePlan& plan) {
    decimateFixedStepPlane<decimateRowHalf_neon, decimateRowTwoThirds_neon, decimateRowQuarter_neon,
                           decimateRowFourThirds_neon, decimateRowEightThirds_neon>(rows, plan);
}

}  // namespace vantrel

#endif
