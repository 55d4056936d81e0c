/*
 * Exercises the exported C functions through a handle, looking behind it at the Context to see
 * which engines exist. A context starts with no engines; the first video or audio call creates the
 * one it needs, before the frames are validated, and later calls reuse it. Deleting the handle
 * releases the engines' buffers. The fake companion logs requests and frees so that alignment and
 * release order can be checked, and the fake heap makes a chosen allocation fail.
 */
#include <gtest/gtest.h>

#include <vector>

#include "api/context.h"
#include "support/fake_companion.h"
#include "vantrel.h"

namespace {

using fake_companion::Op;

// The handle is the Context pointer itself under another type, so the result is usable only for a
// non-null handle that has not been deleted yet.
vantrel::Context* contextOf(VantrelHandle h) { return reinterpret_cast<vantrel::Context*>(h); }

// The call log is shared by all tests, so it is cleared on both sides of each one; the checks for
// an empty log rely on that.
class Exports : public ::testing::Test {
protected:
    void SetUp() override { fake_companion::reset(); }
    void TearDown() override { fake_companion::reset(); }
};

TEST_F(Exports, VersionIsOnePointZeroPointZeroPointTwo) {
    EXPECT_EQ(Vantrel_GetVersion(), 0x01000002u);
    EXPECT_EQ(Vantrel_GetVersion(), 16777218u);
}

TEST_F(Exports, DeleteOfNullDoesNothing) {
    EXPECT_EQ(Vantrel_Delete(nullptr), RESULT_OK);
    EXPECT_TRUE(fake_companion::calls().empty());
}

TEST_F(Exports, NullHandleIsRefusedBeforeAnythingElse) {
    VideoFrame v{};
    AudioFrame a{};
    EXPECT_EQ(Vantrel_YUVClip(nullptr, nullptr, 0, 0, nullptr), RESULT_INVALID_PARAM);
    EXPECT_EQ(Vantrel_YUVResample(nullptr, nullptr, nullptr), RESULT_INVALID_PARAM);
    EXPECT_EQ(Vantrel_YUVToRGB(nullptr, nullptr, nullptr), RESULT_INVALID_PARAM);
    EXPECT_EQ(Vantrel_PCMResample(nullptr, nullptr, nullptr), RESULT_INVALID_PARAM);
    EXPECT_EQ(Vantrel_YUVClip(nullptr, &v, 0, 0, &v), RESULT_INVALID_PARAM);
    EXPECT_EQ(Vantrel_PCMResample(nullptr, &a, &a), RESULT_INVALID_PARAM);
    EXPECT_TRUE(fake_companion::calls().empty());
}

TEST_F(Exports, NewThenDeleteTouchesNoCompanionFunction) {
    VantrelHandle h = Vantrel_New();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(contextOf(h)->videoEngine, nullptr);
    EXPECT_EQ(contextOf(h)->audioEngine, nullptr);
    EXPECT_EQ(Vantrel_Delete(h), RESULT_OK);
    EXPECT_TRUE(fake_companion::calls().empty());
}

TEST_F(Exports, NewReturnsNullWhenTheHeapIsExhausted) {
    // The failure hits the next allocation, so it is armed directly before the call under test. It
    // is then used up, which is why the second Vantrel_New succeeds.
    fake_heap::failNextNew();
    EXPECT_EQ(Vantrel_New(), nullptr);
    VantrelHandle h = Vantrel_New();
    EXPECT_NE(h, nullptr);
    Vantrel_Delete(h);
}

// Each video export creates the video engine on first use, even when its
// frames are invalid, and later calls reuse it.
TEST_F(Exports, EnginesAreCreatedLazilyAndKept) {
    using VideoCall = int32_t (*)(VantrelHandle);
    const VideoCall videoCalls[] = {
        [](VantrelHandle h) { return Vantrel_YUVClip(h, nullptr, 0, 0, nullptr); },
        [](VantrelHandle h) { return Vantrel_YUVResample(h, nullptr, nullptr); },
        [](VantrelHandle h) { return Vantrel_YUVToRGB(h, nullptr, nullptr); },
    };
    for (VideoCall first : videoCalls) {
        VantrelHandle h = Vantrel_New();
        ASSERT_NE(h, nullptr);
        // Null frames are enough here: the call reports RESULT_INVALID_PARAM, yet the engine
        // exists afterwards, so creation comes before the frame checks.
        EXPECT_EQ(first(h), RESULT_INVALID_PARAM);
        vantrel::VideoEngine* engine = contextOf(h)->videoEngine;
        ASSERT_NE(engine, nullptr);
        EXPECT_EQ(contextOf(h)->audioEngine, nullptr);
        // Repeats the first export as well as the other two, so every pairing of creating and
        // reusing call is covered, nine in all.
        for (VideoCall again : videoCalls) {
            EXPECT_EQ(again(h), RESULT_INVALID_PARAM);
            EXPECT_EQ(contextOf(h)->videoEngine, engine);
        }
        // The first audio call adds the audio engine and leaves video alone.
        EXPECT_EQ(Vantrel_PCMResample(h, nullptr, nullptr), RESULT_INVALID_PARAM);
        EXPECT_NE(contextOf(h)->audioEngine, nullptr);
        EXPECT_EQ(contextOf(h)->videoEngine, engine);
        EXPECT_EQ(Vantrel_Delete(h), RESULT_OK);
    }
}

TEST_F(Exports, FailedEngineCreationIsRetriedByTheNextCall) {
    using Call = int32_t (*)(VantrelHandle);
    struct Case {
        const char* what;
        Call call;
        bool video;
    } cases[] = {
        {"clip", [](VantrelHandle h) { return Vantrel_YUVClip(h, nullptr, 0, 0, nullptr); }, true},
        {"resample", [](VantrelHandle h) { return Vantrel_YUVResample(h, nullptr, nullptr); }, true},
        {"rgb", [](VantrelHandle h) { return Vantrel_YUVToRGB(h, nullptr, nullptr); }, true},
        {"pcm", [](VantrelHandle h) { return Vantrel_PCMResample(h, nullptr, nullptr); }, false},
    };
    for (const Case& c : cases) {
        VantrelHandle h = Vantrel_New();
        ASSERT_NE(h, nullptr);
        // Armed only after Vantrel_New, so that the context itself is allocated and the failure
        // falls on the engine.
        fake_heap::failNextNew();
        EXPECT_EQ(c.call(h), RESULT_NO_MEMORY) << c.what;
        EXPECT_EQ(contextOf(h)->videoEngine, nullptr) << c.what;
        EXPECT_EQ(contextOf(h)->audioEngine, nullptr) << c.what;
        // A different error from the same call is the proof of the retry: the engine now exists
        // and the null frames are what gets refused.
        EXPECT_EQ(c.call(h), RESULT_INVALID_PARAM) << c.what;
        if (c.video) {
            EXPECT_NE(contextOf(h)->videoEngine, nullptr) << c.what;
        } else {
            EXPECT_NE(contextOf(h)->audioEngine, nullptr) << c.what;
        }
        Vantrel_Delete(h);
    }
}

// One context with both engines holding buffers: every companion request
// has its stated alignment, and deletion releases the video engine's
// scratch before the audio engine's converter block and work buffer.
TEST_F(Exports, AlignmentsAndReleaseOrder) {
    std::vector<uint8_t> src(64 * 48 * 3 / 2, 100), dst(48 * 48 * 3 / 2);
    VideoFrame s{VIDEO_FORMAT_YUV420, src.data(), static_cast<uint32_t>(src.size()), 64, 48};
    VideoFrame d{VIDEO_FORMAT_YUV420, dst.data(), static_cast<uint32_t>(dst.size()), 48, 48};
    // 882 samples at 44100 Hz last 20 ms, which is 960 samples at 48000 Hz. The output has room
    // for 2000, so the input runs out first and the call below returns RESULT_NEED_MORE_INPUT.
    std::vector<int16_t> pcm(882, 1000), out(2000);
    AudioFrame in{AUDIO_FORMAT_S16, pcm.data(), static_cast<uint32_t>(pcm.size() * 2), CHANNEL_MODE_MONO_LEFT, 44100};
    AudioFrame o{AUDIO_FORMAT_S16, out.data(), static_cast<uint32_t>(out.size() * 2), CHANNEL_MODE_MONO_LEFT, 48000};

    VantrelHandle h = Vantrel_New();
    ASSERT_EQ(Vantrel_YUVResample(h, &s, &d), RESULT_OK);  // general path: scratch
    ASSERT_EQ(Vantrel_PCMResample(h, &in, &o), RESULT_NEED_MORE_INPUT);
    // The addresses are taken while the context is alive, because deletion ends access to the
    // engines. Afterwards they serve only for comparison with the log and are not dereferenced.
    const void* scratch = contextOf(h)->videoEngine->scratch();
    const void* work = contextOf(h)->audioEngine->work();
    const void* block = contextOf(h)->audioEngine->resamplerMemory().block;
    ASSERT_NE(scratch, nullptr);
    ASSERT_NE(work, nullptr);
    ASSERT_NE(block, nullptr);

    for (const fake_companion::Call& c : fake_companion::calls()) {
        if (c.op != Op::Malloc) continue;
        // A request matching none of the three buffers gets 0 here, which its real alignment will
        // not equal, so an unexpected extra allocation fails the test too.
        const uint32_t want = c.ptr == scratch ? 64u : c.ptr == work ? 64u : c.ptr == block ? 128u : 0u;
        EXPECT_EQ(c.alignment, want) << "request of " << c.size << " bytes";
        EXPECT_EQ(reinterpret_cast<uintptr_t>(c.ptr) % c.alignment, 0u);
    }

    // Drops the requests logged so far, so that the list built below holds just the frees made by
    // Vantrel_Delete.
    fake_companion::reset();
    EXPECT_EQ(Vantrel_Delete(h), RESULT_OK);
    std::vector<const void*> freed;
    for (const fake_companion::Call& c : fake_companion::calls())
        if (c.op == Op::Free) freed.push_back(c.ptr);
    // Comparing whole vectors checks the count along with the order: a missing, repeated or
    // additional free fails as well.
    EXPECT_EQ(freed, (std::vector<const void*>{scratch, block, work}));
    EXPECT_EQ(fake_companion::liveBlocks(), 0u);
}

TEST_F(Exports, ClipThroughTheExport) {
    std::vector<uint8_t> src(64 * 48 * 3 / 2), dst(32 * 16 * 3 / 2);
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i);
    VideoFrame s{VIDEO_FORMAT_YUV420, src.data(), static_cast<uint32_t>(src.size()), 64, 48};
    VideoFrame d{VIDEO_FORMAT_YUV420, dst.data(), static_cast<uint32_t>(dst.size()), 32, 16};
    VantrelHandle h = Vantrel_New();
    EXPECT_EQ(Vantrel_YUVClip(h, &s, 8, 4, &d), RESULT_OK);
    // The window's first byte comes from row 4, column 8, which is index 264. The source holds its
    // index modulo 256, so the byte is 8, while an unwritten destination would still hold 0.
    EXPECT_EQ(dst[0], src[4 * 64 + 8]);
    EXPECT_EQ(Vantrel_Delete(h), RESULT_OK);
}

}  // namespace
