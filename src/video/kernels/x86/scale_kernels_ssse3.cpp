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

// Eight outputs of an integer group of a mixed plan (control and m at
// control + 16 * half, m + 8 * half) as 16-bit values 0..255.
inline __m128i twoTapIntegerHalf(__m128i window, const uint8_t* block, int half) {
    const __m128i pairs =
        _mm_shuffle_epi8(window, _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * half)));
    // Bytes -2 and +2: twice other - base, within 16 bits.
    const __m128i twice = _mm_maddubs_epi16(pairs, _mm_set1_epi16(0x02FE));
    const __m128i baseSamples = _mm_and_si128(pairs, _mm_set1_epi16(0x00FF));
    const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 32 + 16 * half));
    return _mm_add_epi16(baseSamples, _mm_mulhi_epi16(twice, m));
}

// Eight outputs of a float group of a mixed plan (the AVX2 rows' block: the
// controls of tap k for outputs 8h .. 8h + 7 at 32 (2k + h), 16 bytes for
// each four), truncated, low 8 bits, as 16-bit values.
inline __m128i twoTapFloatHalf(__m128i window, const uint8_t* block, int half) {
    const float* w = reinterpret_cast<const float*>(block + kTwoTapWeightsOffset);
    __m128i out[2];
    for (int quarter = 0; quarter < 2; ++quarter) {
        const uint8_t* c0 = block + 32 * half + 16 * quarter;
        const uint8_t* c1 = block + 32 * (2 + half) + 16 * quarter;
        const __m128 p0 = _mm_mul_ps(gather(window, c0), _mm_loadu_ps(w + 8 * half + 4 * quarter));
        const __m128 p1 = _mm_mul_ps(gather(window, c1), _mm_loadu_ps(w + 16 + 8 * half + 4 * quarter));
        // acc = 0 + p0 = p0 (no product is negative), then acc + p1.
        out[quarter] = truncated(_mm_add_ps(p0, p1));
    }
    return _mm_packs_epi32(out[0], out[1]);
}

}  // namespace

void horizontalTwoTapMixedRows_ssse3(const HorizontalPlan& p, const uint8_t* intermediate, uint8_t* dstPlane,
                                     int32_t dstStride, int32_t rowCount) {
    const TwoTapMixed plan = twoTapMixed(p.dstWidth, p.work);
    for (int32_t r = 0; r < rowCount; ++r) {
        const uint8_t* in = intermediate + static_cast<size_t>(r) * p.srcWidth;
        uint8_t* out = dstPlane + static_cast<size_t>(r) * dstStride;
        for (int32_t q = 0; q < plan.groups; ++q) {
            const uint8_t* block = plan.blocks + static_cast<size_t>(q) * kTwoTapBlockBytes;
            const __m128i window = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + plan.base[q]));
            const bool integer = plan.integer[q] != 0;
            const __m128i lo = integer ? twoTapIntegerHalf(window, block, 0) : twoTapFloatHalf(window, block, 0);
            const __m128i hi = integer ? twoTapIntegerHalf(window, block, 1) : twoTapFloatHalf(window, block, 1);
            // Values 0..255: the saturating pack is exact.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + static_cast<size_t>(q) * 16), _mm_packus_epi16(lo, hi));
        }
        horizontalColumns_c(p, in, out, plan.groups * 16);
    }
}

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
