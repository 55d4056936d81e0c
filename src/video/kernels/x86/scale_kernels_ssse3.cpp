// SSSE3 horizontal rows of the general scaler: the AVX2 variant's byte-shuffle
// rows for three to eight taps at 128 bits, from the same plans, for
// processors with SSSE3 but not AVX2.  Every lane performs the scalar reference's operations
// in its order, so the bytes are the reference's.
#if defined(__i386__) || defined(__x86_64__)

#include <tmmintrin.h>

#include <cstddef>
#include <cstring>

#include "video/kernels/scale_kernels.h"

namespace vantrel {

namespace {

// Truncated sums, low 8 bits of each (the mask makes the saturating packs
// exact for any value).
inline __m128i truncated(__m128 a) { return _mm_and_si128(_mm_cvttps_epi32(a), _mm_set1_epi32(0xFF)); }

inline __m128 gather(__m128i bytes, const uint8_t* control) {
    return _mm_cvtepi32_ps(_mm_shuffle_epi8(bytes, _mm_loadu_si128(reinterpret_cast<const __m128i*>(control))));
}

// The four sums of one half of a row-taps group (g its plan bytes), in the
// reference's order.  Taps fixed at compile time, as in the AVX2 rows: no
// tap counter for 32-bit x86 to spill.
template <int Taps>
inline __m128 rowTapsHalf(const uint8_t* in, const uint8_t* g, const int32_t* base, int32_t half) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + base[half]));
    const uint8_t* c = g + 16 * half;
    const float* w = reinterpret_cast<const float*>(g + 32) + 4 * half;
    // acc = 0 + p0 = p0 (no product is negative), then acc + pk.
    __m128 acc = _mm_mul_ps(gather(v, c), _mm_loadu_ps(w));
#pragma GCC unroll 8
    for (int k = 1; k < Taps; ++k) acc = _mm_add_ps(acc, _mm_mul_ps(gather(v, c + 64 * k), _mm_loadu_ps(w + 16 * k)));
    return acc;
}

template <int Taps>
inline __m128i rowTapsGroup(const uint8_t* in, const uint8_t* g, const int32_t* base) {
    return _mm_packs_epi32(truncated(rowTapsHalf<Taps>(in, g, base, 0)), truncated(rowTapsHalf<Taps>(in, g, base, 1)));
}

template <int Taps>
void rowTapRows(const HorizontalPlan& p, const uint8_t* intermediate, uint8_t* dstPlane, int32_t dstStride,
                int32_t rowCount) {
    const int32_t groups = p.dstWidth / 8;
    const uint8_t* data = static_cast<const uint8_t*>(p.work);
    constexpr size_t groupBytes = rowTapsGroupBytes<8>(Taps);
    const int32_t* bases = rowTapsBases<8>(p.work, p.dstWidth, Taps);
    for (int32_t r = 0; r < rowCount; ++r) {
        const uint8_t* in = intermediate + static_cast<size_t>(r) * p.srcWidth;
        uint8_t* out = dstPlane + static_cast<size_t>(r) * dstStride;
        const uint8_t* g = data;
        int32_t q = 0;
        for (; q + 2 <= groups; q += 2, g += 2 * groupBytes) {
            const __m128i a = rowTapsGroup<Taps>(in, g, bases + 2 * q);
            const __m128i b = rowTapsGroup<Taps>(in, g + groupBytes, bases + 2 * q + 2);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + static_cast<size_t>(q) * 8), _mm_packus_epi16(a, b));
        }
        if (q < groups) {
            const __m128i a = rowTapsGroup<Taps>(in, g, bases + 2 * q);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + static_cast<size_t>(q) * 8), _mm_packus_epi16(a, a));
            g += groupBytes;
        }
        // The last group ends at dstWidth: its outputs before 8 * groups
        // are those already stored.
        if (p.dstWidth % 8 != 0) {
            const __m128i a = rowTapsGroup<Taps>(in, g, bases + 2 * groups);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + p.dstWidth - 8), _mm_packus_epi16(a, a));
        }
    }
}

}  // namespace

void horizontalRowTapRows_ssse3(const HorizontalPlan& p, const uint8_t* intermediate, uint8_t* dstPlane,
                                int32_t dstStride, int32_t rowCount) {
    // One instance per tap count the plan takes (3 to kRowTapsMax).
    static constexpr HorizontalRows* byTaps[] = {rowTapRows<3>, rowTapRows<4>, rowTapRows<5>,
                                                 rowTapRows<6>, rowTapRows<7>, rowTapRows<8>};
    static_assert(sizeof byTaps / sizeof byTaps[0] == kRowTapsMax - 2, "an instance per tap count");
    byTaps[p.tapCount - 3](p, intermediate, dstPlane, dstStride, rowCount);
}

}  // namespace vantrel

#endif
