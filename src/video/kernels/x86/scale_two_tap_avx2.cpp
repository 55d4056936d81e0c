// AVX2 horizontal rows for two taps (enlargements) from a planTwoTapShuffles
// plan: sixteen outputs read at most sixteen consecutive source bytes, so one
// 16-byte load and a byte shuffle per tap and half give the samples, already
// widened to 32 bits.  Every lane performs the scalar reference's operations
// in its order, so the bytes are the reference's.  The mixed rows compute
// the groups that a planTwoTapMixed plan proved exact in 16-bit integers
// (TwoTapIntegerForm) in those instead.
#if defined(__i386__) || defined(__x86_64__)

#include <immintrin.h>

#include <cstddef>

#include "video/kernels/scale_kernels.h"
#include "video/kernels/x86/scale_avx2.h"

namespace vantrel {

namespace {

// Outputs 8h .. 8h + 7 of group q, truncated, low 8 bits in 32-bit lanes.
// InRange: the sums stay below 256 (tableWithinOne), so the truncated values
// are those bits already and the mask can go.
template <bool InRange>
inline void twoTapGroup(const uint8_t* in, const TwoTapShuffles& plan, int32_t q, __m256i* i0, __m256i* i1) {
    const __m256i low = _mm256_set1_epi32(0xFF);
    const __m256i v = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + plan.base[q])));
    const uint8_t* block = plan.blocks + static_cast<size_t>(q) * kTwoTapBlockBytes;
    const __m256i* c = reinterpret_cast<const __m256i*>(block);
    const float* w = reinterpret_cast<const float*>(block + kTwoTapWeightsOffset);
    const __m256 s00 = _mm256_cvtepi32_ps(_mm256_shuffle_epi8(v, _mm256_loadu_si256(c)));
    const __m256 s01 = _mm256_cvtepi32_ps(_mm256_shuffle_epi8(v, _mm256_loadu_si256(c + 1)));
    const __m256 s10 = _mm256_cvtepi32_ps(_mm256_shuffle_epi8(v, _mm256_loadu_si256(c + 2)));
    const __m256 s11 = _mm256_cvtepi32_ps(_mm256_shuffle_epi8(v, _mm256_loadu_si256(c + 3)));
    // acc = 0 + p0 = p0 (no product is negative), then acc + p1.
    const __m256 a0 =
        _mm256_add_ps(_mm256_mul_ps(s00, _mm256_loadu_ps(w)), _mm256_mul_ps(s10, _mm256_loadu_ps(w + 16)));
    const __m256 a1 =
        _mm256_add_ps(_mm256_mul_ps(s01, _mm256_loadu_ps(w + 8)), _mm256_mul_ps(s11, _mm256_loadu_ps(w + 24)));
    *i0 = InRange ? _mm256_cvttps_epi32(a0) : _mm256_and_si256(_mm256_cvttps_epi32(a0), low);
    *i1 = InRange ? _mm256_cvttps_epi32(a1) : _mm256_and_si256(_mm256_cvttps_epi32(a1), low);
}

// Groups q and q + 1: thirty-two outputs.
template <bool InRange>
inline void twoTapPair(const uint8_t* in, uint8_t* out, const TwoTapShuffles& plan, int32_t q) {
    // After the packs, 32-bit element e of the two lanes holds outputs
    // 4 * order[e] .. + 3.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    __m256i i0, i1, i2, i3;
    twoTapGroup<InRange>(in, plan, q, &i0, &i1);
    twoTapGroup<InRange>(in, plan, q + 1, &i2, &i3);
    // Values 0..255: the saturating packs are exact.
    const __m256i v = _mm256_packus_epi16(_mm256_packs_epi32(i0, i1), _mm256_packs_epi32(i2, i3));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + static_cast<size_t>(q) * 16),
                        _mm256_permutevar8x32_epi32(v, order));
}

// Group q alone: sixteen outputs.
template <bool InRange>
inline void twoTapSingle(const uint8_t* in, uint8_t* out, const TwoTapShuffles& plan, int32_t q) {
    __m256i i0, i1;
    twoTapGroup<InRange>(in, plan, q, &i0, &i1);
    const __m256i v = _mm256_permute4x64_epi64(_mm256_packs_epi32(i0, i1), 0xD8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + static_cast<size_t>(q) * 16),
                     _mm_packus_epi16(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1)));
}

// Rows of wide planes a few at a time, each pair of groups over all of them:
// the plan (256 bytes per sixteen outputs, more than the first-level cache
// holds for such a row) is then read from the second-level cache once for
// the few rather than once a row.  Narrower planes' plans stay in the
// first-level cache, and their rows measure faster one at a time (640 and
// 1920 wide, 5-10%), the count a constant either way.  32-bit x86 takes
// every plane eight rows at a time: the pair's kind then branches once for
// the eight, and the single rows' loop, short of registers, measured 15%
// slower at 1280x720 to 1920x1080 (four rows 1%, two 3% behind eight).
#if defined(__i386__)
constexpr int32_t kTwoTapWideRows = 0, kTwoTapTogether = 8;
#else
constexpr int32_t kTwoTapWideRows = 2048, kTwoTapTogether = 4;
#endif

template <bool InRange, int32_t Together>
void twoTapRows(const HorizontalPlan& p, const uint8_t* intermediate, uint8_t* dstPlane, int32_t dstStride,
                int32_t rowCount) {
    const TwoTapShuffles plan = twoTapShuffles(p.dstWidth, p.work);
    for (int32_t r0 = 0; r0 < rowCount; r0 += Together) {
        const int32_t rows = rowCount - r0 < Together ? rowCount - r0 : Together;
        const uint8_t* in = intermediate + static_cast<size_t>(r0) * p.srcWidth;
        uint8_t* out = dstPlane + static_cast<size_t>(r0) * dstStride;
        int32_t q = 0;
        for (; q + 2 <= plan.groups; q += 2)
            for (int32_t r = 0; r < rows; ++r)
                twoTapPair<InRange>(in + static_cast<size_t>(r) * p.srcWidth, out + static_cast<size_t>(r) * dstStride,
                                    plan, q);
        for (int32_t r = 0; r < rows; ++r) {
            const uint8_t* rowIn = in + static_cast<size_t>(r) * p.srcWidth;
            uint8_t* rowOut = out + static_cast<size_t>(r) * dstStride;
            if (q < plan.groups) twoTapSingle<InRange>(rowIn, rowOut, plan, q);
            horizontalColumns_c(p, rowIn, rowOut, plan.groups * 16);
        }
    }
}

// Sixteen outputs of an integer group of a mixed plan as 16-bit values
// 0..255, outputs 0-7 in the low lane: base + floor(2 (other - base) m /
// 2^16), which the plan proved equal to the reference's bytes.
inline __m256i twoTapIntegerGroup(const uint8_t* in, const uint8_t* block, int32_t base) {
    const __m256i v = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + base)));
    const __m256i pairs = _mm256_shuffle_epi8(v, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block)));
    // Bytes -2 and +2: twice other - base, within 16 bits.
    const __m256i twice = _mm256_maddubs_epi16(pairs, _mm256_set1_epi16(0x02FE));
    const __m256i baseSamples = _mm256_and_si256(pairs, _mm256_set1_epi16(0x00FF));
    return _mm256_add_epi16(
        baseSamples, _mm256_mulhi_epi16(twice, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 32))));
}

// One group of a mixed plan, sixteen bytes.
inline void mixedSingle(const uint8_t* in, uint8_t* out, const TwoTapMixed& mixed, const TwoTapShuffles& plan,
                        int32_t q) {
    if (mixed.integer[q]) {
        const __m256i a =
            twoTapIntegerGroup(in, plan.blocks + static_cast<size_t>(q) * kTwoTapBlockBytes, plan.base[q]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + static_cast<size_t>(q) * 16),
                         _mm_packus_epi16(_mm256_castsi256_si128(a), _mm256_extracti128_si256(a, 1)));
    } else {
        twoTapSingle<false>(in, out, plan, q);
    }
}

template <int32_t Together>
void twoTapMixedRows(const HorizontalPlan& p, const uint8_t* intermediate, uint8_t* dstPlane, int32_t dstStride,
                     int32_t rowCount) {
    const TwoTapShuffles plan = twoTapShuffles(p.dstWidth, p.work);
    const TwoTapMixed mixed = twoTapMixed(p.dstWidth, p.work);
    for (int32_t r0 = 0; r0 < rowCount; r0 += Together) {
        const int32_t rows = rowCount - r0 < Together ? rowCount - r0 : Together;
        const uint8_t* in = intermediate + static_cast<size_t>(r0) * p.srcWidth;
        uint8_t* out = dstPlane + static_cast<size_t>(r0) * dstStride;
        int32_t q = 0;
        for (; q + 2 <= plan.groups; q += 2) {
            const uint8_t* block = plan.blocks + static_cast<size_t>(q) * kTwoTapBlockBytes;
            if (mixed.integer[q] && mixed.integer[q + 1]) {
                for (int32_t r = 0; r < rows; ++r) {
                    const uint8_t* rowIn = in + static_cast<size_t>(r) * p.srcWidth;
                    const __m256i a = twoTapIntegerGroup(rowIn, block, plan.base[q]);
                    const __m256i b = twoTapIntegerGroup(rowIn, block + kTwoTapBlockBytes, plan.base[q + 1]);
                    // The pack works within lanes: quarters a0-7, b0-7, a8-15, b8-15.
                    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + static_cast<size_t>(r) * dstStride +
                                                                   static_cast<size_t>(q) * 16),
                                        _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8));
                }
            } else if (!mixed.integer[q] && !mixed.integer[q + 1]) {
                for (int32_t r = 0; r < rows; ++r)
                    twoTapPair<false>(in + static_cast<size_t>(r) * p.srcWidth,
                                      out + static_cast<size_t>(r) * dstStride, plan, q);
            } else {
                for (int32_t r = 0; r < rows; ++r) {
                    const uint8_t* rowIn = in + static_cast<size_t>(r) * p.srcWidth;
                    uint8_t* rowOut = out + static_cast<size_t>(r) * dstStride;
                    mixedSingle(rowIn, rowOut, mixed, plan, q);
                    mixedSingle(rowIn, rowOut, mixed, plan, q + 1);
                }
            }
        }
        for (int32_t r = 0; r < rows; ++r) {
            const uint8_t* rowIn = in + static_cast<size_t>(r) * p.srcWidth;
            uint8_t* rowOut = out + static_cast<size_t>(r) * dstStride;
            if (q < plan.groups) mixedSingle(rowIn, rowOut, mixed, plan, q);
            horizontalColumns_c(p, rowIn, rowOut, plan.groups * 16);
        }
    }
}

}  // namespace

void horizontalTwoTapRows_avx2(const HorizontalPlan& p, const uint8_t* intermediate, uint8_t* dstPlane,
                               int32_t dstStride, int32_t rowCount) {
    if (p.dstWidth >= kTwoTapWideRows)
        twoTapRows<false, kTwoTapTogether>(p, intermediate, dstPlane, dstStride, rowCount);
    else
        twoTapRows<false, 1>(p, intermediate, dstPlane, dstStride, rowCount);
}

void horizontalTwoTapMixedRows_avx2(const HorizontalPlan& p, const uint8_t* intermediate, uint8_t* dstPlane,
                                    int32_t dstStride, int32_t rowCount) {
    if (p.dstWidth >= kTwoTapWideRows)
        twoTapMixedRows<kTwoTapTogether>(p, intermediate, dstPlane, dstStride, rowCount);
    else
        twoTapMixedRows<1>(p, intermediate, dstPlane, dstStride, rowCount);
}

void horizontalTwoTapRowsWithinOne_avx2(const HorizontalPlan& p, const uint8_t* intermediate, uint8_t* dstPlane,
                                        int32_t dstStride, int32_t rowCount) {
    if (p.dstWidth >= kTwoTapWideRows)
        twoTapRows<true, kTwoTapTogether>(p, intermediate, dstPlane, dstStride, rowCount);
    else
        twoTapRows<true, 1>(p, intermediate, dstPlane, dstStride, rowCount);
}

}  // namespace vantrel

#endif
