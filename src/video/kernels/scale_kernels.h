#pragma once

#include <cstddef>
#include <cstdint>

namespace vantrel {

// Passes of the general scaler.  Every output sample is
//   acc = 0; for k ascending: acc = acc + float(sample) * weight   (single precision)
// stored as the low 8 bits of acc truncated toward zero.  Variants keep that
// order in every lane, so all of them give the same bytes.  Weights are
// never negative and tapCount is at least 1.

// intermediate[r * srcWidth + x] from source rows taps[r * tapCount + k].
// work: 64-byte aligned, at least scaleVerticalWorkBytes() bytes; its
// contents are not kept.
using FilterVertical = void(const uint8_t* srcPlane, int32_t srcStride, uint8_t* intermediate, int32_t srcWidth,
                            int32_t dstHeight, const int32_t* taps, const float* weights, int32_t tapCount, void* work);

// The horizontal pass: dstPlane[r * dstStride + x] from intermediate columns
// taps[x * tapCount + k] of row r, in two steps, so that it can run band by
// band: a plan made once per table (which row function, and what it reads in
// work, at least scaleHorizontalWorkBytes() bytes, 64-byte aligned), then any
// number of calls of its row function on consecutive intermediate rows.
struct HorizontalPlan;
using HorizontalRows = void(const HorizontalPlan& plan, const uint8_t* intermediate, uint8_t* dstPlane,
                            int32_t dstStride, int32_t rowCount);
struct HorizontalPlan {
    HorizontalRows* rows;
    const int32_t* taps;
    const float* weights;
    int32_t tapCount, srcWidth, dstWidth;
    void* work;  // the row function's, scaleHorizontalWorkBytes() bytes
};
// taps, weights and work must outlive the plan; work is the plan's until its
// last rows call.  kept: the plan serves later calls too, so that plans
// dear to make (the mixed two-tap plans' proofs) may be chosen; a plan made
// for one call takes none of those.
using PlanHorizontal = HorizontalPlan(const int32_t* taps, const float* weights, int32_t tapCount, int32_t srcWidth,
                                      int32_t dstWidth, void* work, bool kept);

// The helpers below are static: the files of every instruction set include
// them, and each must keep its own copy.

// Source rows converted to floats once, kept for the output rows that share
// them: this many rows of the vertical pass's work area.
constexpr int32_t kVerticalCachedRows = 16;

// Work area of the vertical pass: kVerticalCachedRows float rows, within the
// 72 bytes per sample of the larger width that the spent raw tables hold.
static inline uint64_t scaleVerticalWorkBytes(int32_t srcWidth) {
    return 4ull * kVerticalCachedRows * static_cast<uint64_t>(srcWidth);
}

// Work area of the horizontal pass: a strip of 8 rows transposed to floats
// plus 8 output bytes per column (the SSE2 two-tap strip adds 16 bytes of
// plan per column and at most 15 of alignment), or a plan of the row-by-row
// passes (16.25 bytes per output column for two taps; more taps use the row
// pass only when their plan fits this size).  Within the 72 bytes per sample
// of the larger width.
static inline uint64_t scaleHorizontalWorkBytes(int32_t srcWidth, int32_t dstWidth) {
    return 32ull * static_cast<uint64_t>(srcWidth) + 24ull * static_cast<uint64_t>(dstWidth) + 64;
}

// Row passes that gather samples with byte shuffles, from a plan in work
// made once per table (ISA-independent, so shared by every such variant).
// Two taps: per group of sixteen outputs within sixteen source bytes, one
// 256-byte block of four controls (tap 0 and 1, outputs 0-7 and 8-15; 32
// bytes each, outputs 0-3 of the eight in the first half) and the weights
// split by tap (2 x 16 floats); after every block, each group's first column
// loaded.  One block a group lets a row walk the plan with one pointer, which
// 32-bit x86 has the registers for.
struct TwoTapShuffles {
    int32_t groups;
    uint8_t* blocks;  // groups x kTwoTapBlockBytes
    int32_t* base;
};
// A block: the four controls, then the weights.
constexpr size_t kTwoTapWeightsOffset = 128;
constexpr size_t kTwoTapBlockBytes = kTwoTapWeightsOffset + 2 * 16 * sizeof(float);
static inline TwoTapShuffles twoTapShuffles(int32_t dstWidth, void* work) {
    TwoTapShuffles p;
    p.groups = dstWidth / 16;
    p.blocks = static_cast<uint8_t*>(work);
    p.base = reinterpret_cast<int32_t*>(p.blocks + static_cast<size_t>(p.groups) * kTwoTapBlockBytes);
    return p;
}
// Two taps, where the reference's sums for a pair of weights are, for
// every pair of samples, base + floor(2 (other - base) m / 2^16) (m below
// 2^15, 16-bit products): tables of whole and half ratios have a few dozen
// weight pairs, and most of them are, which twoTapIntegerForm proves by
// comparing all 65536 pairs of samples.  base is the sample of tap baseTap,
// other that of the other tap.
struct TwoTapIntegerForm {
    int32_t baseTap;
    int16_t m;
};
// False when no form holds (nor for weights outside [0, 1]).
bool twoTapIntegerForm(float w0, float w1, TwoTapIntegerForm* form);
// A mixed two-tap plan: the blocks of TwoTapShuffles, each either floats or,
// where the form holds for all its sixteen outputs, a 32-byte control that
// gathers each output's base and other sample as a byte pair (outputs 0-7
// in the first 16 bytes) and the sixteen m; after the blocks the groups'
// first columns, then a byte a group, 1 for integers.
struct TwoTapMixed {
    int32_t groups;
    uint8_t* blocks;
    int32_t* base;
    uint8_t* integer;
};
static inline TwoTapMixed twoTapMixed(int32_t dstWidth, void* work) {
    const TwoTapShuffles s = twoTapShuffles(dstWidth, work);
    return {s.groups, s.blocks, s.base, reinterpret_cast<uint8_t*>(s.base + s.groups)};
}
// Three to eight taps, in groups of N outputs (8 for the 128- and 256-bit
// rows, 16 for the 512-bit ones): per group and tap, N / 4 16-byte controls
// (one per four outputs) and the N weights, which no load splits across
// cache lines when work is 64-byte aligned; after every group, each group's
// N / 4 first columns of the 16-byte loads.  Group q starts at output N * q,
// but a last one ends at dstWidth, over outputs of the one before, when
// dstWidth is not a multiple of N.
constexpr int32_t kRowTapsMax = 8;
template <int N>
static constexpr size_t rowTapsGroupBytes(int32_t tapCount) {
    return 8 * N * static_cast<size_t>(tapCount);
}
template <int N>
static constexpr int32_t rowTapsGroups(int32_t dstWidth) {
    return (dstWidth + N - 1) / N;
}
template <int N>
static inline const int32_t* rowTapsBases(const void* work, int32_t dstWidth, int32_t tapCount) {
    return reinterpret_cast<const int32_t*>(static_cast<const uint8_t*>(work) +
                                            static_cast<size_t>(rowTapsGroups<N>(dstWidth)) *
                                                rowTapsGroupBytes<N>(tapCount));
}
// Dyadic tables: every weight m / 2^shift with a whole m of 0 to 64 and
// shift at most 6, each output's m summing to at most 2^shift (exact
// enlargements by 2 and 4 have weights in quarters and eighths).  For
// them the reference's arithmetic is exact: a product of a byte and such a
// weight has at most 15 significant bits, every partial sum is a multiple
// of 2^-shift below 256, so single precision rounds none of them, and the
// truncated sum is the integer (sum of sample * m) >> shift, at most 255.
// Integer rows then give the same bytes.
constexpr int32_t kDyadicShiftMax = 6;
// The shift of a table of count outputs of tapCount weights each, or -1:
// the least that makes every m whole.  One pass, which leaves at the first
// weight that no shift makes whole, as most tables' first weight is: the
// vertical pass asks it of every row.
static inline int32_t dyadicShift(const float* weights, int32_t tapCount, int32_t count) {
    constexpr float kFinest = static_cast<float>(1 << kDyadicShiftMax);
    uint32_t bits = 0;
    for (int32_t i = 0; i < count; ++i) {
        int32_t sum = 0;
        for (int32_t k = 0; k < tapCount; ++k) {
            // Scaling by a power of two is exact for these magnitudes; NaN
            // and negative weights fail the first test.
            const float m = weights[static_cast<size_t>(i) * tapCount + k] * kFinest;
            if (!(m >= 0.0f && m <= kFinest) || m != static_cast<float>(static_cast<int32_t>(m))) return -1;
            sum += static_cast<int32_t>(m);
            bits |= static_cast<uint32_t>(m);
        }
        // Each output's m at most 2^shift: at the finest shift, at most 64.
        if (sum > (1 << kDyadicShiftMax)) return -1;
    }
    int32_t shift = kDyadicShiftMax;
    while (shift > 0 && (bits & 1) == 0) {
        bits >>= 1;
        --shift;
    }
    return shift;
}
// A two-tap dyadic table's plan: its shift, in the first 64 bytes of work;
// then, per group of sixteen outputs within sixteen source bytes, a block of
// a 32-byte control that gathers each output's two samples as a byte pair
// (outputs 0-7 in the first 16 bytes, 8-15 in the second) and the 32 bytes
// of their m; after every block, each group's first column loaded.
struct TwoTapDyadic {
    int32_t groups, shift;
    const uint8_t* blocks;  // groups x kTwoTapDyadicBlockBytes
    const int32_t* base;
};
constexpr size_t kTwoTapDyadicBlockBytes = 64;
static inline TwoTapDyadic twoTapDyadic(int32_t dstWidth, const void* work) {
    const uint8_t* w = static_cast<const uint8_t*>(work);
    TwoTapDyadic p;
    p.groups = dstWidth / 16;
    p.shift = *reinterpret_cast<const int32_t*>(w);
    p.blocks = w + 64;
    p.base = reinterpret_cast<const int32_t*>(p.blocks + static_cast<size_t>(p.groups) * kTwoTapDyadicBlockBytes);
    return p;
}

// Fill work with the plan; false when the table does not suit (tap count,
// widths, a group reaching past sixteen bytes, or a plan beyond work).
using PlanShuffles = bool(const int32_t* taps, const float* weights, int32_t tapCount, int32_t srcWidth,
                          int32_t dstWidth, void* work);
PlanShuffles planTwoTapShuffles;
PlanShuffles planRowTapShuffles;      // groups of 8
PlanShuffles planRowTapShufflesWide;  // groups of 16
PlanShuffles planTwoTapDyadic;
// False also when no group is integer, or the table has more than 64 weight
// pairs or fewer than 32 outputs a pair (the proofs would cost more than the
// integers save); work also holds a byte per output while planning.
PlanShuffles planTwoTapMixed;
// Not a plan: true when every output's weights keep its sums below 256
// (weightsWithinOne), so that rows may pack them without the low-8-bits
// mask.  Writes nothing.
PlanShuffles tableWithinOne;

// The inner loops of a vertical variant.  What does not depend on the
// instruction set (dropping zero-weight taps, the slots of converted source
// rows, the choice between the two loops) is verticalPass
// (scale_vertical_pass.h), written once for all.
// One output row from the source bytes:
using VerticalRowDirect = void(const uint8_t* srcPlane, int32_t srcStride, uint8_t* out, int32_t srcWidth,
                               const int32_t* rowTaps, const float* rowWeights, int32_t tapCount);
// The same from source rows already converted to floats:
using VerticalRowCached = void(const float* const* rows, uint8_t* out, int32_t srcWidth, const float* rowWeights,
                               int32_t tapCount);
// width bytes to floats:
using ConvertRowToFloat = void(float* dst, const uint8_t* src, int32_t width);
// One output row in integers where the row's weights allow it exactly
// (dyadicShift); false, with nothing written, otherwise:
using VerticalRowInteger = bool(const uint8_t* srcPlane, int32_t srcStride, uint8_t* out, int32_t srcWidth,
                                const int32_t* rowTaps, const float* rowWeights, int32_t tapCount);

FilterVertical filterVertical_c;
PlanHorizontal planHorizontal_c;
HorizontalRows horizontalRows_c;
// One row of the reference from output column firstColumn on: the tails the
// vector rows leave.
void horizontalColumns_c(const HorizontalPlan& plan, const uint8_t* in, uint8_t* out, int32_t firstColumn);

#if defined(__i386__) || defined(__x86_64__)
FilterVertical filterVertical_sse2;
// Eight rows at a time through a strip transposed to floats; any table, or
// one that tableWithinOne accepts.
HorizontalRows horizontalStripRows_sse2;
HorizontalRows horizontalStripRowsWithinOne_sse2;
// The same for two taps from a plan of the taps' strip offsets and the
// weights (after the strip in work): any two-tap table, or one that
// tableWithinOne accepts.
PlanShuffles planTwoTapStrip_sse2;
HorizontalRows horizontalTwoTapStripRows_sse2;
HorizontalRows horizontalTwoTapStripRowsWithinOne_sse2;

// SSSE3: the AVX2 variant's three-to-eight-tap shuffle rows at 128 bits,
// and its mixed two-tap rows.
HorizontalRows horizontalRowTapRows_ssse3;
HorizontalRows horizontalTwoTapMixedRows_ssse3;

FilterVertical filterVertical_avx2;
// Rows from a planTwoTapShuffles plan, rows from a planRowTapShuffles plan,
// and the strip (any table).
HorizontalRows horizontalTwoTapRows_avx2;
HorizontalRows horizontalTwoTapRowsWithinOne_avx2;  // a plan whose table tableWithinOne accepts
HorizontalRows horizontalRowTapRows_avx2;
HorizontalRows horizontalStripRows_avx2;
// Rows from a planTwoTapDyadic plan, in 16-bit integers.
HorizontalRows horizontalTwoTapDyadicRows_avx2;
// Rows from a planTwoTapMixed plan.
HorizontalRows horizontalTwoTapMixedRows_avx2;
// The vertical pass of a dyadic table in 16-bit integers, when the rows'
// weights are (dyadicShift): false, with nothing written, otherwise.  The
// AVX-512 pass calls it too.
// The same for one row of any table (enlarging by 1.5 and by 3, every
// third row weighs its two rows 0.5 and 0.5, or 1 and 0).
VerticalRowInteger verticalRowDyadic_avx2;
bool filterVerticalDyadic_avx2(const uint8_t* srcPlane, int32_t srcStride, uint8_t* intermediate, int32_t srcWidth,
                               int32_t dstHeight, const int32_t* taps, const float* weights, int32_t tapCount);

// AVX-512 (F and BW): the vertical pass and the shuffle rows at 512 bits.
FilterVertical filterVertical_avx512;
HorizontalRows horizontalTwoTapRows_avx512;
HorizontalRows horizontalRowTapRows_avx512;  // from a planRowTapShufflesWide plan
#elif defined(__aarch64__)
FilterVertical filterVertical_neon;
// Mixed two-tap plans' rows where planTwoTapMixed takes the table of a kept
// plan, else the reference's.
PlanHorizontal planHorizontal_neon;
#endif

// Whether sums of bytes with these weights stay below 256: no weight negative
// (nor NaN) and their sum at most 1 + 2^-10, so that 255 times it, with the
// rounding of at most sixteen float steps, is under 255.3.
static inline bool weightsWithinOne(const float* weights, int32_t count) {
    if (count > 16) return false;
    double sum = 0.0;
    for (int32_t k = 0; k < count; ++k) {
        if (!(weights[k] >= 0.0f)) return false;
        sum += weights[k];
    }
    return sum <= 1.0 + 1.0 / 1024;
}

}  // namespace vantrel
