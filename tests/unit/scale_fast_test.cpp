#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "platform/cpu.h"
#include "support/guarded_buffer.h"
#include "support/test_random.h"
#include "video/scale_fast.h"
#include "video/video_engine.h"

namespace vantrel {
namespace {

size_t frameBytes(size_t w, size_t h) { return w * h * 3 / 2; }

// Source row read for output row i, and the two columns averaged for
// output column j, written out as the closed forms of each step.
struct Sampling {
    std::function<size_t(size_t)> row;
    std::function<size_t(size_t)> column;
    size_t half;
};

struct FastCase {
    const char* what;
    uint32_t ws, hs, wd, hd;
    Sampling sampling;
};

void expectPlane(const uint8_t* src, size_t srcStride, const uint8_t* dst, size_t columns, size_t rows,
                 const Sampling& s, const char* what, const char* plane) {
    for (size_t i = 0; i < rows; ++i)
        for (size_t j = 0; j < columns; ++j) {
            const uint8_t* row = src + s.row(i) * srcStride;
            const size_t x = s.column(j);
            const int expected = (row[x] + row[x + s.half] + 1) >> 1;
            ASSERT_EQ(dst[i * columns + j], expected) << what << " " << plane << " (" << i << ", " << j << ")";
        }
}

TEST(FastDownscale, RowsAndColumnsRead) {
    const FastCase cases[] = {
        {"step 2", 1920, 1080, 960, 540, {[](size_t i) { return 2 * i + 1; }, [](size_t j) { return 2 * j; }, 1}},
        {"step 3", 1920, 1080, 640, 360, {[](size_t i) { return 3 * i + 1; }, [](size_t j) { return 3 * j; }, 1}},
        // clang-format off
        {"step 1.5", 1920, 1080, 1280, 720,
         {[](size_t i) { return 3 * i / 2; }, [](size_t j) { return 3 * j / 2; }, 0}},
        // clang-format on
        {"step 4", 256, 144, 64, 36, {[](size_t i) { return 4 * i + 2; }, [](size_t j) { return 4 * j; }, 2}},
    };
    test_random::Rng rng(61);
    for (const FastCase& c : cases) {
        std::vector<uint8_t> src = rng.bytes(frameBytes(c.ws, c.hs));
        GuardedBuffer dst(frameBytes(c.wd, c.hd), 0, 0x11);
        VideoEngine engine;
        VideoFrame s{VIDEO_FORMAT_YUV420, src.data(), static_cast<uint32_t>(src.size()), c.ws, c.hs};
        VideoFrame d{VIDEO_FORMAT_YUV420, dst.data(), static_cast<uint32_t>(dst.size()) + 8, c.wd, c.hd};
        ASSERT_EQ(engine.resample(&s, &d), RESULT_OK) << c.what;
        EXPECT_EQ(d.size, dst.size() + 8) << c.what;
        EXPECT_TRUE(dst.guardsIntact()) << c.what;
        const size_t sa = size_t(c.ws) * c.hs, da = size_t(c.wd) * c.hd;
        expectPlane(src.data(), c.ws, dst.data(), c.wd, c.hd, c.sampling, c.what, "luma");
        expectPlane(src.data() + sa, c.ws / 2, dst.data() + da, c.wd / 2, c.hd / 2, c.sampling, c.what, "V");
        expectPlane(src.data() + sa * 5 / 4, c.ws / 2, dst.data() + da * 5 / 4, c.wd / 2, c.hd / 2, c.sampling, c.what,
                    "U");
    }
}

// 64 x 48 to 48 x 36: step 1.3333334 gives stepFixed 1365, which falls
// behind the exact multiples: output 3 reads row and column 3, not 4.
TEST(FastDownscale, TruncatedStepFallsBehind) {
    std::vector<uint8_t> src(frameBytes(64, 48));
    // Luma sample (y, x) = y * 64 + x, low byte; rows and columns below 4
    // identify themselves.
    for (size_t y = 0; y < 48; ++y)
        for (size_t x = 0; x < 64; ++x) src[y * 64 + x] = static_cast<uint8_t>(y * 16 + x % 16);
    std::vector<uint8_t> dst(frameBytes(48, 36));
    VideoEngine engine;
    VideoFrame s{VIDEO_FORMAT_YUV420, src.data(), static_cast<uint32_t>(src.size()), 64, 48};
    VideoFrame d{VIDEO_FORMAT_YUV420, dst.data(), static_cast<uint32_t>(dst.size()), 48, 36};
    ASSERT_EQ(engine.resample(&s, &d), RESULT_OK);
    const size_t expected[] = {0, 1, 2, 3, 5, 6, 7, 9};
    for (size_t i = 0; i < 8; ++i)
        for (size_t j = 0; j < 8; ++j)
            EXPECT_EQ(dst[i * 48 + j], static_cast<uint8_t>(expected[i] * 16 + expected[j] % 16)) << i << ", " << j;
}

// Every output row reads source row halfStep + ((stepFixed * i) >> 10):
// rows marked with their number, long enough for the fraction to wrap many
// times.
TEST(FastDownscale, EveryRowAtItsPosition) {
    const struct {
        int32_t ws, hs, wd, hd, stepFixed, halfStep;
    } cases[] = {
        {1024, 768, 768, 576, 1365, 0},  {1920, 1080, 1280, 720, 1536, 0}, {2000, 1200, 800, 480, 2560, 1},
        {1920, 1080, 640, 360, 3072, 1}, {1600, 1200, 1200, 900, 1365, 0}, {448, 1400, 64, 200, 7168, 3},
    };
    const VideoKernels k = selectVideoKernels(detectCpuFlags());
    for (const auto& c : cases) {
        std::vector<uint8_t> src(frameBytes(c.ws, c.hs));
        for (size_t y = 0; y < size_t(c.hs); ++y) std::memset(&src[y * c.ws], int(y * 7 % 251), size_t(c.ws));
        std::vector<uint8_t> dst(frameBytes(c.wd, c.hd));
        FastScaleJob job{src.data(), c.ws, c.hs, dst.data(), c.wd, c.hd};
        ASSERT_EQ(fastDownscale(&job, k), RESULT_OK) << c.ws << "x" << c.hs;
        for (size_t i = 0; i < size_t(c.hd); ++i) {
            const size_t y = size_t(c.halfStep) + ((size_t(c.stepFixed) * i) >> 10);
            ASSERT_EQ(dst[i * c.wd + size_t(c.wd) / 2], y * 7 % 251) << c.ws << "x" << c.hs << ", row " << i;
        }
    }
}

// The routine fits any reduction: unequal aspects give black bands, rows
// for a wider source and columns for a taller one.  Both into 32 x 32, with
// the picture at step 2 and bands of 4 luma samples on both sides.
TEST(FastDownscale, BandsAroundTheFittedPicture) {
    const struct {
        const char* what;
        int32_t ws, hs;
        bool rowBands;  // bands above and below, else left and right
    } cases[] = {
        // rW 2 >= rH 1.5: full width; 32 / 1.3333334 rounds to 24 in single
        // precision: top band 4 rows, picture 24, bottom band 4.
        {"wider source", 64, 48, true},
        // rW 1.5 < rH 2: full height; 32 * 0.75 = 24 columns from column 4.
        {"taller source", 48, 64, false},
    };
    test_random::Rng rng(62);
    const VideoKernels k = selectVideoKernels(0);
    for (const auto& c : cases) {
        std::vector<uint8_t> src = rng.bytes(frameBytes(c.ws, c.hs));
        GuardedBuffer dst(frameBytes(32, 32), 0, 0x11);
        FastScaleJob job{src.data(), c.ws, c.hs, dst.data(), 32, 32};
        ASSERT_EQ(fastDownscale(&job, k), RESULT_OK) << c.what;
        EXPECT_TRUE(dst.guardsIntact()) << c.what;
        const uint8_t* out = dst.data();
        // Destination (r, c) across the bands: the position along the banded
        // direction, and the picture's own coordinates.
        for (size_t r = 0; r < 32; ++r)
            for (size_t col = 0; col < 32; ++col) {
                const size_t across = c.rowBands ? r : col;
                const uint8_t v = out[r * 32 + col];
                if (across < 4 || across >= 28) {
                    EXPECT_EQ(v, 0) << c.what << ": " << r << ", " << col;
                } else {
                    const size_t pr = c.rowBands ? r - 4 : r, pc = c.rowBands ? col : col - 4;
                    const uint8_t* row = src.data() + (2 * pr + 1) * size_t(c.ws);
                    EXPECT_EQ(v, (row[2 * pc] + row[2 * pc + 1] + 1) >> 1) << c.what << ": " << r << ", " << col;
                }
            }
        for (size_t plane = 0; plane < 2; ++plane) {
            const uint8_t* chroma = out + 1024 + plane * 256;
            for (size_t r = 0; r < 16; ++r)
                for (size_t col = 0; col < 16; ++col) {
                    const size_t across = c.rowBands ? r : col;
                    if (across < 2 || across >= 14) {
                        EXPECT_EQ(chroma[r * 16 + col], 128) << c.what << " " << plane << ": " << r << ", " << col;
                    }
                }
        }
    }
}

// Ratios equal in single precision but not exactly: a band of two luma
// rows below the picture.  Planned only: the frames would take 500 MB.
TEST(FastDownscale, NearlyEqualRatiosLeaveABand) {
    uint8_t byte = 0;
    const struct {
        int32_t ws, hs, wd, hd;
        bool fullWidth;
        int32_t offset, pictureSize;
    } cases[] = {
        {14300, 12432, 13412, 11660, true, 0, 11658},
        {1920, 1080, 960, 540, true, 0, 540},  // exactly equal: no band
        {64, 48, 32, 32, true, 4, 24},
        {48, 64, 32, 32, false, 4, 24},
    };
    for (const auto& c : cases) {
        FastScaleJob job{&byte, c.ws, c.hs, &byte, c.wd, c.hd};
        FastPlan plan;
        ASSERT_EQ(planFastDownscale(&job, &plan), RESULT_OK) << c.ws << "x" << c.hs;
        EXPECT_EQ(plan.fullWidth, c.fullWidth) << c.ws << "x" << c.hs;
        EXPECT_EQ(plan.offset, c.offset) << c.ws << "x" << c.hs;
        EXPECT_EQ(plan.pictureSize, c.pictureSize) << c.ws << "x" << c.hs;
    }
    // The resample rule sends that pair to the fast path.
    EXPECT_EQ(14300.0f / 12432.0f, 13412.0f / 11660.0f);
    EXPECT_NE(int64_t(14300) * 11660, int64_t(13412) * 12432);
}

TEST(FastDownscale, RefusalsWriteNothing) {
    std::vector<uint8_t> src(frameBytes(64, 48), 9);
    const VideoKernels k = selectVideoKernels(0);
    const struct {
        const char* what;
        int32_t ws, hs, wd, hd;
        bool nullSrc, nullDst;
    } cases[] = {
        {"null source", 64, 48, 32, 24, true, false},           {"null destination", 64, 48, 32, 24, false, true},
        {"taller destination", 64, 16, 32, 24, false, false},   {"wider destination", 16, 48, 32, 24, false, false},
        {"destination width 30", 64, 48, 30, 24, false, false}, {"destination height 18", 64, 48, 32, 18, false, false},
        {"source width 62", 62, 48, 32, 24, false, false},
    };
    EXPECT_EQ(fastDownscale(nullptr, k), RESULT_UNSUPPORTED);
    for (const auto& c : cases) {
        GuardedBuffer dst(frameBytes(32, 24), 0, 0x22);
        FastScaleJob job{c.nullSrc ? nullptr : src.data(), c.ws, c.hs, c.nullDst ? nullptr : dst.data(), c.wd, c.hd};
        EXPECT_EQ(fastDownscale(&job, k), RESULT_UNSUPPORTED) << c.what;
        EXPECT_EQ(dst.contents(), std::vector<uint8_t>(frameBytes(32, 24), 0x22)) << c.what;
    }
}

// Rows wider than 2^21 samples: stepFixed * j passes 2^31 and the positions
// must be carried in 64 bits to stay on the source row.
TEST(FastDownscale, WideRowsKeepTheirPositions) {
    const int32_t ws = 2097160, hs = 8, wd = 1048580, hd = 4;
    std::vector<uint8_t> src(frameBytes(ws, hs));
    test_random::Rng rng(63);
    rng.fill(src.data(), src.size());
    GuardedBuffer dst(frameBytes(wd, hd), 0, 0x22);
    FastScaleJob job{src.data(), ws, hs, dst.data(), wd, hd};
    ASSERT_EQ(fastDownscale(&job, selectVideoKernels(detectCpuFlags())), RESULT_OK);
    EXPECT_TRUE(dst.guardsIntact());
    const uint8_t* out = dst.data();
    for (size_t i = 0; i < size_t(hd); ++i)
        for (size_t j = size_t(wd) - 64; j < size_t(wd); ++j) {
            const uint8_t* row = src.data() + (2 * i + 1) * size_t(ws);
            ASSERT_EQ(out[i * wd + j], (row[2 * j] + row[2 * j + 1] + 1) >> 1) << i << ", " << j;
        }
    const uint8_t* chromaSrc = src.data() + size_t(ws) * hs;
    const uint8_t* chromaDst = out + size_t(wd) * hd;
    const size_t j = size_t(wd) / 2 - 1;
    EXPECT_EQ(chromaDst[j], (chromaSrc[ws / 2 + 2 * j] + chromaSrc[ws / 2 + 2 * j + 1] + 1) >> 1);
}

}  // namespace
}  // namespace vantrel
