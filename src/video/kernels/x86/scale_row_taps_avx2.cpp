// AVX2 horizontal rows for three to eight taps (moderate reductions) from a
// planRowTapShuffles plan, its last group included: four outputs read at
// most sixteen consecutive source bytes, so each 128-bit lane loads its own
// sixteen and a byte shuffle per tap gives the samples, widened to 32 bits.
// Every lane performs the scalar reference's operations in its order, so the
// bytes are the reference's.
#if defined(__i386__) || defined(__x86_64__)

#include <immintrin.h>

#include <cstddef>
#include <cstring>

#include "video/kernels/scale_kernels.h"
#include "video/kernels/x86/scale_avx2.h"

namespace vantrel {

namespace {

// The eight sums of group g, in the reference's order: acc = 0 + p0 = p0 (no
// product is negative), then acc + pk for k ascending.  Taps > 0 fixes the
// tap count at compile time; 0 takes it from the plan.
template <int Taps>
inline __m256 rowTapsGroup(const uint8_t* in, const uint8_t* g, const int32_t* base, int32_t tapCount) {
    if (Taps > 0) tapCount = Taps;
    const __m256i v =
        _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + base[0]))),
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + base[1])), 1);
    const uint8_t* c = g;
    __m256 acc = _mm256_mul_ps(
        _mm256_cvtepi32_ps(_mm256_shuffle_epi8(v, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c)))),
        _mm256_loadu_ps(reinterpret_cast<const float*>(c + 32)));
    for (int32_t k = 1; k < tapCount; ++k) {
        c += 64;
        const __m256 sk =
            _mm256_cvtepi32_ps(_mm256_shuffle_epi8(v, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c))));
        acc = _mm256_add_ps(acc, _mm256_mul_ps(sk, _mm256_loadu_ps(reinterpret_cast<const float*>(c + 32))));
    }
    return acc;
}

#if defined(__i386__)
// Groups g0 and g1 in one pass over the taps, each with the order above:
// the two chains interleave in six of 32-bit x86's eight vector registers
// (two samples, two sums, two products; controls and weights stay memory
// operands).  Taps fixed, as the pass is unrolled.
template <int Taps>
inline void rowTapsPair(const uint8_t* in, const uint8_t* g0, const uint8_t* g1, const int32_t* base, __m256* s0,
                        __m256* s1) {
    const __m256i v0 =
        _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + base[0]))),
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + base[1])), 1);
    const __m256i v1 =
        _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + base[2]))),
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + base[3])), 1);
    const auto product = [](__m256i v, const uint8_t* c) {
        return _mm256_mul_ps(
            _mm256_cvtepi32_ps(_mm256_shuffle_epi8(v, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c)))),
            _mm256_loadu_ps(reinterpret_cast<const float*>(c + 32)));
    };
    __m256 a0 = product(v0, g0), a1 = product(v1, g1);
#pragma GCC unroll 8
    for (int k = 1; k < Taps; ++k) {
        a0 = _mm256_add_ps(a0, product(v0, g0 + 64 * k));
        a1 = _mm256_add_ps(a1, product(v1, g1 + 64 * k));
    }
    *s0 = a0;
    *s1 = a1;
}

// The truncated sums of two groups, their low 8 bits, as the first half of
// bytesOf(a0, a1, a2, a3): one register to keep while the next pair runs.
inline __m256i packedPair(__m256 a0, __m256 a1) {
    const __m256i low = _mm256_set1_epi32(0xFF);
    return _mm256_packs_epi32(_mm256_and_si256(_mm256_cvttps_epi32(a0), low),
                              _mm256_and_si256(_mm256_cvttps_epi32(a1), low));
}

template <int Taps>
void rowTapRowsPaired(const HorizontalPlan& p, const uint8_t* intermediate, uint8_t* dstPlane, int32_t dstStride,
                      int32_t rowCount) {
    const int32_t groups = p.dstWidth / 8;
    const uint8_t* data = static_cast<const uint8_t*>(p.work);
    constexpr size_t groupBytes = rowTapsGroupBytes<8>(Taps);
    const int32_t* bases = rowTapsBases<8>(p.work, p.dstWidth, Taps);
    for (int32_t r = 0; r < rowCount; ++r) {
        const uint8_t* in = intermediate + static_cast<size_t>(r) * p.srcWidth;
        uint8_t* out = dstPlane + static_cast<size_t>(r) * dstStride;
        const uint8_t* g = data;
        const int32_t* b = bases;
        int32_t q = 0;
        for (; q + 4 <= groups; q += 4, g += 4 * groupBytes, b += 8) {
            __m256 a0, a1, a2, a3;
            rowTapsPair<Taps>(in, g, g + groupBytes, b, &a0, &a1);
            const __m256i p01 = packedPair(a0, a1);
            rowTapsPair<Taps>(in, g + 2 * groupBytes, g + 3 * groupBytes, b + 4, &a2, &a3);
            const __m256i p = _mm256_packus_epi16(p01, packedPair(a2, a3));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + static_cast<size_t>(q) * 8),
                                _mm256_permutevar8x32_epi32(p, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7)));
        }
        for (; q < groups; ++q, g += groupBytes, b += 2)
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + static_cast<size_t>(q) * 8),
                             bytesOf(rowTapsGroup<Taps>(in, g, b, Taps)));
        if (p.dstWidth % 8 != 0)
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + p.dstWidth - 8),
                             bytesOf(rowTapsGroup<Taps>(in, g, b, Taps)));
    }
}
#endif

template <int Taps>
void rowTapRows(const HorizontalPlan& p, const uint8_t* intermediate, uint8_t* dstPlane, int32_t dstStride,
                int32_t rowCount) {
    const int32_t tapCount = p.tapCount, groups = p.dstWidth / 8;
    const uint8_t* data = static_cast<const uint8_t*>(p.work);
    const size_t groupBytes = rowTapsGroupBytes<8>(tapCount);
    const int32_t* bases = rowTapsBases<8>(p.work, p.dstWidth, tapCount);
    for (int32_t r = 0; r < rowCount; ++r) {
        const uint8_t* in = intermediate + static_cast<size_t>(r) * p.srcWidth;
        uint8_t* out = dstPlane + static_cast<size_t>(r) * dstStride;
        const uint8_t* g = data;
        const int32_t* b = bases;
        int32_t q = 0;
        for (; q + 4 <= groups; q += 4, g += 4 * groupBytes, b += 8) {
            const __m256 a0 = rowTapsGroup<Taps>(in, g, b, tapCount);
            const __m256 a1 = rowTapsGroup<Taps>(in, g + groupBytes, b + 2, tapCount);
            const __m256 a2 = rowTapsGroup<Taps>(in, g + 2 * groupBytes, b + 4, tapCount);
            const __m256 a3 = rowTapsGroup<Taps>(in, g + 3 * groupBytes, b + 6, tapCount);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + static_cast<size_t>(q) * 8), bytesOf(a0, a1, a2, a3));
        }
        for (; q < groups; ++q, g += groupBytes, b += 2)
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + static_cast<size_t>(q) * 8),
                             bytesOf(rowTapsGroup<Taps>(in, g, b, tapCount)));
        // The last group ends at dstWidth: its outputs before 8 * groups
        // are those already stored.
        if (p.dstWidth % 8 != 0)
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + p.dstWidth - 8),
                             bytesOf(rowTapsGroup<Taps>(in, g, b, tapCount)));
    }
}

}  // namespace

// Instances fixed per count: with sixteen vector registers the four groups'
// chains interleave.  Unrolled over four groups they need more than 32-bit
// x86 has (the DLL measured 8% slower), so there the groups go in pairs
// (the 1920x1080 to 1366x768 frame 7% faster than the general loop).
void horizontalRowTapRows_avx2(const HorizontalPlan& p, const uint8_t* intermediate, uint8_t* dstPlane,
                               int32_t dstStride, int32_t rowCount) {
#if defined(__x86_64__)
    switch (p.tapCount) {
    case 3: return rowTapRows<3>(p, intermediate, dstPlane, dstStride, rowCount);
    case 4: return rowTapRows<4>(p, intermediate, dstPlane, dstStride, rowCount);
    case 5: return rowTapRows<5>(p, intermediate, dstPlane, dstStride, rowCount);
    case 6: return rowTapRows<6>(p, intermediate, dstPlane, dstStride, rowCount);
    default: break;
    }
#elif defined(__i386__)
    switch (p.tapCount) {
    case 3: return rowTapRowsPaired<3>(p, intermediate, dstPlane, dstStride, rowCount);
    case 4: return rowTapRowsPaired<4>(p, intermediate, dstPlane, dstStride, rowCount);
    case 5: return rowTapRowsPaired<5>(p, intermediate, dstPlane, dstStride, rowCount);
    case 6: return rowTapRowsPaired<6>(p, intermediate, dstPlane, dstStride, rowCount);
    default: break;
    }
#endif
    rowTapRows<0>(p, intermediate, dstPlane, dstStride, rowCount);
}

}  // namespace vantrel

#endif
