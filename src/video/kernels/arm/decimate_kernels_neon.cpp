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

// The lookups of the steps of thirds: 4/3's of one window, 8/3's of two,
// the second's six outputs after the first's from the second table (beyond
// 15: zeros for one table).
constexpr auto kFourThirdsIndices = thirdsShuffles<kDecimateFourThirdsStep.stepFixed, 16>(0, -1, 0);
constexpr auto kEightThirdsIndices = thirdsShuffles<kDecimateEightThirdsStep.stepFixed, 16>(0, 6, 16);

inline uint8x16_t indicesOf(const int8_t* bytes) { return vreinterpretq_u8_s8(vld1q_s8(bytes)); }

// The first twelve bytes of v, nothing after them.
inline void storeTwelve(uint8_t* d, uint8x16_t v) {
    vst1_u8(d, vget_low_u8(v));
    vst1_lane_u32(reinterpret_cast<uint32_t*>(d + 8), vreinterpret_u32_u8(vget_high_u8(v)), 0);
}

}  // namespace

void decimateRowFourThirds_neon(uint8_t* dst, const uint8_t* srcRow, int32_t columns, const uint8_t* nextRow) {
    // Twelve outputs a window, one lookup, stored sixteen bytes wide (the
    // next window writes the four after them again), the last of a run
    // twelve bytes wide.
    constexpr int32_t kStep = kDecimateFourThirdsStep.stepFixed;
    decimateThirdsRow<kStep, 0>(dst, srcRow, columns, nextRow,
                                [&](uint8_t* d, const uint8_t* s, int pattern, int32_t windows) {
                                    const uint8x16_t m = indicesOf(kFourThirdsIndices.bytes[pattern]);
                                    for (int32_t w = 1; w < windows; ++w, s += 16, d += 12)
                                        vst1q_u8(d, vqtbl1q_u8(vld1q_u8(s), m));
                                    storeTwelve(d, vqtbl1q_u8(vld1q_u8(s), m));
                                });
}

void decimateRowEightThirds_neon(uint8_t* dst, const uint8_t* srcRow, int32_t columns, const uint8_t* nextRow) {
    // Six outputs a window from the rounded means of each byte and the next
    // (vrhadd, the rule's rounding); two windows' means one two-table
    // lookup, twelve outputs a store, sixteen bytes wide while a window
    // follows.
    constexpr int32_t kStep = kDecimateEightThirdsStep.stepFixed;
    auto means = [](const uint8_t* s) {
        const uint8x16_t v = vld1q_u8(s);
        return vrhaddq_u8(v, vextq_u8(v, v, 1));
    };
    decimateThirdsRow<kStep, 1>(
        dst, srcRow, columns, nextRow, [&](uint8_t* d, const uint8_t* s, int pattern, int32_t windows) {
            const uint8x16_t m = indicesOf(kEightThirdsIndices.bytes[pattern]);
            int32_t w = 0;
            for (; w + 2 <= windows; w += 2, s += 32, d += 12) {
                const uint8x16x2_t t = {{means(s), means(s + 16)}};
                const uint8x16_t both = vqtbl2q_u8(t, m);
                if (w + 2 < windows)
                    vst1q_u8(d, both);
                else
                    storeTwelve(d, both);
            }
            if (w < windows) {
                const uint8x16_t one = vqtbl1q_u8(means(s), m);
                vst1_lane_u32(reinterpret_cast<uint32_t*>(d), vreinterpret_u32_u8(vget_low_u8(one)), 0);
                vst1_lane_u16(reinterpret_cast<uint16_t*>(d + 4), vreinterpret_u16_u8(vget_low_u8(one)), 2);
            }
        });
}

// Flattened: the rows inlined into the walk, no call a row.
__attribute__((flatten)) void decimatePlaneFixed_neon(const DecimateRows& rows, const DecimatePlan& plan) {
    decimateFixedStepPlane<decimateRowHalf_neon, decimateRowTwoThirds_neon, decimateRowQuarter_neon,
                           decimateRowFourThirds_neon, decimateRowEightThirds_neon>(rows, plan);
}

}  // namespace vantrel

#endif
