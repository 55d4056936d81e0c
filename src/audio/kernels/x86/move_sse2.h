#pragma once

// The last samples of the x86 sample moves, for every file built with SSE2
// or more; static, so each file compiles its own with its own instruction
// set (and inlines it: a call costs 32-bit x86 more than these steps).

#include <emmintrin.h>

#include <cstdint>

namespace vantrel {

// Samples i .. count - 1, fewer than 8 of them, front to back: each step
// loads all it moves before it stores, as the moves' longer steps do.
static inline void moveLastSamples_sse2(int16_t* dst, const int16_t* src, uint32_t i, uint32_t count) {
    if (count - i >= 4) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + i),
                         _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + i)));
        i += 4;
    }
    for (; i < count; ++i) dst[i] = src[i];
}

}  // namespace vantrel
