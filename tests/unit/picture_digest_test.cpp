// The extended API's bytes pinned: fixed pictures (whatever the run's seed)
// through every conversion, transform and repack, on every kernel variant.
// The digests must come out the same from every build: native, 32-bit and
// 64-bit Windows under Wine, aarch64 under qemu.
#include <gtest/gtest.h>

#include <vector>

#include "ext/ext_engine.h"
#include "support/kernel_variants.h"
#include "support/test_pictures.h"

namespace {

// The salt only moves the starting state, so each format gets its own byte sequence. Bytes are
// drawn plane by plane, row by row, and go only into the rows themselves. Changing that order or
// the generator changes the digests below.
void fixedFill(TestPicture& p, uint32_t salt) {
    uint32_t state = 12345 + salt;
    for (uint32_t plane = 0; plane < p.planes(); ++plane)
        for (uint32_t r = 0; r < p.rows(plane); ++r)
            for (uint32_t i = 0; i < p.bytesPerRow(plane); ++i) {
                // Unsigned arithmetic wraps modulo 2^32, which is the same on any target. The
                // shift leaves nine bits and the cast keeps bits 23 to 30, as the low bits of such
                // a generator repeat after short periods.
                state = state * 1103515245u + 12345u;
                p.row(plane, r)[i] = static_cast<uint8_t>(state >> 23);
            }
}

// FNV-1a in 64 bits. The hash carries on from one picture to the next, so it depends on the order
// of the add calls as well as on the bytes.
struct Digest {
    uint64_t h = 0xCBF29CE484222325ull;
    void add(const std::vector<uint8_t>& bytes) {
        for (uint8_t b : bytes) h = (h ^ b) * 0x100000001B3ull;
    }
};

const uint32_t kYuvFormats[] = {VANTREL_FORMAT_I420, VANTREL_FORMAT_YV12, VANTREL_FORMAT_NV12,
                                VANTREL_FORMAT_NV21, VANTREL_FORMAT_I422, VANTREL_FORMAT_I444};
const uint32_t kMatrices[] = {VANTREL_MATRIX_BT601, VANTREL_MATRIX_BT709, VANTREL_MATRIX_BT2020_NCL,
                              VANTREL_MATRIX_UNSPECIFIED};

uint64_t everyOperation(VantrelEngine* engine, uint32_t w, uint32_t h) {
    Digest d;
    for (uint32_t format : kYuvFormats) {
        TestPicture src(format, w, h, 7);
        fixedFill(src, format);
        for (uint32_t matrix : kMatrices)
            for (uint32_t range : {0u, 1u}) {
                src.picture.matrix = matrix;
                src.picture.range = range;
                // Walks the RGB formats by number, so it relies on their constants being
                // consecutive from BGRA to BGR24.
                for (uint32_t rgb = VANTREL_FORMAT_BGRA; rgb <= VANTREL_FORMAT_BGR24; ++rgb) {
                    // Even format numbers get a bottom-up destination, so both row directions
                    // enter the digest.
                    TestPicture dst(rgb, w, h, 0, rgb % 2 == 0);
                    EXPECT_EQ(vantrel_convert(engine, &src.picture, &dst.picture), RESULT_OK);
                    d.add(dst.contents());
                }
            }
        for (uint32_t t = 0; t < 8; ++t) {
            const bool quarter = t & 1;
            // I422 has no quarter-turned form of its own, so those turns must be given an I420
            // destination.
            const uint32_t out = quarter && format == VANTREL_FORMAT_I422 ? uint32_t(VANTREL_FORMAT_I420) : format;
            TestPicture dst(out, quarter ? h : w, quarter ? w : h);
            EXPECT_EQ(vantrel_rotate(engine, &src.picture, &dst.picture, t), RESULT_OK);
            d.add(dst.contents());
        }
        for (uint32_t to : {VANTREL_FORMAT_I420, VANTREL_FORMAT_NV21}) {
            TestPicture dst(to, w, h);
            EXPECT_EQ(vantrel_repack(engine, &src.picture, &dst.picture), RESULT_OK);
            d.add(dst.contents());
        }
    }
    return d.h;
}

TEST(PictureDigest, SameBytesOnEveryBuildAndProcessor) {
    const struct {
        uint32_t w, h;
        uint64_t digest;
    } cases[] = {
        {1, 1, 0x5fe0ac89389486e5ull},     {37, 11, 0x668ed3e041add263ull},  {130, 66, 0xb7a0a51ef053ac03ull},
        {400, 226, 0x2f70bf5bd9687233ull}, {1280, 3, 0x2f72d0df1b34e44full},  // UNSPECIFIED is BT.709 here
    };
    for (const auto& c : cases)
        for (const vantrel::PictureKernelVariant& v :
             vantrel::runnableVariants(vantrel::PICTURE_KERNEL_LEVELS, "digests", true)) {
            VantrelEngine_ engine(v.requiredFlags);
            const uint64_t got = everyOperation(&engine, c.w, c.h);
            // The message prints the computed digest as a literal that can be pasted into the
            // table.
            EXPECT_EQ(got, c.digest) << c.w << "x" << c.h << " " << v.name << ": 0x" << std::hex << got << "ull";
        }
}

}  // namespace
