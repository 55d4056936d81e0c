/*
 * Checks which frame descriptions are accepted and where the planes of a planar frame start. A
 * table of descriptions runs through validateVideoFrame, each with its expected result code; a
 * null frame is tested apart because the loop passes a real one each time. One worked size then
 * checks planarLayout.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "video/video_frame.h"

namespace vantrel {
namespace {

// The only memory behind the data pointer, even where size claims 0xFFFFFFFF bytes, so validation
// must not read the samples.
uint8_t g_byte;

struct ValidationCase {
    const char* what;
    uint32_t format;
    bool hasData;
    uint32_t size;
    uint32_t width;
    uint32_t height;
    int32_t expected;
};

// Codes 3 and 4 need width * height * 3 / 2 bytes, code 7 needs width * height * 4. Null data or a
// bad width is reported ahead of a bad format. At 16 x 53687092 the 1288490208 bytes needed would
// fit, but width * height * 5 is 4294967360, 64 past 2^32, and is refused; two rows fewer give
// 4294967200 and pass.
const ValidationCase kCases[] = {
    {"planar 16x16, exact size", 3, true, 384, 16, 16, RESULT_OK},
    {"planar 16x16, one byte short", 3, true, 383, 16, 16, RESULT_INVALID_PARAM},
    {"alternate planar code", 4, true, 384, 16, 16, RESULT_OK},
    {"alternate planar, short", 4, true, 383, 16, 16, RESULT_INVALID_PARAM},
    {"rgb 16x16, exact size", 7, true, 1024, 16, 16, RESULT_OK},
    {"rgb 16x16, one byte short", 7, true, 1023, 16, 16, RESULT_INVALID_PARAM},
    {"rgb with only a planar size", 7, true, 384, 16, 16, RESULT_INVALID_PARAM},
    {"larger buffer than needed", 3, true, 100000, 16, 16, RESULT_OK},
    {"width 14", 3, true, 100000, 14, 16, RESULT_INVALID_PARAM},
    {"height 14", 3, true, 100000, 16, 14, RESULT_INVALID_PARAM},
    {"width 17", 3, true, 100000, 17, 16, RESULT_INVALID_PARAM},
    {"height 17", 3, true, 100000, 16, 17, RESULT_INVALID_PARAM},
    {"width 0", 3, true, 100000, 0, 16, RESULT_INVALID_PARAM},
    {"height 0", 3, true, 100000, 16, 0, RESULT_INVALID_PARAM},
    {"format 2", 2, true, 384, 16, 16, RESULT_UNSUPPORTED},
    {"format 0", 0, true, 384, 16, 16, RESULT_UNSUPPORTED},
    {"format 5", 5, true, 100000, 16, 16, RESULT_UNSUPPORTED},
    {"format 6", 6, true, 100000, 16, 16, RESULT_UNSUPPORTED},
    {"format 8", 8, true, 100000, 16, 16, RESULT_UNSUPPORTED},
    {"format 0xFFFFFFFF", 0xFFFFFFFFu, true, 100000, 16, 16, RESULT_UNSUPPORTED},
    {"null data, good format", 3, false, 384, 16, 16, RESULT_INVALID_PARAM},
    {"null data, bad format", 2, false, 384, 16, 16, RESULT_INVALID_PARAM},
    {"bad width beats bad format", 2, true, 384, 15, 16, RESULT_INVALID_PARAM},
    // Products that would wrap in 32 bits: 65536 x 65536 x 3 / 2 wraps to 0.
    {"area wraps 32 bits", 3, true, 0, 65536, 65536, RESULT_INVALID_PARAM},
    {"rgb size wraps 32 bits", 7, true, 0, 32768, 32768, RESULT_INVALID_PARAM},
    {"w*h*5 just past 32 bits", 3, true, 0xFFFFFFFFu, 16, 53687092, RESULT_INVALID_PARAM},
    {"w*h*5 just inside 32 bits", 3, true, 0xFFFFFFFFu, 16, 53687090, RESULT_OK},
    {"huge even width", 3, true, 0xFFFFFFFFu, 0xFFFFFFFEu, 16, RESULT_INVALID_PARAM},
};

TEST(ValidateVideoFrame, Table) {
    for (const ValidationCase& c : kCases) {
        VideoFrame f{c.format, c.hasData ? &g_byte : nullptr, c.size, c.width, c.height};
        EXPECT_EQ(validateVideoFrame(&f), c.expected) << c.what;
    }
}

TEST(ValidateVideoFrame, NullFrame) { EXPECT_EQ(validateVideoFrame(nullptr), RESULT_INVALID_PARAM); }

TEST(PlanarLayout, PlanesFollowLumaThenVThenU) {
    // Each chroma plane is 32 * 24 = 768 bytes, so U starts at 3072 + 768 = 3840 and the frame
    // ends at 4608.
    const PlanarLayout p = planarLayout(64, 48);
    EXPECT_EQ(p.lumaSize, 3072u);
    EXPECT_EQ(p.vOffset, 3072u);
    EXPECT_EQ(p.uOffset, 3840u);
    EXPECT_EQ(p.chromaSize, 768u);
    EXPECT_EQ(p.frameSize, 4608u);
}

}  // namespace
}  // namespace vantrel
