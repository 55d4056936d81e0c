/*
 * Checks the scaler's filter tables against worked taps and weights, the scratch size against
 * exact byte counts and its 32-bit limit, and the plane scaler against arguments it must refuse.
 * The table tests build into plain memory sized for the longer of the two lengths, then read it as
 * rows whose width is the tap count buildFilter returns.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "video/scale_filter.h"
#include "video/scale_general.h"

namespace vantrel {
namespace {

// A table over plain memory, laid out as scalePlane lays out the scratch.
struct TableMemory {
    // For 16 to 32, m is 32 and the sum is 4 * 1152 + 128 = 4736 bytes. The table lies over this
    // memory, so the object must outlive its use.
    explicit TableMemory(int32_t m) : bytes(4 * roundUp128(36 * m) + roundUp128(4 * m)) {
        table = layoutScratch(bytes.data(), m);
    }
    std::vector<uint8_t> bytes;
    FilterTable table;
};

struct TapCase {
    const char* what;
    int32_t in, out;
    int32_t tapCount;
    // Output index, then its taps and weights.
    int32_t output;
    std::vector<int32_t> taps;
    std::vector<float> weights;
};

// The expected weights follow a triangle centred on (output + 0.5) * in / out, widened when
// shrinking and scaled to sum to 1. For 32 to 16, output 5 is centred on 11: samples 9 to 12 lie
// 1.5, 0.5, 0.5 and 1.5 away, and a radius of 2 gives 0.25, 0.75, 0.75, 0.25, then halved. Taps
// past an edge repeat the edge sample and are not merged.
TEST(ScaleFilter, TapsAndWeights) {
    const TapCase cases[] = {
        {"16 to 32, first", 16, 32, 2, 0, {0, 0}, {0.25f, 0.75f}},
        {"16 to 32, second", 16, 32, 2, 1, {0, 1}, {0.75f, 0.25f}},
        {"16 to 32, third", 16, 32, 2, 2, {0, 1}, {0.25f, 0.75f}},
        {"16 to 32, last", 16, 32, 2, 31, {15, 15}, {0.75f, 0.25f}},
        {"32 to 16, first (clamped)", 32, 16, 4, 0, {0, 0, 1, 2}, {0.125f, 0.375f, 0.375f, 0.125f}},
        {"32 to 16, inner", 32, 16, 4, 5, {9, 10, 11, 12}, {0.125f, 0.375f, 0.375f, 0.125f}},
        {"32 to 16, last (clamped)", 32, 16, 4, 15, {29, 30, 31, 31}, {0.125f, 0.375f, 0.375f, 0.125f}},
        // clang-format off
        {"48 to 16, inner", 48, 16, 5, 4, {11, 12, 13, 14, 15},
         {1.0f / 9.0f, 2.0f / 9.0f, 3.0f / 9.0f, 2.0f / 9.0f, 1.0f / 9.0f}},
        // clang-format on
        {"unchanged length", 64, 64, 1, 17, {17}, {1.0f}},
    };
    for (const TapCase& c : cases) {
        TableMemory mem(std::max(c.in, c.out));
        const int32_t tapCount = buildFilter(c.in, c.out, mem.table);
        // Ends the test on a mismatch, because a larger count would index past the expected lists
        // below.
        ASSERT_EQ(tapCount, c.tapCount) << c.what;
        for (int32_t k = 0; k < tapCount; ++k) {
            EXPECT_EQ(mem.table.taps[c.output * tapCount + k], c.taps[k]) << c.what << " tap " << k;
            // 1/9 and friends in single precision: within one rounding step.
            EXPECT_NEAR(mem.table.weights[c.output * tapCount + k], c.weights[k], 1e-7f) << c.what << " tap " << k;
        }
    }
}

TEST(ScaleFilter, CompactionKeepsEveryWeightedPosition) {
    // Over every position the raw table had, the compacted one loses only
    // weights that are zero for all outputs.
    const int32_t geometries[][2] = {{16, 32}, {32, 16}, {48, 16}, {1366, 683}, {683, 1366}, {1080, 768}, {20, 16}};
    for (const auto& g : geometries) {
        TableMemory mem(std::max(g[0], g[1]));
        const int32_t tapCount = buildFilter(g[0], g[1], mem.table);
        for (int32_t i = 0; i < g[1]; ++i) {
            float sum = 0.0f;
            for (int32_t k = 0; k < tapCount; ++k) {
                const int32_t t = mem.table.taps[i * tapCount + k];
                EXPECT_GE(t, 0);
                EXPECT_LT(t, g[0]);
                EXPECT_GE(mem.table.weights[i * tapCount + k], 0.0f);
                sum += mem.table.weights[i * tapCount + k];
            }
            // A dropped tap with a real weight would leave the sum short of 1.
            EXPECT_NEAR(sum, 1.0f, 1e-5f) << g[0] << " to " << g[1] << " output " << i;
        }
    }
}

TEST(ScaleFilter, ScratchSizes) {
    uint32_t size = 0;
    ASSERT_EQ(computeScratchSize(1280, 720, 1920, 1080, &size), 0);
    EXPECT_EQ(size, 1666560u);
    ASSERT_EQ(computeScratchSize(16, 16, 24, 24, &size), 0);
    // With m = 24: 4 * 896 for the 36m parts, 128 for the 4m part and 16 * 24 = 384 for the
    // intermediate make 4096.
    EXPECT_EQ(size, 4096u);

    size = 7;
    EXPECT_EQ(computeScratchSize(16, 16, 24, 24, nullptr), -1);
    EXPECT_EQ(computeScratchSize(0, 16, 24, 24, &size), -1);
    EXPECT_EQ(computeScratchSize(16, 16, 24, -2, &size), -1);
    // 4 * R(36m) alone passes 2^32 beyond m of about 29.8 million: refused,
    // never wrapped into a small buffer.
    EXPECT_EQ(computeScratchSize(16, 29826162, 16, 29826160, &size), -1);
    ASSERT_EQ(computeScratchSize(16, 29000000, 16, 16, &size), 0);
    EXPECT_EQ(size, 4292000256u) << "just below 2^32";
    EXPECT_EQ(computeScratchSize(65536, 16, 16, 65536, &size), -1) << "intermediate of 2^32 bytes";
}

TEST(ScaleFilter, ScalePlaneRefusesBadArguments) {
    std::vector<uint8_t> src(64 * 64, 9), dst(64 * 64, 7), scratch(1 << 20);
    const VideoKernels k = selectVideoKernels(0);
    EXPECT_EQ(scalePlane(nullptr, 64, 64, 64, dst.data(), 32, 32, 32, scratch.data(), k), -1);
    EXPECT_EQ(scalePlane(src.data(), 64, 64, 64, nullptr, 32, 32, 32, scratch.data(), k), -1);
    EXPECT_EQ(scalePlane(src.data(), 64, 64, 64, dst.data(), 32, 32, 32, nullptr, k), -1);
    EXPECT_EQ(scalePlane(src.data(), 64, 0, 64, dst.data(), 32, 32, 32, scratch.data(), k), -1);
    EXPECT_EQ(scalePlane(src.data(), 63, 64, 64, dst.data(), 32, 32, 32, scratch.data(), k), -1);
    EXPECT_EQ(scalePlane(src.data(), 64, 64, 64, dst.data(), 31, 32, 32, scratch.data(), k), -1);
    // Outputs below 8 samples can need a span of taps beyond the kept
    // region (34 to 1: span 70, room for 64): refused, not overrun.
    EXPECT_EQ(scalePlane(src.data(), 34, 34, 34, dst.data(), 1, 1, 1, scratch.data(), k), -1);
    EXPECT_EQ(scalePlane(src.data(), 64, 64, 64, dst.data(), 64, 64, 2, scratch.data(), k), -1);
    // Must stay ahead of the successful calls: it shows that the refusals above wrote nothing over
    // the fill of 7.
    EXPECT_EQ(dst, std::vector<uint8_t>(64 * 64, 7));
    EXPECT_EQ(scalePlane(src.data(), 64, 8, 64, dst.data(), 1, 1, 8, scratch.data(), k), 0) << "8 to 1 still fits";
    EXPECT_EQ(scalePlane(src.data(), 64, 64, 64, dst.data(), 40, 32, 32, scratch.data(), k), 0);
    // A flat source of 9 stays 9 when the weights sum to 1. The 8 bytes written by the 8 to 1 call
    // lie in columns this call overwrites, so they do not disturb the gap.
    for (int r = 0; r < 32; ++r)
        for (int c = 0; c < 40; ++c) EXPECT_EQ(dst[r * 40 + c], c < 32 ? 9 : 7) << "stride gap kept";
}

}  // namespace
}  // namespace vantrel
