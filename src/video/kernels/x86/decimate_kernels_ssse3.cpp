// SSSE3 rows of the fast downscaler.  Every output is the scalar reference's
// byte.
#if defined(__i386__) || defined(__x86_64__)

#include <tmmintrin.h>

#include <cstddef>

#include "video/kernels/decimate_kernels.h"

namespace vantrel {

void decimateRowTwoThirds_ssse3(uint8_t* dst, const uint8_t* srcRow, int32_t columns, const uint8_t*) {
    // Sixteen outputs from bytes 0..22 of each 24: the first eight from a
    // load at the block's start, the last eight from one at byte 7, which
    // ends on the block's last byte read, so no step reads past its block.
    const __m128i pickLow = _mm_setr_epi8(0, 1, 3, 4, 6, 7, 9, 10, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i pickHigh = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, 5, 6, 8, 9, 11, 12, 14, 15);
    int32_t j = 0;
    for (const uint8_t* s = srcRow; j + 16 <= columns; j += 16, s += 24) {
        const __m128i lo = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)), pickLow);
        const __m128i hi = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 7)), pickHigh);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + j), _mm_or_si128(lo, hi));
    }
    decimateRowTwoThirds_c(dst + j, srcRow + static_cast<size_t>(j) / 2 * 3, columns - j, nullptr);
}

}  // namespace vantrel

#endif
