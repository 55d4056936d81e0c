// SSE2 row of the fast downscaler at any step, through its plane's column
// plan.  Every output is the scalar reference's byte.
#if defined(__i386__) || defined(__x86_64__)

#include <emmintrin.h>

#include <cstddef>
#include <cstring>

#include "video/kernels/decimate_kernels.h"
#include "video/kernels/decimate_plan_rows.h"

namespace vantrel {

void decimateRow_sse2(uint8_t* dst, const uint8_t* srcRow, int32_t columns, const DecimatePlan& plan) {
    // No byte shuffle here: each chunk's outputs are gathered one by one
    // through the plan's offsets.  With a second
    // sample the chunk's windows are first turned into the rounded means of
    // each byte and the one halfStep on (pavgb is the rule's (a + b + 1) >>
    // 1), so each output is one load.
    const size_t halfStep = static_cast<size_t>(plan.halfStep);
    const size_t windowBytes = 16 * static_cast<size_t>(plan.windows);
    alignas(16) uint8_t means[16 * 8];
    // Locals, not the plan's fields: the stores could change those as far
    // as the compiler knows.
    const int32_t chunks = plan.chunks, count = plan.chunks + plan.lastChunk;
    const uint32_t* const first = plan.first;
    const uint8_t* const offsets = plan.offsets;
    for (int32_t c = 0; c < count; ++c) {
        const size_t at = c < chunks ? 16 * static_cast<size_t>(c) : static_cast<size_t>(columns) - 16;
        const uint8_t* s = srcRow + first[c];
        if (halfStep) {
            for (size_t w = 0; w < windowBytes; w += 16) {
                const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + w));
                const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + halfStep + w));
                _mm_store_si128(reinterpret_cast<__m128i*>(means + w), _mm_avg_epu8(a, b));
            }
            s = means;
        }
        // Stored as words: a vector made of them would wait for the words
        // to reach memory and come back.
        for (int q = 0; q < 4; ++q) {
            const uint8_t* o = offsets + 16 * static_cast<size_t>(c) + 4 * q;
            const uint32_t word =
                uint32_t(s[o[0]]) | uint32_t(s[o[1]]) << 8 | uint32_t(s[o[2]]) << 16 | uint32_t(s[o[3]]) << 24;
            std::memcpy(dst + at + 4 * q, &word, 4);
        }
    }
    const int32_t done = plan.lastChunk ? columns : 16 * plan.chunks;
    if (done < columns) decimateColumns_c(dst, srcRow, done, columns, plan.stepFixed, plan.halfStep);
}

void decimatePlane_sse2(const DecimateRows& rows, const DecimatePlan& plan) {
    if (decimateStepHasRow(plan.stepFixed, plan.halfStep) && !decimateStepIsThirds(plan.stepFixed, plan.halfStep))
        decimatePlaneFixed_sse2(rows, plan);
    else
        decimatePlaneByRow(rows, plan, decimateRow_sse2);
}

}  // namespace vantrel

#endif
