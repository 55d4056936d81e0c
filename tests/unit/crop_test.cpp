/*
 * Checks VideoEngine::crop on planar 4:2:0 frames against a plain byte-by-byte model of the same
 * window. The table test crops random sources into a guarded buffer and compares it with the model
 * for accepted windows, or with its old fill for refused ones. The other tests count the copies
 * recorded by the fake companion, pin which refusal wins when two arguments are bad, and crop more
 * rows than 16 bits can count. The companion's call log outlives a single crop, so it is reset
 * before each counted one.
 */
#include <gtest/gtest.h>

#include <vector>

#include "support/fake_companion.h"
#include "support/guarded_buffer.h"
#include "support/test_random.h"
#include "video/video_engine.h"

namespace vantrel {
namespace {

// Field by field: on 64-bit builds the record's padding holds no value.
bool sameFields(const VideoFrame& a, const VideoFrame& b) {
    // data is compared as a pointer, so equality means the record was left alone and says nothing
    // about the pixels.
    return a.format == b.format && a.data == b.data && a.size == b.size && a.width == b.width && a.height == b.height;
}

// Reference window of a planar frame, plane by plane (U after V in memory).
std::vector<uint8_t> referenceCrop(const std::vector<uint8_t>& src, uint32_t ws, uint32_t hs, uint32_t left,
                                   uint32_t top, uint32_t wd, uint32_t hd) {
    std::vector<uint8_t> out(wd * hd * 3 / 2);
    for (uint32_t r = 0; r < hd; ++r)
        for (uint32_t c = 0; c < wd; ++c) out[r * wd + c] = src[(top + r) * ws + left + c];
    for (uint32_t plane = 0; plane < 2; ++plane) {
        // For a 64x48 source the chroma planes start at 3072 and 3840; for a 32x16 window they
        // start at 512 and 640. A window at left 8, top 4 begins 4 columns and 2 rows into each
        // chroma plane.
        const uint32_t so = ws * hs + plane * (ws * hs / 4);
        const uint32_t dof = wd * hd + plane * (wd * hd / 4);
        for (uint32_t r = 0; r < hd / 2; ++r)
            for (uint32_t c = 0; c < wd / 2; ++c)
                out[dof + r * (wd / 2) + c] = src[so + (top / 2 + r) * (ws / 2) + left / 2 + c];
    }
    return out;
}

struct CropCase {
    const char* what;
    uint32_t ws, hs, left, top, wd, hd;
    int32_t expected;
};

// Each refused row breaks one rule and keeps the others. In the wrapping rows 0xFFFFFFF0 + 32 is
// 16 and 0xFFFFFFF0 + 16 is 0 in 32 bits, so a bounds check on the wrapped sum would accept them.
// No row asks for the whole frame, because that is a plain copy which rewrites d.size.
const CropCase kCropCases[] = {
    {"inner window", 64, 48, 8, 4, 32, 16, RESULT_OK},
    {"full width", 64, 48, 0, 8, 64, 16, RESULT_OK},
    {"touches the right edge", 64, 48, 32, 0, 32, 16, RESULT_OK},
    {"touches the bottom edge", 64, 48, 0, 32, 32, 16, RESULT_OK},
    {"bottom-right corner", 64, 48, 48, 32, 16, 16, RESULT_OK},
    {"full height, narrow", 64, 48, 4, 0, 16, 48, RESULT_OK},
    {"left not a multiple of 4", 64, 48, 2, 0, 32, 16, RESULT_UNSUPPORTED},
    {"odd top", 64, 48, 0, 3, 32, 16, RESULT_UNSUPPORTED},
    {"past the right edge", 64, 48, 36, 0, 32, 16, RESULT_UNSUPPORTED},
    {"past the bottom edge", 64, 48, 0, 34, 32, 16, RESULT_UNSUPPORTED},
    {"wider destination", 64, 48, 0, 0, 68, 16, RESULT_UNSUPPORTED},
    {"taller destination", 64, 48, 0, 0, 32, 50, RESULT_UNSUPPORTED},
    {"left wraps 32 bits", 64, 48, 0xFFFFFFF0u, 0, 32, 16, RESULT_UNSUPPORTED},
    {"top wraps 32 bits", 64, 48, 0, 0xFFFFFFF0u, 32, 16, RESULT_UNSUPPORTED},
};

TEST(Crop, WindowsAndRefusals) {
    test_random::Rng rng(1);
    VideoEngine engine;
    for (const CropCase& c : kCropCases) {
        std::vector<uint8_t> src = rng.bytes(c.ws * c.hs * 3 / 2);
        const uint32_t dstSize = c.wd * c.hd * 3 / 2;
        GuardedBuffer dst(dstSize, 0, 0x77);
        VideoFrame s{VIDEO_FORMAT_YUV420, src.data(), static_cast<uint32_t>(src.size()), c.ws, c.hs};
        // The record claims 100 bytes more than the buffer has, so a crop that filled size bytes
        // instead of the window would run past the end.
        VideoFrame d{VIDEO_FORMAT_YUV420, dst.data(), dstSize + 100, c.wd, c.hd};
        const VideoFrame sBefore = s;
        EXPECT_EQ(engine.crop(&s, c.left, c.top, &d), c.expected) << c.what;
        EXPECT_EQ(d.size, dstSize + 100) << c.what << ": the destination's size is kept";
        EXPECT_TRUE(sameFields(s, sBefore)) << c.what;
        EXPECT_TRUE(dst.guardsIntact()) << c.what;
        if (c.expected == RESULT_OK) {
            EXPECT_EQ(dst.contents(), referenceCrop(src, c.ws, c.hs, c.left, c.top, c.wd, c.hd)) << c.what;
        } else {
            EXPECT_EQ(dst.contents(), std::vector<uint8_t>(dstSize, 0x77)) << c.what << ": untouched";
        }
    }
}

TEST(Crop, CopiesAreRowsOrWholePlanes) {
    std::vector<uint8_t> src(64 * 48 * 3 / 2), dst(64 * 48 * 3 / 2);
    VideoEngine engine;
    VideoFrame s{VIDEO_FORMAT_YUV420, src.data(), static_cast<uint32_t>(src.size()), 64, 48};
    // A narrow window takes one copy per row: 16 luma rows and 8 in each chroma plane, 32 in all.
    // At full width the rows are contiguous, so each plane is one copy.
    struct {
        uint32_t left, top, wd, hd;
        size_t copies;
    } cases[] = {{8, 4, 32, 16, 16 + 8 + 8}, {0, 8, 64, 16, 3}};
    for (auto& c : cases) {
        VideoFrame d{VIDEO_FORMAT_YUV420, dst.data(), c.wd * c.hd * 3 / 2, c.wd, c.hd};
        fake_companion::reset();
        ASSERT_EQ(engine.crop(&s, c.left, c.top, &d), RESULT_OK);
        auto calls = fake_companion::calls();
        EXPECT_EQ(calls.size(), c.copies);
        for (auto& call : calls) EXPECT_EQ(call.op, fake_companion::Op::Copy);
    }
}

TEST(Crop, ValidationComesFirst) {
    std::vector<uint8_t> src(64 * 48 * 3 / 2, 1);
    GuardedBuffer dst(32 * 16 * 3 / 2, 0, 0x77);
    VideoEngine engine;
    VideoFrame s{VIDEO_FORMAT_YUV420, src.data(), static_cast<uint32_t>(src.size()), 64, 48};
    VideoFrame badSrc{2, src.data(), static_cast<uint32_t>(src.size()), 64, 48};
    VideoFrame d{VIDEO_FORMAT_YUV420, dst.data(), 32 * 16 * 3 / 2, 32, 16};
    VideoFrame nullDst{VIDEO_FORMAT_YUV420, nullptr, 32 * 16 * 3 / 2, 32, 16};
    VideoFrame shortDst{VIDEO_FORMAT_YUV420, dst.data(), 32 * 16 * 3 / 2 - 1, 32, 16};
    // Both frames are bad here, and the result shows that the source's format is judged before the
    // destination's null data.
    EXPECT_EQ(engine.crop(&badSrc, 0, 0, &nullDst), RESULT_UNSUPPORTED);
    EXPECT_EQ(engine.crop(&s, 0, 0, &nullDst), RESULT_INVALID_PARAM);
    EXPECT_EQ(engine.crop(&s, 0, 0, &shortDst), RESULT_INVALID_PARAM);
    EXPECT_EQ(engine.crop(nullptr, 0, 0, &d), RESULT_INVALID_PARAM);
    EXPECT_EQ(engine.crop(&s, 0, 0, nullptr), RESULT_INVALID_PARAM);
    EXPECT_EQ(dst.contents(), std::vector<uint8_t>(dst.size(), 0x77));
}

TEST(Crop, TallFramesBeyondSixteenBitRowCounts) {
    // 16 x 70000 fits the data model; the window of 66000 rows is copied whole.
    const uint32_t ws = 32, hs = 70000, wd = 16, hd = 66000;
    test_random::Rng rng(3);
    std::vector<uint8_t> src = rng.bytes(ws * hs * 3 / 2);
    std::vector<uint8_t> dst(wd * hd * 3 / 2);
    VideoEngine engine;
    VideoFrame s{VIDEO_FORMAT_YUV420, src.data(), static_cast<uint32_t>(src.size()), ws, hs};
    VideoFrame d{VIDEO_FORMAT_YUV420, dst.data(), static_cast<uint32_t>(dst.size()), wd, hd};
    // A window narrower than its frame is copied row by row, here 66000 + 2 * 33000 = 132000
    // calls, too many to be worth logging. Cut to 16 bits, 66000 would be 464 rows, which the
    // comparison below would catch.
    fake_companion::setRecording(false);
    ASSERT_EQ(engine.crop(&s, 16, 2000, &d), RESULT_OK);
    fake_companion::reset();
    EXPECT_EQ(dst, referenceCrop(src, ws, hs, 16, 2000, wd, hd));
}

}  // namespace
}  // namespace vantrel
