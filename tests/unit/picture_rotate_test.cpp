// vantrel_rotate and vantrel_repack: the transforms on a small picture, the
// relations between them, the chroma filter, and their refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ext/ext_engine.h"
#include "support/test_pictures.h"
#include "support/test_random.h"

namespace {

const uint32_t kYuvFormats[] = {VANTREL_FORMAT_I420, VANTREL_FORMAT_YV12, VANTREL_FORMAT_NV12,
                                VANTREL_FORMAT_NV21, VANTREL_FORMAT_I422, VANTREL_FORMAT_I444};

// Odd transform numbers are the turns by 90 and 270 degrees, mirrored or not. These swap width and
// height.
bool quarter(uint32_t t) { return (t & 1) != 0; }

// The destination format vantrel_rotate accepts for a source format. I422 halves chroma across
// only, so a quarter turn would leave it halved down only. The result is I420 instead, while the
// other formats keep their layout.
uint32_t rotatedFormat(uint32_t format, uint32_t t) {
    return quarter(t) && format == VANTREL_FORMAT_I422 ? uint32_t(VANTREL_FORMAT_I420) : format;
}

// A 3 x 2 luma plane 1 2 3 / 4 5 6 under every transform.
TEST(PictureRotate, TransformsOfASmallPicture) {
    // The size is the destination's, and luma lists the expected samples row by row from the top.
    struct Case {
        uint32_t transform;
        uint32_t w, h;
        uint8_t luma[6];
    };
    const Case cases[] = {
        {VANTREL_ROTATE_0, 3, 2, {1, 2, 3, 4, 5, 6}},
        {VANTREL_ROTATE_90, 2, 3, {4, 1, 5, 2, 6, 3}},
        {VANTREL_ROTATE_180, 3, 2, {6, 5, 4, 3, 2, 1}},
        {VANTREL_ROTATE_270, 2, 3, {3, 6, 2, 5, 1, 4}},
        {VANTREL_MIRROR | VANTREL_ROTATE_0, 3, 2, {3, 2, 1, 6, 5, 4}},
        {VANTREL_MIRROR | VANTREL_ROTATE_90, 2, 3, {6, 3, 5, 2, 4, 1}},
        {VANTREL_MIRROR | VANTREL_ROTATE_180, 3, 2, {4, 5, 6, 1, 2, 3}},
        {VANTREL_MIRROR | VANTREL_ROTATE_270, 2, 3, {1, 4, 2, 5, 3, 6}},
    };
    VantrelEngine_ engine;
    for (const Case& c : cases)
        for (bool bottomUp : {false, true}) {
            TestPicture src(VANTREL_FORMAT_I444, 3, 2);
            // I444 planes are all full size, so one table serves the three of them. Plane p is
            // raised by 10 * p, giving 1..6, 11..16 and 21..26, which makes a mixed-up plane show.
            for (uint32_t p = 0; p < 3; ++p)
                for (uint32_t i = 0; i < 6; ++i) src.row(p, i / 3)[i % 3] = uint8_t(1 + i + 10 * p);
            TestPicture dst(VANTREL_FORMAT_I444, c.w, c.h, 3, bottomUp);
            ASSERT_EQ(vantrel_rotate(&engine, &src.picture, &dst.picture, c.transform), RESULT_OK);
            // The rows are padded here, so a kernel that writes past the end of a row is caught
            // even when the picture itself is right.
            EXPECT_TRUE(dst.outsideIntact());
            // The contents come out tight, plane after plane and top row first, also for a
            // bottom-up picture. That is why 6 * p + i finds the sample in both runs.
            const std::vector<uint8_t> got = dst.contents();
            for (uint32_t p = 0; p < 3; ++p)
                for (uint32_t i = 0; i < 6; ++i)
                    EXPECT_EQ(got[6 * p + i], c.luma[i] + 10 * p) << "transform " << c.transform << " plane " << p;
        }
}

// Packed pixels turn whole, 4-byte and 3-byte alike: every pixel where the
// transform's rule puts it (mirror first, then clockwise), on a picture
// past the transposes' blocks, into padded and bottom-up rows.
TEST(PictureRotate, PackedPixelsGoWhereTheRuleSays) {
    test_random::Rng rng(53);
    VantrelEngine_ engine;
    const uint32_t w = 37, h = 21;
    for (uint32_t format : {VANTREL_FORMAT_BGRA, VANTREL_FORMAT_RGB24}) {
        const uint32_t bytes = format == VANTREL_FORMAT_RGB24 ? 3 : 4;
        TestPicture src(format, w, h, 5);
        src.randomize(rng);
        for (uint32_t t = 0; t < 8; ++t) {
            const uint32_t dw = quarter(t) ? h : w, dh = quarter(t) ? w : h;
            // Transforms 0, 3 and 6 write bottom-up. The set holds an unmirrored and a mirrored
            // transform, and both kinds of size.
            TestPicture dst(format, dw, dh, 9, t % 3 == 0);
            ASSERT_EQ(vantrel_rotate(&engine, &src.picture, &dst.picture, t), RESULT_OK);
            EXPECT_TRUE(dst.outsideIntact());
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x) {
                    // Works out independently of the engine where source pixel (x, y) must land.
                    // With w = 37 and h = 21, a plain 90 degree turn sends (0, 0) to tx = 20, ty =
                    // 0, the top right corner. Mirrored first, mx is 36 and the pixel lands at
                    // (20, 36), the bottom right.
                    const uint32_t mx = t & VANTREL_MIRROR ? w - 1 - x : x;  // mirrored, then turned
                    uint32_t tx = mx, ty = y;
                    if ((t & 3) == VANTREL_ROTATE_90) tx = h - 1 - y, ty = mx;
                    if ((t & 3) == VANTREL_ROTATE_180) tx = w - 1 - mx, ty = h - 1 - y;
                    if ((t & 3) == VANTREL_ROTATE_270) tx = y, ty = w - 1 - mx;
                    // Compares the whole pixel at once, so swapped channels fail as well as
                    // misplaced pixels. ASSERT ends the test at the first bad pixel instead of
                    // reporting hundreds.
                    ASSERT_EQ(std::memcmp(dst.row(0, ty) + tx * bytes, src.row(0, y) + x * bytes, bytes), 0)
                        << format << " transform " << t << " pixel " << x << ", " << y;
                }
        }
    }
}

// Applies transform t to a picture, into a new one.
struct Rotated {
    // The destination is built with the turned size and format before the call is made. The result
    // code is stored instead of checked, because gtest's fatal assertions cannot be used in a
    // constructor, so callers look at it themselves.
    Rotated(VantrelEngine* e, const VantrelPicture& src, uint32_t t)
        : pic(rotatedFormat(src.format, t), quarter(t) ? src.height : src.width, quarter(t) ? src.width : src.height) {
        result = vantrel_rotate(e, &src, &pic.picture, t);
    }
    TestPicture pic;
    int32_t result;
};

// Two quarter turns are a half turn; a turn and its opposite give the
// picture back; a mirror twice is nothing; NV pairs turn together: each
// layout turns as its I420 repack does.
TEST(PictureRotate, RelationsBetweenTransforms) {
    test_random::Rng rng(51);
    VantrelEngine_ engine;
    // Odd sides matter here: their chroma sides round up, and the last chroma sample covers a
    // single luma column or row.
    const uint32_t sizes[][2] = {{1, 1}, {5, 3}, {4, 7}, {17, 10}};
    for (const auto& size : sizes)
        for (uint32_t format : kYuvFormats) {
            TestPicture src(format, size[0], size[1], 1, true);
            src.randomize(rng);
            const std::vector<uint8_t> original = src.contents();
            for (uint32_t t = 0; t < 8; ++t) {
                // A quarter turn takes I422 to I420, which drops half the chroma rows, so turning
                // back cannot restore the picture.
                if (format == VANTREL_FORMAT_I422 && quarter(t)) continue;
                Rotated once(&engine, src.picture, t);
                ASSERT_EQ(once.result, RESULT_OK) << format << " " << t;
                // Unmirrored turns are undone by the rest of the circle: 1 by 3, 3 by 1, 2 by 2,
                // and 0 by 0 thanks to the modulo. For mirror plus 90, (x, y) goes to (h - 1 - y,
                // w - 1 - x), and doing the same on the turned picture gives (x, y) again.
                const uint32_t undo = (t & VANTREL_MIRROR) ? t : (4 - t) % 4;  // a mirrored turn is its own inverse
                Rotated back(&engine, once.pic.picture, undo);
                ASSERT_EQ(back.result, RESULT_OK);
                EXPECT_EQ(back.pic.contents(), original) << format << " transform " << t;
            }
            for (uint32_t t : {0u, 1u, 2u, 3u}) {
                if (format == VANTREL_FORMAT_I422) continue;
                Rotated a(&engine, src.picture, VANTREL_ROTATE_90);
                Rotated twice(&engine, a.pic.picture, VANTREL_ROTATE_90);
                Rotated half(&engine, src.picture, VANTREL_ROTATE_180);
                EXPECT_EQ(twice.pic.contents(), half.pic.contents()) << format;
                // Through I420 and back.
                TestPicture i420(VANTREL_FORMAT_I420, size[0], size[1]);
                // I444 stops after the half-turn check. Its repack to I420 averages chroma, so the
                // way through I420 would not give the same picture.
                if (format == VANTREL_FORMAT_I444) continue;
                // The same turn is reached by two ways: directly, and by repacking to I420,
                // turning, and repacking to the original layout. These 4:2:0 layouts hold the same
                // samples, so the bytes must agree.
                ASSERT_EQ(vantrel_repack(&engine, &src.picture, &i420.picture), RESULT_OK);
                Rotated viaI420(&engine, i420.picture, t);
                Rotated direct(&engine, src.picture, t);
                TestPicture back(format, direct.pic.picture.width, direct.pic.picture.height);
                ASSERT_EQ(vantrel_repack(&engine, &viaI420.pic.picture, &back.picture), RESULT_OK);
                EXPECT_EQ(direct.pic.contents(), back.contents()) << format << " transform " << t;
            }
        }
}

// I422 turned a quarter is I420: the turn of its I420 repack.
TEST(PictureRotate, I422QuarterTurnsGiveI420) {
    test_random::Rng rng(52);
    VantrelEngine_ engine;
    // The last size: chroma turned in blocks of 16 x 1024, with rests both ways.
    const uint32_t sizes[][2] = {{6, 1}, {6, 4}, {6, 7}, {2101, 37}};
    for (const auto& size : sizes)
        for (uint32_t t : {1u, 3u, 5u, 7u}) {
            const uint32_t w = size[0], h = size[1];
            TestPicture src(VANTREL_FORMAT_I422, w, h);
            src.randomize(rng);
            TestPicture i420(VANTREL_FORMAT_I420, w, h);
            ASSERT_EQ(vantrel_repack(&engine, &src.picture, &i420.picture), RESULT_OK);
            // The direct turn has to filter chroma while turning, and the other way filters first
            // in the repack. Equal bytes show that both average the same pairs of source rows,
            // also when the turn reverses their order.
            Rotated direct(&engine, src.picture, t), via(&engine, i420.picture, t);
            ASSERT_EQ(direct.result, RESULT_OK);
            EXPECT_EQ(direct.pic.contents(), via.pic.contents()) << w << "x" << h << " transform " << t;
        }
    // The destination has the right turned size, so its I422 format is the only reason for the
    // refusal.
    TestPicture src(VANTREL_FORMAT_I422, 6, 4), same(VANTREL_FORMAT_I422, 4, 6);
    EXPECT_EQ(vantrel_rotate(&engine, &src.picture, &same.picture, VANTREL_ROTATE_90), RESULT_UNSUPPORTED);
}

TEST(PictureRotate, Refusals) {
    VantrelEngine_ engine;
    // Both destinations have the size of a quarter turn, so each call below is wrong in one
    // respect only.
    TestPicture src(VANTREL_FORMAT_NV12, 6, 4), dst(VANTREL_FORMAT_NV12, 4, 6), other(VANTREL_FORMAT_I420, 4, 6);
    dst.fill(9);
    EXPECT_EQ(vantrel_rotate(nullptr, &src.picture, &dst.picture, 1), RESULT_INVALID_PARAM);
    // Eight is the first number past the valid transforms, 0 to 7.
    EXPECT_EQ(vantrel_rotate(&engine, &src.picture, &dst.picture, 8), RESULT_INVALID_PARAM);
    // A half turn keeps 6 x 4, so the 4 x 6 destination no longer fits.
    EXPECT_EQ(vantrel_rotate(&engine, &src.picture, &dst.picture, VANTREL_ROTATE_180), RESULT_INVALID_PARAM);
    EXPECT_EQ(vantrel_rotate(&engine, &src.picture, &other.picture, VANTREL_ROTATE_90), RESULT_UNSUPPORTED);
    // A mirror keeps size and format, which leaves the shared memory as the reason: a picture
    // cannot be turned in place.
    EXPECT_EQ(vantrel_rotate(&engine, &src.picture, &src.picture, VANTREL_MIRROR), RESULT_INVALID_PARAM);
    // The refused calls wrote nothing: 24 luma bytes and 2 x 3 chroma pairs of two bytes still
    // hold the fill value.
    EXPECT_EQ(dst.contents(), std::vector<uint8_t>(24 + 2 * 2 * 3, 9));
}

// The 4:2:0 chroma of I422 and I444: means of the samples each covers,
// rounded half up; an odd last row or column is its own mean.
TEST(PictureRepack, ChromaFilter) {
    VantrelEngine_ engine;
    TestPicture i422(VANTREL_FORMAT_I422, 3, 3);
    // At 3 x 3, I422 chroma is two columns by three rows and needs averaging down only. I444
    // chroma is 3 x 3 and needs it both ways.
    const uint8_t u422[3][2] = {{1, 10}, {2, 13}, {7, 255}};
    TestPicture i444(VANTREL_FORMAT_I444, 3, 3);
    const uint8_t u444[3][3] = {{1, 2, 9}, {2, 2, 0}, {200, 201, 50}};
    i422.fill(0), i444.fill(0);
    for (uint32_t r = 0; r < 3; ++r)
        for (uint32_t p = 1; p < 3; ++p)
            std::memcpy(i422.row(p, r), u422[r], 2), std::memcpy(i444.row(p, r), u444[r], 3);
    struct Case {
        TestPicture* src;
        uint8_t chroma[4];  // 2 x 2 samples
    };
    // Expected samples are listed row by row. The 255 stands alone in its row and must pass
    // through unchanged, and 200 with 201 tells rounding up from cutting off.
    const Case cases[] = {
        {&i422, {2, 12, 7, 255}},  // (1+2+1)/2, (10+13+1)/2; last row alone
        {&i444, {2, 5, 201, 50}},  // (1+2+2+2+2)/4, (9+0+1)/2; (200+201+1)/2, 50
    };
    for (const Case& c : cases)
        for (uint32_t format : {VANTREL_FORMAT_I420, VANTREL_FORMAT_NV21}) {
            TestPicture dst(format, 3, 3);
            ASSERT_EQ(vantrel_repack(&engine, &c.src->picture, &dst.picture), RESULT_OK);
            for (uint32_t r = 0; r < 2; ++r)
                for (uint32_t j = 0; j < 2; ++j) {
                    const uint8_t* row = dst.row(1, r);
                    // NV21 stores V before U, so U is the odd byte of each pair. In I420 plane 1
                    // is U alone.
                    const uint8_t u = format == VANTREL_FORMAT_NV21 ? row[2 * j + 1] : row[j];
                    EXPECT_EQ(u, c.chroma[2 * r + j]) << c.src->picture.format << " sample " << r << "," << j;
                }
        }
}

// Between the 4:2:0 layouts nothing is lost: any chain of repacks gives the
// picture back.
TEST(PictureRepack, FourTwoZeroLayoutsRoundTrip) {
    test_random::Rng rng(53);
    VantrelEngine_ engine;
    const uint32_t layouts[] = {VANTREL_FORMAT_I420, VANTREL_FORMAT_YV12, VANTREL_FORMAT_NV12, VANTREL_FORMAT_NV21};
    // The chroma widths come to 1, 3, 16 and 50, and the height of 3 gives two chroma rows, the
    // last covering a single luma row.
    for (uint32_t w : {1u, 6u, 31u, 100u})
        for (uint32_t from : layouts)
            for (uint32_t to : layouts) {
                TestPicture src(from, w, 3, 2, true, 1);
                src.randomize(rng);
                TestPicture mid(to, w, 3, 5), back(from, w, 3);
                ASSERT_EQ(vantrel_repack(&engine, &src.picture, &mid.picture), RESULT_OK);
                EXPECT_TRUE(mid.outsideIntact());
                ASSERT_EQ(vantrel_repack(&engine, &mid.picture, &back.picture), RESULT_OK);
                EXPECT_EQ(back.contents(), src.contents()) << from << "->" << to << " width " << w;
                // U stays U: the second plane of I420 is NV12's even bytes.
                if (to == VANTREL_FORMAT_NV12 && from == VANTREL_FORMAT_I420) {
                    // A round trip alone would miss U and V being swapped on the way out and again
                    // on the way back, so one sample of the middle picture is checked directly.
                    // Row 1 is the second chroma row.
                    EXPECT_EQ(mid.row(1, 1)[0], src.row(1, 1)[0]);
                }
            }
}

TEST(PictureRepack, Refusals) {
    VantrelEngine_ engine;
    TestPicture src(VANTREL_FORMAT_I444, 4, 4), i422(VANTREL_FORMAT_I422, 4, 4), rgb(VANTREL_FORMAT_RGBA, 4, 4),
        small(VANTREL_FORMAT_I420, 4, 2);
    EXPECT_EQ(vantrel_repack(&engine, &src.picture, &i422.picture), RESULT_UNSUPPORTED);
    // Size and source format are both wrong here, and the answer must be the one for the format.
    EXPECT_EQ(vantrel_repack(&engine, &rgb.picture, &small.picture), RESULT_UNSUPPORTED);
    // I444 to I420 is a supported pair, so only the differing heights, 4 and 2, are left to
    // refuse.
    EXPECT_EQ(vantrel_repack(&engine, &src.picture, &small.picture), RESULT_INVALID_PARAM);
    EXPECT_EQ(vantrel_repack(nullptr, &src.picture, &small.picture), RESULT_INVALID_PARAM);
}

}  // namespace
