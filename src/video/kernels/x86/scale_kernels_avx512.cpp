// AVX-512 passes of the general scaler: the vertical pass sixteen columns a
// vector; horizontal rows sixteen outputs a vector, two taps from the AVX2
// rows' plan and three to eight from a plan of sixteen-output groups.  Every
// lane performs the scalar reference's operations in its order (no FMA: the
// build forbids contraction), so the bytes are the reference's.
#if defined(__i386__) || defined(__x86_64__)

#include <immintrin.h>

#include <array>
#include <cstddef>
#include <utility>

#include "video/kernels/scale_kernels.h"
#include "video/kernels/scale_scalar.h"
#include "video/kernels/scale_vertical_pass.h"

namespace vantrel {

namespace {

inline __m512 floatsOf(__m128i sixteenBytes) { return _mm512_cvtepi32_ps(_mm512_cvtepu8_epi32(sixteenBytes)); }

// Sixteen sums truncated, the low 8 bits of each (vpmovdb keeps them).
inline __m128i bytesOf(__m512 a) { return _mm512_cvtepi32_epi8(_mm512_cvttps_epi32(a)); }

inline void store16(uint8_t* out, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v); }

inline __m128i load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// Functions of their own, as in the AVX2 pass: inlined into the shared
// driver they leave 32-bit x86 short of registers.
__attribute__((noinline)) void verticalRowDirect(const uint8_t* srcPlane, int32_t srcStride, uint8_t* out,
                                                 int32_t srcWidth, const int32_t* rowTaps, const float* rowWeights,
                                                 int32_t tapCount) {
    int32_t x = 0;
    for (; x + 64 <= srcWidth; x += 64) {
        __m512 a0 = _mm512_setzero_ps(), a1 = _mm512_setzero_ps();
        __m512 a2 = _mm512_setzero_ps(), a3 = _mm512_setzero_ps();
        for (int32_t k = 0; k < tapCount; ++k) {
            const uint8_t* row = srcPlane + static_cast<size_t>(rowTaps[k]) * srcStride + x;
            const __m512 w = _mm512_set1_ps(rowWeights[k]);
            a0 = _mm512_add_ps(a0, _mm512_mul_ps(floatsOf(load16(row)), w));
            a1 = _mm512_add_ps(a1, _mm512_mul_ps(floatsOf(load16(row + 16)), w));
            a2 = _mm512_add_ps(a2, _mm512_mul_ps(floatsOf(load16(row + 32)), w));
            a3 = _mm512_add_ps(a3, _mm512_mul_ps(floatsOf(load16(row + 48)), w));
        }
        store16(out + x, bytesOf(a0));
        store16(out + x + 16, bytesOf(a1));
        store16(out + x + 32, bytesOf(a2));
        store16(out + x + 48, bytesOf(a3));
    }
    for (; x + 16 <= srcWidth; x += 16) {
        __m512 a = _mm512_setzero_ps();
        for (int32_t k = 0; k < tapCount; ++k) {
            const uint8_t* row = srcPlane + static_cast<size_t>(rowTaps[k]) * srcStride + x;
            a = _mm512_add_ps(a, _mm512_mul_ps(floatsOf(load16(row)), _mm512_set1_ps(rowWeights[k])));
        }
        store16(out + x, bytesOf(a));
    }
    verticalColumnsDirect_c(srcPlane, srcStride, out, x, srcWidth, rowTaps, rowWeights, tapCount);
}

// The same from source rows already converted to floats (the conversion is
// exact, so the products are those of the direct form).  One instance per
// tap count: with the count a run-time value, 32-bit x86 runs out of
// general registers, keeps the column in memory and the loop waits on its
// reload (measured 20% slower; the 64-bit build gains 8% too).
template <int Taps>
void verticalRowCachedTaps(const float* const* rows, uint8_t* out, int32_t srcWidth, const float* rowWeights) {
    int32_t x = 0;
    for (; x + 64 <= srcWidth; x += 64) {
        // 0 + p0 = p0 for the non-negative products: start from the first.
        const __m512 w0 = _mm512_set1_ps(rowWeights[0]);
        __m512 a0 = _mm512_mul_ps(_mm512_loadu_ps(rows[0] + x), w0);
        __m512 a1 = _mm512_mul_ps(_mm512_loadu_ps(rows[0] + x + 16), w0);
        __m512 a2 = _mm512_mul_ps(_mm512_loadu_ps(rows[0] + x + 32), w0);
        __m512 a3 = _mm512_mul_ps(_mm512_loadu_ps(rows[0] + x + 48), w0);
#pragma GCC unroll 16
        for (int k = 1; k < Taps; ++k) {
#if defined(__i386__)
            // One tap at a time over the four sums: left alone, the compiler
            // interleaves the taps, holds every weight in one of the eight
            // vector registers and reloads a row pointer for each product
            // (that loop was 15-20% slower).  The empty asm only makes the
            // sums whole between taps; it changes no operation.
            asm("" : "+v"(a0), "+v"(a1), "+v"(a2), "+v"(a3));
#endif
            const __m512 w = _mm512_set1_ps(rowWeights[k]);
            a0 = _mm512_add_ps(a0, _mm512_mul_ps(_mm512_loadu_ps(rows[k] + x), w));
            a1 = _mm512_add_ps(a1, _mm512_mul_ps(_mm512_loadu_ps(rows[k] + x + 16), w));
            a2 = _mm512_add_ps(a2, _mm512_mul_ps(_mm512_loadu_ps(rows[k] + x + 32), w));
            a3 = _mm512_add_ps(a3, _mm512_mul_ps(_mm512_loadu_ps(rows[k] + x + 48), w));
        }
        store16(out + x, bytesOf(a0));
        store16(out + x + 16, bytesOf(a1));
        store16(out + x + 32, bytesOf(a2));
        store16(out + x + 48, bytesOf(a3));
    }
    for (; x + 16 <= srcWidth; x += 16) {
        __m512 a = _mm512_mul_ps(_mm512_loadu_ps(rows[0] + x), _mm512_set1_ps(rowWeights[0]));
#pragma GCC unroll 16
        for (int k = 1; k < Taps; ++k)
            a = _mm512_add_ps(a, _mm512_mul_ps(_mm512_loadu_ps(rows[k] + x), _mm512_set1_ps(rowWeights[k])));
        store16(out + x, bytesOf(a));
    }
    verticalColumnsCached_c(rows, out, x, srcWidth, rowWeights, Taps);
}

template <int... Taps>
constexpr auto verticalRowCachedInstances(std::integer_sequence<int, Taps...>) {
    return std::array<void (*)(const float* const*, uint8_t*, int32_t, const float*), sizeof...(Taps)>{
        verticalRowCachedTaps<Taps + 1>...};
}

// The driver passes 1 to kVerticalCachedRows live taps.
__attribute__((noinline)) void verticalRowCached(const float* const* rows, uint8_t* out, int32_t srcWidth,
                                                 const float* rowWeights, int32_t tapCount) {
    static constexpr auto byTaps = verticalRowCachedInstances(std::make_integer_sequence<int, kVerticalCachedRows>());
    byTaps[static_cast<size_t>(tapCount - 1)](rows, out, srcWidth, rowWeights);
}

// Called once a source row, so what it does around the loop counts: pointers
// to an end rather than an index, and a masked tail rather than a scalar one
// (which GCC vectorises), leave 32-bit x86 nothing to spill, no stack to
// realign and no reload behind the loop's stores.
__attribute__((noinline)) void convertRow(float* dst, const uint8_t* src, int32_t width) {
    for (const uint8_t* const end64 = src + (width & ~63); src != end64; src += 64, dst += 64) {
        _mm512_storeu_ps(dst, floatsOf(load16(src)));
        _mm512_storeu_ps(dst + 16, floatsOf(load16(src + 16)));
        _mm512_storeu_ps(dst + 32, floatsOf(load16(src + 32)));
        _mm512_storeu_ps(dst + 48, floatsOf(load16(src + 48)));
    }
    for (const uint8_t* const end16 = src + (width & 48); src != end16; src += 16, dst += 16)
        _mm512_storeu_ps(dst, floatsOf(load16(src)));
    // Masked bytes are neither read nor written (no fault past the row).
    if (const int32_t rest = width & 15) {
        const __mmask16 m = static_cast<__mmask16>((1u << rest) - 1);
        const __m128i bytes = _mm512_castsi512_si128(_mm512_maskz_loadu_epi8(m, src));
        _mm512_mask_storeu_ps(dst, m, floatsOf(bytes));
    }
}

// Sixteen outputs of a planTwoTapShuffles block: its two 32-byte controls of
// a tap are one 64-byte control, a 16-byte lane for each four outputs, over
// the group's window repeated in every lane.
inline __m128i twoTapGroup(const uint8_t* window, const uint8_t* block) {
    const __m512i v = _mm512_broadcast_i32x4(load16(window));
    const float* w = reinterpret_cast<const float*>(block + kTwoTapWeightsOffset);
    const __m512 s0 = _mm512_cvtepi32_ps(_mm512_shuffle_epi8(v, _mm512_loadu_si512(block)));
    const __m512 s1 = _mm512_cvtepi32_ps(_mm512_shuffle_epi8(v, _mm512_loadu_si512(block + 64)));
    // acc = 0 + p0 = p0 (no product is negative), then acc + p1.
    return bytesOf(_mm512_add_ps(_mm512_mul_ps(s0, _mm512_loadu_ps(w)), _mm512_mul_ps(s1, _mm512_loadu_ps(w + 16))));
}

// The sixteen sums of a planRowTapShufflesWide group in the reference's
// order: acc = 0 + p0 = p0 (no product is negative), then acc + pk.  Taps
// fixed at compile time, for the registers of 32-bit x86 as above.
template <int Taps>
inline __m128i rowTapsGroup(const uint8_t* in, const uint8_t* g, const int32_t* base) {
    __m512i v = _mm512_castsi128_si512(load16(in + base[0]));
    v = _mm512_inserti32x4(v, load16(in + base[1]), 1);
    v = _mm512_inserti32x4(v, load16(in + base[2]), 2);
    v = _mm512_inserti32x4(v, load16(in + base[3]), 3);
    const uint8_t* c = g;
    __m512 acc = _mm512_mul_ps(_mm512_cvtepi32_ps(_mm512_shuffle_epi8(v, _mm512_loadu_si512(c))),
                               _mm512_loadu_ps(reinterpret_cast<const float*>(c + 64)));
#pragma GCC unroll 8
    for (int k = 1; k < Taps; ++k) {
        const __m512 sk = _mm512_cvtepi32_ps(_mm512_shuffle_epi8(v, _mm512_loadu_si512(c + 128 * k)));
        acc = _mm512_add_ps(acc, _mm512_mul_ps(sk, _mm512_loadu_ps(reinterpret_cast<const float*>(c + 128 * k + 64))));
    }
    return bytesOf(acc);
}

template <int Taps>
void rowTapRows(const HorizontalPlan& p, const uint8_t* intermediate, uint8_t* dstPlane, int32_t dstStride,
                int32_t rowCount) {
    const int32_t groups = rowTapsGroups<16>(p.dstWidth);
    constexpr size_t groupBytes = rowTapsGroupBytes<16>(Taps);
    const int32_t* bases = rowTapsBases<16>(p.work, p.dstWidth, Taps);
    for (int32_t r = 0; r < rowCount; ++r) {
        const uint8_t* in = intermediate + static_cast<size_t>(r) * p.srcWidth;
        uint8_t* out = dstPlane + static_cast<size_t>(r) * dstStride;
        const uint8_t* g = static_cast<const uint8_t*>(p.work);
        const int32_t* b = bases;
        for (int32_t q = 0; q + 1 < groups; ++q, g += groupBytes, b += 4)
            store16(out + static_cast<size_t>(q) * 16, rowTapsGroup<Taps>(in, g, b));
        // The last group ends at the row's end, rewriting some outputs of the
        // one before with the same bytes.
        store16(out + p.dstWidth - 16, rowTapsGroup<Taps>(in, g, b));
    }
}

}  // namespace

void horizontalRowTapRows_avx512(const HorizontalPlan& p, const uint8_t* intermediate, uint8_t* dstPlane,
                                 int32_t dstStride, int32_t rowCount) {
    // One instance per tap count the plan takes (3 to kRowTapsMax).
    static constexpr HorizontalRows* byTaps[] = {rowTapRows<3>, rowTapRows<4>, rowTapRows<5>,
                                                 rowTapRows<6>, rowTapRows<7>, rowTapRows<8>};
    static_assert(sizeof byTaps / sizeof byTaps[0] == kRowTapsMax - 2, "an instance per tap count");
    byTaps[p.tapCount - 3](p, intermediate, dstPlane, dstStride, rowCount);
}

void horizontalTwoTapRows_avx512(const HorizontalPlan& p, const uint8_t* intermediate, uint8_t* dstPlane,
                                 int32_t dstStride, int32_t rowCount) {
    const TwoTapShuffles plan = twoTapShuffles(p.dstWidth, p.work);
    const int32_t* const baseEnd = plan.base + plan.groups;
    for (int32_t r = 0; r < rowCount; ++r) {
        const uint8_t* in = intermediate + static_cast<size_t>(r) * p.srcWidth;
        uint8_t* out = dstPlane + static_cast<size_t>(r) * dstStride;
        // Pointers walked, no index: on 32-bit x86 the loop's values then fit
        // the general registers.
        const uint8_t* block = plan.blocks;
        uint8_t* o = out;
        for (const int32_t* base = plan.base; base != baseEnd; ++base, block += kTwoTapBlockBytes, o += 16)
            store16(o, twoTapGroup(in + *base, block));
        horizontalColumns_c(p, in, out, plan.groups * 16);
    }
}

void filterVertical_avx512(const uint8_t* srcPlane, int32_t srcStride, uint8_t* intermediate, int32_t srcWidth,
                           int32_t dstHeight, const int32_t* taps, const float* weights, int32_t tapCount, void* work) {
    // Enlargements by 2 and 4: exact in 16-bit integers.
    if (filterVerticalDyadic_avx2(srcPlane, srcStride, intermediate, srcWidth, dstHeight, taps, weights, tapCount))
        return;
    verticalPass<verticalRowDirect, verticalRowCached, convertRow, verticalRowDyadic_avx2>(
        srcPlane, srcStride, intermediate, srcWidth, dstHeight, taps, weights, tapCount, work);
}

}  // namespace vantrel

#endif
