// SSSE3 row of the fast downscaler at any step, through its plane's column
// plan.  Every output is the scalar reference's byte.
#if defined(__i386__) || defined(__x86_64__)

#include <tmmintrin.h>

#include <cstddef>

#include "video/kernels/decimate_kernels.h"
#include "video/kernels/decimate_plan_rows.h"

namespace vantrel {

namespace {

inline __m128i load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// Sixteen outputs of chunk c from kWindows loads at s, each through its
// shuffle: every output comes from exactly one window.  With a second
// sample, each window holds the rounded means of its bytes and those
// halfStep on: pavgb is the rule's (a + b + 1) >> 1.
template <int kWindows, bool kPair>
inline __m128i chunk(const uint8_t* s, size_t halfStep, const uint8_t* masks) {
    __m128i out = _mm_setzero_si128();
#pragma GCC unroll 8
    for (int w = 0; w < kWindows; ++w) {
        __m128i v = load(s + 16 * w);
        if (kPair) v = _mm_avg_epu8(v, load(s + halfStep + 16 * w));
        out = _mm_or_si128(out, _mm_shuffle_epi8(v, load(masks + 16 * w)));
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
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + out),
                         chunk<kWindows, kPair>(srcRow + first[c], halfStep, masksOf(c)));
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

void decimateRow_ssse3(uint8_t* dst, const uint8_t* srcRow, int32_t columns, const DecimatePlan& plan) {
    decimateRowByPlan<Chunks>(dst, srcRow, columns, plan);
}

void decimatePlane_ssse3(const DecimateRows& rows, const DecimatePlan& plan) {
    if (decimateStepHasRow(plan.stepFixed, plan.halfStep))
        decimatePlaneFixed_ssse3(rows, plan);
    else
        decimatePlaneByPlan<Chunks>(rows, plan);
}

}  // namespace vantrel

#endif
