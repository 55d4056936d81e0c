// The picture description: validation, sizes, tight layouts and crop views.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "ext/picture.h"
#include "vantrel_ext.h"

namespace {

using vantrel::PictureRole;
using vantrel::validatePicture;

struct SizeCase {
    uint32_t format, width, height;
    size_t bytes;
};

TEST(Picture, TightSizesRoundChromaSidesUp) {
    // Odd sides show the rounding. I420 at 5 x 3 has chroma planes of 3 x 2, so 15 + 6 + 6. NV21
    // at 7 x 1 has four pairs in one row, so 7 + 8. The largest picture at four bytes a pixel
    // takes 2^30 bytes, which still fits a 32-bit size_t.
    const SizeCase cases[] = {
        {VANTREL_FORMAT_I420, 4, 4, 16 + 4 + 4},
        {VANTREL_FORMAT_I420, 5, 3, 15 + 6 + 6},
        {VANTREL_FORMAT_YV12, 1, 1, 3},
        {VANTREL_FORMAT_NV12, 5, 3, 15 + 12},
        {VANTREL_FORMAT_NV21, 7, 1, 7 + 8},
        {VANTREL_FORMAT_I422, 5, 3, 15 + 9 + 9},
        {VANTREL_FORMAT_I444, 5, 3, 45},
        {VANTREL_FORMAT_BGRA, 3, 2, 24},
        {VANTREL_FORMAT_RGB24, 3, 2, 18},
        {VANTREL_FORMAT_BGR24, 16384, 16384, 3u * 16384 * 16384},
        {VANTREL_FORMAT_ABGR, 16384, 16384, 4u * 16384 * 16384},
    };
    for (const SizeCase& c : cases) {
        size_t bytes = 0;
        ASSERT_EQ(vantrel_picture_size(c.format, c.width, c.height, &bytes), RESULT_OK) << c.format;
        EXPECT_EQ(bytes, c.bytes) << c.format << " " << c.width << "x" << c.height;
    }
    // The 7 is a marker: the last check shows that none of the failing calls wrote to the output.
    size_t bytes = 7;
    EXPECT_EQ(vantrel_picture_size(99, 4, 4, &bytes), RESULT_UNSUPPORTED);
    EXPECT_EQ(vantrel_picture_size(VANTREL_FORMAT_I420, 0, 4, &bytes), RESULT_INVALID_PARAM);
    // The limit is 16384 a side, which the table above accepts, so 16385 is the first size
    // refused.
    EXPECT_EQ(vantrel_picture_size(VANTREL_FORMAT_I420, 4, 16385, &bytes), RESULT_INVALID_PARAM);
    EXPECT_EQ(vantrel_picture_size(VANTREL_FORMAT_I420, 4, 4, nullptr), RESULT_INVALID_PARAM);
    EXPECT_EQ(bytes, 7u);
}

TEST(Picture, FillLaysPlanesOutInOrder) {
    std::vector<uint8_t> buffer(64);
    VantrelPicture p;
    // The capacity of 27 is exact: 15 luma bytes and two rows of three chroma pairs. The call
    // below with 26 is one byte short.
    ASSERT_EQ(vantrel_picture_fill(&p, VANTREL_FORMAT_NV12, 5, 3, buffer.data(), 27), RESULT_OK);
    EXPECT_EQ(p.structSize, sizeof(VantrelPicture));
    EXPECT_EQ(p.plane[0], buffer.data());
    EXPECT_EQ(p.stride[0], 5);
    EXPECT_EQ(p.plane[1], buffer.data() + 15);
    EXPECT_EQ(p.stride[1], 6);
    // Planes the format does not have are set to null.
    EXPECT_EQ(p.plane[2], nullptr);
    EXPECT_EQ(p.matrix, uint32_t(VANTREL_MATRIX_UNSPECIFIED));
    EXPECT_EQ(p.range, uint32_t(VANTREL_RANGE_LIMITED));
    EXPECT_EQ(validatePicture(&p, PictureRole::Source), RESULT_OK);

    // Kept to show that a failing fill leaves the caller's description as it was, byte for byte.
    VantrelPicture untouched = p;
    EXPECT_EQ(vantrel_picture_fill(&p, VANTREL_FORMAT_NV12, 5, 3, buffer.data(), 26), RESULT_BUFFER_TOO_SMALL);
    EXPECT_EQ(vantrel_picture_fill(&p, VANTREL_FORMAT_NV12, 5, 3, nullptr, 64), RESULT_INVALID_PARAM);
    EXPECT_EQ(vantrel_picture_fill(&p, 0, 5, 3, buffer.data(), 64), RESULT_UNSUPPORTED);
    EXPECT_EQ(vantrel_picture_fill(&p, VANTREL_FORMAT_NV12, 5, 0, buffer.data(), 64), RESULT_INVALID_PARAM);
    EXPECT_EQ(std::memcmp(&p, &untouched, sizeof p), 0);
}

// Each case breaks one field of a valid I420 picture.
TEST(Picture, ValidationNamesTheFirstFault) {
    std::vector<uint8_t> buffer(64 * 64 * 2);
    VantrelPicture good;
    ASSERT_EQ(vantrel_picture_fill(&good, VANTREL_FORMAT_I420, 16, 16, buffer.data(), buffer.size()), RESULT_OK);
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*spoil)(VantrelPicture&);
        int32_t result;
    };
    // The values sit just past the limits. At 16 x 16 a chroma row is 8 bytes, so a stride of 7 is
    // refused, and a luma row is 16, so -15 is too small in magnitude. The most negative stride
    // has no positive counterpart, so a check that simply negates it would overflow.
    const Case cases[] = {
        {"structSize", [](VantrelPicture& p) { p.structSize -= 1; }, RESULT_INVALID_PARAM},
        {"format", [](VantrelPicture& p) { p.format = 7; }, RESULT_UNSUPPORTED},
        {"width 0", [](VantrelPicture& p) { p.width = 0; }, RESULT_INVALID_PARAM},
        {"height above the limit", [](VantrelPicture& p) { p.height = 16385; }, RESULT_INVALID_PARAM},
        {"bad format before bad size", [](VantrelPicture& p) { p.format = 0, p.width = 0; }, RESULT_UNSUPPORTED},
        {"matrix", [](VantrelPicture& p) { p.matrix = 3; }, RESULT_UNSUPPORTED},
        {"range", [](VantrelPicture& p) { p.range = 2; }, RESULT_UNSUPPORTED},
        {"null chroma plane", [](VantrelPicture& p) { p.plane[2] = nullptr; }, RESULT_INVALID_PARAM},
        {"stride below a row", [](VantrelPicture& p) { p.stride[1] = 7; }, RESULT_INVALID_PARAM},
        {"negative stride below a row", [](VantrelPicture& p) { p.stride[0] = -15; }, RESULT_INVALID_PARAM},
        {"rows before the address space",
         [](VantrelPicture& p) {
             // Sixteen rows at -1024 reach 15 * 1024 = 15360 bytes below the first one, further
             // down than address 4096 allows. The pointer is made up and only its value is
             // examined.
             p.plane[0] = reinterpret_cast<uint8_t*>(uintptr_t(4096));
             p.stride[0] = -1024;
         },
         RESULT_INVALID_PARAM},
        {"rows past the address space", [](VantrelPicture& p) { p.stride[0] = PTRDIFF_MAX / 8; }, RESULT_INVALID_PARAM},
        {"the most negative stride", [](VantrelPicture& p) { p.stride[0] = PTRDIFF_MIN; }, RESULT_INVALID_PARAM},
    };
    EXPECT_EQ(validatePicture(&good, PictureRole::Source), RESULT_OK);
    EXPECT_EQ(validatePicture(nullptr, PictureRole::Source), RESULT_INVALID_PARAM);
    for (const Case& c : cases) {
        // Each case starts from a fresh copy of the valid picture, so faults do not add up.
        VantrelPicture p = good;
        c.spoil(p);
        EXPECT_EQ(validatePicture(&p, PictureRole::Destination), c.result) << c.what;
    }
    // Matrix and range mean nothing to RGB pictures; planes past the
    // format's are ignored.
    VantrelPicture rgb;
    ASSERT_EQ(vantrel_picture_fill(&rgb, VANTREL_FORMAT_RGB24, 16, 16, buffer.data(), buffer.size()), RESULT_OK);
    rgb.matrix = 77;
    rgb.range = 9;
    // This stride would be refused in a planar format, but RGB24 has only plane 0.
    rgb.stride[1] = 1;
    EXPECT_EQ(validatePicture(&rgb, PictureRole::Destination), RESULT_OK);
    // A bottom-up picture: its last row first, a negative stride.
    rgb.plane[0] += 15 * 48;
    // A row is 16 * 3 = 48 bytes. Plane 0 now points at the last row in memory, 15 rows in, and
    // the stride steps back to the start of the buffer, so the rows cover the same bytes as
    // before.
    rgb.stride[0] = -48;
    EXPECT_EQ(validatePicture(&rgb, PictureRole::Destination), RESULT_OK);
}

TEST(Picture, MatrixFiveIsBt601AndUnspecifiedFollowsTheSize) {
    struct Case {
        uint32_t matrix, width, height, effective;
    };
    // For an unspecified matrix the cases mark the border: 1024 x 576 still counts as BT.601, and
    // going past it in one direction is enough for BT.709, as 720 x 578 and 1280 x 544 show. A
    // matrix that is given holds whatever the size.
    const Case cases[] = {
        {VANTREL_MATRIX_UNSPECIFIED, 720, 576, VANTREL_MATRIX_BT601},
        {VANTREL_MATRIX_UNSPECIFIED, 1024, 576, VANTREL_MATRIX_BT601},
        {VANTREL_MATRIX_UNSPECIFIED, 720, 578, VANTREL_MATRIX_BT709},
        {VANTREL_MATRIX_UNSPECIFIED, 1280, 544, VANTREL_MATRIX_BT709},
        {VANTREL_MATRIX_UNSPECIFIED, 3840, 2160, VANTREL_MATRIX_BT709},
        {5, 1920, 1080, VANTREL_MATRIX_BT601},
        {VANTREL_MATRIX_BT2020_NCL, 16, 16, VANTREL_MATRIX_BT2020_NCL},
    };
    for (const Case& c : cases) {
        VantrelPicture p;
        // Init takes no buffer, so the matrix is worked out here from the description alone, with
        // no pixels behind it.
        vantrel_picture_init(&p, VANTREL_FORMAT_I420, c.width, c.height);
        p.matrix = c.matrix;
        EXPECT_EQ(vantrel::effectiveMatrix(p), c.effective) << c.matrix << " " << c.width << "x" << c.height;
    }
}

TEST(Picture, CropIsAPointerOffset) {
    std::vector<uint8_t> buffer(4096);
    struct Case {
        uint32_t format, x, y, w, h;
        int32_t result;
        ptrdiff_t offset[3];  // of each plane's first byte, on success
    };
    // A 10 x 6 picture, tight.
    const Case cases[] = {
        {VANTREL_FORMAT_I420, 2, 4, 7, 2, RESULT_OK, {42, 60 + 11, 75 + 11}},
        {VANTREL_FORMAT_YV12, 0, 0, 10, 6, RESULT_OK, {0, 60, 75}},
        {VANTREL_FORMAT_NV21, 4, 2, 6, 4, RESULT_OK, {24, 60 + 10 + 4, 0}},
        {VANTREL_FORMAT_I422, 2, 3, 8, 3, RESULT_OK, {32, 60 + 16, 90 + 16}},
        {VANTREL_FORMAT_I444, 3, 5, 7, 1, RESULT_OK, {53, 60 + 53, 120 + 53}},
        {VANTREL_FORMAT_RGBA, 3, 1, 7, 5, RESULT_OK, {52, 0, 0}},
        {VANTREL_FORMAT_RGB24, 9, 5, 1, 1, RESULT_OK, {177, 0, 0}},
        {VANTREL_FORMAT_I420, 1, 0, 2, 2, RESULT_UNSUPPORTED, {}},
        {VANTREL_FORMAT_I420, 0, 1, 2, 2, RESULT_UNSUPPORTED, {}},
        {VANTREL_FORMAT_I422, 0, 1, 2, 2, RESULT_OK, {10, 65, 95}},
        {VANTREL_FORMAT_NV12, 2, 0, 9, 2, RESULT_INVALID_PARAM, {}},
        {VANTREL_FORMAT_I444, 0, 6, 1, 1, RESULT_INVALID_PARAM, {}},
        {VANTREL_FORMAT_I444, 0, 0, 0, 1, RESULT_INVALID_PARAM, {}},
        {VANTREL_FORMAT_I444, 4294967295u, 0, 2, 1, RESULT_INVALID_PARAM, {}},
    };
    for (const Case& c : cases) {
        VantrelPicture p, w;
        ASSERT_EQ(vantrel_picture_fill(&p, c.format, 10, 6, buffer.data(), buffer.size()), RESULT_OK);
        p.matrix = VANTREL_MATRIX_BT709;
        // A recognisable pattern, so that a refused crop can be shown to leave the output as it
        // was.
        std::memset(&w, 0x5A, sizeof w);
        VantrelPicture before = w;
        ASSERT_EQ(vantrel_picture_crop(&p, c.x, c.y, c.w, c.h, &w), c.result) << c.format << " " << c.x << "," << c.y;
        if (c.result != RESULT_OK) {
            EXPECT_EQ(std::memcmp(&w, &before, sizeof w), 0);
            continue;
        }
        EXPECT_EQ(w.width, c.w);
        EXPECT_EQ(w.height, c.h);
        EXPECT_EQ(w.matrix, uint32_t(VANTREL_MATRIX_BT709));
        for (uint32_t i = 0; i < vantrel::planeCount(c.format); ++i) {
            EXPECT_EQ(w.plane[i] - buffer.data(), c.offset[i]) << c.format << " plane " << i;
            // A crop keeps the strides of the whole picture, since its rows lie in the same
            // memory.
            EXPECT_EQ(w.stride[i], p.stride[i]);
        }
        // The view must pass as a picture of its own, so that it can be used wherever a whole one
        // can.
        EXPECT_EQ(validatePicture(&w, PictureRole::Source), RESULT_OK);
    }
    // In place, and bottom-up: rows counted from the top of the picture.
    VantrelPicture p;
    ASSERT_EQ(vantrel_picture_fill(&p, VANTREL_FORMAT_BGRA, 10, 6, buffer.data(), buffer.size()), RESULT_OK);
    p.plane[0] += 5 * 40;
    p.stride[0] = -40;
    // Source and output are the same object here. Row 0 is at 5 * 40 = 200, two rows down the
    // picture is 200 - 80 = 120, and one BGRA pixel adds 4, which gives the 124 expected below.
    ASSERT_EQ(vantrel_picture_crop(&p, 1, 2, 3, 3, &p), RESULT_OK);
    EXPECT_EQ(p.plane[0] - buffer.data(), 3 * 40 + 4);
    EXPECT_EQ(vantrel_picture_crop(&p, 0, 0, 1, 1, nullptr), RESULT_INVALID_PARAM);
}

}  // namespace
