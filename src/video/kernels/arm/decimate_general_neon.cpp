// NEON row of the fast downscaler at any step, through its plane's column
// plan.  Every output is the scalar reference's byte.
#if defined(__aarch64__)

#include <arm_neon.h>

#include <cstddef>

#include "video/kernels/decimate_kernels.h"
#include "video/kernels/decimate_plan_rows.h"

namespace vantrel {

namespace {

// Sixteen outputs of chunk c from kWindows loads at s, each through its
// shuffle (tbl gives zero for the plan's 0x80, tbx leaves the output as it
// was): every output comes from exactly one window.  With a second sample,
// each window holds the rounded means of its bytes and those halfStep on:
// urhadd is the rule's (a + b + 1) >> 1.
template <int kWindows, bool kPair>
inline uint8x16_t chunk(const uint8_t* s, size_t halfStep, const uint8_t* masks) {
    uint8x16_t v = vld1q_u8(s);
    if (kPair) v = vrhaddq_u8(v, vld1q_u8(s + halfStep));
    uint8x16_t out = vqtbl1q_u8(v, vld1q_u8(masks));
#pragma GCC unroll 8
    for (int w = 1; w < kWindows; ++w) {
        v = vld1q_u8(s + 16 * w);
        if (kPair) v = vrhaddq_u8(v, vld1q_u8(s + halfStep + 16 * w));
        out = vqtbx1q_u8(out, v, vld1q_u8(masks + 16 * w));
    }
    return out;
}

template <int kWindows, bool kPair>
inline void chunks(uint8_t* dst, const uint8_t* srcRow, int32_t columns, const DecimatePlan& plan) {
    // Locals, not the plan's fields: the stores could change those as far
    // as the compiler knows.
    const size_t halfStep = static_cast<size_t>(plan.halfStep);
    const int32_t full = plan.chunks, count = plan.chunks + plan.lastChunk;
    const uint32_t* const first = plan.first;
    const uint8_t* const masks = plan.masks;
    auto masksOf = [masks](int32_t c) { return masks + 16 * kWindows * static_cast<size_t>(c); };
    for (int32_t c = 0; c < count; ++c) {
        const size_t out = c < full ? 16 * static_cast<size_t>(c) : static_cast<size_t>(columns) - 16;
        vst1q_u8(dst + out, chunk<kWindows, kPair>(srcRow + first[c], halfStep, masksOf(c)));
    }
}

// This set's chunk loop, as decimateRowByPlan takes it.
struct Chunks {
    template <int kWindows, bool kPair>
    static void run(uint8_t* dst, const uint8_t* srcRow, int32_t columns, const DecimatePlan& plan) {
        chunks<kWindows, kPair>(dst, srcRow, columns, plan);
    }
};

}  // namespace

void decimateRow_neon(uint8_t* dst, const uint8_t* srcRow, int32_t columns, const DecimatePlan& plan) {
    decimateRowByPlan<Chunks>(dst, srcRow, columns, plan);
}

void decimatePlane_neon(const DecimateRows& rows, const DecimatePlan& plan) {
    if (decimateStepHasRow(plan.stepFixed, plan.halfStep))
        decimatePlaneFixed_neon(rows, plan);
    else
        decimatePlaneByPlan<Chunks>(rows, plan);
}

}  // namespace vantrel

#endif
