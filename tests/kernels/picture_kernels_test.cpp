// Every picture kernel at the runnable level of the ladder that adds it,
// against its scalar reference: random rows, every matrix and layout,
// widths 1..70 and a few long ones, misaligned sources and targets framed
// by guard bands; the transposes also with padded strides of either sign.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "support/guarded_buffer.h"
#include "support/kernel_variants.h"
#include "support/test_random.h"
#include "video/kernels/picture_kernels.h"

namespace vantrel {
namespace {

// The matrices are held by pointer, and the tests run all six because their coefficients and
// shifts lead the sums through different ranges.
const YuvToRgbMatrix* const kMatrices[] = {&YUV_BT601_LIMITED, &YUV_BT601_FULL,     &YUV_BT709_LIMITED,
                                           &YUV_BT709_FULL,    &YUV_BT2020_LIMITED, &YUV_BT2020_FULL};

// 1 to 70 reaches the tails that follow short runs of whole blocks. 127, 128 and 129 surround a
// larger block size, and 1923 is a long odd width, where the last chroma sample serves a single
// pixel.
std::vector<uint32_t> widths() {
    std::vector<uint32_t> w;
    for (uint32_t i = 1; i <= 70; ++i) w.push_back(i);
    for (uint32_t i : {127u, 128u, 129u, 1000u, 1923u, 4096u}) w.push_back(i);
    return w;
}

// Runs the half and the full row converters through one body, since they share a signature and
// differ only in how many chroma samples they read.
TEST(PictureKernels, ConverterRowsMatchTheReference) {
    test_random::Rng rng(61);
    for (const PictureKernelVariant& variant : runnableVariants(PICTURE_KERNEL_LEVELS, "picture kernels")) {
        for (bool half : {true, false}) {
            // Slot and reference are chosen by the same flag and must stay paired, or a half
            // kernel would be compared with the full rule.
            ConvertRowToRgb* kernel = half ? variant.adds.convertRowHalf : variant.adds.convertRowFull;
            ConvertRowToRgb* reference = half ? convertRowHalf_c : convertRowFull_c;
            if (!kernel || kernel == reference) continue;  // a level below tests it, or it is the reference
            for (uint32_t width : widths()) {
                // Half rows round the chroma count up. A width of 5 reads 3 samples, the last for
                // one pixel, and a width of 1 still reads 1.
                const uint32_t chroma = half ? (width + 1) / 2 : width;
                const size_t misalign = rng.below(4);
                // The three sources get separate offsets, so a kernel can't assume that they share
                // an alignment.
                GuardedBuffer luma(width, misalign), u(chroma, rng.below(4)), v(chroma, rng.below(4));
                rng.fill(luma.data(), width);
                rng.fill(u.data(), chroma);
                rng.fill(v.data(), chroma);
                for (const YuvToRgbMatrix* m : kMatrices)
                    for (uint32_t layout = 0; layout < RGB_LAYOUT_COUNT; ++layout) {
                        // Bytes per pixel depend on the layout, so the output size is worked out
                        // anew for each one and the guards sit directly beside the row.
                        const size_t bytes = size_t(width) * RGB_LAYOUTS[layout].bytesPerPixel;
                        // Only the tested kernel's target is moved, by 0 to 63 bytes; the
                        // reference's bytes don't depend on its alignment.
                        GuardedBuffer expected(bytes), got(bytes, rng.below(64));
                        reference(expected.data(), luma.data(), u.data(), v.data(), width, *m, layout);
                        kernel(got.data(), luma.data(), u.data(), v.data(), width, *m, layout);
                        ASSERT_EQ(got.contents(), expected.contents())
                            << variant.name << (half ? " half" : " full") << " width " << width << " layout " << layout
                            << " shift " << m->shift;
                        ASSERT_TRUE(got.guardsIntact()) << variant.name << " width " << width << " layout " << layout;
                    }
                // The sources have guards too, which shows a kernel that writes beside its inputs.
                // One check after the loops is enough, because an overwritten guard isn't restored
                // in between.
                ASSERT_TRUE(luma.guardsIntact() && u.guardsIntact() && v.guardsIntact());
            }
        }
    }
}

// NV12's row: the half row's bytes from the same samples as pairs.
TEST(PictureKernels, PairedConverterRowsMatchTheReference) {
    test_random::Rng rng(63);
    for (const PictureKernelVariant& variant : runnableVariants(PICTURE_KERNEL_LEVELS, "picture kernels", true)) {
        if (!variant.adds.convertRowPairs) continue;  // a level below tests it
        for (uint32_t width : widths()) {
            const uint32_t chroma = (width + 1) / 2;
            // The interleaved row has two bytes for each chroma sample, so its size is 2 * chroma.
            GuardedBuffer luma(width, rng.below(4)), pairs(2 * chroma, rng.below(4));
            rng.fill(luma.data(), width);
            rng.fill(pairs.data(), 2 * chroma);
            std::vector<uint8_t> u(chroma), v(chroma);
            // Splitting the pairs with the scalar reference gives the planes that convertRowHalf_c
            // needs, so both sides of the comparison work from the same samples.
            splitPairs_c(u.data(), v.data(), pairs.data(), chroma);
            for (const YuvToRgbMatrix* m : kMatrices)
                for (uint32_t layout = 0; layout < RGB_LAYOUT_COUNT; ++layout) {
                    const size_t bytes = size_t(width) * RGB_LAYOUTS[layout].bytesPerPixel;
                    GuardedBuffer expected(bytes), got(bytes, rng.below(64));
                    convertRowHalf_c(expected.data(), luma.data(), u.data(), v.data(), width, *m, layout);
                    // Takes one pointer to the pairs in place of the two chroma planes; the width
                    // still counts pixels.
                    variant.adds.convertRowPairs(got.data(), luma.data(), pairs.data(), width, *m, layout);
                    ASSERT_EQ(got.contents(), expected.contents())
                        << variant.name << " width " << width << " layout " << layout << " shift " << m->shift;
                    ASSERT_TRUE(got.guardsIntact()) << variant.name << " width " << width << " layout " << layout;
                }
            ASSERT_TRUE(luma.guardsIntact() && pairs.guardsIntact());
        }
    }
}

// Two 4:2:0 rows at once: the half row's bytes for each.
TEST(PictureKernels, RowPairsMatchTwoHalfRows) {
    test_random::Rng rng(64);
    for (const PictureKernelVariant& variant : runnableVariants(PICTURE_KERNEL_LEVELS, "picture kernels", true)) {
        if (!variant.adds.convertRowPairHalf) continue;  // a level below tests it
        for (uint32_t width : widths()) {
            const uint32_t chroma = (width + 1) / 2;
            // Two luma rows share one row of each chroma plane, as in 4:2:0. The luma rows have
            // independent random samples, so a kernel that mixed them up would give wrong bytes.
            GuardedBuffer lumaA(width, rng.below(4)), lumaB(width, rng.below(4)), u(chroma, rng.below(4)),
                v(chroma, rng.below(4));
            rng.fill(lumaA.data(), width);
            rng.fill(lumaB.data(), width);
            rng.fill(u.data(), chroma);
            rng.fill(v.data(), chroma);
            for (const YuvToRgbMatrix* m : kMatrices)
                for (uint32_t layout = 0; layout < RGB_LAYOUT_COUNT; ++layout) {
                    const size_t bytes = size_t(width) * RGB_LAYOUTS[layout].bytesPerPixel;
                    std::vector<uint8_t> wantA(bytes), wantB(bytes);
                    GuardedBuffer gotA(bytes, rng.below(64)), gotB(bytes, rng.below(64));
                    // The half rule is run twice with the same chroma, once for each luma row, and
                    // sets the bytes that the single call below must give.
                    convertRowHalf_c(wantA.data(), lumaA.data(), u.data(), v.data(), width, *m, layout);
                    convertRowHalf_c(wantB.data(), lumaB.data(), u.data(), v.data(), width, *m, layout);
                    variant.adds.convertRowPairHalf(gotA.data(), gotB.data(), lumaA.data(), lumaB.data(), u.data(),
                                                    v.data(), width, *m, layout);
                    // Both rows are compared, and each target has its own offset and guards, so a
                    // fault in one can't hide behind the other.
                    ASSERT_EQ(gotA.contents(), wantA) << variant.name << " width " << width;
                    ASSERT_EQ(gotB.contents(), wantB) << variant.name << " width " << width;
                    ASSERT_TRUE(gotA.guardsIntact() && gotB.guardsIntact()) << variant.name << " width " << width;
                }
        }
    }
}

// Extreme samples: the sums' ends, where saturation decides the bytes
// (the word rows saturate in 16 bits): every triple of ends in a full row,
// and in the half rows with each chroma sample's two pixels at two of them.
TEST(PictureKernels, ConverterRowsAtTheEnds) {
    // Values at and around the bottom, the middle and the top of the byte range, where sums are
    // smallest or largest or a centred chroma value changes sign.
    const uint8_t ends[] = {0, 1, 15, 16, 17, 127, 128, 129, 235, 240, 254, 255};
    std::vector<uint8_t> y, u, v;
    // The three vectors grow together, so index j stands for one triple.
    for (uint8_t a : ends)
        for (uint8_t b : ends)
            for (uint8_t c : ends) y.push_back(a), u.push_back(b), v.push_back(c);
    // 12 values in three places make 12 * 12 * 12 = 1728 triples, and that is the width of the
    // row.
    const uint32_t width = uint32_t(y.size());
    std::vector<uint8_t> y2(2 * width), pairs(2 * width);
    // Chroma sample j covers pixels 2j and 2j + 1, which take their luma from y[j] and y[j + 5].
    // The modulo wraps the last five: j = 1723 pairs y[1723] = 255 with y[0] = 0.
    for (uint32_t j = 0; j < width; ++j) y2[2 * j] = y[j], y2[2 * j + 1] = y[(j + 5) % width];
    // The same chroma samples interleaved, for the kernels that read pairs.
    mergePairs_c(pairs.data(), u.data(), v.data(), width);
    for (const PictureKernelVariant& variant : runnableVariants(PICTURE_KERNEL_LEVELS, "picture kernels", true))
        for (const YuvToRgbMatrix* m : kMatrices)
            for (uint32_t layout : {uint32_t(RGB_LAYOUT_BGRA), uint32_t(RGB_LAYOUT_RGB24)}) {
                const size_t bytes = size_t(width) * RGB_LAYOUTS[layout].bytesPerPixel;
                // Sized for the half rows, which have 2 * width pixels. A full row fills only the
                // first half, and the rest stays zero in both vectors, so the comparison also
                // shows a write past the full row.
                std::vector<uint8_t> expected(2 * bytes), got(2 * bytes), gotB(2 * bytes);
                if (variant.adds.convertRowFull) {
                    convertRowFull_c(expected.data(), y.data(), u.data(), v.data(), width, *m, layout);
                    variant.adds.convertRowFull(got.data(), y.data(), u.data(), v.data(), width, *m, layout);
                    ASSERT_EQ(got, expected) << variant.name << " full, layout " << layout << " shift " << m->shift;
                }
                // Computed outside the conditions because the half, pairs and row pair checks
                // below all compare with it. It replaces the full row's bytes.
                convertRowHalf_c(expected.data(), y2.data(), u.data(), v.data(), 2 * width, *m, layout);
                if (variant.adds.convertRowHalf) {
                    variant.adds.convertRowHalf(got.data(), y2.data(), u.data(), v.data(), 2 * width, *m, layout);
                    ASSERT_EQ(got, expected) << variant.name << " half, layout " << layout << " shift " << m->shift;
                }
                if (variant.adds.convertRowPairs) {
                    variant.adds.convertRowPairs(got.data(), y2.data(), pairs.data(), 2 * width, *m, layout);
                    ASSERT_EQ(got, expected) << variant.name << " pairs, layout " << layout << " shift " << m->shift;
                }
                if (variant.adds.convertRowPairHalf) {
                    // The same luma row is passed twice, so both outputs must equal the one
                    // expected row.
                    variant.adds.convertRowPairHalf(got.data(), gotB.data(), y2.data(), y2.data(), u.data(), v.data(),
                                                    2 * width, *m, layout);
                    ASSERT_EQ(got, expected) << variant.name << " row pair, layout " << layout << " shift " << m->shift;
                    ASSERT_EQ(gotB, expected) << variant.name << " row pair, layout " << layout;
                }
            }
}

// The word rows' exactness rests on bounds (fitsWords): every triple of
// samples through the full rows of each matrix that takes them.
TEST(PictureKernelsExhaustive, WordRowsGiveTheRuleForEveryTriple) {
    // Fetched once before the loops, since the comparisons below run for 65536 combinations of Y
    // and V per matrix.
    const std::vector<PictureKernelVariant> variants = runnableVariants(PICTURE_KERNEL_LEVELS, "picture kernels", true);
    const uint32_t width = 256;
    // Four bytes for each of the 256 pixels, as BGRA takes.
    std::vector<uint8_t> luma(width), u(width), v(width), expected(4 * width), got(4 * width);
    // U runs through 0 to 255 along the row, so one row covers all U values for a given Y and V.
    // With the two loops below that makes 256 * 256 * 256 = 16777216 triples per matrix.
    for (uint32_t j = 0; j < width; ++j) u[j] = static_cast<uint8_t>(j);
    for (const YuvToRgbMatrix* m : kMatrices) {
        // A matrix that fitsWords refuses is left out here; the random and the extreme rows above
        // still cover it.
        if (!fitsWords(*m)) continue;
        // The counters are 32 bits wide because an 8-bit one would wrap from 255 to 0 and the loop
        // would never end.
        for (uint32_t vValue = 0; vValue < 256; ++vValue) {
            std::fill(v.begin(), v.end(), static_cast<uint8_t>(vValue));
            for (uint32_t y = 0; y < 256; ++y) {
                std::fill(luma.begin(), luma.end(), static_cast<uint8_t>(y));
                // The expected row is computed once for each Y and V and serves every variant.
                convertRowFull_c(expected.data(), luma.data(), u.data(), v.data(), width, *m, RGB_LAYOUT_BGRA);
                for (const PictureKernelVariant& variant : variants)
                    if (variant.adds.convertRowFull && variant.adds.convertRowFull != convertRowFull_c) {
                        variant.adds.convertRowFull(got.data(), luma.data(), u.data(), v.data(), width, *m,
                                                    RGB_LAYOUT_BGRA);
                        ASSERT_EQ(got, expected) << variant.name << " Y " << y << " V " << vValue;
                    }
            }
        }
    }
}

// Tests split against splitPairs_c, then merge by requiring that it restores the pairs the halves
// came from.
TEST(PictureKernels, PairRowsMatchTheReference) {
    test_random::Rng rng(62);
    for (const PictureKernelVariant& variant : runnableVariants(PICTURE_KERNEL_LEVELS, "picture kernels", true)) {
        // True only when the level brings its own kernel: an empty slot has nothing to call, and
        // the reference would be compared with itself.
        const bool split = variant.adds.splitPairs && variant.adds.splitPairs != splitPairs_c;
        const bool merge = variant.adds.mergePairs && variant.adds.mergePairs != mergePairs_c;
        if (!split && !merge) continue;  // a level below tests them, or they are the references
        for (uint32_t count : widths()) {
            GuardedBuffer pairs(2 * count, rng.below(8)), a(count, rng.below(8)), b(count, rng.below(8));
            rng.fill(pairs.data(), 2 * count);
            std::vector<uint8_t> ea(count), eb(count);
            // The expected halves come from the scalar split, into plain vectors apart from the
            // guarded targets.
            splitPairs_c(ea.data(), eb.data(), pairs.data(), count);
            if (split) {
                variant.adds.splitPairs(a.data(), b.data(), pairs.data(), count);
                ASSERT_EQ(a.contents(), ea) << variant.name << " split " << count;
                ASSERT_EQ(b.contents(), eb) << variant.name << " split " << count;
            }
            if (merge) {
                // Merge needs the two halves in a and b. When split was tested they are there
                // already and known to be right; otherwise the reference puts them there.
                if (!split) splitPairs_c(a.data(), b.data(), pairs.data(), count);
                GuardedBuffer merged(2 * count, rng.below(8));
                variant.adds.mergePairs(merged.data(), a.data(), b.data(), count);
                // Merging the halves of a row must give that row again, so the original pairs
                // serve as the expected bytes and no merge reference is called.
                ASSERT_EQ(merged.contents(), pairs.contents()) << variant.name << " merge " << count;
                ASSERT_TRUE(merged.guardsIntact()) << variant.name;
            }
            ASSERT_TRUE(a.guardsIntact() && b.guardsIntact()) << variant.name;
        }
    }
}

// The rotations' kernels: slot, reference and element size.
struct TransposeSlot {
    // A pointer to member, so one table entry can pick the same slot from the kernels of any
    // variant through variant.adds.*slot.
    TransposePlane* PictureKernels::*slot;
    TransposePlane* reference;
    // Size of one element. It turns widths and heights into row bytes and must match the kernel
    // named by slot, or the buffers would have the wrong size.
    uint32_t bytes;
};
const TransposeSlot kTransposes[] = {{&PictureKernels::transposePlane1, transposePlane1_c, 1},
                                     {&PictureKernels::transposePlane2, transposePlane2_c, 2},
                                     {&PictureKernels::transposePlane4, transposePlane4_c, 4}};
// The same arrangement for row reversal: slot, scalar reference and element size.
struct ReverseSlot {
    ReverseRow* PictureKernels::*slot;
    ReverseRow* reference;
    uint32_t bytes;
};
const ReverseSlot kReverses[] = {{&PictureKernels::reverseRow1, reverseRow1_c, 1},
                                 {&PictureKernels::reverseRow2, reverseRow2_c, 2},
                                 {&PictureKernels::reverseRow4, reverseRow4_c, 4}};

// Every width 1..70 against heights around the block sides, the same the
// other way round, and sizes of several 128-row tiles with rests.
std::vector<std::pair<uint32_t, uint32_t>> transposeSizes() {
    std::vector<std::pair<uint32_t, uint32_t>> sizes;
    // Both orders are pushed, so each length appears as a width and as a height, and tails occur
    // on either side of a block. Some sizes come up twice, which only repeats them with other
    // random bytes.
    for (uint32_t a = 1; a <= 70; ++a)
        for (uint32_t b : {1u, 3u, 4u, 7u, 8u, 9u, 15u, 16u, 17u, 33u, 70u})
            sizes.push_back({a, b}), sizes.push_back({b, a});
    // 257 and 263 are two tiles of 128 with rests of 1 and 7; 129 is one tile with a rest of 1.
    for (auto wh : {std::pair<uint32_t, uint32_t>{257, 263}, {1000, 129}, {129, 1000}, {1923, 40}}) sizes.push_back(wh);
    return sizes;
}

// A block of rows in a guarded buffer: rows padded by up to 40 bytes,
// misaligned, top-down or bottom-up (first row at the buffer's end).
struct StridedRows {
    // Needs at least one row, because rows - 1 is unsigned. The stride must be declared before the
    // buffer: members are initialised in declaration order, and the buffer's size is computed from
    // the stride while it is still positive.
    StridedRows(test_random::Rng& rng, uint32_t rows, size_t rowBytes)
        : stride(ptrdiff_t(rowBytes + rng.below(41))), buffer(size_t(stride) * (rows - 1) + rowBytes, rng.below(16)) {
        // The gaps between the rows get random bytes as well, so a stray write into them is likely
        // to change something the test compares.
        rng.fill(buffer.data(), buffer.size());
        if (rng.below(2)) {
            // Bottom-up: the first row is the last in memory, and the negative stride walks back
            // from it. With 3 rows of 10 bytes and a stride of 14 the buffer has 38 bytes, the
            // first row starts at 28 and the third at 0.
            first = buffer.data() + size_t(stride) * (rows - 1);
            stride = -stride;
        } else {
            first = buffer.data();
        }
    }
    // Signed distance in bytes from one row to the next; row r starts at first + r * stride for
    // either sign.
    ptrdiff_t stride;
    GuardedBuffer buffer;
    // Points into buffer and owns nothing.
    uint8_t* first = nullptr;
};

// Every byte of the destination's buffer, the row gaps too, is what the
// reference leaves on the same bytes: nothing outside the rows is written.
TEST(PictureKernels, TransposesMatchTheReference) {
    test_random::Rng rng(65);
    const auto sizes = transposeSizes();
    for (const PictureKernelVariant& variant : runnableVariants(PICTURE_KERNEL_LEVELS, "picture kernels", true))
        for (const TransposeSlot& t : kTransposes) {
            TransposePlane* kernel = variant.adds.*t.slot;
            if (!kernel || kernel == t.reference) continue;  // a level below tests it, or it is the reference
            for (auto [width, height] : sizes) {
                // The source has height rows of width elements and the destination width rows of
                // height elements. The two draw their padding, offset and direction separately, so
                // strides of opposite sign occur together.
                StridedRows src(rng, height, size_t(width) * t.bytes);
                StridedRows got(rng, width, size_t(height) * t.bytes);
                // Copied before the kernel runs, so want starts with the same random bytes as the
                // destination, gaps included.
                std::vector<uint8_t> want = got.buffer.contents();
                // want is another allocation, so the position of the first row is carried over as
                // an offset. It is 0 for top-down rows and the start of the last row in memory for
                // bottom-up ones, and the stride then fits both buffers.
                t.reference(want.data() + (got.first - got.buffer.data()), got.stride, src.first, src.stride, width,
                            height);
                kernel(got.first, got.stride, src.first, src.stride, width, height);
                ASSERT_EQ(got.buffer.contents(), want) << variant.name << " bytes " << t.bytes << " " << width << "x"
                                                       << height << " strides " << src.stride << ", " << got.stride;
                ASSERT_TRUE(got.buffer.guardsIntact() && src.buffer.guardsIntact())
                    << variant.name << " bytes " << t.bytes << " " << width << "x" << height;
            }
        }
}

// Checks the reversals for elements of 1, 2 and 4 bytes. Random content makes it visible if a
// kernel also reverses the bytes within an element.
TEST(PictureKernels, ReversedRowsMatchTheReference) {
    test_random::Rng rng(66);
    for (const PictureKernelVariant& variant : runnableVariants(PICTURE_KERNEL_LEVELS, "picture kernels", true))
        for (const ReverseSlot& r : kReverses) {
            ReverseRow* kernel = variant.adds.*r.slot;
            if (!kernel || kernel == r.reference) continue;
            for (uint32_t count : widths()) {
                // count is in elements, while the buffers and their guards are sized in bytes.
                const size_t bytes = size_t(count) * r.bytes;
                GuardedBuffer src(bytes, rng.below(16)), got(bytes, rng.below(16));
                rng.fill(src.data(), bytes);
                std::vector<uint8_t> want(bytes);
                r.reference(want.data(), src.data(), count);
                kernel(got.data(), src.data(), count);
                ASSERT_EQ(got.contents(), want) << variant.name << " bytes " << r.bytes << " count " << count;
                ASSERT_TRUE(got.guardsIntact() && src.guardsIntact()) << variant.name << " count " << count;
            }
        }
}

// The means against the rule written out here, not only the reference: a
// mean of two rounded means (pavgb of pavgb) is off by one on some blocks,
// which random bytes hit.
TEST(PictureKernels, ChromaMeansRoundHalfUp) {
    test_random::Rng rng(67);
    for (const PictureKernelVariant& variant : runnableVariants(PICTURE_KERNEL_LEVELS, "picture kernels", true)) {
        for (uint32_t width : widths()) {
            GuardedBuffer a(width, rng.below(16)), b(width, rng.below(16));
            rng.fill(a.data(), width);
            rng.fill(b.data(), width);
            // The two means are separate slots, and a level may add either one alone.
            if (variant.adds.meanRows) {
                std::vector<uint8_t> want(width);
                // The sum is taken in int, so 255 + 255 + 1 doesn't overflow. Adding 1 before the
                // shift rounds halves up: 1 and 2 give 4 >> 1 = 2.
                for (uint32_t j = 0; j < width; ++j) want[j] = uint8_t((a[j] + b[j] + 1) >> 1);
                GuardedBuffer got(width, rng.below(16));
                variant.adds.meanRows(got.data(), a.data(), b.data(), width);
                ASSERT_EQ(got.contents(), want) << variant.name << " rows, count " << width;
                ASSERT_TRUE(got.guardsIntact()) << variant.name << " rows, count " << width;
            }
            if (variant.adds.meanBlocks) {
                // An odd width rounds up, so the last column still yields an output.
                const uint32_t half = (width + 1) / 2;
                std::vector<uint8_t> want(half);
                for (uint32_t j = 0; j < half; ++j) {
                    // The last block of an odd width has one column, which is used twice. With
                    // width 5 and j = 2 the neighbour would be column 5, so x1 falls back to 4.
                    const uint32_t x1 = 2 * j + 1 < width ? 2 * j + 1 : 2 * j;
                    // One rounding over all four samples. For 0 and 1 above 0 and 0 this gives (1
                    // + 2) >> 2 = 0, whereas rounding the column means 0 and 1 again would give 1.
                    want[j] = uint8_t((a[2 * j] + a[x1] + b[2 * j] + b[x1] + 2) >> 2);
                }
                GuardedBuffer got(half, rng.below(16));
                variant.adds.meanBlocks(got.data(), a.data(), b.data(), width);
                ASSERT_EQ(got.contents(), want) << variant.name << " blocks, width " << width;
                ASSERT_TRUE(got.guardsIntact()) << variant.name << " blocks, width " << width;
            }
            ASSERT_TRUE(a.guardsIntact() && b.guardsIntact()) << variant.name;
        }
    }
}

}  // namespace
}  // namespace vantrel
