// AVX2 passes of the general scaler for dyadic tables (dyadicShift): the
// enlargements by 2 and 4 whose weights are quarters and eighths.  The
// reference's single-precision sums are exact for them, so 16-bit integer
// sums of sample times m, shifted, give its bytes: a byte pair and its two
// m per pmaddubsw lane, at most 255 x 64 = 16320, never saturating.
#if defined(__i386__) || defined(__x86_64__)

#include <immintrin.h>

#include <cstddef>
#include <cstring>

#include "video/kernels/scale_kernels.h"
#include "video/kernels/scale_scalar.h"

namespace vantrel {

namespace {

inline __m128i load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline __m256i load32(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }

// Sixteen outputs of a group, as 16-bit values 0..255: outputs 0-7 in the
// low lane, 8-15 in the high one.  The shift a constant: by a register, the
// shift takes the shuffle port too on some processors, which the gathers
// keep busy.
template <int Shift>
inline __m256i dyadicGroup(const uint8_t* window, const uint8_t* block) {
    const __m256i v = _mm256_broadcastsi128_si256(load16(window));
    const __m256i pairs = _mm256_shuffle_epi8(v, load32(block));
    return _mm256_srli_epi16(_mm256_maddubs_epi16(pairs, load32(block + 32)), Shift);
}

template <int Shift>
void twoTapDyadicRows(const HorizontalPlan& p, const uint8_t* intermediate, uint8_t* dstPlane, int32_t dstStride,
                      int32_t rowCount) {
    const TwoTapDyadic plan = twoTapDyadic(p.dstWidth, p.work);
    for (int32_t r = 0; r < rowCount; ++r) {
        const uint8_t* in = intermediate + static_cast<size_t>(r) * p.srcWidth;
        uint8_t* out = dstPlane + static_cast<size_t>(r) * dstStride;
        const uint8_t* block = plan.blocks;
        int32_t q = 0;
        for (; q + 2 <= plan.groups; q += 2, block += 2 * kTwoTapDyadicBlockBytes) {
            const __m256i a = dyadicGroup<Shift>(in + plan.base[q], block);
            const __m256i b = dyadicGroup<Shift>(in + plan.base[q + 1], block + kTwoTapDyadicBlockBytes);
            // The pack works within lanes: quarters a0-7, b0-7, a8-15, b8-15.
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + static_cast<size_t>(q) * 16),
                                _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8));
        }
        if (q < plan.groups) {
            const __m256i a = dyadicGroup<Shift>(in + plan.base[q], block);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + static_cast<size_t>(q) * 16),
                             _mm_packus_epi16(_mm256_castsi256_si128(a), _mm256_extracti128_si256(a, 1)));
        }
        horizontalColumns_c(p, in, out, plan.groups * 16);
    }
}

}  // namespace

void horizontalTwoTapDyadicRows_avx2(const HorizontalPlan& p, const uint8_t* intermediate, uint8_t* dstPlane,
                                     int32_t dstStride, int32_t rowCount) {
    static constexpr HorizontalRows* byShift[] = {twoTapDyadicRows<0>, twoTapDyadicRows<1>, twoTapDyadicRows<2>,
                                                  twoTapDyadicRows<3>, twoTapDyadicRows<4>, twoTapDyadicRows<5>,
                                                  twoTapDyadicRows<6>};
    static_assert(sizeof byShift / sizeof byShift[0] == kDyadicShiftMax + 1, "an instance per shift");
    byShift[twoTapDyadic(p.dstWidth, p.work).shift](p, intermediate, dstPlane, dstStride, rowCount);
}

namespace {

// One output row of a dyadic row (dyadicShift of its weights is Shift).
template <int Shift>
void dyadicRow(const uint8_t* srcPlane, int32_t srcStride, uint8_t* out, int32_t srcWidth, const int32_t* rowTaps,
               const float* rowWeights, int32_t tapCount) {
    const float scale = static_cast<float>(1 << Shift);
    {
        // The taps of non-zero m in pairs, a last odd one paired with itself
        // at m 0.  Up to 8 pairs here; more taps take the loop over pairs
        // of the table directly.
        const uint8_t* rowA[8];
        const uint8_t* rowB[8];
        __m256i m[8];
        int32_t pairs = 0, pending = -1;
        int32_t single = 0;  // the m of a last odd tap
        bool fits = true;
        for (int32_t k = 0; k < tapCount; ++k) {
            const int32_t mk = static_cast<int32_t>(rowWeights[k] * scale);
            if (mk == 0) continue;
            if (pending < 0) {
                pending = k;
                continue;
            }
            if (pairs == 8) {
                fits = false;
                break;
            }
            const int32_t mp = static_cast<int32_t>(rowWeights[pending] * scale);
            rowA[pairs] = srcPlane + static_cast<size_t>(rowTaps[pending]) * srcStride;
            rowB[pairs] = srcPlane + static_cast<size_t>(rowTaps[k]) * srcStride;
            m[pairs] = _mm256_set1_epi16(static_cast<int16_t>(mp | (mk << 8)));
            ++pairs;
            pending = -1;
        }
        if (fits && pending >= 0) {
            if (pairs == 8) {
                fits = false;
            } else {
                rowA[pairs] = rowB[pairs] = srcPlane + static_cast<size_t>(rowTaps[pending]) * srcStride;
                single = static_cast<int32_t>(rowWeights[pending] * scale);
                m[pairs] = _mm256_set1_epi16(static_cast<int16_t>(single));
                ++pairs;
            }
        }
        if (!fits) {
            // Rows of more than sixteen live taps: the reference's columns,
            // exact all the same.
            verticalColumnsDirect_c(srcPlane, srcStride, out, 0, srcWidth, rowTaps, rowWeights, tapCount);
            return;
        }
        if (pairs == 1 && rowA[0] == rowB[0] && single == (1 << Shift)) {
            // One live tap of weight 1 (every third row enlarging by 3): the
            // sum is the sample itself.
            std::memcpy(out, rowA[0], static_cast<size_t>(srcWidth));
            return;
        }
        // Columns x to x + 31; rows of 32 columns or more end with a step
        // that ends at the row's end, rewriting a few bytes with the same
        // values, where a column tail would take the reference's loop.
        const auto step = [&](int32_t x) {
            __m256i v;
            if (pairs == 0) {
                // Every weight zero: every sum 0.
                v = _mm256_setzero_si256();
            } else if (pairs == 1) {
                const __m256i va = load32(rowA[0] + x), vb = load32(rowB[0] + x);
                // Within each lane: columns 0-7 and 8-15 of the lane, which
                // the pack puts back in order.
                const __m256i lo = _mm256_srli_epi16(_mm256_maddubs_epi16(_mm256_unpacklo_epi8(va, vb), m[0]), Shift);
                const __m256i hi = _mm256_srli_epi16(_mm256_maddubs_epi16(_mm256_unpackhi_epi8(va, vb), m[0]), Shift);
                v = _mm256_packus_epi16(lo, hi);
            } else {
                __m256i lo = _mm256_setzero_si256(), hi = _mm256_setzero_si256();
                for (int32_t j = 0; j < pairs; ++j) {
                    const __m256i va = load32(rowA[j] + x), vb = load32(rowB[j] + x);
                    lo = _mm256_add_epi16(lo, _mm256_maddubs_epi16(_mm256_unpacklo_epi8(va, vb), m[j]));
                    hi = _mm256_add_epi16(hi, _mm256_maddubs_epi16(_mm256_unpackhi_epi8(va, vb), m[j]));
                }
                v = _mm256_packus_epi16(_mm256_srli_epi16(lo, Shift), _mm256_srli_epi16(hi, Shift));
            }
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), v);
        };
        int32_t x = 0;
        for (; x + 32 <= srcWidth; x += 32) step(x);
        if (x < srcWidth && srcWidth >= 32) {
            step(srcWidth - 32);
            return;
        }
        verticalColumnsDirect_c(srcPlane, srcStride, out, x, srcWidth, rowTaps, rowWeights, tapCount);
    }
}

using DyadicRow = void(const uint8_t*, int32_t, uint8_t*, int32_t, const int32_t*, const float*, int32_t);
constexpr DyadicRow* kDyadicRows[] = {dyadicRow<0>, dyadicRow<1>, dyadicRow<2>, dyadicRow<3>,
                                      dyadicRow<4>, dyadicRow<5>, dyadicRow<6>};
static_assert(sizeof kDyadicRows / sizeof kDyadicRows[0] == kDyadicShiftMax + 1, "an instance per shift");

template <int Shift>
void verticalDyadic(const uint8_t* srcPlane, int32_t srcStride, uint8_t* intermediate, int32_t srcWidth,
                    int32_t dstHeight, const int32_t* taps, const float* weights, int32_t tapCount) {
    for (int32_t r = 0; r < dstHeight; ++r)
        dyadicRow<Shift>(srcPlane, srcStride, intermediate + static_cast<size_t>(r) * srcWidth, srcWidth,
                         taps + static_cast<size_t>(r) * tapCount, weights + static_cast<size_t>(r) * tapCount,
                         tapCount);
}

}  // namespace

bool verticalRowDyadic_avx2(const uint8_t* srcPlane, int32_t srcStride, uint8_t* out, int32_t srcWidth,
                            const int32_t* rowTaps, const float* rowWeights, int32_t tapCount) {
    const int32_t shift = dyadicShift(rowWeights, tapCount, 1);
    if (shift < 0) return false;
    kDyadicRows[shift](srcPlane, srcStride, out, srcWidth, rowTaps, rowWeights, tapCount);
    return true;
}

bool filterVerticalDyadic_avx2(const uint8_t* srcPlane, int32_t srcStride, uint8_t* intermediate, int32_t srcWidth,
                               int32_t dstHeight, const int32_t* taps, const float* weights, int32_t tapCount) {
    using Pass = void(const uint8_t*, int32_t, uint8_t*, int32_t, int32_t, const int32_t*, const float*, int32_t);
    static constexpr Pass* byShift[] = {verticalDyadic<0>, verticalDyadic<1>, verticalDyadic<2>, verticalDyadic<3>,
                                        verticalDyadic<4>, verticalDyadic<5>, verticalDyadic<6>};
    static_assert(sizeof byShift / sizeof byShift[0] == kDyadicShiftMax + 1, "an instance per shift");
    const int32_t shift = dyadicShift(weights, tapCount, dstHeight);
    if (shift < 0) return false;
    byShift[shift](srcPlane, srcStride, intermediate, srcWidth, dstHeight, taps, weights, tapCount);
    return true;
}

}  // namespace vantrel

#endif
