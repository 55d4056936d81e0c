#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "audio/audio_engine.h"
#include "audio/stream/audio_stream.h"
#include "platform/cpu.h"
#include "support/guarded_buffer.h"
#include "support/test_random.h"
#include "vantrel_ext.h"

namespace vantrel {
namespace {

struct Pair {
    uint32_t in, out;
};
// The usual pairs both ways, and the extremes of the range.
const Pair kPairs[] = {{44100, 48000}, {48000, 44100}, {48000, 8000}, {8000, 48000},  {22050, 44100},
                       {96000, 44100}, {8000, 192000}, {192000, 8000}, {44100, 44100}};

uint32_t gcdOf(uint32_t a, uint32_t b) { return b ? gcdOf(b, a % b) : a; }

uint32_t outBytes(uint32_t format) { return format == AUDIO_FORMAT_S16 ? 2 : 4; }
uint32_t inBytes(uint32_t format) { return format == AUDIO_FORMAT_S16 ? 2 : 4; }

// Music-like 16-bit samples, channel c a little different from the others.
std::vector<int16_t> music(size_t frames, uint32_t channels, uint32_t rate, uint32_t salt = 0) {
    test_random::Rng rng(salt);
    std::vector<int16_t> v(frames * channels);
    for (size_t k = 0; k < frames; ++k)
        for (uint32_t c = 0; c < channels; ++c) {
            const double t = double(k) / rate;
            const double s = 9000 * std::sin(2 * M_PI * (440 + 130 * c) * t) + 5000 * std::sin(2 * M_PI * 3150 * t) +
                             int32_t(rng.below(8192)) - 4096;
            v[k * channels + c] = int16_t(s);
        }
    return v;
}

struct StreamRun {
    std::vector<uint8_t> bytes;  // everything written, flush included
    uint64_t beforeFlush = 0;    // frames written by the calls
};

// Feeds input in calls whose sizes come from sizes() (0 allowed), then
// flushes; every call's output through a guarded buffer of exactly the
// size it writes at most.
template <typename Sizes>
StreamRun runStream(const StreamConfig& config, const std::vector<uint8_t>& input, Sizes sizes,
              uint32_t cpuFlags = detectCpuFlags()) {
    AudioStream* stream = nullptr;
    EXPECT_EQ(AudioStream::create(config, cpuFlags, &stream), RESULT_OK);
    StreamRun run;
    if (!stream) return run;
    const size_t frameIn = size_t(config.channels) * inBytes(config.inputFormat);
    const size_t frameOut = size_t(config.channels) * outBytes(config.outputFormat);
    const size_t frames = input.size() / frameIn;
    for (size_t done = 0; done < frames;) {
        uint32_t n = sizes();
        if (n > frames - done) n = uint32_t(frames - done);
        const uint32_t capacity = stream->maxOutput(n);
        GuardedBuffer out(capacity * frameOut, 1, 0x5A);
        uint32_t written = 0xFFFFFFFF;
        EXPECT_EQ(stream->process(input.data() + done * frameIn, n, out.data(), capacity, &written), RESULT_OK);
        EXPECT_LE(written, capacity);
        EXPECT_TRUE(out.guardsIntact());
        run.bytes.insert(run.bytes.end(), out.data(), out.data() + written * frameOut);
        run.beforeFlush += written;
        done += n;
    }
    const uint32_t capacity = stream->maxOutput(0);
    GuardedBuffer out(capacity * frameOut, 1, 0x5A);
    uint32_t written = 0;
    EXPECT_EQ(stream->flush(out.data(), capacity, &written), RESULT_OK);
    EXPECT_TRUE(out.guardsIntact());
    run.bytes.insert(run.bytes.end(), out.data(), out.data() + written * frameOut);
    delete stream;
    return run;
}

std::vector<uint8_t> bytesOf(const std::vector<int16_t>& v) {
    std::vector<uint8_t> b(v.size() * 2);
    std::memcpy(b.data(), v.data(), b.size());
    return b;
}

// The total a flushed stream of n frames writes: round(n / step).
uint64_t expectedTotal(const StreamConfig& c, uint64_t n) {
    if (c.inputRate == c.outputRate) return n;
    uint64_t num = c.inputRate / gcdOf(c.inputRate, c.outputRate), den = c.outputRate / gcdOf(c.inputRate, c.outputRate);
    if (c.quality == STREAM_QUALITY_COMPATIBLE) {
        num = uint64_t(std::trunc(double(c.inputRate) / c.outputRate * 32768.0 + 0.5));
        den = 32768;
    }
    return (2 * n * den + num) / (2 * num);
}

TEST(AudioStream, CompatibleGivesTheExportsBytes) {
    // The seven exports fed in equal calls of their size: their output, one
    // call late, is a prefix of the stream's, whatever the stream's slicing.
    struct Case {
        Pair pair;
        uint32_t perCall, channels, format;
    } cases[] = {{{44100, 48000}, 882, 1, AUDIO_FORMAT_S16}, {{48000, 44100}, 960, 2, AUDIO_FORMAT_S16},
                 {{48000, 8000}, 960, 1, AUDIO_FORMAT_F32},  {{8000, 48000}, 160, 2, AUDIO_FORMAT_S32},
                 {{16000, 22050}, 37, 1, AUDIO_FORMAT_S16},  {{11025, 8000}, 441, 2, AUDIO_FORMAT_F32}};
    for (const Case& c : cases) {
        const uint32_t calls = 40;
        const std::vector<int16_t> pcm = music(size_t(c.perCall) * calls, c.channels, c.pair.in, c.perCall);
        std::vector<uint8_t> input;
        for (int16_t s : pcm) {
            if (c.format == AUDIO_FORMAT_S16) {
                input.insert(input.end(), {uint8_t(s), uint8_t(s >> 8)});
            } else {
                uint8_t b[4];
                if (c.format == AUDIO_FORMAT_S32) {
                    const int32_t v = int32_t(uint32_t(uint16_t(s)) << 16) + int32_t(s & 0x7FFF);
                    std::memcpy(b, &v, 4);
                } else {
                    const float v = float(s) / 30000.0f;
                    std::memcpy(b, &v, 4);
                }
                input.insert(input.end(), b, b + 4);
            }
        }
        const uint32_t mode = c.channels == 2 ? CHANNEL_MODE_STEREO : CHANNEL_MODE_MONO_LEFT;
        const size_t callBytes = input.size() / calls;
        AudioEngine engine;
        std::vector<uint8_t> exports;
        std::vector<uint8_t> out(65536);
        for (uint32_t k = 0; k < calls; ++k) {
            AudioFrame i{c.format, input.data() + k * callBytes, uint32_t(callBytes), mode, c.pair.in};
            AudioFrame o{AUDIO_FORMAT_S16, out.data(), uint32_t(out.size()), mode, c.pair.out};
            const int32_t r = engine.process(&i, &o);
            ASSERT_TRUE(r == RESULT_OK || r == RESULT_NEED_MORE_INPUT);
            if (r == RESULT_OK) exports.insert(exports.end(), out.begin(), out.begin() + o.size);
        }
        ASSERT_GT(exports.size(), 0u);
        const StreamConfig config{c.pair.in, c.pair.out, c.channels, c.format, AUDIO_FORMAT_S16,
                                  STREAM_QUALITY_COMPATIBLE};
        for (uint32_t size : {c.perCall, 1u, 997u}) {
            const StreamRun run = runStream(config, input, [&] { return size; });
            ASSERT_GE(run.bytes.size(), exports.size());
            EXPECT_TRUE(std::equal(exports.begin(), exports.end(), run.bytes.begin()))
                << c.pair.in << " to " << c.pair.out << " in calls of " << size;
        }
    }
}

TEST(AudioStream, OutputDoesNotDependOnTheSlicing) {
    // Every quality, every pair, 1 to 8 channels: calls of 1, 37, 997 and
    // 4096 frames and of random sizes (0 included) give the same bytes, and
    // the flushed total is round(n / step).
    test_random::Rng rng(7);
    for (uint32_t quality = 0; quality <= STREAM_QUALITY_HIGH; ++quality)
        for (const Pair& p : kPairs)
            for (uint32_t channels : {1u, 2u, 3u, 8u}) {
                // A quarter of a second at the lower rate, at most 6000 frames.
                const size_t frames = std::min<size_t>(6000, std::min(p.in, p.out) / 4) * p.in / std::min(p.in, p.out);
                const std::vector<uint8_t> input = bytesOf(music(std::min<size_t>(frames, 12000), channels, p.in));
                const StreamConfig config{p.in, p.out, channels, AUDIO_FORMAT_S16,
                                          quality == 1 ? AUDIO_FORMAT_F32 : AUDIO_FORMAT_S16, quality};
                const StreamRun whole = runStream(config, input, [] { return 4096u; });
                const uint64_t n = input.size() / 2 / channels;
                EXPECT_EQ(whole.bytes.size() / channels / outBytes(config.outputFormat), expectedTotal(config, n))
                    << "quality " << quality << " " << p.in << " to " << p.out;
                for (uint32_t size : {1u, 37u, 997u}) {
                    if (size == 1 && channels > 2) continue;  // enough with one and two channels
                    const StreamRun sliced = runStream(config, input, [&] { return size; });
                    EXPECT_TRUE(sliced.bytes == whole.bytes) << "quality " << quality << " " << p.in << " to " << p.out
                                                             << " x" << channels << " in calls of " << size;
                }
                const StreamRun randomRun = runStream(config, input, [&] { return rng.below(3) == 0 ? 0u : rng.below(3000); });
                EXPECT_TRUE(randomRun.bytes == whole.bytes)
                    << "quality " << quality << " " << p.in << " to " << p.out << " x" << channels << " random calls";
            }
}

}  // namespace
}  // namespace vantrel
