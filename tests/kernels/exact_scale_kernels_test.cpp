// What every level of the exact scaler's ladder adds, against the scalar
// references: random rows and weights, every tap count and tail, misaligned
// rows, guard bands around every output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "ext/scale_exact.h"
#include "support/guarded_buffer.h"
#include "support/kernel_variants.h"
#include "support/test_random.h"
#include "video/kernels/exact_scale_kernels.h"

namespace vantrel {
namespace {

// count non-negative weights summing to exactly 1 << 14, as the tables make
// them (or all on one tap, which reaches the largest sums).
std::vector<int16_t> weightsSummingToOne(test_random::Rng& rng, int32_t count, bool single) {
    // Starts at zero so that the single case leaves the other taps without weight.
    std::vector<int16_t> w(count, 0);
    if (single) {
        w[rng.below(count)] = 16384;
        return w;
    }
    // What is still to be handed out. It starts at 1 << 14 and drops by each weight drawn, so the
    // weights given so far plus left make 16384 at every step.
    int32_t left = 16384;
    for (int32_t k = 0; k + 1 < count; ++k) {
        // The draw is from 0 to left and then halved, so a weight takes at most half of what
        // remains and left can't go negative. With three taps, a draw of 10000 gives 5000 and
        // leaves 11384, a draw of 3001 gives 1500 and leaves 9884, and the last tap gets 9884.
        w[k] = int16_t(rng.below(uint32_t(left) + 1) / 2);
        left -= w[k];
    }
    // The last tap takes the whole remainder, which makes the sum exact whatever was drawn. With
    // one tap the loop doesn't run and that tap gets 16384, the same as in the single case.
    w[count - 1] = int16_t(left);
    return w;
}

// Reading past the row shows under the address sanitizer: each row is its
// own allocation, ending where the row does.
struct Rows {
    // Owns the bytes that rows points into. Moving a Rows keeps the pointers good, because the
    // inner vectors hand over their allocations; a copy would still point into the storage of the
    // original.
    std::vector<std::vector<uint8_t>> storage;
    std::vector<const uint8_t*> rows;
};

// Makes one input row per tap, either random or with all samples at 255. Together with a single
// weight of 16384, the saturated rows drive the vertical sum to 255 * 16384.
Rows randomRows(test_random::Rng& rng, int32_t taps, int32_t width, bool saturated) {
    Rows r;
    for (int32_t k = 0; k < taps; ++k) {
        // The offset changes with the tap, so the rows of one window don't share an alignment. At
        // width 16 the first three rows start at 16, 4 and 9 bytes into their allocations.
        const size_t misalign = size_t(k * 5 + width) % 17;
        std::vector<uint8_t> row(misalign + size_t(width));
        if (saturated)
            std::fill(row.begin(), row.end(), uint8_t(255));
        else
            rng.fill(row.data(), row.size());
        r.storage.push_back(std::move(row));
    }
    // The row start is found by counting width bytes back from the end of the allocation. A row of
    // 16 at offset 4 lies in 20 bytes and ends at the last of them, so reading one byte more
    // leaves the allocation.
    for (int32_t k = 0; k < taps; ++k) r.rows.push_back(r.storage[k].data() + (r.storage[k].size() - size_t(width)));
    return r;
}

// Checks the one-output pass, then the two-output pass on the same rows, each against
// exactVertical_c. The tap counts are odd and even, so a kernel that takes taps in groups also
// meets its leftover ones.
TEST(ExactScaleKernels, VerticalVariantsMatchTheReference) {
    test_random::Rng rng(81);
    const int32_t tapCounts[] = {1, 2, 3, 4, 5, 7, 8, 9, 12, 17, 33, 40};
    for (const ExactScaleKernelVariant& v : runnableVariants(EXACT_SCALE_KERNEL_LEVELS, "exact scale kernels")) {
        if (!v.adds.vertical) continue;  // a level below has it (and the two-row pass)
        for (int32_t taps : tapCounts) {
            // The widths lie just below, on and just above 16, 32 and 64, so whole blocks are
            // tested with no tail, a short tail and a nearly full one. 1 and 2 are all tail, and
            // 1921 is a long row with one sample over.
            for (int32_t width : {1, 2, 15, 16, 17, 31, 32, 33, 63, 64, 65, 100, 257, 1921}) {
                // The extreme round uses rows of 255 and puts all the weight on one tap; the other
                // round uses random rows and spread weights.
                for (bool extreme : {false, true}) {
                    const Rows rows = randomRows(rng, taps, width, extreme);
                    const std::vector<int16_t> w = weightsSummingToOne(rng, taps, extreme);
                    std::vector<int16_t> expected(width);
                    exactVertical_c(expected.data(), rows.rows.data(), w.data(), taps, width);
                    // Size and offset are in bytes while the samples take two bytes. The offset is
                    // therefore doubled to 0, 2 or 4, which moves the target without splitting a
                    // sample.
                    GuardedBuffer out(size_t(width) * 2, 2 * size_t(width % 3));
                    v.adds.vertical(reinterpret_cast<int16_t*>(out.data()), rows.rows.data(), w.data(), taps, width);
                    ASSERT_TRUE(out.guardsIntact()) << v.name << " taps " << taps << " width " << width;
                    std::vector<int16_t> got(width);
                    // The buffer holds raw bytes, so they are copied into 16-bit samples before
                    // the comparison. This makes a failure print sample values.
                    std::memcpy(got.data(), out.data(), out.size());
                    ASSERT_EQ(got, expected) << v.name << " taps " << taps << " width " << width;
                    // The two-output pass is reached only for a level that also adds the
                    // one-output pass, since the check at the top of the loop skips the others.
                    if (!v.adds.verticalTwo) continue;
                    // Two outputs of one band: the second's window the rows
                    // from the middle on, zeros before (as bands make them).
                    std::vector<int16_t> w2(taps, 0);
                    // The second window has taps - taps / 2 weights, which is never zero. With 5
                    // taps, entries 0 and 1 stay zero and three weights go to 2..4; with 1 tap,
                    // the single weight goes to entry 0.
                    const std::vector<int16_t> tail = weightsSummingToOne(rng, taps - taps / 2, extreme);
                    std::copy(tail.begin(), tail.end(), w2.begin() + taps / 2);
                    std::vector<int16_t> expected2(width);
                    exactVertical_c(expected2.data(), rows.rows.data(), w2.data(), taps, width);
                    // The two targets get different offsets, so the kernel can't rely on one
                    // alignment for both outputs.
                    GuardedBuffer out0(size_t(width) * 2, 2), out1(size_t(width) * 2, 6);
                    // One call fills both outputs from the same rows, the first with w and the
                    // second with w2. The first must equal the one-output result already held in
                    // expected.
                    v.adds.verticalTwo(reinterpret_cast<int16_t*>(out0.data()), reinterpret_cast<int16_t*>(out1.data()),
                                       rows.rows.data(), w.data(), w2.data(), taps, width);
                    ASSERT_TRUE(out0.guardsIntact() && out1.guardsIntact()) << v.name << " taps " << taps;
                    std::memcpy(got.data(), out0.data(), out0.size());
                    ASSERT_EQ(got, expected) << v.name << " two, taps " << taps << " width " << width;
                    std::memcpy(got.data(), out1.data(), out1.size());
                    ASSERT_EQ(got, expected2) << v.name << " two, taps " << taps << " width " << width;
                }
            }
        }
    }
}

// Rows of byte weights (multiples of 128, below 1 << 14): every level's
// byte pass gives the vertical rule's samples.
TEST(ExactScaleKernels, ByteWeightRowsGiveTheVerticalRule) {
    test_random::Rng rng(85);
    for (const ExactScaleKernelVariant& v : runnableVariants(EXACT_SCALE_KERNEL_LEVELS, "exact scale kernels")) {
        // Null where the level adds no byte pass of its own.
        if (!v.adds.verticalBytes) continue;
        // One tap is left out: it would have to hold all 16384, which is 128 units and so outside
        // the byte rule, where a weight stays below 1 << 14.
        for (int32_t taps : {2, 3, 4, 5, 8, 9, 16, 31, 32}) {
            for (int32_t width : {1, 15, 16, 17, 33, 63, 64, 65, 1921}) {
                for (bool extreme : {false, true}) {
                    const Rows rows = randomRows(rng, taps, width, extreme);
                    // 128 units of 128 over the taps, none taking all.
                    std::vector<int16_t> w(taps, 0);
                    // The first and last tap get a unit each before the draw, so two different
                    // taps always have weight. That leaves 126 units, and a single tap can reach
                    // 127 of them at most, which is 16256.
                    w[0] = w[taps - 1] = 128;
                    // Counting from 2 hands out the other 126 units, so the sum is 128 * 128 =
                    // 16384.
                    for (int32_t unit = 2; unit < 128; ++unit) w[rng.below(uint32_t(taps))] += 128;
                    // Swapping two weights keeps the sum and the multiples of 128, so the set
                    // still meets the rule. The draw may pick tap 0 itself, and then nothing
                    // changes.
                    if (extreme) std::swap(w[0], w[rng.below(uint32_t(taps))]);
                    // The byte pass is called only with weights this check accepts. A refusal
                    // fails the test here, before the kernel sees input outside its precondition.
                    ASSERT_TRUE(exactByteWeights(w.data(), taps));
                    std::vector<int16_t> expected(width);
                    // The reference works on the same 16-bit weights as the byte pass, so the two
                    // results must agree sample for sample.
                    exactVertical_c(expected.data(), rows.rows.data(), w.data(), taps, width);
                    GuardedBuffer out(size_t(width) * 2, 2 * size_t(width % 5));
                    v.adds.verticalBytes(reinterpret_cast<int16_t*>(out.data()), rows.rows.data(), w.data(), taps,
                                         width);
                    ASSERT_TRUE(out.guardsIntact()) << v.name << " taps " << taps << " width " << width;
                    std::vector<int16_t> got(width);
                    std::memcpy(got.data(), out.data(), out.size());
                    ASSERT_EQ(got, expected) << v.name << " taps " << taps << " width " << width;
                }
            }
        }
    }
}

// Gives the horizontal kernels windows at random starts, so nothing in the input promises that the
// starts rise from one output to the next. Counts 1 to 70 cover the tails after the whole blocks.
TEST(ExactScaleKernels, HorizontalVariantsMatchTheReference) {
    test_random::Rng rng(82);
    for (const ExactScaleKernelVariant& v : runnableVariants(EXACT_SCALE_KERNEL_LEVELS, "exact scale kernels", true)) {
        if (!v.adds.horizontal) continue;
        for (int32_t tapStride : {2, 4, 8, 16, 24}) {
            for (int32_t count = 1; count <= 70; ++count) {
                for (bool extreme : {false, true}) {
                    // The row ends exactly where the last window does.
                    const int32_t n = count * 3 + tapStride;
                    // For count 1 and stride 8 the row has 11 samples and the last window covers 3
                    // to 10. The vector is an allocation of its own, so a read past that window
                    // shows under the address sanitizer.
                    std::vector<int16_t> in(static_cast<size_t>(n));
                    // Samples stay in 0..32640, and 32640 is 255 * 128. The extreme round sets the
                    // whole row to that upper end.
                    for (int16_t& s : in) s = extreme ? int16_t(32640) : int16_t(rng.below(32641));
                    std::vector<int32_t> first(count);
                    std::vector<int16_t> w;
                    for (int32_t j = 0; j < count; ++j) {
                        // The last window is pinned to the end of the row. The others start
                        // anywhere from 0 to n - tapStride, which is the last start that keeps a
                        // whole window inside the row.
                        first[j] = j == count - 1 ? n - tapStride : int32_t(rng.below(uint32_t(n - tapStride + 1)));
                        // In the extreme round the odd outputs have all their weight on one tap
                        // and the even ones have it spread, so neighbouring outputs of a block
                        // need different treatment.
                        const std::vector<int16_t> wj = weightsSummingToOne(rng, tapStride, extreme && j % 2);
                        // The weights lie back to back, so those of output j begin at j *
                        // tapStride, which is how the kernels are given them.
                        w.insert(w.end(), wj.begin(), wj.end());
                    }
                    std::vector<uint8_t> expected(count);
                    exactHorizontal_c(expected.data(), in.data(), first.data(), w.data(), tapStride, count);
                    GuardedBuffer out(size_t(count), size_t(count % 7));
                    v.adds.horizontal(out.data(), in.data(), first.data(), w.data(), tapStride, count);
                    ASSERT_TRUE(out.guardsIntact()) << v.name << " stride " << tapStride << " count " << count;
                    ASSERT_EQ(out.contents(), expected) << v.name << " stride " << tapStride << " count " << count;
                }
            }
        }
    }
}

// The lane plans of real tables: the plan's reference gives the horizontal
// rule's bytes, and every level's lanes kernel the reference's, on rows that
// end 16 samples past the last (as the passes' rows do), at odd offsets.
TEST(ExactScaleKernels, LanePlansGiveTheHorizontalRule) {
    test_random::Rng rng(84);
    // The third column is the window the plan must report. The sizes include ratios up and down,
    // and output counts that aren't multiples of 8, such as 35 and 999.
    const struct {
        int32_t n, N, window;  // 0: no plan
    } cases[] = {{1920, 1280, 8}, {1280, 1920, 8}, {960, 640, 8},   {17, 35, 8},      {3, 100, 8}, {1000, 999, 8},
                 {100, 61, 16},   {35, 17, 0},     {1920, 960, 16}, {3840, 2160, 16}, {99, 8, 0},  {1920, 480, 0}};
    const std::vector<ExactScaleKernelVariant> variants =
        runnableVariants(EXACT_SCALE_KERNEL_LEVELS, "exact scale kernels", true);
    for (const auto& c : cases) {
        // The order matters: the tap count gives the stride, both size the buffers,
        // buildExactDirection fills the tables, and only then can the lane plan be built from
        // them.
        const int32_t taps = exactTapCount(c.n, c.N);
        const int32_t stride = exactTapStride(taps);
        std::vector<int32_t> first(c.N);
        std::vector<int16_t> weights(size_t(c.N) * stride);
        // Dividing by 8 and adding 1 gives at least the bytes asked for, in words aligned for
        // 64-bit use. A need of 20 bytes becomes 3 words, or 24 bytes.
        std::vector<uint64_t> work(exactBuildWorkBytes(taps) / 8 + 1);
        // Holds pointers into first and weights, so both vectors must stay alive and keep their
        // size while d is used.
        ExactDirection d{taps, stride, first.data(), weights.data()};
        buildExactDirection(c.n, c.N, &d, work.data());
        std::vector<int32_t> base(exactLaneBaseBytes(c.N, stride) / 4 + 1);
        std::vector<uint8_t> table(exactLaneTableBytes(c.N, stride) + 1);
        const ExactLanePlan plan = buildExactLanes(d, c.N, true, base.data(), table.data());
        // A plan covers whole blocks of 8 outputs. For 17 -> 35 that is 35 / 8 = 4 blocks, and the
        // last 3 outputs stay outside the plan.
        ASSERT_EQ(plan.blocks, c.window ? c.N / 8 : 0) << c.n << " -> " << c.N;
        if (c.window) {
            ASSERT_EQ(plan.window, c.window) << c.n << " -> " << c.N;
        }
        // The number of outputs the plan yields, 32 in the case of 35. Where no plan is expected
        // it is 0, and the kernels called below must then write nothing at all.
        const size_t laned = size_t(plan.blocks) * 8;
        for (bool extreme : {false, true}) {
            for (size_t offset : {0, 1, 7}) {
                // Only the c.n samples from offset on are filled. The 16 after them stay zero and
                // belong to the allocation, so a kernel may load them.
                std::vector<int16_t> row(offset + size_t(c.n) + 16);
                for (size_t x = offset; x < offset + size_t(c.n); ++x)
                    row[x] = extreme ? int16_t(32640) : int16_t(rng.below(32641));
                const int16_t* in = row.data() + offset;
                std::vector<uint8_t> expected(c.N);
                exactHorizontal_c(expected.data(), in, first.data(), weights.data(), stride, c.N);
                GuardedBuffer reference(laned, 0);
                exactHorizontalLanes_c(reference.data(), in, plan);
                ASSERT_TRUE(reference.guardsIntact()) << c.n << " -> " << c.N;
                // The horizontal rule gives all c.N outputs, so only its first laned bytes can be
                // compared.
                ASSERT_EQ(reference.contents(), std::vector<uint8_t>(expected.begin(), expected.begin() + laned))
                    << c.n << " -> " << c.N;
                for (const ExactScaleKernelVariant& v : variants) {
                    // The window picks the kernel: 8 samples go to lanes, and any other value goes
                    // to wideLanes. A level may have just one of them, hence the null check.
                    ExactHorizontalLanes* lanes = plan.window == 8 ? v.adds.lanes : v.adds.wideLanes;
                    if (!lanes) continue;
                    GuardedBuffer out(laned, offset);
                    lanes(out.data(), in, plan);
                    ASSERT_TRUE(out.guardsIntact()) << v.name << " " << c.n << " -> " << c.N;
                    ASSERT_EQ(out.contents(), reference.contents()) << v.name << " " << c.n << " -> " << c.N;
                }
            }
        }
    }
}

// The 2:1 single pass: its reference gives the two passes' bytes on the
// tables of every geometry exactHalving accepts (and that check refuses the
// others), and every level's pass gives the reference's on misaligned rows
// that end with their samples, for every block and tail of a row.
TEST(ExactScaleKernels, HalfPassGivesTheTwoPassesBytes) {
    test_random::Rng rng(86);
    // Builds the tables of one direction in the caller's vectors and returns an ExactDirection
    // pointing into them. They must outlive the result, and a second call on the same vectors
    // replaces its tables. Vertical tables keep stride equal to taps, while horizontal ones use
    // the padded stride.
    const auto direction = [](int32_t n, int32_t N, std::vector<int32_t>& first, std::vector<int16_t>& weights,
                              bool horizontal) {
        const int32_t taps = exactTapCount(n, N);
        const int32_t stride = horizontal ? exactTapStride(taps) : taps;
        first.assign(size_t(N), 0);
        weights.assign(size_t(N) * stride, 0);
        std::vector<uint64_t> work(exactBuildWorkBytes(taps) / 8 + 1);
        ExactDirection d{taps, stride, first.data(), weights.data()};
        buildExactDirection(n, N, &d, work.data());
        return d;
    };
    const struct {
        int32_t n, N;
        bool halving;
    } sides[] = {{2, 1, true},       {4, 2, true},        {6, 3, true},       {34, 17, true},
                 {66, 33, true},     {1920, 960, true},   {3, 2, false},      {35, 17, false},
                 {1921, 960, false}, {1920, 1280, false}, {1920, 480, false}, {2, 2, false}};
    for (const auto& c : sides) {
        std::vector<int32_t> first;
        std::vector<int16_t> weights;
        // Both forms of the table are checked, the padded horizontal one here and the vertical one
        // next, since the check must decide alike for either stride.
        ASSERT_EQ(exactHalving(direction(c.n, c.N, first, weights, true), c.n, c.N), c.halving) << c.n << " -> " << c.N;
        ASSERT_EQ(exactHalving(direction(c.n, c.N, first, weights, false), c.n, c.N), c.halving)
            << c.n << " -> " << c.N;
    }
    // Planes of halving sides both ways: rows of the vertical rule, then the horizontal.
    for (const auto& c :
         {std::make_pair(66, 10), std::make_pair(2, 6), std::make_pair(130, 2), std::make_pair(34, 34)}) {
        const int32_t w = c.first, h = c.second;
        for (bool extreme : {false, true}) {
            std::vector<uint8_t> plane(size_t(w) * h);
            if (extreme)
                std::fill(plane.begin(), plane.end(), uint8_t(255));
            else
                rng.fill(plane.data(), plane.size());
            std::vector<int32_t> vf, hf;
            std::vector<int16_t> vw, hw;
            const ExactDirection vd = direction(h, h / 2, vf, vw, false);
            const ExactDirection hd = direction(w, w / 2, hf, hw, true);
            // The vertical rule writes the first w samples, so the 16 after them remain zero from
            // row to row.
            std::vector<int16_t> inter(size_t(w) + 16, 0);
            for (int32_t r = 0; r < h / 2; ++r) {
                std::vector<const uint8_t*> rows;
                // Output row r draws on vd.taps rows of the plane, beginning at row vf[r].
                for (int32_t k = 0; k < vd.taps; ++k) rows.push_back(plane.data() + size_t(vf[r] + k) * w);
                exactVertical_c(inter.data(), rows.data(), vw.data() + size_t(r) * vd.stride, vd.taps, w);
                std::vector<uint8_t> expected(static_cast<size_t>(w / 2)), got(static_cast<size_t>(w / 2));
                exactHorizontal_c(expected.data(), inter.data(), hf.data(), hw.data(), hd.stride, w / 2);
                const uint8_t* four[4];
                // The half pass takes rows 2r - 1 to 2r + 2, with those outside the plane replaced
                // by the nearest edge row. With h = 10, r = 0 uses rows 0, 0, 1, 2 and r = 4 uses
                // 7, 8, 9, 9.
                for (int32_t m = 0; m < 4; ++m)
                    four[m] = plane.data() + size_t(std::min(std::max(2 * r - 1 + m, 0), h - 1)) * w;
                // The stride can be 0 because only one output row is made.
                exactHalf_c(got.data(), 0, 1, four, w, w / 2);
                ASSERT_EQ(got, expected) << w << "x" << h << " row " << r;
            }
        }
    }
    for (const ExactScaleKernelVariant& v : runnableVariants(EXACT_SCALE_KERNEL_LEVELS, "exact scale kernels", true)) {
        if (!v.adds.half) continue;
        for (int32_t width = 1; width <= 200; ++width) {
            // Width 5 is tested with 2 and 3 outputs; in the second case the last output has only
            // one sample of its own pair left in the row. Width 1 halves to 0, which is skipped.
            for (int32_t count : {width / 2, (width + 1) / 2}) {
                if (count == 0) continue;
                // 1 to 4 output rows, a stride with a gap between them.
                const int32_t outputs = 1 + width % kExactHalfRows;
                const ptrdiff_t stride = count + 3;
                // The last row has no gap after it, so the buffer ends with its last output.
                const size_t bytes = size_t(stride) * (outputs - 1) + size_t(count);
                for (bool extreme : {false, true}) {
                    // One output needs four rows, and each further one needs two more, because
                    // neighbouring windows overlap by two rows.
                    const Rows rows = randomRows(rng, 2 * outputs + 2, width, extreme);
                    std::vector<uint8_t> expected(bytes, 0x5a);
                    exactHalf_c(expected.data(), stride, outputs, rows.rows.data(), width, count);
                    GuardedBuffer out(bytes, size_t(width % 5));
                    // Both buffers start with the same filler, so the comparison of whole buffers
                    // also shows a write into the gaps between the rows.
                    std::fill(out.data(), out.data() + bytes, uint8_t(0x5a));
                    v.adds.half(out.data(), stride, outputs, rows.rows.data(), width, count);
                    ASSERT_TRUE(out.guardsIntact()) << v.name << " width " << width << " count " << count;
                    ASSERT_EQ(out.contents(), expected) << v.name << " width " << width << " count " << count;
                }
            }
        }
    }
}

// NV12's pairs: the reference gives each channel the single channel's bytes,
// every level's pass the reference's, for every block and tail of a row.
TEST(ExactScaleKernels, HalfPairsPassGivesEachChannelTheHalfPass) {
    test_random::Rng rng(87);
    const std::vector<ExactScaleKernelVariant> variants =
        runnableVariants(EXACT_SCALE_KERNEL_LEVELS, "exact scale kernels", true);
    for (int32_t width = 1; width <= 110; ++width) {
        for (int32_t count : {width / 2, (width + 1) / 2}) {
            if (count == 0) continue;
            const int32_t outputs = 1 + width % kExactHalfRows;
            const ptrdiff_t stride = 2 * count + 5;
            const size_t bytes = size_t(stride) * (outputs - 1) + 2 * size_t(count);
            for (bool extreme : {false, true}) {
                // A row holds width pairs, hence 2 * width bytes, while the kernels are given the
                // width in pairs.
                const Rows rows = randomRows(rng, 2 * outputs + 2, 2 * width, extreme);
                std::vector<uint8_t> expected(bytes, 0x5a);
                exactHalfPairs_c(expected.data(), stride, outputs, rows.rows.data(), width, count);
                for (int32_t c = 0; c < 2; ++c) {
                    std::vector<std::vector<uint8_t>> channel(rows.rows.size(), std::vector<uint8_t>(size_t(width)));
                    std::vector<const uint8_t*> channelRows;
                    for (size_t k = 0; k < channel.size(); ++k) {
                        // Channel c is every second byte from c on, so sample x comes from byte 2
                        // * x + c.
                        for (int32_t x = 0; x < width; ++x) channel[k][size_t(x)] = rows.rows[k][2 * x + c];
                        channelRows.push_back(channel[k].data());
                    }
                    std::vector<uint8_t> single(size_t(count) * outputs);
                    // The single-channel outputs are packed with no gap, their stride being count.
                    exactHalf_c(single.data(), count, outputs, channelRows.data(), width, count);
                    // The two layouts need different indices. With count 3 the pair stride is 11,
                    // so row 1, output 2, channel 1 is byte 16 of the pairs and byte 5 of the
                    // single channel.
                    for (int32_t o = 0; o < outputs; ++o)
                        for (int32_t j = 0; j < count; ++j)
                            ASSERT_EQ(expected[size_t(o * stride + 2 * j + c)], single[size_t(o * count + j)])
                                << "width " << width << " row " << o << " output " << j;
                }
                // The reference has passed the channel check by now, so the variants need only
                // match its bytes, gaps included.
                for (const ExactScaleKernelVariant& v : variants) {
                    if (!v.adds.halfPairs) continue;
                    GuardedBuffer out(bytes, size_t(width % 7));
                    std::fill(out.data(), out.data() + bytes, uint8_t(0x5a));
                    v.adds.halfPairs(out.data(), stride, outputs, rows.rows.data(), width, count);
                    ASSERT_TRUE(out.guardsIntact()) << v.name << " width " << width << " count " << count;
                    ASSERT_EQ(out.contents(), expected) << v.name << " width " << width << " count " << count;
                }
            }
        }
    }
}

// Split works on 16-bit samples and merge on bytes, so neither can serve as the inverse of the
// other here. Each gets its own input and its own reference.
TEST(ExactScaleKernels, PairSplitAndMergeVariantsMatchTheReference) {
    test_random::Rng rng(83);
    for (const ExactScaleKernelVariant& v : runnableVariants(EXACT_SCALE_KERNEL_LEVELS, "exact scale kernels", true)) {
        for (int32_t count : {1, 7, 8, 9, 16, 33, 100}) {
            std::vector<int16_t> pairs(2 * size_t(count));
            for (int16_t& s : pairs) s = int16_t(rng.below(32641));
            const std::vector<uint8_t> ba = rng.bytes(count), bb = rng.bytes(count);
            // A level may add split, merge, both or neither, so the two slots are tested
            // independently.
            if (v.adds.split) {
                std::vector<int16_t> a(count), b(count), ea(count), eb(count);
                exactSplit_c(ea.data(), eb.data(), pairs.data(), count);
                v.adds.split(a.data(), b.data(), pairs.data(), count);
                ASSERT_EQ(a, ea) << v.name;
                ASSERT_EQ(b, eb) << v.name;
            }
            if (v.adds.merge) {
                std::vector<uint8_t> expected(2 * size_t(count));
                exactMerge_c(expected.data(), ba.data(), bb.data(), count);
                // The offset of 1 puts the byte pairs at an odd distance into the buffer, so the
                // kernel can't rely on 2-byte alignment of its target.
                GuardedBuffer out(2 * size_t(count), 1);
                v.adds.merge(out.data(), ba.data(), bb.data(), count);
                ASSERT_TRUE(out.guardsIntact()) << v.name;
                ASSERT_EQ(out.contents(), expected) << v.name;
            }
        }
    }
}

}  // namespace
}  // namespace vantrel
