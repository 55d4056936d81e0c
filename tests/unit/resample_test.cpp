/*
 * Runs VideoEngine::resample and checks its result code, the destination bytes and the scratch
 * buffer left in the engine. Expected bytes come from generalReference and fastReference, which
 * call the scaling routines directly with selectVideoKernels(0), so whatever kernels the engine
 * picks have to agree with them byte for byte. Allocations are read from fake_companion, a
 * recorder shared between tests that can also be told to fail a request; the Resample fixture
 * therefore resets it before and after each test. Destinations are often prefilled with a marker
 * value, which shows whether a refused call wrote anything.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#if defined(__i386__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

#include "platform/cpu.h"
#include "support/fake_companion.h"
#include "support/guarded_buffer.h"
#include "support/test_random.h"
#include "video/scale_fast.h"
#include "video/scale_general.h"
#include "video/video_engine.h"

namespace vantrel {
namespace {

using fake_companion::Op;

// Luma takes w * h bytes and the two chroma planes a quarter of that each, so 64 x 48 is 4608. The
// product w * h * 3 is formed in 32 bits; 16 x 30000000 gives 1440000000, which still fits.
uint32_t frameBytes(uint32_t w, uint32_t h) { return w * h * 3 / 2; }

// The general scaler's output, plane by plane through the scalar kernels.
std::vector<uint8_t> generalReference(const std::vector<uint8_t>& src, int32_t ws, int32_t hs, int32_t wd, int32_t hd) {
    uint32_t need = 0;
    // EXPECT rather than ASSERT, because ASSERT needs a void function and this one returns the
    // picture. The size is asked once, for the luma dimensions, and the same scratch then serves
    // the chroma planes.
    EXPECT_EQ(computeScratchSize(ws, hs, wd, hd, &need), 0);
    std::vector<uint8_t> scratch(need), dst(frameBytes(wd, hd));
    const VideoKernels k = selectVideoKernels(0);
    // Offsets of luma, the last plane and the middle plane, in that order: for 64 x 48 they are 0,
    // 3840 and 3072. Both arrays use the same order, so plane p is scaled onto its counterpart.
    const int32_t so[3] = {0, ws * hs * 5 / 4, ws * hs}, dof[3] = {0, wd * hd * 5 / 4, wd * hd};
    for (int p = 0; p < 3; ++p) {
        const int32_t d = p == 0 ? 1 : 2;
        EXPECT_EQ(scalePlane(src.data() + so[p], ws / d, ws / d, hs / d, dst.data() + dof[p], wd / d, wd / d, hd / d,
                             scratch.data(), k),
                  0);
    }
    return dst;
}

std::vector<uint8_t> fastReference(const std::vector<uint8_t>& src, int32_t ws, int32_t hs, int32_t wd, int32_t hd) {
    std::vector<uint8_t> dst(frameBytes(wd, hd), 0x5A);
    FastScaleJob job{src.data(), ws, hs, dst.data(), wd, hd};
    EXPECT_EQ(fastDownscale(&job, selectVideoKernels(0)), RESULT_OK);
    return dst;
}

class Resample : public ::testing::Test {
protected:
    void SetUp() override { fake_companion::reset(); }
    void TearDown() override { fake_companion::reset(); }
};

enum class Path { Copy, Fast, General, Refused };

struct PathCase {
    uint32_t ws, hs, wd, hd;
    Path path;
};

TEST_F(Resample, ChoiceOfPath) {
    // Equal ratios alone do not make a case fast: 30 x 24 to 20 x 16 shrinks both sides by 1.5 and
    // still goes the general way. 1920 x 1080 to 480 x 270 shrinks both by exactly 4 and is
    // refused, while 1368 x 770 is slightly off the aspect (1920 * 770 = 1478400 against 1368 *
    // 1080 = 1477440) and is scaled.
    const PathCase cases[] = {
        {32, 32, 32, 32, Path::Copy},           {640, 480, 320, 240, Path::Fast},
        {64, 48, 48, 36, Path::Fast},           {64, 48, 32, 24, Path::Fast},
        {640, 480, 320, 180, Path::General},    {1280, 720, 1920, 1080, Path::General},
        {64, 48, 64, 32, Path::General},        {30, 24, 20, 16, Path::General},
        {64, 48, 96, 72, Path::General},        {64, 48, 32, 48, Path::General},
        {16, 16, 24, 24, Path::General},        {1920, 1080, 480, 270, Path::Refused},
        {1920, 1080, 1368, 770, Path::General},
    };
    test_random::Rng rng(51);
    for (const PathCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.ws << "x" << c.hs << " to " << c.wd << "x" << c.hd);
        // A fresh engine for each case, so that scratch() tells what this case allocated. A shared
        // one would still hold the buffer of an earlier general case and the null checks would
        // fail.
        VideoEngine engine;
        std::vector<uint8_t> src = rng.bytes(frameBytes(c.ws, c.hs));
        const uint32_t dstBytes = frameBytes(c.wd, c.hd);
        GuardedBuffer dst(dstBytes, 0, 0x5A);
        VideoFrame s{VIDEO_FORMAT_YUV420, src.data(), static_cast<uint32_t>(src.size()), c.ws, c.hs};
        VideoFrame d{VIDEO_FORMAT_YUV420, dst.data(), dstBytes, c.wd, c.hd};
        const int32_t r = engine.resample(&s, &d);
        EXPECT_TRUE(dst.guardsIntact());
        EXPECT_EQ(d.size, dstBytes) << "every path leaves the size as the host set it";
        switch (c.path) {
        case Path::Copy:
            EXPECT_EQ(r, RESULT_OK);
            EXPECT_EQ(dst.contents(), src);
            EXPECT_EQ(engine.scratch(), nullptr);
            break;
        case Path::Fast:
            EXPECT_EQ(r, RESULT_OK);
            EXPECT_EQ(dst.contents(), fastReference(src, c.ws, c.hs, c.wd, c.hd));
            EXPECT_EQ(engine.scratch(), nullptr) << "the fast path needs no scratch";
            break;
        case Path::General:
            EXPECT_EQ(r, RESULT_OK);
            EXPECT_EQ(dst.contents(), generalReference(src, c.ws, c.hs, c.wd, c.hd));
            EXPECT_NE(engine.scratch(), nullptr);
            break;
        case Path::Refused:
            EXPECT_EQ(r, RESULT_UNSUPPORTED) << "no fallback to the general path";
            EXPECT_EQ(dst.contents(), std::vector<uint8_t>(dstBytes, 0x5A));
            EXPECT_EQ(engine.scratch(), nullptr);
            break;
        }
    }
}

// The frames start with two invalid fields, the source format and the null destination, and these
// are put right one at a time. The code that comes back shows which check ran first.
TEST_F(Resample, ValidationComesFirst) {
    std::vector<uint8_t> src(frameBytes(64, 48), 1);
    GuardedBuffer dst(frameBytes(32, 24), 0, 0x77);
    VideoEngine engine;
    VideoFrame s{2, src.data(), static_cast<uint32_t>(src.size()), 64, 48};
    VideoFrame d{VIDEO_FORMAT_YUV420, nullptr, frameBytes(32, 24), 32, 24};
    EXPECT_EQ(engine.resample(&s, &d), RESULT_UNSUPPORTED) << "the source's code";
    s.format = VIDEO_FORMAT_YUV420;
    EXPECT_EQ(engine.resample(&s, &d), RESULT_INVALID_PARAM);
    d.data = dst.data();
    d.size = frameBytes(32, 24) - 1;
    EXPECT_EQ(engine.resample(&s, &d), RESULT_INVALID_PARAM);
    EXPECT_EQ(dst.contents(), std::vector<uint8_t>(frameBytes(32, 24), 0x77));
    EXPECT_TRUE(fake_companion::calls().empty());
}

// A flat plane loses at most one per pass to truncation, never gains.
TEST_F(Resample, FlatAreasTruncate) {
    VideoEngine engine;
    {
        std::vector<uint8_t> src(frameBytes(24, 16), 128), dst(frameBytes(16, 16));
        VideoFrame s{VIDEO_FORMAT_YUV420, src.data(), static_cast<uint32_t>(src.size()), 24, 16};
        VideoFrame d{VIDEO_FORMAT_YUV420, dst.data(), static_cast<uint32_t>(dst.size()), 16, 16};
        ASSERT_EQ(engine.resample(&s, &d), RESULT_OK);
        // Every row of every plane (16 luma, 8 + 8 chroma rows of 8).
        for (size_t i = 0; i < dst.size(); ++i) {
            // Luma fills bytes 0 to 255 in rows of 16. Each chroma plane has 64 bytes, a multiple
            // of its row length 8, so one modulo covers both: byte 320, the first of the last
            // plane, gives 64 % 8 = 0.
            const size_t column = i < 256 ? i % 16 : (i - 256) % 8;
            EXPECT_EQ(dst[i], column % 2 == 0 ? 128 : 127) << "byte " << i;
        }
    }
    {
        std::vector<uint8_t> src(frameBytes(48, 36), 128), dst(frameBytes(18, 16));
        VideoFrame s{VIDEO_FORMAT_YUV420, src.data(), static_cast<uint32_t>(src.size()), 48, 36};
        VideoFrame d{VIDEO_FORMAT_YUV420, dst.data(), static_cast<uint32_t>(dst.size()), 18, 16};
        ASSERT_EQ(engine.resample(&s, &d), RESULT_OK);
        // Both directions shrink here, so a sample can lose one twice and end at 126. Set equality
        // asks that each of the three values occurs, which a range check would not; the loop below
        // adds the chroma planes, for the range only.
        const std::set<uint8_t> luma(dst.begin(), dst.begin() + 18 * 16);
        EXPECT_EQ(luma, (std::set<uint8_t>{126, 127, 128}));
        for (uint8_t v : dst) {
            EXPECT_LE(v, 128);
            EXPECT_GE(v, 126);
        }
    }
}

TEST_F(Resample, ScratchGrowsOnlyAndIsReused) {
    VideoEngine engine;
    std::vector<uint8_t> src(frameBytes(1280, 720), 50), dst(frameBytes(1920, 1080));
    auto run = [&](uint32_t ws, uint32_t hs, uint32_t wd, uint32_t hd) {
        VideoFrame s{VIDEO_FORMAT_YUV420, src.data(), frameBytes(ws, hs), ws, hs};
        VideoFrame d{VIDEO_FORMAT_YUV420, dst.data(), frameBytes(wd, hd), wd, hd};
        return engine.resample(&s, &d);
    };
    ASSERT_EQ(run(16, 16, 24, 24), RESULT_OK);
    EXPECT_EQ(engine.scratchCapacity(), 4096u);
    uint8_t* first = engine.scratch();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 64, 0u);
    ASSERT_EQ(run(16, 16, 20, 20), RESULT_OK);
    ASSERT_EQ(run(24, 24, 16, 16), RESULT_OK);
    EXPECT_EQ(engine.scratch(), first) << "a smaller need keeps the buffer";
    ASSERT_EQ(run(1280, 720, 1920, 1080), RESULT_OK);
    EXPECT_EQ(engine.scratchCapacity(), 1666560u);
    ASSERT_EQ(run(16, 16, 24, 24), RESULT_OK);
    EXPECT_EQ(engine.scratchCapacity(), 1666560u) << "never shrinks";

    const auto calls = fake_companion::calls();
    std::vector<fake_companion::Call> memory;
    for (const auto& c : calls)
        if (c.op == Op::Malloc || c.op == Op::Free) memory.push_back(c);
    // Five runs leave three entries: allocate 4096, free that block, allocate 1666560. The free
    // comes before the larger allocation, so the engine does not hold both blocks at the same
    // time.
    ASSERT_EQ(memory.size(), 3u);
    EXPECT_EQ(memory[0].op, Op::Malloc);
    EXPECT_EQ(memory[0].size, 4096u);
    EXPECT_EQ(memory[0].alignment, 64u);
    EXPECT_EQ(memory[1].op, Op::Free);
    EXPECT_EQ(memory[1].ptr, first);
    EXPECT_EQ(memory[2].op, Op::Malloc);
    EXPECT_EQ(memory[2].size, 1666560u);

    const size_t live = fake_companion::liveBlocks();
    engine.reset();
    EXPECT_EQ(engine.scratch(), nullptr);
    EXPECT_EQ(engine.scratchCapacity(), 0u);
    EXPECT_EQ(fake_companion::liveBlocks(), live - 1);
}

// One engine keeps the filter tables of the last geometry in its scratch
// buffer: repeats, geometries that fit the larger buffer, one whose tables do
// not fit side by side (64 x 64 to 62 x 62, scaled plane by plane) and a
// reset in between must all give the bytes of tables built afresh.
TEST_F(Resample, KeptTablesGiveFreshBytes) {
    struct G {
        uint32_t ws, hs, wd, hd;
    };
    // The second entry repeats the first, 40 x 30 returns after another geometry has used the
    // buffer, and 48 x 64 to 96 x 72 shares its destination size with the next entry, so kept
    // tables matched by destination alone would give wrong bytes. The all-zero entry stands for
    // reset(). The same geometry comes before and after it, so a record of the tables that
    // outlived the reset would refer to a freed buffer.
    const G sequence[] = {{64, 48, 96, 72}, {64, 48, 96, 72}, {64, 48, 40, 30}, {64, 64, 62, 62}, {64, 48, 40, 30},
                          {48, 64, 96, 72}, {64, 48, 96, 72}, {0, 0, 0, 0},     {64, 48, 96, 72}, {30, 24, 20, 16}};
    test_random::Rng rng(97);
    // Mask 0 selects the kernels that the reference uses; the detected flags may select others,
    // which must still give the same bytes.
    for (const uint32_t mask : {0u, detectCpuFlags()}) {
        VideoEngine engine(mask);
        for (const G& g : sequence) {
            if (g.ws == 0) {
                engine.reset();
                continue;
            }
            std::vector<uint8_t> src = rng.bytes(frameBytes(g.ws, g.hs)), dst(frameBytes(g.wd, g.hd), 0xA5);
            VideoFrame s{VIDEO_FORMAT_YUV420, src.data(), frameBytes(g.ws, g.hs), g.ws, g.hs};
            VideoFrame d{VIDEO_FORMAT_YUV420, dst.data(), frameBytes(g.wd, g.hd), g.wd, g.hd};
            ASSERT_EQ(engine.scaleGeneral(&s, &d), RESULT_OK);
            EXPECT_EQ(dst, generalReference(src, int32_t(g.ws), int32_t(g.hs), int32_t(g.wd), int32_t(g.hd)))
                << g.ws << "x" << g.hs << " to " << g.wd << "x" << g.hd << " mask " << mask;
        }
    }
}

TEST_F(Resample, AllocationFailureLeavesNothingAndRetries) {
    VideoEngine engine;
    test_random::Rng rng(53);
    std::vector<uint8_t> src = rng.bytes(frameBytes(64, 48));
    GuardedBuffer dst(frameBytes(96, 72), 0, 0x33);
    VideoFrame s{VIDEO_FORMAT_YUV420, src.data(), static_cast<uint32_t>(src.size()), 64, 48};
    VideoFrame d{VIDEO_FORMAT_YUV420, dst.data(), frameBytes(96, 72), 96, 72};
    // Once from empty, once while holding a smaller buffer.
    for (int holding = 0; holding < 2; ++holding) {
        if (holding) {
            std::vector<uint8_t> small(frameBytes(24, 24));
            VideoFrame s16{VIDEO_FORMAT_YUV420, src.data(), frameBytes(16, 16), 16, 16};
            VideoFrame d24{VIDEO_FORMAT_YUV420, small.data(), frameBytes(24, 24), 24, 24};
            ASSERT_EQ(engine.resample(&s16, &d24), RESULT_OK);
            ASSERT_NE(engine.scratch(), nullptr);
        }
        // Arms one failure: the next resample meets it, and the retry below succeeds without a
        // reset of the engine in between.
        fake_companion::failAllocations(0, 1);
        EXPECT_EQ(engine.resample(&s, &d), RESULT_NO_MEMORY);
        // In the second round the engine held a smaller block, which is freed before the larger
        // one is requested. Pointer and capacity therefore have to be cleared together on failure:
        // a capacity that stayed behind would let a later small call skip its allocation.
        EXPECT_EQ(engine.scratch(), nullptr);
        EXPECT_EQ(engine.scratchCapacity(), 0u);
        EXPECT_EQ(dst.contents(), std::vector<uint8_t>(frameBytes(96, 72), 0x33));
        EXPECT_EQ(d.size, frameBytes(96, 72));
        ASSERT_EQ(engine.resample(&s, &d), RESULT_OK) << "the next call allocates again";
        EXPECT_NE(engine.scratch(), nullptr);
        EXPECT_EQ(dst.contents(), generalReference(src, 64, 48, 96, 72));
        engine.reset();
        dst = GuardedBuffer(frameBytes(96, 72), 0, 0x33);
        // The assignment above may bring a new address, so the frame record has to follow it.
        d.data = dst.data();
    }
}

// Within validation's limits a frame 16 wide can be tall enough for the
// scratch layout to pass 32 bits: refused before any allocation.  The
// sizes are declared only; nothing is read or written.
TEST_F(Resample, ScratchBeyond32BitsIsRefused) {
    VideoEngine engine;
    std::vector<uint8_t> src(4096, 1);
    GuardedBuffer dst(4096, 0, 0x44);
    VideoFrame s{VIDEO_FORMAT_YUV420, src.data(), frameBytes(16, 30000000), 16, 30000000};
    VideoFrame d{VIDEO_FORMAT_YUV420, dst.data(), frameBytes(16, 29999998), 16, 29999998};
    EXPECT_EQ(engine.resample(&s, &d), RESULT_UNSUPPORTED);
    EXPECT_TRUE(fake_companion::calls().empty());
    EXPECT_EQ(dst.contents(), std::vector<uint8_t>(4096, 0x44));
    EXPECT_TRUE(dst.guardsIntact());
    // Dimensions that a signed 32-bit layout cannot hold.
    EXPECT_EQ(engine.ensureScratch(0x80000000u, 16, 16, 16), RESULT_UNSUPPORTED);
    EXPECT_EQ(engine.ensureScratch(16, 16, 16, 0xFFFFFFF0u), RESULT_UNSUPPORTED);
    EXPECT_EQ(engine.scratch(), nullptr);
    EXPECT_TRUE(fake_companion::calls().empty());
}

TEST_F(Resample, Rgb32FramesAreScaledAsPlanarData) {
    test_random::Rng rng(54);
    std::vector<uint8_t> src = rng.bytes(64 * 48 * 4);
    for (const auto& g : {std::pair<uint32_t, uint32_t>{96, 72}, {32, 24}}) {
        // For 96 x 72 the frame has 27648 bytes, of which the planar picture fills the first
        // 10368; the rest must keep the 0x66 fill.
        const uint32_t rgbBytes = g.first * g.second * 4, planar = frameBytes(g.first, g.second);
        GuardedBuffer dst(rgbBytes, 0, 0x66);
        VideoEngine engine;
        VideoFrame s{VIDEO_FORMAT_RGB32, src.data(), 64 * 48 * 4, 64, 48};
        VideoFrame d{VIDEO_FORMAT_RGB32, dst.data(), rgbBytes, g.first, g.second};
        ASSERT_EQ(engine.resample(&s, &d), RESULT_OK);
        EXPECT_EQ(d.size, rgbBytes);
        const std::vector<uint8_t> planarSrc(src.begin(), src.begin() + frameBytes(64, 48));
        const std::vector<uint8_t> expected =
            g.first > 64 ? generalReference(planarSrc, 64, 48, 96, 72) : fastReference(planarSrc, 64, 48, 32, 24);
        const std::vector<uint8_t> out = dst.contents();
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin()));
        EXPECT_TRUE(std::all_of(out.begin() + planar, out.end(), [](uint8_t v) { return v == 0x66; }))
            << "nothing past the planar frame is written";
    }
}

#if defined(__i386__) || defined(__x86_64__)
// A host that rounds toward zero with flush-to-zero and denormals-are-zero
// gets the same bytes, and its control register back.
class ResampleHostFpu : public Resample {};

TEST_F(ResampleHostFpu, HostFloatStateDoesNotChangeBytes) {
    test_random::Rng rng(55);
    const struct {
        uint32_t ws, hs, wd, hd;
    } cases[] = {{1280, 720, 1920, 1080}, {640, 480, 320, 180}, {48, 36, 18, 16}, {64, 48, 48, 36}};
    for (const auto& c : cases) {
        std::vector<uint8_t> src = rng.bytes(frameBytes(c.ws, c.hs));
        std::vector<uint8_t> normal(frameBytes(c.wd, c.hd)), hostile(frameBytes(c.wd, c.hd));
        VideoEngine engine;
        VideoFrame s{VIDEO_FORMAT_YUV420, src.data(), static_cast<uint32_t>(src.size()), c.ws, c.hs};
        VideoFrame d{VIDEO_FORMAT_YUV420, normal.data(), static_cast<uint32_t>(normal.size()), c.wd, c.hd};
        ASSERT_EQ(engine.resample(&s, &d), RESULT_OK);
        const unsigned saved = _mm_getcsr();
        // Setting both rounding bits selects rounding toward zero. The exception masks are taken
        // over from saved, so the test does not unmask any floating-point exception.
        const unsigned host = (saved & ~0x6000u) | 0x6000u | 0x8000u | 0x0040u;  // RZ, FTZ, DAZ
        _mm_setcsr(host);
        d.data = hostile.data();
        const int32_t r = engine.resample(&s, &d);
        // Read before saved goes back in. The restore comes before the assertions because
        // ASSERT_EQ leaves the test at once and would hand the changed mode to later tests.
        // Comparing the whole register also covers its sticky exception flags, so an inexact
        // result inside the call must not show afterwards.
        const unsigned after = _mm_getcsr();
        _mm_setcsr(saved);
        ASSERT_EQ(r, RESULT_OK);
        EXPECT_EQ(after, host) << "the host's control register is restored";
        EXPECT_EQ(hostile, normal) << c.ws << "x" << c.hs << " to " << c.wd << "x" << c.hd;
    }
}
#endif

}  // namespace
}  // namespace vantrel
