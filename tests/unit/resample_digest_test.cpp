/*
 * Resamples generated YUV 4:2:0 frames between fixed sizes and compares a hash of the output bytes
 * with a stored constant. The source frame is built once for each pair of sizes. Each kernel
 * variant the machine can run then resamples it with an engine of its own and must give the same
 * digest, so a change in the generator, the hash or the resampler's rounding shows up as a
 * mismatch.
 */
#include <gtest/gtest.h>

#include <cinttypes>
#include <vector>

#include "platform/cpu.h"
#include "support/kernel_variants.h"
#include "video/kernels/video_kernels.h"
#include "video/video_engine.h"

namespace vantrel {
namespace {

// Fixed input, whatever the run's seed: the digests below must come out the
// same from every build (the native one, and the 32-bit Windows one under
// Wine) and every kernel variant.
std::vector<uint8_t> fixedFrame(uint32_t w, uint32_t h) {
    // A full luma plane and two quarter-size chroma planes. This is exact only for even sides,
    // which the sizes below have.
    std::vector<uint8_t> v(size_t(w) * h * 3 / 2);
    uint32_t state = 12345;
    for (uint8_t& b : v) {
        state = state * 1103515245u + 12345u;
        b = static_cast<uint8_t>(state >> 23);
    }
    return v;
}

uint64_t fnv1a(const std::vector<uint8_t>& bytes) {
    uint64_t h = 0xCBF29CE484222325ull;
    for (uint8_t b : bytes) h = (h ^ b) * 0x100000001B3ull;
    return h;
}

TEST(ResampleDigest, SameBytesOnEveryBuildAndProcessor) {
    const struct {
        uint32_t ws, hs, wd, hd;
        uint64_t digest;
    } cases[] = {
        {1280, 720, 1920, 1080, 0x8cbda36d5c6fbffull}, {1920, 1080, 1366, 768, 0x8c300e2bd246f16eull},
        {640, 480, 320, 180, 0x6c344f2ed35e1fc5ull},   {1366, 768, 684, 386, 0x7598113ce8b969f0ull},
        {48, 36, 18, 16, 0xa705573aa52fb2f0ull},       {1920, 1080, 1280, 720, 0xd331c89a808e3c83ull},
        {1920, 1080, 960, 540, 0x99eebab1e546cc05ull},
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> src = fixedFrame(c.ws, c.hs);
        for (const VideoKernelVariant& variant : runnableVariants(VIDEO_KERNEL_LEVELS, "digests", true)) {
            const uint32_t mask = variant.requiredFlags;
            // The variant's flags are passed to the engine as its mask, and the mask is printed on
            // failure to tell which variant differed.
            VideoEngine engine(mask);
            std::vector<uint8_t> dst(size_t(c.wd) * c.hd * 3 / 2);
            // VideoFrame takes a non-const pointer for the source too, hence the cast.
            VideoFrame s{VIDEO_FORMAT_YUV420, const_cast<uint8_t*>(src.data()), static_cast<uint32_t>(src.size()), c.ws,
                         c.hs};
            VideoFrame d{VIDEO_FORMAT_YUV420, dst.data(), static_cast<uint32_t>(dst.size()), c.wd, c.hd};
            ASSERT_EQ(engine.resample(&s, &d), RESULT_OK);
            EXPECT_EQ(fnv1a(dst), c.digest) << c.ws << "x" << c.hs << " to " << c.wd << "x" << c.hd << " mask " << mask
                                            << ": 0x" << std::hex << fnv1a(dst) << "ull";
        }
    }
}

}  // namespace
}  // namespace vantrel
