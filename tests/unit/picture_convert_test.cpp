// vantrel_convert: the matrices' rule, the layouts, row order and strides,
// odd sizes, and its agreement with the seven exports' conversion.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "ext/ext_engine.h"
#include "ext/picture_ops.h"
#include "platform/cpu.h"
#include "support/test_pictures.h"
#include "support/test_random.h"
#include "video/video_engine.h"

namespace {

using vantrel::YuvToRgbMatrix;

// LayoutsRowOrderAndStrides converts from each of these, so a layout added here is held to its
// scalar BGRA result in every RGB format as well.
const uint32_t kYuvFormats[] = {VANTREL_FORMAT_I420, VANTREL_FORMAT_YV12, VANTREL_FORMAT_NV12,
                                VANTREL_FORMAT_NV21, VANTREL_FORMAT_I422, VANTREL_FORMAT_I444};
// LayoutsRowOrderAndStrides uses a format's distance from VANTREL_FORMAT_BGRA as its index into
// RGB_LAYOUTS, so a format listed here needs its entry at that position in the table.
const uint32_t kRgbFormats[] = {VANTREL_FORMAT_BGRA, VANTREL_FORMAT_RGBA,  VANTREL_FORMAT_ARGB,
                                VANTREL_FORMAT_ABGR, VANTREL_FORMAT_RGB24, VANTREL_FORMAT_BGR24};
// The running processor's kernels and the scalar references.
const uint32_t kEngineMasks[] = {vantrel::detectCpuFlags(), 0};

// Each call builds its own engine from the mask, so nothing carries over from one conversion to
// the next and two masks can be compared on equal terms.
int32_t convert(uint32_t mask, const VantrelPicture& src, const VantrelPicture& dst) {
    VantrelEngine_ engine(mask);
    return vantrel_convert(&engine, &src, &dst);
}

// The 13-bit sets are the rounded products of the matrices' exact
// coefficients (Kr, Kb) and the range's scales; the 6-bit BT.601 set is the
// seven exports' own.
TEST(PictureConvert, CoefficientsFollowFromTheMatrices) {
    // The test reads the coefficient tables directly through m, without converting a picture; kr
    // and kb are the red and blue luma weights from which the expected values are worked out.
    struct Case {
        const YuvToRgbMatrix& m;
        double kr, kb;
        bool full;
    };
    const Case cases[] = {
        {vantrel::YUV_BT601_FULL, 0.299, 0.114, true},    {vantrel::YUV_BT709_LIMITED, 0.2126, 0.0722, false},
        {vantrel::YUV_BT709_FULL, 0.2126, 0.0722, true},  {vantrel::YUV_BT2020_LIMITED, 0.2627, 0.0593, false},
        {vantrel::YUV_BT2020_FULL, 0.2627, 0.0593, true},
    };
    for (const Case& c : cases) {
        // The three luma weights sum to one, which gives green's. The scale 8192 is 2 to the 13th,
        // matching the shift checked below, and the rounding term 4096 is half of it.
        const double kg = 1 - c.kr - c.kb, s = 8192;
        // Limited range has 219 luma steps and 224 chroma steps to stretch over 255. For a limited
        // set the luma gain is 8192 * 255 / 219 = 9538.63, stored as 9539; full range keeps 8192.
        const double ys = c.full ? 1 : 255.0 / 219, cs = c.full ? 1 : 255.0 / 224;
        EXPECT_EQ(c.m.shift, 13u);
        EXPECT_EQ(c.m.rounding, 4096);
        EXPECT_EQ(c.m.lumaOffset, c.full ? 0 : 16);
        EXPECT_EQ(c.m.lumaGain, std::lround(ys * s));
        // For BT.601 full this is 2 * 0.886 * 8192 = 14516.2, so 14516.
        EXPECT_EQ(c.m.uToBlue, std::lround(2 * (1 - c.kb) * cs * s));
        EXPECT_EQ(c.m.vToRed, std::lround(2 * (1 - c.kr) * cs * s));
        // Both green terms are negative, and lround rounds to nearest on that side too: BT.601
        // full gives -0.344136 * 8192 = -2819.16, so -2819.
        EXPECT_EQ(c.m.uToGreen, std::lround(-2 * (1 - c.kb) * c.kb / kg * cs * s));
        EXPECT_EQ(c.m.vToGreen, std::lround(-2 * (1 - c.kr) * c.kr / kg * cs * s));
    }
}

// Here the set is chosen through the picture's matrix and range fields, as a caller would, so the
// selection is tested together with the arithmetic.
struct MatrixCase {
    const char* what;
    uint32_t matrix, range;
    double kr, kb;
};
// BT.601 limited is left out because its 6-bit set is too coarse to be held to the 13-bit bound;
// Bt601LimitedIsTheExportsConversion covers it.
const MatrixCase kMatrices[] = {
    {"BT.601 full", VANTREL_MATRIX_BT601, VANTREL_RANGE_FULL, 0.299, 0.114},
    {"BT.709 limited", VANTREL_MATRIX_BT709, VANTREL_RANGE_LIMITED, 0.2126, 0.0722},
    {"BT.709 full", VANTREL_MATRIX_BT709, VANTREL_RANGE_FULL, 0.2126, 0.0722},
    {"BT.2020 limited", VANTREL_MATRIX_BT2020_NCL, VANTREL_RANGE_LIMITED, 0.2627, 0.0593},
    {"BT.2020 full", VANTREL_MATRIX_BT2020_NCL, VANTREL_RANGE_FULL, 0.2627, 0.0593},
};

// Every 13-bit set lands within 0.52 of the exact matrix's value (0.5 of
// rounding plus the coefficients' own error) over a grid of the whole cube,
// and gives black 0 and white 255 at the ends of its range.
TEST(PictureConvert, ThirteenBitMatricesRoundTheExactValue) {
    for (const MatrixCase& c : kMatrices) {
        std::vector<uint8_t> y, u, v;
        // 52 luma steps by 16 by 16 chroma steps make 13312 pixels. Both strides divide 255, so
        // the extremes 0 and 255 are included, but neutral chroma 128 is not (119 is followed by
        // 136); the black and white check further down supplies it.
        for (int a = 0; a < 256; a += 5)
            for (int b = 0; b < 256; b += 17)
                for (int d = 0; d < 256; d += 17)
                    y.push_back(uint8_t(a)), u.push_back(uint8_t(b)), v.push_back(uint8_t(d));
        const uint32_t n = uint32_t(y.size());
        // One row of 4:4:4 gives every grid point its own pixel with its own chroma, so pixel i of
        // the output belongs to entry i of y, u and v.
        TestPicture src(VANTREL_FORMAT_I444, n, 1), dst(VANTREL_FORMAT_RGB24, n, 1);
        std::memcpy(src.row(0, 0), y.data(), n);
        std::memcpy(src.row(1, 0), u.data(), n);
        std::memcpy(src.row(2, 0), v.data(), n);
        src.picture.matrix = c.matrix;
        src.picture.range = c.range;
        ASSERT_EQ(convert(0, src.picture, dst.picture), RESULT_OK);
        const bool full = c.range == VANTREL_RANGE_FULL;
        const double kg = 1 - c.kr - c.kb;
        double worst = 0;
        for (uint32_t i = 0; i < n; ++i) {
            // Luma outside the nominal range is not clamped here: limited y = 0 becomes -18.6 and
            // still takes part in the sums, as only the final channel is clamped.
            const double yy = full ? y[i] : (y[i] - 16) * 255.0 / 219;
            const double cs = full ? 1 : 255.0 / 224;
            const double pb = (u[i] - 128) * cs, pr = (v[i] - 128) * cs;
            const double rgb[3] = {yy + 2 * (1 - c.kr) * pr,
                                   yy - 2 * (1 - c.kb) * c.kb / kg * pb - 2 * (1 - c.kr) * c.kr / kg * pr,
                                   yy + 2 * (1 - c.kb) * pb};
            for (int ch = 0; ch < 3; ++ch) {
                // The output is a byte, so the exact value has to be clamped to 0..255 first;
                // otherwise saturated colours would count as large errors.
                const double ideal = std::fmin(255, std::fmax(0, rgb[ch]));
                worst = std::fmax(worst, std::fabs(dst.row(0, 0)[3 * i + ch] - ideal));
            }
        }
        EXPECT_LT(worst, 0.52) << c.what;

        // Chroma 128 is neutral, so only luma counts: in limited range 16 gives 0 and 235 gives
        // 219 * 255 / 219 = 255. These two must be exact, not merely within the bound.
        TestPicture ends(VANTREL_FORMAT_I444, 2, 1), out(VANTREL_FORMAT_RGB24, 2, 1);
        ends.fill(128);
        ends.row(0, 0)[0] = full ? 0 : 16;
        ends.row(0, 0)[1] = full ? 255 : 235;
        ends.picture.matrix = c.matrix;
        ends.picture.range = c.range;
        ASSERT_EQ(convert(0, ends.picture, out.picture), RESULT_OK);
        const uint8_t expected[6] = {0, 0, 0, 255, 255, 255};
        EXPECT_EQ(std::memcmp(out.row(0, 0), expected, 6), 0) << c.what;
    }
}

// BT.601 limited to B, G, R, x bottom-up is the seven exports' conversion:
// the same blue, green and red bytes, alpha 255 where they write green.
TEST(PictureConvert, Bt601LimitedIsTheExportsConversion) {
    test_random::Rng rng(41);
    const uint32_t sizes[][2] = {{16, 16}, {48, 32}, {200, 18}, {640, 360}};
    for (const auto& size : sizes) {
        const uint32_t w = size[0], h = size[1];
        // Random bytes also fall outside the limited range, so the clamping of both conversions is
        // compared too. All sizes are even, which makes each chroma plane exactly w * h / 4 bytes.
        std::vector<uint8_t> planar = rng.bytes(size_t(w) * h * 3 / 2);  // Y, V, U
        std::vector<uint8_t> legacy(size_t(w) * h * 4);
        VideoFrame in = {VIDEO_FORMAT_YUV420, planar.data(), uint32_t(planar.size()), w, h};
        VideoFrame out = {VIDEO_FORMAT_RGB32, legacy.data(), uint32_t(legacy.size()), w, h};
        vantrel::VideoEngine video;
        ASSERT_EQ(video.convertToRgb32(&in, &out), RESULT_OK);
        for (uint32_t mask : kEngineMasks)
            for (uint32_t format : {VANTREL_FORMAT_I420, VANTREL_FORMAT_YV12}) {
                VantrelPicture src;
                vantrel_picture_init(&src, format, w, h);
                const bool yv12 = format == VANTREL_FORMAT_YV12;
                src.plane[0] = planar.data();
                // I420 and YV12 describe the same memory here; only the plane indices of U and V
                // swap. For 16x16, V starts at byte 256 and U at 320 of 384. Swapping them would
                // exchange the chroma and the colours would no longer match.
                src.plane[yv12 ? 1 : 2] = planar.data() + size_t(w) * h;          // V
                src.plane[yv12 ? 2 : 1] = planar.data() + size_t(w) * h * 5 / 4;  // U
                src.stride[0] = w;
                src.stride[1] = src.stride[2] = w / 2;
                src.matrix = VANTREL_MATRIX_BT601;
                // No padding is asked for, so the rows lie back to back and one running index can
                // walk the whole picture alongside the legacy buffer.
                TestPicture dst(VANTREL_FORMAT_BGRA, w, h, 0, true);
                ASSERT_EQ(convert(mask, src, dst.picture), RESULT_OK);
                // Bottom-up: the first row in memory is the bottom line in both.
                const uint8_t* mine = dst.row(0, h - 1);
                for (size_t i = 0; i < size_t(w) * h; ++i) {
                    // Only three bytes are compared because the fourth differs by design; it is
                    // checked on its own below.
                    ASSERT_EQ(std::memcmp(mine + 4 * i, legacy.data() + 4 * i, 3), 0)
                        << w << "x" << h << " pixel " << i;
                    ASSERT_EQ(mine[4 * i + 3], 255);
                }
            }
    }
}

// Every layout holds the same three colours, alpha 255; every row order,
// padding and misalignment the same pixels, nothing outside the rows
// written; every variant the reference's bytes.
TEST(PictureConvert, LayoutsRowOrderAndStrides) {
    test_random::Rng rng(42);
    const uint32_t sizes[][2] = {{1, 1}, {2, 3}, {5, 3}, {33, 7}, {70, 4}, {257, 2}};
    for (const auto& size : sizes)
        for (uint32_t yuv : kYuvFormats) {
            // Source and destination get different padding and misalignment, so a kernel that used
            // one side's stride or alignment for the other would show up.
            TestPicture src(yuv, size[0], size[1], 3, false, 1);
            src.randomize(rng);
            src.picture.matrix = VANTREL_MATRIX_BT709;
            // The scalar BGRA result, tightly packed and top-down, is the one reference for all
            // RGB layouts, row orders and masks of this source.
            TestPicture bgra(VANTREL_FORMAT_BGRA, size[0], size[1]);
            ASSERT_EQ(convert(0, src.picture, bgra.picture), RESULT_OK);
            const std::vector<uint8_t> reference = bgra.contents();
            for (uint32_t rgb : kRgbFormats)
                for (uint32_t mask : kEngineMasks)
                    for (bool bottomUp : {false, true}) {
                        TestPicture dst(rgb, size[0], size[1], 5, bottomUp, 3);
                        ASSERT_EQ(convert(mask, src.picture, dst.picture), RESULT_OK);
                        EXPECT_TRUE(dst.outsideIntact()) << rgb;
                        const vantrel::RgbLayoutInfo& l = vantrel::RGB_LAYOUTS[rgb - VANTREL_FORMAT_BGRA];
                        // The contents are compared by pixel number with a top-down reference, so
                        // they must come in picture order and without padding even when the rows
                        // are stored bottom-up.
                        const std::vector<uint8_t> got = dst.contents();
                        for (size_t i = 0; i < size_t(size[0]) * size[1]; ++i) {
                            const uint8_t* b = &reference[4 * i];
                            // The reference is stored B, G, R, A and is reordered here to R, G, B,
                            // A, the numbering that order[k] uses for byte k of a pixel. For BGRA
                            // that means 2, 1, 0, 3; in the three-byte layouts the alpha entry is
                            // not reached.
                            const uint8_t channel[4] = {b[2], b[1], b[0], 255};  // R, G, B, A
                            for (uint32_t k = 0; k < l.bytesPerPixel; ++k)
                                ASSERT_EQ(got[i * l.bytesPerPixel + k], channel[l.order[k]])
                                    << yuv << "->" << rgb << " " << size[0] << "x" << size[1] << " pixel " << i;
                        }
                    }
        }
}

// Chroma of 4:2:0 and 4:2:2 colours every pixel it covers, odd sides
// included: the same bytes as the 4:4:4 picture with each sample repeated.
TEST(PictureConvert, SubsampledChromaIsReplicated) {
    test_random::Rng rng(43);
    const uint32_t sizes[][2] = {{1, 1}, {3, 5}, {7, 2}, {66, 9}};
    for (const auto& size : sizes)
        for (uint32_t yuv : {VANTREL_FORMAT_I420, VANTREL_FORMAT_I422}) {
            const uint32_t w = size[0], h = size[1];
            TestPicture src(yuv, w, h);
            src.randomize(rng);
            TestPicture full(VANTREL_FORMAT_I444, w, h);
            // 4:2:0 shares a chroma row between two lines, 4:2:2 has one for each line. In a 3x5
            // 4:2:0 picture the pixel at x = 2, row 4 takes sample 1 of chroma row 2, so the odd
            // last column and row have samples of their own.
            const uint32_t sy = yuv == VANTREL_FORMAT_I420 ? 1 : 0;
            for (uint32_t r = 0; r < h; ++r) {
                std::memcpy(full.row(0, r), src.row(0, r), w);
                for (uint32_t p = 1; p < 3; ++p)
                    for (uint32_t x = 0; x < w; ++x) full.row(p, r)[x] = src.row(p, r >> sy)[x / 2];
            }
            for (uint32_t m : {VANTREL_MATRIX_BT601, VANTREL_MATRIX_BT2020_NCL}) {
                src.picture.matrix = full.picture.matrix = m;
                for (uint32_t mask : kEngineMasks) {
                    // Both pictures go through the same mask, so a difference can only come from
                    // how the chroma is spread over the pixels.
                    TestPicture a(VANTREL_FORMAT_RGBA, w, h), b(VANTREL_FORMAT_RGBA, w, h);
                    ASSERT_EQ(convert(mask, src.picture, a.picture), RESULT_OK);
                    ASSERT_EQ(convert(mask, full.picture, b.picture), RESULT_OK);
                    EXPECT_EQ(a.contents(), b.contents()) << yuv << " " << w << "x" << h;
                }
            }
        }
}

// NV12, NV21 and YV12 convert as their I420 repack does.
TEST(PictureConvert, EveryFourTwoZeroLayoutIsI420Repacked) {
    test_random::Rng rng(44);
    for (uint32_t format : {VANTREL_FORMAT_NV12, VANTREL_FORMAT_NV21, VANTREL_FORMAT_YV12})
        for (uint32_t w : {1u, 9u, 64u}) {
            // The source is padded and bottom-up while the I420 picture is packed and top-down, so
            // repacking has to carry the row order over for the results to agree.
            TestPicture src(format, w, 5, 2, true);
            src.randomize(rng);
            src.picture.range = VANTREL_RANGE_FULL;
            TestPicture i420(VANTREL_FORMAT_I420, w, 5);
            VantrelEngine_ engine;
            ASSERT_EQ(vantrel_repack(&engine, &src.picture, &i420.picture), RESULT_OK);
            // The second conversion takes its range from the I420 picture, so it must be given the
            // source's range or the two would use different coefficients.
            i420.picture.range = VANTREL_RANGE_FULL;
            TestPicture a(VANTREL_FORMAT_ABGR, w, 5), b(VANTREL_FORMAT_ABGR, w, 5);
            ASSERT_EQ(vantrel_convert(&engine, &src.picture, &a.picture), RESULT_OK);
            ASSERT_EQ(vantrel_convert(&engine, &i420.picture, &b.picture), RESULT_OK);
            EXPECT_EQ(a.contents(), b.contents()) << format << " width " << w;
        }
}

TEST(PictureConvert, RefusalsWriteNothing) {
    TestPicture src(VANTREL_FORMAT_I420, 8, 8), dst(VANTREL_FORMAT_BGRA, 8, 8);
    TestPicture yuvDst(VANTREL_FORMAT_I444, 8, 8), small(VANTREL_FORMAT_BGRA, 8, 6);
    VantrelEngine_ engine;
    // Copying a VantrelPicture copies its plane pointers, not the pixels. The altered descriptions
    // still refer to the buffers of src and dst, which the loop checks.
    VantrelPicture badMatrix = src.picture;
    badMatrix.matrix = 4;
    VantrelPicture overlapping = dst.picture;
    overlapping.plane[0] = src.picture.plane[0];
    // A row of 8 four-byte pixels is 32 bytes, so the stride is valid and only the shared memory
    // is left to refuse.
    overlapping.stride[0] = 32;
    VantrelPicture badDst = dst.picture;
    badDst.plane[0] = nullptr;
    struct Case {
        const char* what;
        VantrelEngine* engine;
        const VantrelPicture *src, *dst;
        int32_t result;
    };
    // Some rows also fix the order of checks. The bad matrix with a bad destination must report
    // the source's error, and the RGB source, which is its own destination, must be refused for
    // its format rather than for the overlap.
    const Case cases[] = {
        {"no engine", nullptr, &src.picture, &dst.picture, RESULT_INVALID_PARAM},
        {"no source", &engine, nullptr, &dst.picture, RESULT_INVALID_PARAM},
        {"source before destination", &engine, &badMatrix, &badDst, RESULT_UNSUPPORTED},
        {"bad destination", &engine, &src.picture, &badDst, RESULT_INVALID_PARAM},
        {"RGB source", &engine, &dst.picture, &dst.picture, RESULT_UNSUPPORTED},
        {"YUV destination", &engine, &src.picture, &yuvDst.picture, RESULT_UNSUPPORTED},
        {"sizes differ", &engine, &src.picture, &small.picture, RESULT_INVALID_PARAM},
        {"planes overlap", &engine, &src.picture, &overlapping, RESULT_INVALID_PARAM},
    };
    // Both pictures are refilled for each case, so a stray write in one cannot hide or cause a
    // failure in the next. The destination must still hold all 8 * 8 * 4 = 256 bytes of 7.
    for (const Case& c : cases) {
        src.fill(100);
        dst.fill(7);
        const std::vector<uint8_t> before = src.contents();
        EXPECT_EQ(vantrel_convert(c.engine, c.src, c.dst), c.result) << c.what;
        EXPECT_EQ(src.contents(), before) << c.what;
        EXPECT_EQ(dst.contents(), std::vector<uint8_t>(8 * 8 * 4, 7)) << c.what;
    }
}

}  // namespace
