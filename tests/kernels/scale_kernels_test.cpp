#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "platform/cpu.h"
#include "support/guarded_buffer.h"
#include "support/kernel_variants.h"
#include "support/test_random.h"
#include "video/kernels/scale_kernels.h"
#include "video/kernels/scale_strategies.h"
#include "video/kernels/video_kernels.h"
#include "video/scale_general.h"

namespace vantrel {
namespace {

using Variant = VideoKernelVariant;

// The levels of the ladder this processor runs, but the reference, that add
// the pass a test proves, or either; the levels it cannot run are skipped,
// and said so.
enum class Pass { Either, Vertical, Horizontal };
std::vector<Variant> variants(Pass pass) {
    std::vector<Variant> out;
    for (const Variant& v : runnableVariants(VIDEO_KERNEL_LEVELS, "scale kernels")) {
        const bool vertical = v.adds.filterVertical, horizontal = v.adds.planHorizontal;
        if (v.requiredFlags == 0) continue;
        if (pass == Pass::Vertical ? vertical : pass == Pass::Horizontal ? horizontal : vertical || horizontal)
            out.push_back(v);
    }
    return out;
}

const VideoKernels kReference = selectVideoKernels(0);

// The horizontal pass over every row through a planner: one plan, one call.
void horizontalPass(PlanHorizontal* plan, const uint8_t* intermediate, int32_t srcWidth, uint8_t* dstPlane,
                    int32_t dstStride, int32_t dstWidth, int32_t dstHeight, const int32_t* taps, const float* weights,
                    int32_t tapCount, void* work) {
    // Kept: every strategy the level has may be chosen.
    const HorizontalPlan p = plan(taps, weights, tapCount, srcWidth, dstWidth, work, true);
    p.rows(p, intermediate, dstPlane, dstStride, dstHeight);
}

struct Geometry {
    int32_t sw, sh, dw, dh;
};

// The plane from the reference passes, each over the whole plane, with
// tables built in memory of their own.
std::vector<uint8_t> wholePasses(const std::vector<uint8_t>& src, int32_t srcStride, const Geometry& geo,
                                 int32_t dstStride) {
    const int32_t m = std::max(std::max(geo.sw, geo.sh), std::max(geo.dw, geo.dh));
    std::vector<uint8_t> tables(4 * roundUp128(36 * uint64_t(m)) + roundUp128(4 * uint64_t(m)));
    std::vector<uint8_t> intermediate(size_t(geo.sw) * geo.dh), dst(size_t(dstStride) * geo.dh, 0x3C);
    const FilterTable t = layoutScratch(tables.data(), m);
    int32_t tapCount = buildFilter(geo.sh, geo.dh, t);
    filterVertical_c(src.data(), srcStride, intermediate.data(), geo.sw, geo.dh, t.taps, t.weights, tapCount, nullptr);
    tapCount = buildFilter(geo.sw, geo.dw, t);
    horizontalPass(planHorizontal_c, intermediate.data(), geo.sw, dst.data(), dstStride, geo.dw, geo.dh, t.taps,
                   t.weights, tapCount, nullptr);
    return dst;
}

// Whole planes through scalePlane: reference and variant give the same
// bytes, write nothing outside the destination, and do not care about
// alignment or row padding.
TEST(ScaleKernels, PlanesMatchReference) {
    std::vector<Geometry> geometries = {
        {16, 16, 24, 24},
        {16, 16, 16, 32},
        {683, 384, 960, 540},
        {683, 384, 480, 270},
        {8, 8, 9, 13},
        {37, 21, 8, 8},
        {1280, 720, 1920, 1080},
        {1920, 1080, 1366, 768},
        {960, 540, 683, 384},
        {640, 480, 320, 180},
        {64, 48, 64, 32},
        {100, 8, 8, 100},
        {8, 200, 200, 8},
        {12, 8, 8, 8},
        {24, 16, 16, 16},
        {48, 36, 18, 16},
        {17, 9, 17, 31},
        // Bands of sixteen rows: a last band of 0, 1, 7 and 8 rows.
        {300, 400, 100, 160},
        {300, 400, 100, 161},
        {300, 400, 100, 167},
        {300, 400, 100, 168},
        {90, 40, 120, 171},
        // Enlargements by 3 and 1.5: two-tap tables, most groups in integers.
        {214, 120, 642, 360},
        {300, 200, 450, 300},
        // Enlargements by 2 and 4: dyadic tables, the integer passes.
        {160, 90, 320, 180},
        {50, 30, 200, 120},
        {40, 24, 80, 96},
    };
    test_random::Rng rng(71);
    for (int i = 0; i < 60; ++i)
        geometries.push_back({int32_t(8 + rng.below(300)), int32_t(8 + rng.below(120)), int32_t(8 + rng.below(300)),
                              int32_t(8 + rng.below(120))});
    const std::vector<Variant> vs = variants(Pass::Either);
    for (size_t g = 0; g < geometries.size(); ++g) {
        const Geometry& geo = geometries[g];
        const int32_t srcPad = int32_t(g % 3) * 5, dstPad = int32_t(g % 2) * 3;
        const int32_t srcStride = geo.sw + srcPad, dstStride = geo.dw + dstPad;
        // Exactly sized: an over-read shows under the address sanitizer.
        std::vector<uint8_t> src = rng.bytes(size_t(srcStride) * (geo.sh - 1) + geo.sw);
        uint32_t need = 0;
        ASSERT_EQ(computeScratchSize(geo.sw, geo.sh, geo.dw, geo.dh, &need), 0);
        const size_t dstBytes = size_t(dstStride) * geo.dh;
        std::vector<uint8_t> scratch(need, 0xCD);
        GuardedBuffer expected(dstBytes, 0, 0x3C);
        ASSERT_EQ(scalePlane(src.data(), srcStride, geo.sw, geo.sh, expected.data(), dstStride, geo.dw, geo.dh,
                             scratch.data(), kReference),
                  0);
        // The reference kernels through scalePlane (banded where the layout
        // allows) give the two whole passes one after the other.
        ASSERT_EQ(expected.contents(), wholePasses(src, srcStride, geo, dstStride))
            << geo.sw << "x" << geo.sh << " to " << geo.dw << "x" << geo.dh;
        for (const Variant& v : vs) {
            GuardedBuffer dst(dstBytes, 1 + g % 31, 0x3C);
            GuardedBuffer misalignedScratch(need, 4 * (1 + g % 15), 0xCD);  // tables need 4
            ASSERT_EQ(scalePlane(src.data(), srcStride, geo.sw, geo.sh, dst.data(), dstStride, geo.dw, geo.dh,
                                 misalignedScratch.data(), v.kernels),
                      0);
            ASSERT_TRUE(dst.guardsIntact())
                << v.name << " " << geo.sw << "x" << geo.sh << " to " << geo.dw << "x" << geo.dh;
            ASSERT_TRUE(misalignedScratch.guardsIntact()) << v.name;
            ASSERT_EQ(dst.contents(), expected.contents())
                << v.name << " " << geo.sw << "x" << geo.sh << " to " << geo.dw << "x" << geo.dh << " (seed "
                << test_random::seed() << ")";
        }
    }
}

// Random tables, weights that need not sum to one (sums up to about 2000,
// so the low-8-bits rule is exercised), every width up to 140 for the tails
// of loops of 64, 16 and single columns.
TEST(ScaleKernels, VerticalPassTails) {
    test_random::Rng rng(72);
    const std::vector<Variant> vs = variants(Pass::Vertical);
    for (int32_t width = 1; width <= 140; ++width) {
        // Up to 40 source rows: taps that share a row cache slot occur too.
        // Half the tables keep each row's taps, in any order, within a
        // window of a few rows, as real tables do: fewer slots then serve.
        const int32_t srcHeight = 1 + int32_t(rng.below(40)), dstHeight = 1 + int32_t(rng.below(24));
        const int32_t tapCount = 1 + int32_t(rng.below(8)), stride = width + int32_t(rng.below(4));
        const int32_t window = rng.below(2) ? srcHeight : 1 + int32_t(rng.below(uint32_t(srcHeight)));
        std::vector<uint8_t> src = rng.bytes(size_t(stride) * (srcHeight - 1) + width);
        std::vector<int32_t> taps(size_t(dstHeight) * tapCount);
        std::vector<float> weights(taps.size());
        for (int32_t r = 0; r < dstHeight; ++r) {
            const int32_t first = int32_t(rng.below(uint32_t(srcHeight - window + 1)));
            for (int32_t k = 0; k < tapCount; ++k) {
                const size_t i = size_t(r) * tapCount + k;
                taps[i] = first + int32_t(rng.below(uint32_t(window)));
                // Some zero weights, skipped by the cached rows.
                weights[i] = rng.below(4) ? float(rng.below(1u << 20)) / float(1u << 20) : 0.0f;
            }
        }
        std::vector<uint8_t> expected(size_t(width) * dstHeight);
        std::vector<uint8_t> work(scaleVerticalWorkBytes(width));
        filterVertical_c(src.data(), stride, expected.data(), width, dstHeight, taps.data(), weights.data(), tapCount,
                         work.data());
        for (const Variant& v : vs) {
            GuardedBuffer out(expected.size(), size_t(width) % 17);
            GuardedBuffer guardedWork(work.size(), 4);
            v.kernels.filterVertical(src.data(), stride, out.data(), width, dstHeight, taps.data(), weights.data(),
                                     tapCount, guardedWork.data());
            ASSERT_TRUE(guardedWork.guardsIntact()) << v.name << ": work area overrun";
            ASSERT_TRUE(out.guardsIntact()) << v.name << " width " << width;
            ASSERT_EQ(out.contents(), expected) << v.name << " width " << width;
        }
    }
}

// Weights summing to about one over samples near 255: sums just below 256,
// where dropping the low-8-bits mask is exact, and just above it, where the
// mask matters.  Both passes, every variant, against the reference.
TEST(ScaleKernels, SumsEitherSideOf256) {
    test_random::Rng rng(74);
    const std::vector<Variant> vs = variants(Pass::Either);
    const float totals[] = {1.0f, 1.0f + 1.0f / 2048, 1.0f + 1.0f / 512, 1.0f + 1.0f / 128, 1.01f};
    for (const float total : totals)
        for (int32_t tapCount = 2; tapCount <= 8; ++tapCount) {
            const int32_t width = 64 + int32_t(rng.below(40)), outs = 24 + int32_t(rng.below(40));
            std::vector<uint8_t> src(size_t(width) * width);
            for (uint8_t& b : src) b = uint8_t(250 + rng.below(6));
            // Taps near each output's position, as the shuffle plans need.
            std::vector<int32_t> taps(size_t(outs) * tapCount);
            std::vector<float> weights(taps.size());
            for (int32_t o = 0; o < outs; ++o) {
                const int32_t centre = o * (width - 4) / outs;
                float raw[8], sum = 0.0f;
                for (int32_t k = 0; k < tapCount; ++k) sum += raw[k] = float(1 + rng.below(1000));
                for (int32_t k = 0; k < tapCount; ++k) {
                    taps[size_t(o) * tapCount + k] = centre + int32_t(rng.below(4));
                    weights[size_t(o) * tapCount + k] = raw[k] / sum * total;
                }
            }
            std::vector<uint8_t> expected(size_t(width) * outs), work(scaleVerticalWorkBytes(width));
            filterVertical_c(src.data(), width, expected.data(), width, outs, taps.data(), weights.data(), tapCount,
                             work.data());
            std::vector<uint8_t> expectedRows(size_t(outs) * outs), hwork(scaleHorizontalWorkBytes(width, outs));
            horizontalPass(planHorizontal_c, src.data(), width, expectedRows.data(), outs, outs, outs, taps.data(),
                           weights.data(), tapCount, hwork.data());
            for (const Variant& v : vs) {
                std::vector<uint8_t> out(expected.size()), rows(expectedRows.size());
                if (v.adds.filterVertical) {
                    v.kernels.filterVertical(src.data(), width, out.data(), width, outs, taps.data(), weights.data(),
                                             tapCount, work.data());
                    EXPECT_EQ(out, expected) << v.name << " vertical, " << tapCount << " taps summing to " << total;
                }
                if (!v.adds.planHorizontal) continue;
                horizontalPass(v.kernels.planHorizontal, src.data(), width, rows.data(), outs, outs, outs, taps.data(),
                               weights.data(), tapCount, hwork.data());
                EXPECT_EQ(rows, expectedRows) << v.name << " horizontal, " << tapCount << " taps summing to " << total;
            }
        }
}

// Random dyadic tables (weights m / 2^shift, shift 0 to 6), most with each
// output's m summing to at most 2^shift, the integer passes' condition, some
// to more, which they must leave to the float ones; up to 20 taps, so that
// rows of more than eight live pairs occur; some with rows of other weights
// among them.  Both passes, every variant.
TEST(ScaleKernels, DyadicTablesMatchReference) {
    test_random::Rng rng(75);
    const std::vector<Variant> vs = variants(Pass::Either);
    for (int i = 0; i < 200; ++i) {
        const int32_t shift = int32_t(rng.below(kDyadicShiftMax + 1)),
                      tapCount = 1 + int32_t(rng.below(i % 4 ? 4 : 20));
        const bool within = rng.below(5) != 0;
        const int32_t width = 16 + int32_t(rng.below(120)), outs = 1 + int32_t(rng.below(60));
        const int32_t stride = width + int32_t(rng.below(4));
        // Rows of the vertical pass (stride apart, taps below width) and of
        // the horizontal one (outs rows of width).
        std::vector<uint8_t> src =
            rng.bytes(std::max(size_t(stride) * (width - 1) + width, size_t(width) * size_t(outs)));
        std::vector<int32_t> taps(size_t(outs) * tapCount);
        std::vector<float> weights(taps.size());
        for (int32_t o = 0; o < outs; ++o) {
            // Taps near each output's position, as the shuffle plans need.
            const int32_t centre = o * (width - 8) / outs;
            int32_t left = 1 << shift;
            for (int32_t k = 0; k < tapCount; ++k) {
                const int32_t most = within ? std::min(left, 64) : 64;
                const int32_t m = int32_t(rng.below(uint32_t(most) + 1));
                left -= m;
                taps[size_t(o) * tapCount + k] = centre + int32_t(rng.below(6));
                weights[size_t(o) * tapCount + k] = float(m) / float(1 << shift);
            }
            // Some tables mix in rows of any weights: the dyadic rows alone
            // take the integer rows.
            if (i % 4 == 3 && o % 3 == 1)
                for (int32_t k = 0; k < tapCount; ++k)
                    weights[size_t(o) * tapCount + k] = float(rng.below(1u << 20)) / float(tapCount << 20);
        }
        std::vector<uint8_t> expected(size_t(width) * outs), work(scaleVerticalWorkBytes(width));
        filterVertical_c(src.data(), stride, expected.data(), width, outs, taps.data(), weights.data(), tapCount,
                         work.data());
        const size_t rowsBytes = size_t(outs) * outs;
        std::vector<uint8_t> hwork(scaleHorizontalWorkBytes(width, outs));
        GuardedBuffer expectedRows(rowsBytes, 0, 0x5B);
        horizontalPass(planHorizontal_c, src.data(), width, expectedRows.data(), outs, outs, outs, taps.data(),
                       weights.data(), tapCount, hwork.data());
        for (const Variant& v : vs) {
            if (v.adds.filterVertical) {
                GuardedBuffer out(expected.size(), size_t(i) % 17);
                GuardedBuffer guardedWork(work.size(), 4);
                v.kernels.filterVertical(src.data(), stride, out.data(), width, outs, taps.data(), weights.data(),
                                         tapCount, guardedWork.data());
                ASSERT_TRUE(out.guardsIntact()) << v.name;
                ASSERT_TRUE(guardedWork.guardsIntact()) << v.name;
                ASSERT_EQ(out.contents(), expected) << v.name << " vertical, " << tapCount << " taps, shift " << shift;
            }
            if (!v.adds.planHorizontal) continue;
            GuardedBuffer rows(rowsBytes, size_t(i) % 7, 0x5B);
            GuardedBuffer guardedWork(hwork.size(), 4 * (1 + i % 3));
            horizontalPass(v.kernels.planHorizontal, src.data(), width, rows.data(), outs, outs, outs, taps.data(),
                           weights.data(), tapCount, guardedWork.data());
            ASSERT_TRUE(rows.guardsIntact()) << v.name;
            ASSERT_TRUE(guardedWork.guardsIntact()) << v.name;
            ASSERT_EQ(rows.contents(), expectedRows.contents())
                << v.name << " horizontal, " << tapCount << " taps, shift " << shift;
        }
    }
}

// Every row count up to 20 (strips of eight and their remainders), output
// and input widths from 1.
TEST(ScaleKernels, HorizontalPassTails) {
    test_random::Rng rng(73);
    const std::vector<Variant> vs = variants(Pass::Horizontal);
    for (int32_t dstHeight = 1; dstHeight <= 20; ++dstHeight)
        for (int32_t dstWidth = 1; dstWidth <= 40; dstWidth += 1 + int32_t(rng.below(3))) {
            const int32_t srcWidth = 1 + int32_t(rng.below(50)), tapCount = 1 + int32_t(rng.below(6));
            const int32_t stride = dstWidth + int32_t(rng.below(3));
            std::vector<uint8_t> in = rng.bytes(size_t(srcWidth) * dstHeight);
            std::vector<int32_t> taps(size_t(dstWidth) * tapCount);
            std::vector<float> weights(taps.size());
            for (size_t i = 0; i < taps.size(); ++i) {
                taps[i] = int32_t(rng.below(uint32_t(srcWidth)));
                weights[i] = float(rng.below(1u << 20)) / float(1u << 20);
            }
            const size_t outBytes = size_t(stride) * (dstHeight - 1) + dstWidth;
            GuardedBuffer expected(outBytes, 0, 0x5B);
            std::vector<uint8_t> work(scaleHorizontalWorkBytes(srcWidth, dstWidth));
            horizontalPass(planHorizontal_c, in.data(), srcWidth, expected.data(), stride, dstWidth, dstHeight,
                           taps.data(), weights.data(), tapCount, work.data());
            for (const Variant& v : vs) {
                GuardedBuffer out(outBytes, size_t(dstWidth) % 13, 0x5B);
                GuardedBuffer guardedWork(work.size(), 4);
                horizontalPass(v.kernels.planHorizontal, in.data(), srcWidth, out.data(), stride, dstWidth, dstHeight,
                               taps.data(), weights.data(), tapCount, guardedWork.data());
                ASSERT_TRUE(out.guardsIntact()) << v.name;
                ASSERT_TRUE(guardedWork.guardsIntact()) << v.name << ": work area overrun";
                ASSERT_EQ(out.contents(), expected.contents())
                    << v.name << " " << srcWidth << " to " << dstWidth << " x " << dstHeight << " rows";
            }
        }
}

// Tables as buildFilter makes them, enlargements (two taps) and moderate
// reductions (three to eight): every output width over a range, so that the
// row passes' groups, their tails and the right edge's shifted loads all
// occur, and exact enlargements by 1.5, 2.5 and 3 wide enough for mixed
// plans, with a misaligned work area, padded rows and guard bands.
TEST(ScaleKernels, FilterTablesThroughHorizontalPass) {
    test_random::Rng rng(79);
    const std::vector<Variant> vs = variants(Pass::Horizontal);
    auto check = [&](int32_t srcWidth, int32_t dstWidth) {
        const int32_t m = std::max(srcWidth, dstWidth), rows = 1 + dstWidth % 5;
        std::vector<uint8_t> tables(4 * roundUp128(36 * uint64_t(m)) + roundUp128(4 * uint64_t(m)));
        const FilterTable t = layoutScratch(tables.data(), m);
        const int32_t tapCount = buildFilter(srcWidth, dstWidth, t);
        const std::vector<uint8_t> in = rng.bytes(size_t(srcWidth) * rows);
        const int32_t stride = dstWidth + dstWidth % 3;
        const size_t outBytes = size_t(stride) * (rows - 1) + dstWidth;
        std::vector<uint8_t> work(scaleHorizontalWorkBytes(srcWidth, dstWidth));
        GuardedBuffer expected(outBytes, 0, 0x5B);
        horizontalPass(planHorizontal_c, in.data(), srcWidth, expected.data(), stride, dstWidth, rows, t.taps,
                       t.weights, tapCount, work.data());
        for (const Variant& v : vs) {
            GuardedBuffer out(outBytes, size_t(dstWidth) % 7, 0x5B);
            GuardedBuffer guardedWork(work.size(), 4 * (1 + dstWidth % 3));
            horizontalPass(v.kernels.planHorizontal, in.data(), srcWidth, out.data(), stride, dstWidth, rows, t.taps,
                           t.weights, tapCount, guardedWork.data());
            ASSERT_TRUE(out.guardsIntact()) << v.name;
            ASSERT_TRUE(guardedWork.guardsIntact()) << v.name << ": work area overrun";
            ASSERT_EQ(out.contents(), expected.contents())
                << v.name << " " << srcWidth << " to " << dstWidth << ", " << tapCount << " taps";
        }
    };
    for (const int32_t srcWidth : {8, 15, 16, 17, 23, 40, 97})
        for (int32_t dstWidth = srcWidth + 1; dstWidth <= srcWidth + 70; ++dstWidth) check(srcWidth, dstWidth);
    for (const float ratio : {1.1f, 1.5f, 2.0f, 2.7f, 3.3f, 4.5f})
        for (int32_t dstWidth = 4; dstWidth <= 70; ++dstWidth) check(int32_t(float(dstWidth) * ratio) + 1, dstWidth);
    // 1366 to 2049: wide enough for rows four to a plan sweep.
    const int32_t ratios[][2] = {{214, 6}, {427, 6}, {640, 3}, {640, 5}, {1280, 3}, {1366, 3}};  // twice the ratio
    for (const auto& ratio : ratios) check(ratio[0], ratio[0] * ratio[1] / 2);
}

// Every integer form twoTapIntegerForm claims, checked over all pairs of
// samples against the reference's sum, for the weight pairs of tables of
// whole and half ratios and of another, and random and invalid ones; and
// the mixed plans of whole and half ratios at 4K, which must take most
// groups in integers to be worth their place.
TEST(ScaleKernels, TwoTapIntegerFormsHold) {
    test_random::Rng rng(81);
    std::vector<std::pair<float, float>> pairs = {{0.5f, 0.5f}, {1.0f, 0.0f}, {0.0f, 1.0f},    {0.25f, 0.75f},
                                                  {1.0f, 1.0f}, {0.0f, 0.0f}, {-0.25f, 1.25f}, {2.0f, -1.0f}};
    const int32_t ratios[][2] = {{1280, 3}, {1280, 6}, {2560, 3}, {1001, 5}};  // source width, twice the ratio
    for (const auto& ratio : ratios) {
        const int32_t srcWidth = ratio[0], dstWidth = srcWidth * ratio[1] / 2;
        std::vector<uint8_t> tables(4 * roundUp128(36 * uint64_t(dstWidth)) + roundUp128(4 * uint64_t(dstWidth)));
        const FilterTable t = layoutScratch(tables.data(), dstWidth);
        ASSERT_EQ(buildFilter(srcWidth, dstWidth, t), 2);
        // A dozen of each table's pairs, from anywhere in it.
        for (int i = 0; i < 12; ++i) {
            const int32_t x = int32_t(rng.below(uint32_t(dstWidth)));
            const std::pair<float, float> w{t.weights[2 * x], t.weights[2 * x + 1]};
            if (std::find(pairs.begin(), pairs.end(), w) == pairs.end()) pairs.push_back(w);
        }
        if (srcWidth != 1001) {
            std::vector<uint8_t> work(scaleHorizontalWorkBytes(srcWidth, dstWidth));
            ASSERT_TRUE(planTwoTapMixed(t.taps, t.weights, 2, srcWidth, dstWidth, work.data()))
                << srcWidth << " to " << dstWidth;
            const TwoTapMixed plan = twoTapMixed(dstWidth, work.data());
            EXPECT_GT(std::count(plan.integer, plan.integer + plan.groups, 1), plan.groups * 4 / 5)
                << srcWidth << " to " << dstWidth;
        }
    }
    for (int i = 0; i < 16; ++i) {
        const float w0 = float(rng.below(1u << 16)) / float(1u << 16);
        pairs.push_back({w0, 1.0f - w0});
    }
    for (const std::pair<float, float>& w : pairs) {
        const float w0 = w.first, w1 = w.second;
        TwoTapIntegerForm form{};
        if (!twoTapIntegerForm(w0, w1, &form)) continue;
        ASSERT_TRUE(form.baseTap == 0 || form.baseTap == 1);
        ASSERT_GE(form.m, 0);
        int32_t wrong = 0, firstWrong = -1;
        for (int32_t a = 0; a < 256; ++a)
            for (int32_t b = 0; b < 256; ++b) {
                float acc = 0.0f;
                acc = acc + float(a) * w0;
                acc = acc + float(b) * w1;
                const int32_t base = form.baseTap == 0 ? a : b, other = form.baseTap == 0 ? b : a;
                // floor(2 (other - base) m / 2^16) as the 16-bit high product gives it.
                const int32_t product = 2 * (other - base) * form.m;
                const int32_t high = product >= 0 ? product / 65536 : -((-product + 65535) / 65536);
                if (base + high != int32_t(uint8_t(int32_t(acc)))) {
                    if (wrong++ == 0) firstWrong = 256 * a + b;
                }
            }
        ASSERT_EQ(wrong, 0) << "weights " << w0 << ", " << w1 << ": samples " << firstWrong / 256 << ", "
                            << firstWrong % 256 << " first of the pairs the form misses";
    }
    TwoTapIntegerForm form{};
    EXPECT_TRUE(twoTapIntegerForm(0.5f, 0.5f, &form));
    EXPECT_TRUE(twoTapIntegerForm(1.0f, 0.0f, &form));
    EXPECT_FALSE(twoTapIntegerForm(-0.25f, 1.25f, &form));
}

#if defined(__i386__) || defined(__x86_64__)
// Each horizontal strategy on its own against the reference rows, on the
// tables its plan accepts (buildFilter's and random ones), called on a
// run of rows split in two as a banded pass calls it.  Every strategy must
// meet some table, or the test would prove nothing for it.
TEST(ScaleKernels, HorizontalStrategiesMatchReference) {
    const auto& strategies = HORIZONTAL_STRATEGIES;
    test_random::Rng rng(83);
    std::vector<int> met(sizeof strategies / sizeof strategies[0], 0);
    auto check = [&](int32_t srcWidth, int32_t dstWidth, const int32_t* taps, const float* weights, int32_t tapCount) {
        const int32_t rows = 1 + int32_t(rng.below(19)), split = int32_t(rng.below(uint32_t(rows)));
        const std::vector<uint8_t> in = rng.bytes(size_t(srcWidth) * rows);
        const size_t outBytes = size_t(dstWidth) * rows;
        const size_t workBytes = scaleHorizontalWorkBytes(srcWidth, dstWidth);
        std::vector<uint8_t> work(workBytes);
        GuardedBuffer expected(outBytes, 0, 0x5B);
        const HorizontalPlan reference =
            planHorizontal_c(taps, weights, tapCount, srcWidth, dstWidth, work.data(), false);
        horizontalRows_c(reference, in.data(), expected.data(), dstWidth, rows);
        const uint32_t cpu = detectCpuFlags();
        for (size_t s = 0; s < met.size(); ++s) {
            if ((cpu & strategies[s].requiredFlags) != strategies[s].requiredFlags) continue;
            GuardedBuffer out(outBytes, size_t(dstWidth) % 7, 0x5B);
            GuardedBuffer guardedWork(workBytes, 4 * (1 + dstWidth % 3));
            if (strategies[s].plan &&
                !strategies[s].plan(taps, weights, tapCount, srcWidth, dstWidth, guardedWork.data()))
                continue;
            ++met[s];
            const HorizontalPlan p{strategies[s].rows, taps, weights, tapCount, srcWidth, dstWidth, guardedWork.data()};
            p.rows(p, in.data(), out.data(), dstWidth, split);
            p.rows(p, in.data() + size_t(split) * srcWidth, out.data() + size_t(split) * dstWidth, dstWidth,
                   rows - split);
            ASSERT_TRUE(out.guardsIntact()) << strategies[s].name;
            ASSERT_TRUE(guardedWork.guardsIntact()) << strategies[s].name << ": work area overrun";
            ASSERT_EQ(out.contents(), expected.contents())
                << strategies[s].name << " " << srcWidth << " to " << dstWidth << ", " << tapCount << " taps, " << rows
                << " rows split at " << split;
        }
    };
    for (int32_t srcWidth : {16, 17, 40, 97, 300})
        for (int32_t dstWidth = 8; dstWidth <= 2 * srcWidth + 40; dstWidth += 1 + int32_t(rng.below(7))) {
            if (dstWidth == srcWidth) continue;
            const int32_t m = std::max(srcWidth, dstWidth);
            std::vector<uint8_t> tables(4 * roundUp128(36 * uint64_t(m)) + roundUp128(4 * uint64_t(m)));
            const FilterTable t = layoutScratch(tables.data(), m);
            const int32_t tapCount = buildFilter(srcWidth, dstWidth, t);
            check(srcWidth, dstWidth, t.taps, t.weights, tapCount);
        }
    // Exact enlargements by 2 and 4, the dyadic tables.
    for (const int32_t factor : {2, 4})
        for (int32_t srcWidth = 8; srcWidth <= 90; srcWidth += 1 + int32_t(rng.below(5))) {
            const int32_t dstWidth = factor * srcWidth;
            std::vector<uint8_t> tables(4 * roundUp128(36 * uint64_t(dstWidth)) + roundUp128(4 * uint64_t(dstWidth)));
            const FilterTable t = layoutScratch(tables.data(), dstWidth);
            const int32_t tapCount = buildFilter(srcWidth, dstWidth, t);
            check(srcWidth, dstWidth, t.taps, t.weights, tapCount);
        }
    // Exact enlargements by 1.5, 2.5 and 3, wide enough for many groups:
    // the mixed plans, float groups among the integer ones; from 2048
    // outputs on, rows four to a plan sweep.
    for (const int32_t srcWidth : {64, 100, 214, 427, 640, 1366})
        for (const int32_t twice : {3, 5, 6}) {
            const int32_t dstWidth = srcWidth * twice / 2;
            std::vector<uint8_t> tables(4 * roundUp128(36 * uint64_t(dstWidth)) + roundUp128(4 * uint64_t(dstWidth)));
            const FilterTable t = layoutScratch(tables.data(), dstWidth);
            const int32_t tapCount = buildFilter(srcWidth, dstWidth, t);
            check(srcWidth, dstWidth, t.taps, t.weights, tapCount);
        }
    // Random weights (sums far above one: the low-8-bits rule) over taps
    // that stay near each output's position, as the shuffle plans need.
    for (int i = 0; i < 300; ++i) {
        const int32_t srcWidth = 16 + int32_t(rng.below(80)), dstWidth = 8 + int32_t(rng.below(80));
        const int32_t tapCount = 1 + int32_t(rng.below(9));
        std::vector<int32_t> taps(size_t(dstWidth) * tapCount);
        std::vector<float> weights(taps.size());
        for (int32_t x = 0; x < dstWidth; ++x)
            for (int32_t k = 0; k < tapCount; ++k) {
                const int32_t centre = int32_t(int64_t(x) * srcWidth / dstWidth);
                taps[size_t(x) * tapCount + k] = std::min(srcWidth - 1, centre + int32_t(rng.below(4)));
                weights[size_t(x) * tapCount + k] = float(rng.below(1u << 20)) / float(1u << 12);
            }
        check(srcWidth, dstWidth, taps.data(), weights.data(), tapCount);
    }
    const uint32_t cpu = detectCpuFlags();
    for (size_t s = 0; s < met.size(); ++s)
        if ((cpu & strategies[s].requiredFlags) == strategies[s].requiredFlags) {
            EXPECT_GT(met[s], 0) << strategies[s].name;
        }
}
#endif

}  // namespace
}  // namespace vantrel
