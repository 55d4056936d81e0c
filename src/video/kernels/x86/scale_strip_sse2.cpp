// SSE2 horizontal pass of the general scaler: eight rows at a time through
// a strip transposed to floats, for any table and, from a plan of strip
// offsets and weights, for two taps.  Every lane performs the scalar
// reference's operations in its order, so the bytes are the reference's.
#if defined(__i386__) || defined(__x86_64__)

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

#include "video/kernels/scale_kernels.h"
#include "video/kernels/x86/scale_sse2.h"
#include "video/kernels/x86/transpose_sse2.h"

namespace vantrel {

namespace {

// The high half goes out with movhps: one instruction, where a shuffle and
// a movq were two.
inline void storeQuad(uint8_t* lowDst, uint8_t* highDst, __m128i v) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(lowDst), v);
    _mm_storeh_pi(reinterpret_cast<__m64*>(highDst), _mm_castsi128_ps(v));
}

// Eight bytes to two vectors of four floats, stored at t.
inline void storeColumn(float* t, __m128i bytes16) {
    const __m128i zero = _mm_setzero_si128();
    _mm_storeu_ps(t, _mm_cvtepi32_ps(_mm_unpacklo_epi16(bytes16, zero)));
    _mm_storeu_ps(t + 4, _mm_cvtepi32_ps(_mm_unpackhi_epi16(bytes16, zero)));
}

// Eight intermediate rows from in (srcWidth bytes apart) transposed to
// floats: column c's eight samples at strip[8c .. 8c + 7].
inline void fillStrip(float* strip, const uint8_t* in, int32_t srcWidth) {
    const __m128i zero = _mm_setzero_si128();
    int32_t c = 0;
    for (; c + 8 <= srcWidth; c += 8) {
        __m128i rows[8], cols[4];
#pragma GCC unroll 8
        for (int q = 0; q < 8; ++q)
            rows[q] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + static_cast<size_t>(q) * srcWidth + c));
        transpose8x8(rows, cols);
#pragma GCC unroll 4
        for (int j = 0; j < 4; ++j) {
            storeColumn(strip + static_cast<size_t>(c + 2 * j) * 8, _mm_unpacklo_epi8(cols[j], zero));
            storeColumn(strip + static_cast<size_t>(c + 2 * j + 1) * 8, _mm_unpackhi_epi8(cols[j], zero));
        }
    }
    for (; c < srcWidth; ++c)
        for (int q = 0; q < 8; ++q)
            strip[static_cast<size_t>(c) * 8 + q] = static_cast<float>(in[static_cast<size_t>(q) * srcWidth + c]);
}

// Output columns x0 .. x1 - 1, eight bytes each (one per row) in columns,
// to eight rows of out.
inline void storeColumnsAsRows(uint8_t* out, int32_t dstStride, const uint8_t* columns, int32_t x0, int32_t x1) {
    int32_t x = x0;
    for (; x + 8 <= x1; x += 8) {
        __m128i cols[8], rows[4];
#pragma GCC unroll 8
        for (int q = 0; q < 8; ++q)
            cols[q] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(columns + static_cast<size_t>(x + q) * 8));
        transpose8x8(cols, rows);
#pragma GCC unroll 4
        for (int j = 0; j < 4; ++j)
            storeQuad(out + static_cast<size_t>(2 * j) * dstStride + x,
                      out + static_cast<size_t>(2 * j + 1) * dstStride + x, rows[j]);
    }
    for (; x < x1; ++x)
        for (int q = 0; q < 8; ++q)
            out[static_cast<size_t>(q) * dstStride + x] = columns[static_cast<size_t>(x) * 8 + q];
}

// The strip at work rounded up to 16 bytes (the 64 spare bytes of the work
// area hold the shift), so that products may take their operands from memory
// aligned, whatever the caller's alignment.
inline float* alignedStrip(void* work) {
    const uintptr_t a = reinterpret_cast<uintptr_t>(work);
    return reinterpret_cast<float*>((a + 15) & ~static_cast<uintptr_t>(15));
}

// The truncated sums of one output column over the strip's eight rows,
// rows 0-3 and 4-7, low 8 bits each.
// strip: 16-byte aligned.
template <int Taps, bool WithinOne>
inline void columnSum(const float* strip, const int32_t* colTaps, const float* colWeights, int32_t tapCount,
                      __m128i* lo, __m128i* hi) {
    if (Taps > 0) tapCount = Taps;
    // The first sum is 0 + p0 = p0: no product is negative (nor -0), so
    // starting from the first product gives the same bits.
    const __m128 w0 = _mm_set1_ps(colWeights[0]);
    __m128 a0 = _mm_mul_ps(_mm_load_ps(strip + static_cast<size_t>(colTaps[0]) * 8), w0);
    __m128 a1 = _mm_mul_ps(_mm_load_ps(strip + static_cast<size_t>(colTaps[0]) * 8 + 4), w0);
    for (int32_t k = 1; k < tapCount; ++k) {
        const float* s = strip + static_cast<size_t>(colTaps[k]) * 8;
        const __m128 w = _mm_set1_ps(colWeights[k]);
        a0 = _mm_add_ps(a0, _mm_mul_ps(_mm_load_ps(s), w));
        a1 = _mm_add_ps(a1, _mm_mul_ps(_mm_load_ps(s + 4), w));
    }
    *lo = _mm_cvttps_epi32(a0);
    *hi = _mm_cvttps_epi32(a1);
    if (!WithinOne) {  // sums below 256 pack exactly as they are
        const __m128i low = _mm_set1_epi32(0xFF);
        *lo = _mm_and_si128(*lo, low);
        *hi = _mm_and_si128(*hi, low);
    }
}

// Taps > 0 fixes the tap count at compile time (the enlargement's two taps
// unrolled); 0 takes it from the plan.  WithinOne: a table tableWithinOne
// accepts.
template <int Taps, bool WithinOne>
void stripRows(const HorizontalPlan& plan, const uint8_t* intermediate, uint8_t* dstPlane, int32_t dstStride,
               int32_t dstHeight) {
    const int32_t tapCount = Taps > 0 ? Taps : plan.tapCount;
    const int32_t srcWidth = plan.srcWidth, dstWidth = plan.dstWidth;
    const int32_t* taps = plan.taps;
    const float* weights = plan.weights;
    void* work = plan.work;
    // Eight rows at a time, across rows: the strip is transposed so that one
    // column's eight samples are eight adjacent floats, and every lane of an
    // output column shares its taps and weights.
    float* strip = alignedStrip(work);
    uint8_t* columns = reinterpret_cast<uint8_t*>(strip + static_cast<size_t>(srcWidth) * 8);
    int32_t r0 = 0;
    for (; r0 < dstHeight && dstHeight >= 8; r0 += 8) {
        // The last strip starts early enough to hold eight rows: the rows it
        // repeats get the same bytes again, and no row is left to the
        // reference.
        if (r0 + 8 > dstHeight) r0 = dstHeight - 8;
        fillStrip(strip, intermediate + static_cast<size_t>(r0) * srcWidth, srcWidth);

        int32_t x = 0;
        for (; x + 2 <= dstWidth; x += 2) {
            // Two output columns, one pack and one store.
            __m128i lo0, hi0, lo1, hi1;
            columnSum<Taps, WithinOne>(strip, taps + static_cast<size_t>(x) * tapCount,
                                       weights + static_cast<size_t>(x) * tapCount, tapCount, &lo0, &hi0);
            columnSum<Taps, WithinOne>(strip, taps + static_cast<size_t>(x + 1) * tapCount,
                                       weights + static_cast<size_t>(x + 1) * tapCount, tapCount, &lo1, &hi1);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(columns + static_cast<size_t>(x) * 8),
                             _mm_packus_epi16(_mm_packs_epi32(lo0, hi0), _mm_packs_epi32(lo1, hi1)));
        }
        for (; x < dstWidth; ++x) {
            __m128i lo, hi;
            columnSum<Taps, WithinOne>(strip, taps + static_cast<size_t>(x) * tapCount,
                                       weights + static_cast<size_t>(x) * tapCount, tapCount, &lo, &hi);
            const __m128i p = _mm_packs_epi32(lo, hi);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(columns + static_cast<size_t>(x) * 8), _mm_packus_epi16(p, p));
        }

        storeColumnsAsRows(dstPlane + static_cast<size_t>(r0) * dstStride, dstStride, columns, 0, dstWidth);
    }
    if (r0 < dstHeight)
        horizontalRows_c(plan, intermediate + static_cast<size_t>(r0) * srcWidth,
                         dstPlane + static_cast<size_t>(r0) * dstStride, dstStride, dstHeight - r0);
}

// The two-tap strip's plan, after the strip in work: per pair of output
// columns one block of the four taps' byte offsets into the strip and the
// four weights (16-byte aligned, so that each weight is spread across a
// vector by one pshufd from memory); then the columns the pairs leave.  Where
// the strip rows took a shift and an add per tap and two instructions per
// weight, this one takes a load each.
struct TwoTapStripBlock {
    uint32_t offsets[4];  // column a tap 0, tap 1, column b tap 0, tap 1
    float weights[4];
};
static_assert(sizeof(TwoTapStripBlock) == 32, "two blocks a 64-byte line");

inline TwoTapStripBlock* twoTapStripBlocks(void* work, int32_t srcWidth) {
    return reinterpret_cast<TwoTapStripBlock*>(alignedStrip(work) + 8 * static_cast<size_t>(srcWidth));
}
inline uint8_t* twoTapStripColumns(void* work, int32_t srcWidth, int32_t dstWidth) {
    return reinterpret_cast<uint8_t*>(twoTapStripBlocks(work, srcWidth) + dstWidth / 2);
}

// A pair's sixteen sums: column a's rows 0-7, then column b's, as bytes.
template <bool WithinOne>
inline __m128i twoTapPair(const uint8_t* strip, const TwoTapStripBlock* b) {
    const __m128i w = _mm_load_si128(reinterpret_cast<const __m128i*>(b->weights));
    const __m128 wa0 = _mm_castsi128_ps(_mm_shuffle_epi32(w, 0x00)), wa1 = _mm_castsi128_ps(_mm_shuffle_epi32(w, 0x55));
    const __m128 wb0 = _mm_castsi128_ps(_mm_shuffle_epi32(w, 0xAA)), wb1 = _mm_castsi128_ps(_mm_shuffle_epi32(w, 0xFF));
    const float* sa0 = reinterpret_cast<const float*>(strip + b->offsets[0]);
    const float* sa1 = reinterpret_cast<const float*>(strip + b->offsets[1]);
    const float* sb0 = reinterpret_cast<const float*>(strip + b->offsets[2]);
    const float* sb1 = reinterpret_cast<const float*>(strip + b->offsets[3]);
    // acc = 0 + p0 = p0 (no product is negative), then acc + p1.
    const __m128 a0 = _mm_add_ps(_mm_mul_ps(_mm_load_ps(sa0), wa0), _mm_mul_ps(_mm_load_ps(sa1), wa1));
    const __m128 a1 = _mm_add_ps(_mm_mul_ps(_mm_load_ps(sa0 + 4), wa0), _mm_mul_ps(_mm_load_ps(sa1 + 4), wa1));
    const __m128 b0 = _mm_add_ps(_mm_mul_ps(_mm_load_ps(sb0), wb0), _mm_mul_ps(_mm_load_ps(sb1), wb1));
    const __m128 b1 = _mm_add_ps(_mm_mul_ps(_mm_load_ps(sb0 + 4), wb0), _mm_mul_ps(_mm_load_ps(sb1 + 4), wb1));
    return WithinOne ? bytesOfInRange(a0, a1, b0, b1) : bytesOf(a0, a1, b0, b1);
}

#if defined(__x86_64__)
// Four pairs (v[j]: columns 2j and 2j + 1, eight rows each) to eight rows of
// out, in registers: no round trip through the columns buffer.
inline void storePairsAsRows(const __m128i v[4], uint8_t* out, int32_t dstStride) {
    const __m128i u0 = _mm_unpacklo_epi8(v[0], v[1]), u1 = _mm_unpackhi_epi8(v[0], v[1]);
    const __m128i u2 = _mm_unpacklo_epi8(v[2], v[3]), u3 = _mm_unpackhi_epi8(v[2], v[3]);
    // Rows 0-3 and 4-7 of columns 0-3, then of columns 4-7, four bytes a row.
    const __m128i w0 = _mm_unpacklo_epi8(u0, u1), w1 = _mm_unpackhi_epi8(u0, u1);
    const __m128i w2 = _mm_unpacklo_epi8(u2, u3), w3 = _mm_unpackhi_epi8(u2, u3);
    const size_t st = static_cast<size_t>(dstStride);
    storeQuad(out, out + st, _mm_unpacklo_epi32(w0, w2));
    storeQuad(out + 2 * st, out + 3 * st, _mm_unpackhi_epi32(w0, w2));
    storeQuad(out + 4 * st, out + 5 * st, _mm_unpacklo_epi32(w1, w3));
    storeQuad(out + 6 * st, out + 7 * st, _mm_unpackhi_epi32(w1, w3));
}
#endif

template <bool WithinOne>
void twoTapStripRows(const HorizontalPlan& plan, const uint8_t* intermediate, uint8_t* dstPlane, int32_t dstStride,
                     int32_t dstHeight) {
    const int32_t srcWidth = plan.srcWidth, dstWidth = plan.dstWidth;
    float* strip = alignedStrip(plan.work);
    const uint8_t* stripBytes = reinterpret_cast<const uint8_t*>(strip);
    const TwoTapStripBlock* blocks = twoTapStripBlocks(plan.work, srcWidth);
    uint8_t* columns = twoTapStripColumns(plan.work, srcWidth, dstWidth);
    int32_t r0 = 0;
    for (; r0 < dstHeight && dstHeight >= 8; r0 += 8) {
        // As in stripRows, the last strip may repeat rows of the one before.
        if (r0 + 8 > dstHeight) r0 = dstHeight - 8;
        fillStrip(strip, intermediate + static_cast<size_t>(r0) * srcWidth, srcWidth);
        uint8_t* out = dstPlane + static_cast<size_t>(r0) * dstStride;
        const TwoTapStripBlock* b = blocks;
        int32_t x = 0;
#if defined(__x86_64__)
        for (; x + 8 <= dstWidth; x += 8, b += 4) {
            __m128i v[4];
#pragma GCC unroll 4
            for (int j = 0; j < 4; ++j) v[j] = twoTapPair<WithinOne>(stripBytes, b + j);
            storePairsAsRows(v, out + x, dstStride);
        }
#endif
        const int32_t firstColumn = x;
        for (; x + 2 <= dstWidth; x += 2, ++b)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(columns + static_cast<size_t>(x) * 8),
                             twoTapPair<WithinOne>(stripBytes, b));
        if (x < dstWidth) {
            __m128i lo, hi;
            columnSum<2, WithinOne>(strip, plan.taps + static_cast<size_t>(x) * 2,
                                    plan.weights + static_cast<size_t>(x) * 2, 2, &lo, &hi);
            const __m128i p = _mm_packs_epi32(lo, hi);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(columns + static_cast<size_t>(x) * 8), _mm_packus_epi16(p, p));
        }
        storeColumnsAsRows(out, dstStride, columns, firstColumn, dstWidth);
    }
    if (r0 < dstHeight)
        horizontalRows_c(plan, intermediate + static_cast<size_t>(r0) * srcWidth,
                         dstPlane + static_cast<size_t>(r0) * dstStride, dstStride, dstHeight - r0);
}

}  // namespace

bool planTwoTapStrip_sse2(const int32_t* taps, const float* weights, int32_t tapCount, int32_t srcWidth,
                          int32_t dstWidth, void* work) {
    // Byte offsets into the strip must fit 32 bits.
    if (tapCount != 2 || srcWidth > (1 << 26)) return false;
    TwoTapStripBlock* b = twoTapStripBlocks(work, srcWidth);
    for (int32_t x = 0; x + 2 <= dstWidth; x += 2, ++b)
        for (int k = 0; k < 4; ++k) {
            b->offsets[k] = 32u * static_cast<uint32_t>(taps[2 * x + k]);
            b->weights[k] = weights[2 * x + k];
        }
    return true;
}

void horizontalTwoTapStripRows_sse2(const HorizontalPlan& plan, const uint8_t* intermediate, uint8_t* dstPlane,
                                    int32_t dstStride, int32_t rowCount) {
    twoTapStripRows<false>(plan, intermediate, dstPlane, dstStride, rowCount);
}

void horizontalTwoTapStripRowsWithinOne_sse2(const HorizontalPlan& plan, const uint8_t* intermediate, uint8_t* dstPlane,
                                             int32_t dstStride, int32_t rowCount) {
    twoTapStripRows<true>(plan, intermediate, dstPlane, dstStride, rowCount);
}

void horizontalStripRows_sse2(const HorizontalPlan& plan, const uint8_t* intermediate, uint8_t* dstPlane,
                              int32_t dstStride, int32_t rowCount) {
    (plan.tapCount == 2 ? stripRows<2, false> : stripRows<0, false>)(plan, intermediate, dstPlane, dstStride, rowCount);
}

void horizontalStripRowsWithinOne_sse2(const HorizontalPlan& plan, const uint8_t* intermediate, uint8_t* dstPlane,
                                       int32_t dstStride, int32_t rowCount) {
    (plan.tapCount == 2 ? stripRows<2, true> : stripRows<0, true>)(plan, intermediate, dstPlane, dstStride, rowCount);
}

}  // namespace vantrel

#endif
