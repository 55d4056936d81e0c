// Random rows through the scalar picture kernels and what every level of the
// picture kernel ladder this processor runs adds; any difference aborts.  Every
// buffer is its own heap block of the exact size, so the sanitizer sees any
// access past a row.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "support/kernel_variants.h"
#include "video/kernels/picture_kernels.h"

namespace {

// The entry point indexes this table with choice % 6, so the table and that modulus must change
// together. Reordering the entries changes which matrix a saved input reaches.
const vantrel::YuvToRgbMatrix* const kMatrices[] = {&vantrel::YUV_BT601_LIMITED,  &vantrel::YUV_BT601_FULL,
                                                    &vantrel::YUV_BT709_LIMITED,  &vantrel::YUV_BT709_FULL,
                                                    &vantrel::YUV_BT2020_LIMITED, &vantrel::YUV_BT2020_FULL};

// Reads n bytes from position at, wrapping round the input, then moves at on by n, so successive
// calls continue where the last one stopped. With size 4 and at 5, the indices read are 1, 2, 3, 0
// and so on. An empty input gives zeros and avoids a modulus by zero.
std::vector<uint8_t> take(const uint8_t* data, size_t size, size_t& at, size_t n) {
    std::vector<uint8_t> out(n);
    for (size_t i = 0; i < n; ++i) out[i] = size ? data[(at + i) % size] : 0;
    at += n;
    return out;
}

// Aborting makes the fuzzer report the input as a crash; the message names the level, the kernel
// and the width needed to reproduce it.
[[noreturn]] void differs(const char* variant, const char* kernel, uint32_t width) {
    std::fprintf(stderr, "picture kernels: %s %s differs from the reference, width %u\n", variant, kernel, width);
    std::abort();
}

// The rotations' and repacks' kernels a level adds, against the references:
// a block of (width % 64 + 1) x (width / 64 + 1) elements of 1, 2 and 4
// bytes transposed (the source rows bottom-up when upward), width elements
// reversed, and the two chroma means of width samples.
void checkTransforms(const char* name, const vantrel::PictureKernels& k, const std::vector<uint8_t>& bytes,
                     uint32_t width, bool upward) {
    // One element size in bytes, with the level's kernels beside their scalar references. A
    // level's pointer is null when it does not add that kernel, and the loop below then skips it.
    struct Slots {
        vantrel::TransposePlane *transpose, *transposeRef;
        vantrel::ReverseRow *reverse, *reverseRef;
        uint32_t size;
    };
    const Slots slots[] = {{k.transposePlane1, vantrel::transposePlane1_c, k.reverseRow1, vantrel::reverseRow1_c, 1},
                           {k.transposePlane2, vantrel::transposePlane2_c, k.reverseRow2, vantrel::reverseRow2_c, 2},
                           {k.transposePlane4, vantrel::transposePlane4_c, k.reverseRow4, vantrel::reverseRow4_c, 4}};
    // Neither side can be zero: width 130 gives a block of 3 x 3, and the largest width, 2047,
    // gives 64 x 32.
    const uint32_t w = width % 64 + 1, h = width / 64 + 1;
    for (const Slots& s : slots) {
        // A source row holds w elements, while a transposed row holds h, so the destination is w
        // rows of column bytes.
        const size_t row = size_t(w) * s.size, column = size_t(h) * s.size;
        if (s.transpose) {
            size_t at = 0;
            // The block can need more than the bytes passed in, in which case take repeats them.
            const std::vector<uint8_t> src = take(bytes.data(), bytes.size(), at, row * h);
            // Bottom-up, the start is the last row in memory and the stride is negative, so h rows
            // still stay inside the block.
            const uint8_t* first = upward ? src.data() + row * (h - 1) : src.data();
            const ptrdiff_t stride = upward ? -ptrdiff_t(row) : ptrdiff_t(row);
            std::vector<uint8_t> want(column * w, 7), got(column * w, 7);
            s.transposeRef(want.data(), ptrdiff_t(column), first, stride, w, h);
            s.transpose(got.data(), ptrdiff_t(column), first, stride, w, h);
            if (got != want) differs(name, "transposePlane", width);
        }
        if (s.reverse) {
            size_t at = 0;
            const std::vector<uint8_t> src = take(bytes.data(), bytes.size(), at, size_t(width) * s.size);
            // The two fills differ, so a byte the kernel leaves unwritten shows up unless the
            // reference gives 9 there.
            std::vector<uint8_t> want(src.size()), got(src.size(), 9);
            s.reverseRef(want.data(), src.data(), width);
            s.reverse(got.data(), src.data(), width);
            if (got != want) differs(name, "reverseRow", width);
        }
    }
    // The caller must pass at least 2 * width bytes: the first half becomes one row and the second
    // half the other.
    const std::vector<uint8_t> a(bytes.begin(), bytes.begin() + width),
        b(bytes.begin() + width, bytes.begin() + 2 * width);
    if (k.meanRows) {
        std::vector<uint8_t> want(width), got(width, 5);
        vantrel::meanRows_c(want.data(), a.data(), b.data(), width);
        k.meanRows(got.data(), a.data(), b.data(), width);
        if (got != want) differs(name, "meanRows", width);
    }
    if (k.meanBlocks) {
        // An odd width rounds up: 5 samples give 3 means.
        std::vector<uint8_t> want((width + 1) / 2), got((width + 1) / 2, 5);
        vantrel::meanBlocks_c(want.data(), a.data(), b.data(), width);
        k.meanBlocks(got.data(), a.data(), b.data(), width);
        if (got != want) differs(name, "meanBlocks", width);
    }
}

}  // namespace

// Input: width (two bytes, below 2048), matrix, layout, kernel choice and
// the transposes' row order (one byte), then the sample bytes, repeated
// cyclically when short.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Three bytes of header are required; with nothing after them, every sample is zero.
    if (size < 3) return 0;
    // Low byte first: 0x05, 0x09 make 2309, which becomes width 261. Zero is a possible width, so
    // the kernels are also run on empty rows.
    const uint32_t width = (uint32_t(data[0]) | uint32_t(data[1]) << 8) % 2048;
    const uint32_t choice = data[2];
    const vantrel::YuvToRgbMatrix& m = *kMatrices[choice % 6];
    const uint32_t layout = (choice / 6) % vantrel::RGB_LAYOUT_COUNT;
    // The lowest two bits of choice / 36 give half and upward independently. A choice of 100 takes
    // matrix 4, half-width chroma (100 / 36 is 2, even) and upward rows (100 / 72 is 1, odd).
    const bool half = (choice / 36) % 2 == 0;
    const bool upward = (choice / 72) % 2 != 0;
    // Half-width chroma rounds up, so the last column of an odd row has its own sample: width 5
    // needs 3.
    const uint32_t chroma = half ? (width + 1) / 2 : width;
    size_t at = 3;
    const std::vector<uint8_t> luma = take(data + 3, size - 3, at, width);
    const std::vector<uint8_t> u = take(data + 3, size - 3, at, chroma);
    const std::vector<uint8_t> v = take(data + 3, size - 3, at, chroma);
    const std::vector<uint8_t> pairs = take(data + 3, size - 3, at, 2 * width);

    const size_t bytes = size_t(width) * vantrel::RGB_LAYOUTS[layout].bytesPerPixel;
    // Computed once per input, this row is the expected result for the single-row, paired-row and
    // interleaved-chroma conversions below.
    std::vector<uint8_t> want(bytes);
    (half ? vantrel::convertRowHalf_c : vantrel::convertRowFull_c)(want.data(), luma.data(), u.data(), v.data(), width,
                                                                   m, layout);
    std::vector<uint8_t> wantA(width), wantB(width);
    vantrel::splitPairs_c(wantA.data(), wantB.data(), pairs.data(), width);

    // Static, so the list is built on the first input and reused by later ones.
    static const std::vector<vantrel::PictureKernelVariant> variants =
        vantrel::runnableVariants(vantrel::PICTURE_KERNEL_LEVELS, "picture kernels");
    for (const vantrel::PictureKernelVariant& variant : variants) {
        const vantrel::PictureKernels& k = variant.adds;  // null: a level below has it
        vantrel::ConvertRowToRgb* row = half ? k.convertRowHalf : k.convertRowFull;
        if (row) {
            std::vector<uint8_t> got(bytes, 0xA5);
            row(got.data(), luma.data(), u.data(), v.data(), width, m, layout);
            if (got != want) differs(variant.name, half ? "convertRowHalf" : "convertRowFull", width);
        }
        if (half && k.convertRowPairHalf) {
            // The second row: the luma reversed, the same chroma.
            const std::vector<uint8_t> lumaB(luma.rbegin(), luma.rend());
            // This wantB is an RGB row and hides the outer one, which the split and merge checks
            // below still need. The first row's expected bytes are already in want.
            std::vector<uint8_t> wantB(bytes), gotA(bytes, 0x11), gotB(bytes, 0x22);
            vantrel::convertRowHalf_c(wantB.data(), lumaB.data(), u.data(), v.data(), width, m, layout);
            k.convertRowPairHalf(gotA.data(), gotB.data(), luma.data(), lumaB.data(), u.data(), v.data(), width, m,
                                 layout);
            if (gotA != want || gotB != wantB) differs(variant.name, "convertRowPairHalf", width);
        }
        if (half && k.convertRowPairs) {
            std::vector<uint8_t> uv(2 * size_t(chroma)), got(bytes, 0x5A);
            // Interleaving the same u and v means the result must equal want, although the kernel
            // reads its chroma from one buffer.
            vantrel::mergePairs_c(uv.data(), u.data(), v.data(), chroma);
            k.convertRowPairs(got.data(), luma.data(), uv.data(), width, m, layout);
            if (got != want) differs(variant.name, "convertRowPairs", width);
        }
        if (k.splitPairs) {
            std::vector<uint8_t> a(width, 1), b(width, 2);
            k.splitPairs(a.data(), b.data(), pairs.data(), width);
            if (a != wantA || b != wantB) differs(variant.name, "splitPairs", width);
        }
        if (k.mergePairs) {
            // Merging the two split halves must restore the original pairs, so no separate
            // reference merge is needed.
            std::vector<uint8_t> merged(2 * size_t(width), 3);
            k.mergePairs(merged.data(), wantA.data(), wantB.data(), width);
            if (merged != pairs) differs(variant.name, "mergePairs", width);
        }
        // pairs holds exactly the 2 * width bytes that the mean checks require.
        checkTransforms(variant.name, k, pairs, width, upward);
    }
    return 0;
}
