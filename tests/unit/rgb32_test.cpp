/*
 * Feeds planar frames to VideoEngine::convertToRgb32 and compares the output with fixed byte
 * values or with the per-pixel formula rgb_pixel::expected. PixelExamples ties that formula to a
 * table of written-out numbers, and the later tests then rely on it for random and graded
 * pictures. Two conventions run through the checks: the chroma plane after luma is V, and rows
 * come out bottom-up. The remaining tests cover the frame records themselves: the destination size
 * is rewritten on success, while a refusal leaves both records and the buffer as they were.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kernels/rgb_pixel.h"
#include "platform/cpu.h"
#include "support/fake_companion.h"
#include "support/guarded_buffer.h"
#include "support/test_random.h"
#include "video/video_engine.h"

namespace vantrel {
namespace {

// Field by field: on 64-bit builds the record's padding holds no value.
bool sameFields(const VideoFrame& a, const VideoFrame& b) {
    return a.format == b.format && a.data == b.data && a.size == b.size && a.width == b.width && a.height == b.height;
}

// A planar frame of w x h; the plane after luma is V, the last one U.
struct PlanarFrame {
    uint32_t width, height;
    std::vector<uint8_t> bytes;
    // The bytes start at zero. Width and height have to be even for the chroma planes to be half
    // as wide and high: 16 x 16 takes 384 bytes, with V at 256 and U at 320.
    PlanarFrame(uint32_t w, uint32_t h) : width(w), height(h), bytes(w * h * 3 / 2) {}
    uint8_t* luma() { return bytes.data(); }
    uint8_t* v() { return bytes.data() + width * height; }
    uint8_t* u() { return bytes.data() + width * height * 5 / 4; }
    // The record points into bytes and owns nothing, so the PlanarFrame must outlive it.
    VideoFrame record() {
        return {VIDEO_FORMAT_YUV420, bytes.data(), static_cast<uint32_t>(bytes.size()), width, height};
    }
};

// The running processor's kernels and the scalar reference.
const uint32_t kEngineMasks[] = {detectCpuFlags(), 0};

struct PixelCase {
    const char* what;
    uint8_t y, u, v;
    // The fourth byte repeats green instead of holding alpha or zero, so bytes 1 and 3 agree in
    // each table row.
    uint8_t bytes[4];  // blue, green, red, green
};

// The grey rows fit (y - 16) * 74 / 64, cut down to an integer and clamped to 0 to 255. Luma 235
// gives 16206 / 64 = 253.2 and is stored as 253, luma 255 gives 276 and is clamped to 255, and
// luma 0 goes negative and becomes 0.
const PixelCase kPixelCases[] = {
    {"black", 16, 128, 128, {0, 0, 0, 0}},
    {"studio white is not 255", 235, 128, 128, {253, 253, 253, 253}},
    {"296 / 64 drops its remainder", 20, 128, 128, {4, 4, 4, 4}},
    {"luma 255", 255, 128, 128, {255, 255, 255, 255}},
    {"luma 0", 0, 128, 128, {0, 0, 0, 0}},
    {"U (last plane) drives blue", 128, 255, 128, {255, 79, 129, 79}},
    {"V (plane after luma) drives red", 128, 128, 255, {129, 26, 255, 26}},
    {"saturated blue sum", 255, 255, 128, {255, 226, 255, 226}},
    {"studio-range red", 81, 90, 240, {0, 0, 253, 0}},
    {"most negative sums", 0, 0, 0, {0, 135, 0, 135}},
};

TEST(Rgb32, PixelExamples) {
    for (uint32_t mask : kEngineMasks) {
        VideoEngine engine(mask);
        for (const PixelCase& c : kPixelCases) {
            PlanarFrame src(16, 16);
            std::memset(src.luma(), c.y, 16 * 16);
            std::memset(src.u(), c.u, 8 * 8);
            std::memset(src.v(), c.v, 8 * 8);
            std::vector<uint8_t> dst(16 * 16 * 4, 0x11);
            VideoFrame s = src.record();
            VideoFrame d{VIDEO_FORMAT_RGB32, dst.data(), 16 * 16 * 4, 16, 16};
            ASSERT_EQ(engine.convertToRgb32(&s, &d), RESULT_OK) << c.what;
            const auto formula = rgb_pixel::expected(c.y, c.u, c.v);
            // Checks the formula against the table without involving the engine. If this fails,
            // the expected values of the tests built on the formula are in doubt, not the
            // conversion.
            EXPECT_EQ(std::memcmp(formula.data(), c.bytes, 4), 0) << c.what << ": table and formula";
            for (uint32_t p = 0; p < 16 * 16; ++p)
                ASSERT_EQ(std::memcmp(dst.data() + 4 * p, c.bytes, 4), 0)
                    << c.what << ", pixel " << p << ", mask " << mask;
        }
    }
}

// Source row r lands in destination row h - 1 - r.
TEST(Rgb32, RowsAreWrittenBottomUp) {
    VideoEngine engine;
    {
        // The first luma row white, the rest black: only the last row in
        // memory lights up.
        PlanarFrame src(16, 16);
        std::memset(src.luma(), 16, 16 * 16);
        std::memset(src.luma(), 235, 16);
        std::memset(src.v(), 128, 2 * 8 * 8);  // V and U
        std::vector<uint8_t> dst(16 * 16 * 4, 0x11);
        VideoFrame s = src.record();
        VideoFrame d{VIDEO_FORMAT_RGB32, dst.data(), 16 * 16 * 4, 16, 16};
        ASSERT_EQ(engine.convertToRgb32(&s, &d), RESULT_OK);
        for (uint32_t row = 0; row < 16; ++row)
            for (uint32_t i = 0; i < 16 * 4; ++i) ASSERT_EQ(dst[row * 64 + i], row == 15 ? 253 : 0) << "row " << row;
    }
    {
        // Every source row a grey of its own.
        const uint32_t w = 32, h = 48;
        PlanarFrame src(w, h);
        // The last row, r = 47, has luma 204, so no grey is clamped, and a step of 4 in luma moves
        // the result by more than 4. Neighbouring rows therefore differ, and a row written to the
        // wrong place is noticed.
        for (uint32_t r = 0; r < h; ++r) std::memset(src.luma() + r * w, int(16 + 4 * r), w);
        std::memset(src.v(), 128, 2 * (w / 2) * (h / 2));
        std::vector<uint8_t> dst(w * h * 4);
        VideoFrame s = src.record();
        VideoFrame d{VIDEO_FORMAT_RGB32, dst.data(), w * h * 4, w, h};
        ASSERT_EQ(engine.convertToRgb32(&s, &d), RESULT_OK);
        for (uint32_t r = 0; r < h; ++r) {
            const uint8_t grey = rgb_pixel::expected(int(16 + 4 * r), 128, 128)[0];
            // One byte identifies the row, since each row is a single grey. Source row 0 is looked
            // up at byte 47 * 32 * 4 = 6016.
            EXPECT_EQ(dst[(h - 1 - r) * w * 4], grey) << "source row " << r;
        }
    }
}

// Random frames against the formula, pixel by pixel; widths that are not
// multiples of 8 have their last columns converted too.
TEST(Rgb32, EveryColumnIsConverted) {
    // 20 leaves 4 columns after two groups of 8, and 1366 leaves 6 after 170 groups; 24 and 16
    // leave none. Height 18 gives an odd number of chroma rows, 9.
    const struct { uint32_t width, height; } sizes[] = {{20, 16}, {1366, 32}, {24, 18}, {16, 16}};
    test_random::Rng rng(41);
    for (uint32_t mask : kEngineMasks) {
        VideoEngine engine(mask);
        for (const auto& size : sizes) {
            const uint32_t w = size.width, h = size.height;
            PlanarFrame src(w, h);
            rng.fill(src.bytes.data(), src.bytes.size());
            GuardedBuffer dst(w * h * 4);
            VideoFrame s = src.record();
            VideoFrame d{VIDEO_FORMAT_RGB32, dst.data(), w * h * 4, w, h};
            ASSERT_EQ(engine.convertToRgb32(&s, &d), RESULT_OK);
            EXPECT_TRUE(dst.guardsIntact());
            for (uint32_t r = 0; r < h; ++r)
                for (uint32_t c = 0; c < w; ++c) {
                    // Each 2 x 2 block of luma shares one chroma sample. With w = 20, row 3 and
                    // column 5 give 1 * 10 + 2 = 12. The index follows the source row; only the
                    // destination offset below is flipped.
                    const uint32_t chroma = (r / 2) * (w / 2) + c / 2;
                    const auto want = rgb_pixel::expected(src.luma()[r * w + c], src.u()[chroma], src.v()[chroma]);
                    ASSERT_EQ(std::memcmp(dst.data() + ((h - 1 - r) * w + c) * 4, want.data(), 4), 0)
                        << w << "x" << h << " row " << r << " column " << c << " mask " << mask;
                }
        }
    }
}

// The destination's size becomes w * h * 4 whatever it was; nothing past
// that is written, nothing is allocated or copied, and the engine's state
// is left alone.
TEST(Rgb32, SizeIsWrittenBack) {
    const uint32_t w = 16, h = 16, bytes = w * h * 4;
    VideoEngine engine;
    PlanarFrame src(w, h);
    GuardedBuffer dst(bytes + 100);
    VideoFrame s = src.record();
    const VideoFrame sBefore = s;
    VideoFrame d{VIDEO_FORMAT_RGB32, dst.data(), bytes + 100, w, h};
    // There is no fixture here to clear the recorder, so calls left by earlier tests or by the
    // setup above must go before the conversion is measured.
    fake_companion::reset();
    ASSERT_EQ(engine.convertToRgb32(&s, &d), RESULT_OK);
    EXPECT_EQ(d.size, bytes);
    EXPECT_TRUE(sameFields(s, sBefore));
    EXPECT_TRUE(fake_companion::calls().empty());
    EXPECT_EQ(engine.scratch(), nullptr);
    EXPECT_EQ(engine.scratchCapacity(), 0u);
    for (uint32_t i = bytes; i < bytes + 100; ++i) ASSERT_EQ(dst[i], GuardedBuffer::kCanary);
    EXPECT_TRUE(dst.guardsIntact());
}

// srcData and dstData set to false mean a null pointer. The source size is not part of a case: the
// test derives it from the source dimensions as a planar frame.
struct RefusalCase {
    const char* what;
    uint32_t srcFormat, srcWidth, srcHeight;
    bool srcData;
    uint32_t dstFormat, dstWidth, dstHeight, dstSize;
    bool dstData;
    int32_t expected;
};

// A 32 x 32 source is 1536 bytes, its RGB32 picture 4096.
const RefusalCase kRefusals[] = {
    {"planar destination with a planar size", 3, 32, 32, true, 3, 32, 32, 1536, true, RESULT_INVALID_PARAM},
    {"planar destination one byte short", 4, 32, 32, true, 4, 32, 32, 4095, true, RESULT_INVALID_PARAM},
    {"rgb destination one byte short", 3, 32, 32, true, 7, 32, 32, 4095, true, RESULT_INVALID_PARAM},
    {"narrower destination", 3, 32, 32, true, 7, 16, 32, 4096, true, RESULT_INVALID_PARAM},
    {"shorter destination", 3, 32, 32, true, 7, 32, 16, 4096, true, RESULT_INVALID_PARAM},
    {"wider destination", 3, 32, 32, true, 7, 48, 32, 8192, true, RESULT_INVALID_PARAM},
    {"taller destination", 3, 32, 32, true, 7, 32, 48, 8192, true, RESULT_INVALID_PARAM},
    {"unsupported destination format", 3, 32, 32, true, 5, 32, 32, 4096, true, RESULT_UNSUPPORTED},
    {"unsupported source format", 2, 32, 32, true, 7, 32, 32, 4096, true, RESULT_UNSUPPORTED},
    {"source first: its code, not the null destination's", 2, 32, 32, true, 7, 32, 32, 4096, false, RESULT_UNSUPPORTED},
    {"source without data", 3, 32, 32, false, 7, 32, 32, 4096, true, RESULT_INVALID_PARAM},
};

// The first case offers 1536 bytes, enough for a planar 32 x 32 frame, and is still refused
// because the output takes 4 bytes per pixel whatever the destination's code. In the cases with
// unequal dimensions the destination is large enough for its own picture (48 x 32 needs 6144 of
// its 8192 bytes), so the dimensions alone decide.
TEST(Rgb32, RefusalsTouchNothing) {
    VideoEngine engine;
    for (const RefusalCase& c : kRefusals) {
        std::vector<uint8_t> src(c.srcWidth * c.srcHeight * 3 / 2, 128);
        GuardedBuffer dst(c.dstSize, 0, 0x77);
        VideoFrame s{c.srcFormat, c.srcData ? src.data() : nullptr, static_cast<uint32_t>(src.size()), c.srcWidth,
                     c.srcHeight};
        VideoFrame d{c.dstFormat, c.dstData ? dst.data() : nullptr, c.dstSize, c.dstWidth, c.dstHeight};
        const VideoFrame sBefore = s, dBefore = d;
        EXPECT_EQ(engine.convertToRgb32(&s, &d), c.expected) << c.what;
        EXPECT_TRUE(sameFields(s, sBefore)) << c.what;
        EXPECT_TRUE(sameFields(d, dBefore)) << c.what;
        EXPECT_TRUE(dst.contents() == std::vector<uint8_t>(c.dstSize, 0x77)) << c.what;
        EXPECT_TRUE(dst.guardsIntact()) << c.what;
    }
}

// Codes 3 and 4 read alike, and so does a source of code 7 that passes
// validation; the destination's code only has to pass validation.
TEST(Rgb32, FormatCodesAreReadAlike) {
    test_random::Rng rng(42);
    const uint32_t w = 32, h = 16, bytes = w * h * 4;
    // Sized for the case that declares the source as RGB32, 2048 bytes. The conversion takes its
    // planar picture from the first 768 bytes whichever code is declared, so one expected result
    // serves the three cases.
    std::vector<uint8_t> src = rng.bytes(bytes);
    VideoEngine engine;
    std::vector<uint8_t> want(bytes);
    VideoFrame s{VIDEO_FORMAT_YUV420, src.data(), w * h * 3 / 2, w, h};
    VideoFrame d{VIDEO_FORMAT_RGB32, want.data(), bytes, w, h};
    ASSERT_EQ(engine.convertToRgb32(&s, &d), RESULT_OK);
    const struct {
        uint32_t srcFormat, srcSize, dstFormat;
    } cases[] = {{VIDEO_FORMAT_YUV420_ALT, w * h * 3 / 2, VIDEO_FORMAT_RGB32},
                 {VIDEO_FORMAT_RGB32, bytes, VIDEO_FORMAT_RGB32},
                 {VIDEO_FORMAT_YUV420, w * h * 3 / 2, VIDEO_FORMAT_YUV420}};
    for (const auto& c : cases) {
        std::vector<uint8_t> got(bytes);
        VideoFrame sc{c.srcFormat, src.data(), c.srcSize, w, h};
        VideoFrame dc{c.dstFormat, got.data(), bytes, w, h};
        ASSERT_EQ(engine.convertToRgb32(&sc, &dc), RESULT_OK) << c.srcFormat << " to " << c.dstFormat;
        EXPECT_TRUE(got == want) << c.srcFormat << " to " << c.dstFormat;
    }
}

}  // namespace
}  // namespace vantrel
