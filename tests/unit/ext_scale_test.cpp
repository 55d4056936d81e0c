// vantrel_scale: the exact method's rounding rule, the compatibility of
// AUTO with Vantrel_YUVResample, FAST, NV12, strides, validation, memory.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "ext/ext_engine.h"
#include "ext/scale_exact.h"
#include "platform/cpu.h"
#include "support/fake_companion.h"
#include "support/guarded_picture.h"
#include "support/test_random.h"
#include "video/scale_fast.h"
#include "video/scale_general.h"
#include "video/video_engine.h"
#include "vantrel_ext.h"

namespace vantrel {
namespace {

// The formats vantrel_scale accepts; packed RGB is refused, as the validation test below shows.
const uint32_t kPlanarFormats[] = {VANTREL_FORMAT_I420, VANTREL_FORMAT_YV12, VANTREL_FORMAT_NV12,
                                   VANTREL_FORMAT_NV21, VANTREL_FORMAT_I422, VANTREL_FORMAT_I444};

struct Geometry {
    uint32_t ws, hs, wd, hd;
};

std::ostream& operator<<(std::ostream& o, const Geometry& g) {
    return o << g.ws << "x" << g.hs << " -> " << g.wd << "x" << g.hd;
}

// Resetting on both sides of a test keeps a forced allocation failure or an old call log from
// reaching the next one. The engine member is built before SetUp and destroyed after TearDown, so
// it outlives both resets.
class ExtScale : public ::testing::Test {
protected:
    void SetUp() override { fake_companion::reset(); }
    void TearDown() override { fake_companion::reset(); }
    std::unique_ptr<VantrelEngine_> engine{new VantrelEngine_()};

    // src scaled by method, on a fresh engine, into a fresh destination of
    // this layout; its tight bytes, with the guard checked.
    std::vector<uint8_t> scaled(const GuardedPicture& src, uint32_t wd, uint32_t hd, uint32_t method,
                                GuardedLayout layout = {}) {
        // The helper returns a value, so it can use only EXPECT; gtest's ASSERT macros need a void
        // function. After a failed scale it still returns the destination's bytes, and the
        // caller's comparison then usually fails as well.
        GuardedPicture dst(src.picture.format, wd, hd, layout);
        std::unique_ptr<VantrelEngine_> fresh(new VantrelEngine_());
        EXPECT_EQ(vantrel_scale(fresh.get(), &src.picture, &dst.picture, method), RESULT_OK);
        EXPECT_TRUE(dst.outsideIntact());
        return dst.tight();
    }
};

// ---- the exact method's rule ----

struct DirectionCase {
    // n source samples become N outputs. For the output named here, first is the source index its
    // first weight applies to, and the weights of one output add up to 16384, which stands for 1.
    int32_t n, N, output;
    int32_t first;
    std::vector<int16_t> weights;
};

TEST(ExactScaleTables, WeightsFollowTheTentInFourteenBits) {
    // Output i is centred on source position (i + 0.5) * n / N - 0.5. For 32 -> 16, output 1 sits
    // at 2.5, so samples 1 to 4 lie 1.5, 0.5, 0.5 and 1.5 away from it and get 1/8, 3/8, 3/8 and
    // 1/8 of 16384. For output 0, at 0.5, sample -1 falls outside and its 2048 joins the 6144 of
    // sample 0, giving 8192.
    const DirectionCase cases[] = {
        // Reduction 2:1: a quarter and three quarters of the tent each side.
        {32, 16, 1, 1, {2048, 6144, 6144, 2048}},
        // At the edge the samples before the first add to it.
        {32, 16, 0, 0, {8192, 6144, 2048, 0}},
        // 3:1: 1/9, 2/9, 3/9, 2/9, 1/9; three units of residue by largest
        // remainders (the two 2/9s, then the lower 1/9).
        {48, 16, 5, 14, {1821, 3641, 5461, 3641, 1820}},
        // Enlargement 1:2: linear interpolation, 3/4 and 1/4.
        {16, 32, 1, 0, {12288, 4096}},
        {16, 32, 2, 0, {4096, 12288}},
        {16, 32, 0, 0, {16384, 0}},
        // The last window is moved back inside the plane.
        {16, 32, 31, 14, {0, 16384}},
        // Equal lengths: a copy.
        {7, 7, 3, 3, {16384}},
        // Everything into one sample: 3 -> 1 gives 1/4, 1/2, 1/4... of the
        // tent over three samples, 2 -> 1 two halves.
        {2, 1, 0, 0, {8192, 8192}},
        {1, 5, 4, 0, {16384}},
    };
    for (const DirectionCase& c : cases) {
        const int32_t taps = exactTapCount(c.n, c.N);
        ASSERT_EQ(taps, int32_t(c.weights.size())) << c.n << " -> " << c.N;
        std::vector<int32_t> first(c.N);
        std::vector<int16_t> weights(size_t(c.N) * taps);
        // The byte count is turned into 8-byte words; the extra word covers the remainder dropped
        // by the division.
        std::vector<uint64_t> work(exactBuildWorkBytes(taps) / 8 + 1);
        // Weights are packed without gaps here, so those of output o start at o * taps, which is
        // how the check below finds them.
        ExactDirection d{taps, taps, first.data(), weights.data()};
        buildExactDirection(c.n, c.N, &d, work.data());
        EXPECT_EQ(first[c.output], c.first) << c.n << " -> " << c.N << " output " << c.output;
        EXPECT_EQ(std::vector<int16_t>(weights.begin() + size_t(c.output) * taps,
                                       weights.begin() + size_t(c.output + 1) * taps),
                  c.weights)
            << c.n << " -> " << c.N << " output " << c.output;
    }
}

// Bands cover the outputs in order, each output's weights where its own
// window puts them; two outputs share a band only where their joint window
// takes no more row pairs than one does; byte weights are marked.
TEST(ExactScaleTables, BandsKeepEveryOutputsWeights) {
    const std::pair<int32_t, int32_t> cases[] = {{1080, 720}, {720, 1080}, {1080, 270}, {17, 5},
                                                 {5, 17},     {1000, 1},   {1, 9},      {640, 639},
                                                 {8, 8},      {1080, 540}, {540, 1080}, {1080, 135}};
    for (const auto& c : cases) {
        const int32_t n = c.first, N = c.second;
        const int32_t taps = exactTapCount(n, N);
        std::vector<int32_t> first(N);
        std::vector<int16_t> weights(size_t(N) * taps);
        std::vector<uint64_t> work(exactBuildWorkBytes(taps) / 8 + 1);
        ExactDirection d{taps, taps, first.data(), weights.data()};
        buildExactDirection(n, N, &d, work.data());
        std::vector<int32_t> fields(exactBandFieldBytes(N) / 4);
        std::vector<int16_t> bandWeights(exactBandWeightBytes(N, taps) / 2);
        ExactBands bands{0, exactBandCapacity(taps), fields.data(), bandWeights.data()};
        buildExactBands(d, N, &bands);
        int32_t r = 0;
        for (int32_t b = 0; b < bands.count; ++b) {
            const int32_t* band = fields.data() + kExactBandFields * b;
            const int32_t lo = band[0], span = band[1], outputs = band[2];
            // With 4 taps, two outputs may share a band only if their joint window spans at most 4
            // rows. With 5 taps it may span 6, because 5 rows already take three pairs.
            ASSERT_TRUE(outputs == 1 ? span == taps : (span + 1) / 2 <= (taps + 1) / 2) << n << " -> " << N;
            // The byte mark belongs to single-output bands only, and there it must agree exactly
            // with what exactByteWeights says of that output's weights.
            ASSERT_EQ(band[3] != 0, outputs == 1 && exactByteWeights(weights.data() + size_t(r) * taps, taps))
                << n << " -> " << N << " output " << r;
            for (int32_t o = 0; o < outputs; ++o, ++r) {
                // The weights move from the output's own window to the band's, and the rest of the
                // span stays zero. If the band starts at row 13 and the output's window at 14, its
                // first weight goes to index 1.
                std::vector<int16_t> expected(span, 0);
                for (int32_t k = 0; k < taps; ++k) expected[first[r] - lo + k] = weights[size_t(r) * taps + k];
                // Each band owns two weight slots of capacity entries whether or not it uses both,
                // so the second output of band 3 is in slot 7. Only the first span entries are
                // compared.
                const int16_t* got = bandWeights.data() + size_t(2 * b + o) * bands.capacity;
                EXPECT_EQ(std::vector<int16_t>(got, got + span), expected) << n << " -> " << N << " output " << r;
            }
        }
        // r advances once per output of every band, so ending at N means that no output was
        // skipped or produced twice.
        EXPECT_EQ(r, N) << n << " -> " << N;
    }
}

// Ratios up and down, odd sizes, single rows and columns, extremes.
const Geometry kFlatGeometries[] = {
    {24, 16, 16, 16}, {48, 36, 18, 16}, {16, 16, 24, 24}, {31, 17, 13, 29}, {1, 1, 17, 9},   {17, 9, 1, 1},
    {1, 40, 1, 7},    {40, 1, 7, 1},    {1, 7, 9, 1},     {64, 64, 3, 5},   {3, 5, 64, 64},  {99, 7, 100, 8},
    {100, 8, 99, 7},  {64, 48, 48, 36}, {70, 2, 3, 70},   {255, 3, 17, 2},  {2, 255, 3, 17}, {33, 33, 32, 32},
    {5, 5, 4, 6},     {640, 4, 1, 1},   {1, 640, 3, 1},
};

// Every level of every geometry: the exhaustive label's (10 s under
// valgrind); the large flat frame below runs the same code at four levels.
class ExtScaleExhaustive : public ExtScale {};

// A flat plane stays flat only if the weights of every output add up to exactly 16384 and the
// result is rounded, not truncated. All levels of a geometry go through the fixture's one engine,
// so tables it has kept are exercised too.
TEST_F(ExtScaleExhaustive, ExactKeepsEveryFlatLevelFlat) {
    for (const Geometry& g : kFlatGeometries) {
        for (uint32_t format :
             {uint32_t(VANTREL_FORMAT_I420), uint32_t(VANTREL_FORMAT_NV12), uint32_t(VANTREL_FORMAT_I422)}) {
            GuardedPicture src(format, g.ws, g.hs);
            GuardedPicture dst(format, g.wd, g.hd);
            // The counter is an int because a uint8_t could never reach 256 and the loop would not
            // end.
            for (int level = 0; level < 256; ++level) {
                src.fill(uint8_t(level));
                ASSERT_EQ(vantrel_scale(engine.get(), &src.picture, &dst.picture, VANTREL_SCALE_EXACT), RESULT_OK);
                const std::vector<uint8_t> out = dst.tight();
                const std::set<uint8_t> values(out.begin(), out.end());
                ASSERT_EQ(values, std::set<uint8_t>{uint8_t(level)}) << g << " format " << format;
            }
            // One check after all 256 levels is enough, since nothing in the loop repairs the
            // guard and a stray write at an earlier level would still show.
            ASSERT_TRUE(dst.outsideIntact()) << g;
        }
    }
}

// The truncating general scaler (AUTO) leaves a flat 16 at 14, 15 and 16;
// the exact method keeps 16, in every plane and at every level tried.
TEST_F(ExtScale, ExactKeepsALargeFlatFrameFlat) {
    GuardedPicture src(VANTREL_FORMAT_I420, 1920, 1080);
    for (int level : {16, 128, 235, 255}) {
        src.fill(uint8_t(level));
        const std::vector<uint8_t> out = scaled(src, 1000, 562, VANTREL_SCALE_EXACT);
        EXPECT_EQ(std::set<uint8_t>(out.begin(), out.end()), std::set<uint8_t>{uint8_t(level)}) << level;
    }
    src.fill(16);
    const std::vector<uint8_t> compatible = scaled(src, 1000, 562, VANTREL_SCALE_AUTO);
    // Only the first 1000 * 562 bytes, the luma plane, are examined. The set must match exactly,
    // so a more accurate AUTO would fail here as well: its value lies in giving the exports'
    // bytes.
    EXPECT_EQ(std::set<uint8_t>(compatible.begin(), compatible.begin() + 1000 * 562), (std::set<uint8_t>{14, 15, 16}));
}

// The largest sides: a whole row into one sample (16384 taps), one sample
// into a whole row, every method.
TEST_F(ExtScale, LargestSidesStayInRangeAndFlat) {
    // The sides reach 16384, the limit that the validation test places one below a refused 16385.
    const Geometry geometries[] = {{16384, 1, 1, 1}, {1, 1, 16384, 3}, {2, 16384, 1, 5}, {16384, 4, 4096, 1}};
    for (const Geometry& g : geometries) {
        GuardedPicture src(VANTREL_FORMAT_NV12, g.ws, g.hs);
        for (int level : {0, 77, 255}) {
            src.fill(uint8_t(level));
            for (uint32_t method : {VANTREL_SCALE_EXACT, VANTREL_SCALE_FAST, VANTREL_SCALE_AUTO}) {
                const std::vector<uint8_t> out = scaled(src, g.wd, g.hd, method);
                const std::set<uint8_t> values(out.begin(), out.end());
                // AUTO truncates as the seven exports do: v - 2 .. v.
                ASSERT_TRUE(*values.begin() + 2 >= level && *values.rbegin() <= level) << g << " method " << method;
                if (method != VANTREL_SCALE_AUTO) {
                    ASSERT_EQ(values, std::set<uint8_t>{uint8_t(level)}) << g << " method " << method;
                }
            }
        }
    }
}

// Behaviour on small pictures: means round half up, ramps stay ramps.
TEST_F(ExtScale, ExactValuesOfSmallCases) {
    // Expected values cover luma only. In the 4 -> 2 row, output 0 has the weights 8192, 6144,
    // 2048 and 0, so it gets 2048 * 255 / 16384 = 31.875, rounded to 32; output 1 mirrors it with
    // 223.125, rounded to 223.
    struct Case {
        uint32_t ws, hs;
        std::vector<uint8_t> luma;
        uint32_t wd, hd;
        std::vector<uint8_t> expected;
    };
    const Case cases[] = {
        {2, 1, {10, 11}, 1, 1, {11}},               // the mean, a half rounded up
        {2, 1, {10, 13}, 1, 1, {12}},               // 11.5 -> 12
        {2, 1, {0, 100}, 4, 1, {0, 25, 75, 100}},   // linear at 1/4, 3/4
        {1, 2, {0, 100}, 1, 4, {0, 25, 75, 100}},   // the same down a column
        {4, 1, {0, 0, 255, 255}, 2, 1, {32, 223}},  // 1/8 of the far pair: 255/8 = 31.9 -> 32
        {3, 1, {7, 7, 7}, 5, 1, {7, 7, 7, 7, 7}},   // flat stays flat
        {2, 2, {0, 255, 255, 0}, 1, 1, {128}},      // 127.5 -> 128
    };
    for (const Case& c : cases) {
        // I444 puts no subsampling between the tiny sizes and the planes. The fill gives chroma
        // defined bytes, and luma is then written through row(), which respects the picture's
        // stride.
        GuardedPicture src(VANTREL_FORMAT_I444, c.ws, c.hs);
        src.fill(128);
        for (uint32_t r = 0; r < c.hs; ++r)
            for (uint32_t x = 0; x < c.ws; ++x) src.row(0, r)[x] = c.luma[r * c.ws + x];
        const std::vector<uint8_t> out = scaled(src, c.wd, c.hd, VANTREL_SCALE_EXACT);
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + c.wd * c.hd), c.expected)
            << c.ws << "x" << c.hs << " -> " << c.wd << "x" << c.hd;
    }
}

// ---- AUTO: the bytes of the seven exports ----

// Vantrel_YUVResample's output for a tight 4:2:0 frame, or empty when it
// refuses the geometry.
std::vector<uint8_t> exportsResample(const std::vector<uint8_t>& frame, const Geometry& g) {
    VideoEngine video(detectCpuFlags());
    std::vector<uint8_t> out(size_t(g.wd) * g.hd * 3 / 2);
    // VideoFrame holds a non-const pointer for sources and destinations alike, hence the cast on
    // what is only an input here.
    VideoFrame in{VIDEO_FORMAT_YUV420, const_cast<uint8_t*>(frame.data()), uint32_t(frame.size()), g.ws, g.hs};
    VideoFrame dst{VIDEO_FORMAT_YUV420, out.data(), uint32_t(out.size()), g.wd, g.hd};
    // Empty can only mean a refusal, because an accepted geometry has at least one output byte.
    if (video.resample(&in, &dst) != RESULT_OK) return {};
    return out;
}

// The exports' general tent filter on each plane of a tight 4:2:0 frame.
std::vector<uint8_t> exportsTent(const std::vector<uint8_t>& frame, const Geometry& g) {
    const VideoKernels k = selectVideoKernels(detectCpuFlags());
    std::vector<uint8_t> out(size_t(g.wd) * g.hd * 3 / 2);
    size_t so = 0, dof = 0;
    for (int p = 0; p < 3; ++p) {
        // Chroma sides are halved by integer division, so this helper needs even sides; with odd
        // ones the running plane offsets would no longer match the frame.
        const int32_t d = p == 0 ? 1 : 2;
        const int32_t ws = int32_t(g.ws) / d, hs = int32_t(g.hs) / d, wd = int32_t(g.wd) / d, hd = int32_t(g.hd) / d;
        uint32_t need = 0;
        EXPECT_EQ(computeScratchSize(ws, hs, wd, hd, &need), 0);
        // Rounding the start up to a multiple of 64 can skip up to 63 bytes, and the extra 64 keep
        // need bytes available after it. A buffer at address 100, for example, is used from 128.
        std::vector<uint8_t> scratch(need + 64);
        uint8_t* aligned =
            reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(scratch.data()) + 63) & ~uintptr_t(63));
        EXPECT_EQ(scalePlane(frame.data() + so, ws, ws, hs, out.data() + dof, wd, wd, hd, aligned, k), 0) << g;
        so += size_t(ws) * hs;
        dof += size_t(wd) * hd;
    }
    return out;
}

TEST_F(ExtScale, AutoGivesTheExportsBytesForTightFrames) {
    std::vector<Geometry> geometries = {
        {640, 480, 320, 240},
        {1920, 1080, 960, 540},
        {1920, 1080, 1280, 720},
        {64, 48, 48, 36},
        {640, 480, 320, 180},
        {1280, 720, 1920, 1080},
        {64, 48, 64, 32},
        {30, 24, 20, 16},
        {16, 16, 24, 24},
        {24, 16, 16, 16},
        {48, 36, 18, 16},
        {176, 144, 176, 144},
        // Same-aspect reductions the exports refuse: the tent filter instead.
        {1920, 1080, 480, 270},
        {64, 48, 40, 30},
        {320, 240, 56, 42},
    };
    test_random::Rng rng(901);
    // Sides of the form 16 + 2k are always even, as the 3/2 frame size and the halved chroma
    // planes of both reference helpers require.
    for (int i = 0; i < 40; ++i)
        geometries.push_back(
            {16 + 2 * rng.below(100), 16 + 2 * rng.below(100), 16 + 2 * rng.below(100), 16 + 2 * rng.below(100)});
    for (const Geometry& g : geometries) {
        // YV12 keeps V before U, the plane order of the exports' frame, so the tight bytes can be
        // passed to the reference helpers unchanged.
        GuardedPicture src(VANTREL_FORMAT_YV12, g.ws, g.hs);
        src.fillRandom(rng);
        const std::vector<uint8_t> frame = src.tight();
        std::vector<uint8_t> expected = exportsResample(frame, g);
        // A refused geometry has no export output to compare with, so the expected bytes come from
        // running the exports' plane scaler directly. Either way they are computed without
        // vantrel_scale.
        if (expected.empty()) expected = exportsTent(frame, g);
        ASSERT_EQ(scaled(src, g.wd, g.hd, VANTREL_SCALE_AUTO), expected) << g;
    }
}

// Strides, bottom-up rows, I420's plane order and NV12's pairs change no
// byte of AUTO; odd and tiny sizes go through the same tent filter, here
// proven equal to the exports' plane scaler where it takes them.
TEST_F(ExtScale, AutoBytesDoNotDependOnLayout) {
    const Geometry geometries[] = {{33, 17, 20, 11},  {17, 33, 40, 9}, {64, 48, 40, 30}, {21, 21, 16, 16},
                                   {100, 30, 99, 31}, {9, 9, 3, 3},    {4, 4, 1, 1},     {1, 1, 5, 3}};
    test_random::Rng rng(902);
    for (const Geometry& g : geometries) {
        GuardedPicture src(VANTREL_FORMAT_I420, g.ws, g.hs);
        src.fillRandom(rng);
        // The tight result is the baseline: first the destination's layout changes (padded, then
        // bottom-up), then the source's, with the same picture loaded into it.
        const std::vector<uint8_t> tight = scaled(src, g.wd, g.hd, VANTREL_SCALE_AUTO);
        EXPECT_EQ(scaled(src, g.wd, g.hd, VANTREL_SCALE_AUTO, {5, false, 3}), tight) << g;
        EXPECT_EQ(scaled(src, g.wd, g.hd, VANTREL_SCALE_AUTO, {0, true, 0}), tight) << g;
        GuardedPicture flipped(VANTREL_FORMAT_I420, g.ws, g.hs, {3, true, 1});
        flipped.setTight(src.tight());
        EXPECT_EQ(scaled(flipped, g.wd, g.hd, VANTREL_SCALE_AUTO), tight) << g;
    }
}

// ---- NV12 and NV21: the same bytes as the planar chroma planes ----

std::vector<uint8_t> interleaveChroma(const std::vector<uint8_t>& i420, size_t lumaBytes, size_t chromaBytes) {
    std::vector<uint8_t> nv(i420.begin(), i420.begin() + lumaBytes);
    // Pairs come out as U, V: planes U0 U1 and V0 V1 become U0 V0 U1 V1. With the planes in the
    // other order the same loop would give NV21's pairs.
    for (size_t i = 0; i < chromaBytes; ++i) {
        nv.push_back(i420[lumaBytes + i]);
        nv.push_back(i420[lumaBytes + chromaBytes + i]);
    }
    return nv;
}

TEST_F(ExtScale, PairedChromaScalesLikeTwoPlanes) {
    const Geometry geometries[] = {{64, 48, 48, 36}, {33, 17, 20, 11}, {1920, 1080, 480, 270},
                                   {16, 16, 40, 24}, {7, 5, 3, 9},     {96, 64, 48, 32}};
    test_random::Rng rng(903);
    for (const Geometry& g : geometries)
        for (uint32_t method : {VANTREL_SCALE_EXACT, VANTREL_SCALE_FAST, VANTREL_SCALE_AUTO}) {
            GuardedPicture planar(VANTREL_FORMAT_I420, g.ws, g.hs);
            planar.fillRandom(rng);
            // Chroma sides round up, so a 33x17 picture has 17x9 = 153 samples in each chroma
            // plane and an odd last column or row still has chroma.
            const size_t sl = size_t(g.ws) * g.hs, sc = size_t((g.ws + 1) / 2) * ((g.hs + 1) / 2);
            const size_t dl = size_t(g.wd) * g.hd, dc = size_t((g.wd + 1) / 2) * ((g.hd + 1) / 2);
            GuardedPicture paired(VANTREL_FORMAT_NV12, g.ws, g.hs, {2, false, 1});
            paired.setTight(interleaveChroma(planar.tight(), sl, sc));
            // The planar picture is scaled first and interleaved afterwards, with the
            // destination's plane sizes. Equality therefore means that U and V never mix and that
            // pairs get the same rounding as separate planes.
            const std::vector<uint8_t> expected = interleaveChroma(scaled(planar, g.wd, g.hd, method), dl, dc);
            EXPECT_EQ(scaled(paired, g.wd, g.hd, method), expected) << g << " method " << method;
        }
}

// ---- FAST ----

TEST_F(ExtScale, FastIsTheFastDownscalerWhereItApplies) {
    struct Case {
        Geometry g;
        bool fast;  // else the exact method's bytes
    };
    // The 1000x562 row halves both sides exactly and still falls back to the exact method, because
    // the destination height of 281 is odd. A matching ratio alone does not select the fast path.
    const Case cases[] = {
        {{1920, 1080, 960, 540}, true}, {{1920, 1080, 1280, 720}, true}, {{640, 480, 160, 120}, true},
        {{64, 48, 48, 36}, true},       {{1920, 1080, 480, 270}, true},  // the exports refuse; here it applies
        {{1000, 562, 500, 281}, false},                                  // the last chroma row would be read past
        {{640, 480, 320, 180}, false},                                   // aspect changes
        {{320, 240, 640, 480}, false},                                   // enlargement
    };
    test_random::Rng rng(904);
    for (const Case& c : cases) {
        GuardedPicture src(VANTREL_FORMAT_YV12, c.g.ws, c.g.hs);
        src.fillRandom(rng);
        const std::vector<uint8_t> got = scaled(src, c.g.wd, c.g.hd, VANTREL_SCALE_FAST);
        if (!c.fast) {
            EXPECT_EQ(got, scaled(src, c.g.wd, c.g.hd, VANTREL_SCALE_EXACT)) << c.g;
            continue;
        }
        // Of the fast rows, only 1920x1080 -> 480x270 fails this test, as 270 is not a multiple of
        // 4. That row is checked for independence of layout alone.
        if (c.g.wd % 4 == 0 && c.g.hd % 4 == 0) {
            std::vector<uint8_t> frame = src.tight(), expected(size_t(c.g.wd) * c.g.hd * 3 / 2);
            FastScaleJob job{frame.data(),    int32_t(c.g.ws), int32_t(c.g.hs),
                             expected.data(), int32_t(c.g.wd), int32_t(c.g.hd)};
            // The reference uses the kernels selected for no processor flags, so a faster kernel
            // that gave different bytes would show up in the comparison.
            ASSERT_EQ(fastDownscale(&job, selectVideoKernels(0)), RESULT_OK);
            EXPECT_EQ(got, expected) << c.g;
        }
        // Fast and fallback differ here: only the fast rows reach this check, since the others
        // leave the loop at the continue above.
        EXPECT_EQ(scaled(src, c.g.wd, c.g.hd, VANTREL_SCALE_FAST, {9, true, 2}), got) << c.g;
    }
}

// ---- every method, every format: layout changes no byte, equal sizes copy ----

TEST_F(ExtScale, StridesAndBottomUpRowsChangeNoByte) {
    const Geometry geometries[] = {{64, 48, 48, 36}, {37, 23, 50, 17}, {40, 30, 40, 30}, {1, 9, 4, 1}};
    test_random::Rng rng(905);
    for (uint32_t format : kPlanarFormats)
        for (const Geometry& g : geometries)
            for (uint32_t method : {VANTREL_SCALE_EXACT, VANTREL_SCALE_FAST, VANTREL_SCALE_AUTO}) {
                GuardedPicture src(format, g.ws, g.hs);
                src.fillRandom(rng);
                const std::vector<uint8_t> tight = scaled(src, g.wd, g.hd, method);
                // Source and destination layouts vary together: the padded bottom-up source is
                // scaled into a padded top-down picture and then into a bottom-up one. The padding
                // amounts differ, so using one side's stride for the other would be noticed.
                GuardedPicture strided(format, g.ws, g.hs, {13, true, 5});
                strided.setTight(src.tight());
                EXPECT_EQ(scaled(strided, g.wd, g.hd, method, {7, false, 3}), tight) << g;
                EXPECT_EQ(scaled(strided, g.wd, g.hd, method, {0, true, 1}), tight) << g;
                // Only 40x30 -> 40x30 gets here. For equal sizes every method must return the
                // source bytes untouched, including AUTO, which truncates when it scales.
                if (g.ws == g.wd && g.hs == g.hd) {
                    EXPECT_EQ(tight, src.tight()) << g;
                }
            }
}

// One engine through a series of geometries and formats (its kept tables
// and grown buffers reused or replaced) gives what a fresh engine gives.
TEST_F(ExtScale, KeptTablesNeverLeakIntoAnotherGeometry) {
    struct Step {
        uint32_t format;
        Geometry g;
    };
    // Every step differs from the one before in format, geometry or both, sometimes by a single
    // side, such as 65 for 64 or 25 for 24. Tables matched on only part of that would give bytes
    // unlike the fresh engine's. The first geometry returns last, after larger buffers have been
    // grown.
    const Step steps[] = {{VANTREL_FORMAT_I420, {64, 48, 32, 24}},   {VANTREL_FORMAT_NV12, {64, 48, 32, 24}},
                          {VANTREL_FORMAT_I420, {64, 48, 32, 24}},   {VANTREL_FORMAT_I444, {64, 48, 32, 24}},
                          {VANTREL_FORMAT_I420, {640, 480, 33, 17}}, {VANTREL_FORMAT_I420, {65, 48, 32, 24}},
                          {VANTREL_FORMAT_I422, {64, 48, 32, 25}},   {VANTREL_FORMAT_I420, {64, 48, 32, 24}}};
    test_random::Rng rng(907);
    for (uint32_t method : {VANTREL_SCALE_EXACT, VANTREL_SCALE_FAST, VANTREL_SCALE_AUTO}) {
        // Each method starts with its own engine, so what is kept comes only from earlier steps of
        // the same method.
        std::unique_ptr<VantrelEngine_> kept(new VantrelEngine_());
        for (const Step& s : steps) {
            GuardedPicture src(s.format, s.g.ws, s.g.hs);
            src.fillRandom(rng);
            GuardedPicture a(s.format, s.g.wd, s.g.hd);
            ASSERT_EQ(vantrel_scale(kept.get(), &src.picture, &a.picture, method), RESULT_OK);
            EXPECT_EQ(a.tight(), scaled(src, s.g.wd, s.g.hd, method)) << s.g << " format " << s.format;
        }
    }
}

// ---- validation ----

TEST_F(ExtScale, BadCallsAreRefusedBeforeAnyWrite) {
    struct Case {
        const char* what;
        // Changes one thing in an otherwise valid 64x48 -> 32x24 call; a null pointer here stands
        // for passing no source at all.
        void (*spoil)(VantrelPicture& src, VantrelPicture& dst, uint32_t& method);
        int32_t result;
    };
    const Case cases[] = {
        {"null source", nullptr, RESULT_INVALID_PARAM},
        {"source structSize", [](VantrelPicture& s, VantrelPicture&, uint32_t&) { s.structSize = 0; },
         RESULT_INVALID_PARAM},
        {"destination width 0", [](VantrelPicture&, VantrelPicture& d, uint32_t&) { d.width = 0; },
         RESULT_INVALID_PARAM},
        {"destination above 16384", [](VantrelPicture&, VantrelPicture& d, uint32_t&) { d.height = 16385; },
         RESULT_INVALID_PARAM},
        {"source stride below a row", [](VantrelPicture& s, VantrelPicture&, uint32_t&) { s.stride[1] = 7; },
         RESULT_INVALID_PARAM},
        {"destination null plane", [](VantrelPicture&, VantrelPicture& d, uint32_t&) { d.plane[2] = nullptr; },
         RESULT_INVALID_PARAM},
        {"formats differ", [](VantrelPicture&, VantrelPicture& d, uint32_t&) { d.format = VANTREL_FORMAT_YV12; },
         RESULT_UNSUPPORTED},
        {"packed RGB",
         [](VantrelPicture& s, VantrelPicture& d, uint32_t&) {
             // Both formats change together and the stride is raised to a full 64-pixel row of 4
             // bytes, 256, so neither the mismatch check nor the stride check can answer first.
             s.format = d.format = VANTREL_FORMAT_BGRA;
             s.stride[0] = d.stride[0] = 4 * 64;
         },
         RESULT_UNSUPPORTED},
        {"unknown method", [](VantrelPicture&, VantrelPicture&, uint32_t& m) { m = 3; }, RESULT_INVALID_PARAM},
        {"overlapping planes", [](VantrelPicture& s, VantrelPicture& d, uint32_t&) { d.plane[1] = s.plane[2]; },
         RESULT_INVALID_PARAM},
    };
    for (const Case& c : cases) {
        GuardedPicture src(VANTREL_FORMAT_I420, 64, 48), dst(VANTREL_FORMAT_I420, 32, 24);
        dst.fill(0x11);
        // storage() is compared rather than tight(), so a write into padding or guard bytes would
        // count too. The source is compared as well because the overlap case points a destination
        // plane into it.
        const std::vector<uint8_t> srcBefore = src.storage(), dstBefore = dst.storage();
        uint32_t method = VANTREL_SCALE_EXACT;
        const VantrelPicture* s = &src.picture;
        if (c.spoil) {
            c.spoil(src.picture, dst.picture, method);
        } else {
            s = nullptr;
        }
        EXPECT_EQ(vantrel_scale(engine.get(), s, &dst.picture, method), c.result) << c.what;
        EXPECT_EQ(dst.storage(), dstBefore) << c.what;
        EXPECT_EQ(src.storage(), srcBefore) << c.what;
    }
    GuardedPicture src(VANTREL_FORMAT_I420, 64, 48), dst(VANTREL_FORMAT_I420, 32, 24);
    EXPECT_EQ(vantrel_scale(nullptr, &src.picture, &dst.picture, VANTREL_SCALE_EXACT), RESULT_INVALID_PARAM);
    EXPECT_EQ(vantrel_scale(engine.get(), &src.picture, nullptr, VANTREL_SCALE_EXACT), RESULT_INVALID_PARAM);
}

// ---- memory ----

TEST_F(ExtScale, BuffersGrowOnlyAndAFailureWritesNothing) {
    test_random::Rng rng(906);
    GuardedPicture src(VANTREL_FORMAT_NV12, 320, 240), dst(VANTREL_FORMAT_NV12, 200, 150);
    src.fillRandom(rng);
    for (uint32_t method : {VANTREL_SCALE_EXACT, VANTREL_SCALE_AUTO}) {
        // A new engine per method has no buffers yet, so its first scale has to allocate. The
        // failure is switched on only after construction and so hits the scale call itself.
        std::unique_ptr<VantrelEngine_> fresh(new VantrelEngine_());
        dst.fill(0x22);
        const std::vector<uint8_t> before = dst.tight();
        fake_companion::failEveryAllocation();
        EXPECT_EQ(vantrel_scale(fresh.get(), &src.picture, &dst.picture, method), RESULT_NO_MEMORY) << method;
        // The unchanged destination shows that memory is obtained before the first row is written.
        // The same engine must then succeed once allocation works again, so a failed call may not
        // leave it half set up.
        EXPECT_EQ(dst.tight(), before);
        fake_companion::reset();
        ASSERT_EQ(vantrel_scale(fresh.get(), &src.picture, &dst.picture, method), RESULT_OK) << method;
        const std::vector<uint8_t> first = dst.tight();
        // From here on the count must not move. The small picture may replace the kept tables but
        // not the buffers, so going back to the first geometry has to rebuild the same bytes in
        // the memory already held.
        const uint64_t allocations = fake_companion::allocationCount();
        // Again, then a smaller geometry: the buffers are kept.
        ASSERT_EQ(vantrel_scale(fresh.get(), &src.picture, &dst.picture, method), RESULT_OK);
        EXPECT_EQ(dst.tight(), first);
        GuardedPicture small(VANTREL_FORMAT_NV12, 100, 50);
        ASSERT_EQ(vantrel_scale(fresh.get(), &src.picture, &small.picture, method), RESULT_OK);
        ASSERT_EQ(vantrel_scale(fresh.get(), &src.picture, &dst.picture, method), RESULT_OK);
        EXPECT_EQ(dst.tight(), first);
        EXPECT_EQ(fake_companion::allocationCount(), allocations) << method;
    }
}

}  // namespace
}  // namespace vantrel
