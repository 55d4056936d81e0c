// SSE2 row of the fast downscaler at any step, through its plane's column
// plan.  Every output is the scalar reference's byte.
#if defined(__i386__) || defined(__x86_64__)

#include <emmintrin.h>

#include <cstddef>

#include "video/kernels/decimate_kernels.h"

namespace vantrel {

namespace {

// Four outputs as one 32-bit word, lowest first.
inline uint32_t gather4(const uint8_t* s, const uint8_t* o) {
    return uint32_t(s[o[0]]) | uint32_t(s[o[1]]) << 8 | uint32_t(s[o[2]]) << 16 | uint32_t(s[o[3]]) << 24;
}

}  // namespace

void decimateRow_sse2(uint8_t* dst, const uint8_t* srcRow, int32_t columns, const DecimatePlan& plan) {
    // No byte shuffle here: each chunk's outputs are gathered one by one
    // through the plan's offsets, which saves the rule's position sums and
    // shifts.  With a second sample the chunk's windows are first turned
    // into the rounded means of each byte and the one halfStep on (pavgb is
    // the rule's (a + b + 1) >> 1), so each output is a single load.
    const size_t halfStep = static_cast<size_t>(plan.halfStep);
    const size_t windowBytes = 16 * static_cast<size_t>(plan.windows);
    alignas(16) uint8_t means[16 * 8];
    for (int32_t c = 0; c < plan.chunks + plan.lastChunk; ++c) {
        const uint8_t* s = srcRow + plan.first[c];
        if (halfStep) {
            for (size_t w = 0; w < windowBytes; w += 16) {
                const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + w));
                const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + halfStep + w));
                _mm_store_si128(reinterpret_cast<__m128i*>(means + w), _mm_avg_epu8(a, b));
            }
            s = means;
        }
        const uint8_t* o = plan.offsets + 16 * static_cast<size_t>(c);
        const __m128i out = _mm_setr_epi32(static_cast<int>(gather4(s, o)), static_cast<int>(gather4(s, o + 4)),
                                           static_cast<int>(gather4(s, o + 8)), static_cast<int>(gather4(s, o + 12)));
        const size_t at = c < plan.chunks ? 16 * static_cast<size_t>(c) : static_cast<size_t>(columns) - 16;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + at), out);
    }
    const int32_t done = plan.lastChunk ? columns : 16 * plan.chunks;
    decimateColumns_c(dst, srcRow, done, columns, plan.stepFixed, plan.halfStep);
}

}  // namespace vantrel

#endif
