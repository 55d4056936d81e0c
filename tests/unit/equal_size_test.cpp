#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "support/guarded_buffer.h"
#include "support/test_random.h"
#include "video/video_engine.h"

namespace vantrel {
namespace {

// A crop of the whole frame and a resample to the same size are one copy:
// the source's bytes, as many as the destination holds, and the
// destination's size becomes the count copied.
TEST(EqualSize, CropAndResampleCopyWhatFits) {
    const struct {
        const char* name;
        std::function<int32_t(VideoEngine&, const VideoFrame*, VideoFrame*)> run;
    } operations[] = {
        {"crop", [](VideoEngine& e, const VideoFrame* s, VideoFrame* d) { return e.crop(s, 0, 0, d); }},
        {"resample", [](VideoEngine& e, const VideoFrame* s, VideoFrame* d) { return e.resample(s, d); }},
    };
    const uint32_t frame = 32 * 32 * 3 / 2;
    const struct {
        const char* what;
        uint32_t srcSize, dstSize, copied;
    } cases[] = {
        {"exact sizes", frame, frame, frame},
        {"larger source, larger destination", frame + 40, frame + 64, frame + 40},
        {"larger source than destination", frame + 40, frame, frame},
    };
    test_random::Rng rng(2);
    for (const auto& op : operations) {
        VideoEngine engine;
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::Message() << op.name << ", " << c.what);
            std::vector<uint8_t> src = rng.bytes(c.srcSize);
            GuardedBuffer dst(c.dstSize, 0, 0);
            VideoFrame s{VIDEO_FORMAT_YUV420, src.data(), c.srcSize, 32, 32};
            VideoFrame d{VIDEO_FORMAT_YUV420, dst.data(), c.dstSize, 32, 32};
            ASSERT_EQ(op.run(engine, &s, &d), RESULT_OK);
            EXPECT_EQ(d.size, c.copied);
            EXPECT_TRUE(dst.guardsIntact());
            EXPECT_EQ(std::memcmp(dst.data(), src.data(), c.copied), 0);
        }
        EXPECT_EQ(engine.scratch(), nullptr) << op.name << ": a copy needs no scratch";
    }
}

}  // namespace
}  // namespace vantrel
