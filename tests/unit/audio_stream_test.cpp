/*
 * Drives the audio stream from creation to flush and compares what it writes with independent
 * references: the one-shot export, a run sliced differently, a computed frame total, or a stored
 * digest. Most tests make integer samples, turn them into bytes and hand them to runStream, which
 * creates a stream, feeds it in calls of chosen sizes, flushes and returns the bytes. Tests that
 * look at single calls, refusals or allocation failures hold the stream themselves and must delete
 * it. expectedTotal gives the frame count that a flushed stream must reach, so the total, latency
 * and slicing tests share one rule.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "vantrel.h"
#include "audio/stream/audio_stream.h"
#include "platform/cpu.h"
#include "support/fake_companion.h"
#include "support/guarded_buffer.h"
#include "support/kernel_variants.h"
#include "support/test_random.h"
#include "vantrel_ext.h"

namespace vantrel {
namespace {

constexpr double kPi = 3.14159265358979323846;

struct Pair {
    uint32_t in, out;
};
// The usual pairs both ways, and the extremes of the range.
const Pair kPairs[] = {{44100, 48000}, {48000, 44100}, {48000, 8000},  {8000, 48000}, {22050, 44100},
                       {96000, 44100}, {8000, 192000}, {192000, 8000}, {44100, 44100}};

// Euclid's algorithm; when a is the smaller, the first step only swaps the two. gcdOf(44100,
// 48000) goes through 3900 and 1200 to 300.
uint32_t gcdOf(uint32_t a, uint32_t b) { return b ? gcdOf(b, a % b) : a; }

// Bytes of one sample of one channel: S16 takes 2, and each other format used here takes 4.
uint32_t outBytes(uint32_t format) { return format == AUDIO_FORMAT_S16 ? 2 : 4; }
uint32_t inBytes(uint32_t format) { return format == AUDIO_FORMAT_S16 ? 2 : 4; }

// Music-like 16-bit samples, channel c a little different from the others.
std::vector<int16_t> music(size_t frames, uint32_t channels, uint32_t rate, uint32_t salt = 0) {
    test_random::Rng rng(salt);
    std::vector<int16_t> v(frames * channels);
    for (size_t k = 0; k < frames; ++k)
        for (uint32_t c = 0; c < channels; ++c) {
            const double t = double(k) / rate;
            // The tones reach 14000 at most and the noise adds up to 4096, so the sum stays within
            // 18096 and the cast to int16_t cannot overflow. Each channel's first tone is 130 Hz
            // above the last one's, so swapped channels would show up in the bytes.
            const double s = 9000 * std::sin(2 * kPi * (440 + 130 * c) * t) + 5000 * std::sin(2 * kPi * 3150 * t) +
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
    // EXPECT_EQ does not end the function, so a failed create must be caught here before the
    // pointer is used; the caller then gets an empty run.
    if (!stream) return run;
    const size_t frameIn = size_t(config.channels) * inBytes(config.inputFormat);
    const size_t frameOut = size_t(config.channels) * outBytes(config.outputFormat);
    const size_t frames = input.size() / frameIn;
    for (size_t done = 0; done < frames;) {
        // A size of 0 makes a real process call with no input and leaves done where it was, so
        // sizes() has to return something else sooner or later or the loop does not end.
        uint32_t n = sizes();
        if (n > frames - done) n = uint32_t(frames - done);
        const uint32_t capacity = stream->maxOutput(n);
        GuardedBuffer out(capacity * frameOut, 1, 0x5A);
        // Starts above any capacity, so a process call that returned without storing its count
        // would fail the check against capacity below.
        uint32_t written = 0xFFFFFFFF;
        EXPECT_EQ(stream->process(input.data() + done * frameIn, n, out.data(), capacity, &written), RESULT_OK);
        EXPECT_LE(written, capacity);
        EXPECT_TRUE(out.guardsIntact());
        run.bytes.insert(run.bytes.end(), out.data(), out.data() + written * frameOut);
        run.beforeFlush += written;
        done += n;
    }
    // The flush takes no input, so the bound for a call of 0 frames is also the room it is given.
    // The flush must succeed within that bound and leave the guards alone.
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
    // Equal rates give one frame out for each frame in, in every quality, so this comes before the
    // compatible quality's rounded step.
    if (c.inputRate == c.outputRate) return n;
    uint64_t num = c.inputRate / gcdOf(c.inputRate, c.outputRate),
             den = c.outputRate / gcdOf(c.inputRate, c.outputRate);
    if (c.quality == STREAM_QUALITY_COMPATIBLE) {
        // The compatible quality steps in units of 1/32768 of an input frame. For 44100 to 48000
        // the ratio 0.91875 times 32768 is 30105.6, which rounds to num = 30106.
        num = uint64_t(std::trunc(double(c.inputRate) / c.outputRate * 32768.0 + 0.5));
        den = 32768;
    }
    // Rounds n * den / num half up in integers. With 147/160 and n = 100 the exact value is
    // 108.84, and (32000 + 147) / 294 gives 109.
    return (2 * n * den + num) / (2 * num);
}

TEST(AudioStream, CompatibleGivesTheExportsBytes) {
    // Vantrel_PCMResample fed in equal calls of its size: its output, one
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
                // Low byte first, the order in which the samples lie in memory on a little-endian
                // host.
                input.insert(input.end(), {uint8_t(s), uint8_t(s >> 8)});
            } else {
                uint8_t b[4];
                if (c.format == AUDIO_FORMAT_S32) {
                    // The sample fills the upper half and its low 15 bits the lower, so the 32-bit
                    // input has detail below 16 bits: 1 becomes 65537 and -1 becomes -32769. The
                    // lower part is at most 32767, so the addition cannot overflow.
                    const int32_t v = int32_t(uint32_t(uint16_t(s)) << 16) + int32_t(s & 0x7FFF);
                    std::memcpy(b, &v, 4);
                } else {
                    // Dividing by 30000 and not by a power of two gives values that mostly fall
                    // between 16-bit steps, so the conversion back has to round. With samples up
                    // to 18096 the result stays near 0.6, clear of clipping.
                    const float v = float(s) / 30000.0f;
                    std::memcpy(b, &v, 4);
                }
                input.insert(input.end(), b, b + 4);
            }
        }
        const uint32_t mode = c.channels == 2 ? CHANNEL_MODE_STEREO : CHANNEL_MODE_MONO_LEFT;
        // Divides without remainder, because the input holds exactly perCall * calls frames.
        const size_t callBytes = input.size() / calls;
        VantrelHandle handle = Vantrel_New();
        ASSERT_NE(handle, nullptr);
        std::vector<uint8_t> exports;
        std::vector<uint8_t> out(65536);
        for (uint32_t k = 0; k < calls; ++k) {
            AudioFrame i{c.format, input.data() + k * callBytes, uint32_t(callBytes), mode, c.pair.in};
            // o.size goes in as the room in out and is read back as the number of bytes written,
            // so the frame is made anew for each call.
            AudioFrame o{AUDIO_FORMAT_S16, out.data(), uint32_t(out.size()), mode, c.pair.out};
            const int32_t r = Vantrel_PCMResample(handle, &i, &o);
            // Needing more input is a normal answer here; such a call adds nothing to exports.
            ASSERT_TRUE(r == RESULT_OK || r == RESULT_NEED_MORE_INPUT);
            if (r == RESULT_OK) exports.insert(exports.end(), out.begin(), out.begin() + o.size);
        }
        Vantrel_Delete(handle);
        // With no bytes from the exports, the prefix comparison below would pass without comparing
        // anything.
        ASSERT_GT(exports.size(), 0u);
        const StreamConfig config{c.pair.in, c.pair.out,       c.channels,
                                  c.format,  AUDIO_FORMAT_S16, STREAM_QUALITY_COMPATIBLE};
        for (uint32_t size : {c.perCall, 1u, 997u}) {
            const StreamRun run = runStream(config, input, [&] { return size; });
            // Must stop the test on failure, since std::equal reads exports.size() bytes from
            // run.bytes without checking its end.
            ASSERT_GE(run.bytes.size(), exports.size());
            EXPECT_TRUE(std::equal(exports.begin(), exports.end(), run.bytes.begin()))
                << c.pair.in << " to " << c.pair.out << " in calls of " << size;
        }
    }
}

TEST(AudioStreamExhaustive, OutputDoesNotDependOnTheSlicing) {
    // Every quality, every pair, 1 to 8 channels: calls of 1, 37, 997 and
    // 4096 frames and of random sizes (0 included) give the same bytes, and
    // the flushed total is round(n / step).
    test_random::Rng rng(7);
    for (uint32_t quality = 0; quality <= STREAM_QUALITY_HIGH; ++quality)
        for (const Pair& p : kPairs)
            for (uint32_t channels : {1u, 2u, 3u, 8u}) {
                // An eighth of a second at the lower rate, at most 6000 frames.
                const size_t frames = std::min<size_t>(6000, std::min(p.in, p.out) / 8) * p.in / std::min(p.in, p.out);
                // The second cap matters when the input rate is much the higher: 192000 to 8000
                // gives 1000 * 24 = 24000 frames above, cut to 12000 here.
                const std::vector<uint8_t> input = bytesOf(music(std::min<size_t>(frames, 12000), channels, p.in));
                const StreamConfig config{
                    p.in,   p.out, channels, AUDIO_FORMAT_S16, quality == 1 ? AUDIO_FORMAT_F32 : AUDIO_FORMAT_S16,
                    quality};
                // This run is the reference for the slicings below, and the only one whose length
                // is checked against expectedTotal; the others must equal it byte for byte, which
                // covers their length too.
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
                // About one call in three is empty, and the rest take up to 2999 frames. Empty
                // calls in mid-stream must not disturb the samples held from earlier calls.
                const StreamRun randomRun =
                    runStream(config, input, [&] { return rng.below(3) == 0 ? 0u : rng.below(3000); });
                EXPECT_TRUE(randomRun.bytes == whole.bytes)
                    << "quality " << quality << " " << p.in << " to " << p.out << " x" << channels << " random calls";
            }
}

TEST(AudioStream, ExactQualitiesDoNotDrift) {
    // Input periodic over num input frames comes out periodic over den output
    // frames, exactly, however long the stream: the step is the rational
    // in / out, not a rounded one.  (The compatible quality's rounded step
    // drifts; its total follows that step.)
    const struct {
        Pair pair;
        uint32_t period, outPeriod;
    } cases[] = {{{44100, 48000}, 147, 160},
                 {{48000, 44100}, 160, 147},
                 {{8000, 192000}, 1, 24},
                 {{192000, 8000}, 24, 1},
                 {{11025, 48000}, 147, 640}};
    for (uint32_t quality : {STREAM_QUALITY_INTERPOLATED, STREAM_QUALITY_HIGH})
        for (const auto& c : cases) {
            // Lengthens the block to roughly 1200 frames in whole periods: 147 is repeated 8 times
            // to make 1176 input frames, which correspond to 8 * 160 = 1280 output frames.
            const uint32_t periods = 8, repeat = std::max<uint32_t>(1, 1200 / c.period);
            const std::vector<int16_t> one = music(size_t(c.period) * repeat, 1, c.pair.in, 3);
            std::vector<int16_t> pcm;
            // The noise in music() does not repeat by itself, so one block is made and copied 32
            // times; that makes the input exactly periodic.
            for (uint32_t k = 0; k < periods * 4; ++k) pcm.insert(pcm.end(), one.begin(), one.end());
            const StreamConfig config{c.pair.in, c.pair.out, 1, AUDIO_FORMAT_S16, AUDIO_FORMAT_S16, quality};
            const StreamRun run = runStream(config, bytesOf(pcm), [] { return 1000u; });
            std::vector<int16_t> y(run.bytes.size() / 2);
            std::memcpy(y.data(), run.bytes.data(), run.bytes.size());
            const size_t outPeriod = size_t(c.outPeriod) * repeat;
            // Leave out the first period and the last (silence at both ends).
            size_t mismatches = 0;
            // Compares each output sample with the one a block later. The 2 * outPeriod in the
            // bound keeps the later sample out of the last block as well. Differences are counted,
            // so a drift gives one failure and not thousands.
            for (size_t k = outPeriod; k + 2 * outPeriod < y.size(); ++k) mismatches += y[k] != y[k + outPeriod];
            EXPECT_EQ(mismatches, 0u) << "quality " << quality << " " << c.pair.in << " to " << c.pair.out;
        }
}

TEST(AudioStream, LatencyAndWhatEachCallWrites) {
    // After n frames a stream has written round(n / step) - latency frames,
    // give or take one, and each call exactly what max_output bounds.
    for (uint32_t quality = 0; quality <= STREAM_QUALITY_HIGH; ++quality)
        for (const Pair& p : kPairs) {
            const StreamConfig config{p.in, p.out, 2, AUDIO_FORMAT_S16, AUDIO_FORMAT_S16, quality};
            AudioStream* stream = nullptr;
            ASSERT_EQ(AudioStream::create(config, detectCpuFlags(), &stream), RESULT_OK);
            const uint32_t latency = stream->latency();
            // One frame out for each frame in leaves nothing to hold back.
            if (p.in == p.out) {
                EXPECT_EQ(latency, 0u);
            }
            const std::vector<int16_t> pcm = music(p.in / 5, 2, p.in, 4);
            // One buffer, sized for the largest call of 997 frames, serves the shorter last call
            // too.
            std::vector<int16_t> out(size_t(stream->maxOutput(997)) * 2);
            uint64_t total = 0;
            for (size_t done = 0; done < pcm.size() / 2;) {
                const uint32_t n = uint32_t(std::min<size_t>(997, pcm.size() / 2 - done));
                uint32_t written = 0;
                ASSERT_EQ(stream->process(pcm.data() + 2 * done, n, out.data(), uint32_t(out.size() / 2), &written),
                          RESULT_OK);
                EXPECT_LE(written, stream->maxOutput(n));
                done += n;
                total += written;
                // The total owed if the stream were flushed at this point; what has been written
                // so far trails it by the latency.
                const int64_t owed = int64_t(expectedTotal(config, done));
                // At the start the stream may owe less than its latency, and the difference would
                // then be negative. The check begins once at least two frames are due.
                if (owed > int64_t(latency) + 1) {
                    EXPECT_NEAR(double(total), double(owed - latency), 1.0);
                }
            }
            uint32_t written = 0;
            std::vector<int16_t> tail(size_t(stream->maxOutput(0)) * 2);
            ASSERT_EQ(stream->flush(tail.data(), uint32_t(tail.size() / 2), &written), RESULT_OK);
            // The flush must pay out exactly what was held back, so the one frame of tolerance
            // allowed during the calls is gone at the end.
            EXPECT_EQ(total + written, expectedTotal(config, pcm.size() / 2));
            delete stream;
        }
}

TEST(AudioStream, HighQualityPassesAConstantUnchanged) {
    for (const Pair& p : kPairs) {
        const StreamConfig config{p.in, p.out, 1, AUDIO_FORMAT_S16, AUDIO_FORMAT_S16, STREAM_QUALITY_HIGH};
        const std::vector<int16_t> pcm(p.in / 10, -12345);
        const StreamRun run = runStream(config, bytesOf(pcm), [] { return 4096u; });
        std::vector<int16_t> y(run.bytes.size() / 2);
        std::memcpy(y.data(), run.bytes.data(), run.bytes.size());
        // Once the filter lies wholly on the input: every row sums to one.
        const size_t edge = size_t(std::ceil(double(p.out) / p.in * 1700)) + 2;
        // Skips at both ends the output frames that correspond to 1700 input frames, plus 2. For
        // 44100 to 48000 the edge is 1851 + 2 = 1853, and of 4800 output frames those from 1853 to
        // 2946 are compared.
        for (size_t k = edge; k + edge < y.size(); ++k)
            ASSERT_EQ(y[k], -12345) << p.in << " to " << p.out << " at " << k;
    }
}

TEST(AudioStream, RefusedCallsChangeNothing) {
    // A buffer too small for what the call writes: refused, nothing taken, so
    // the stream goes on as if the call had not been made.
    const StreamConfig config{44100, 48000, 2, AUDIO_FORMAT_S16, AUDIO_FORMAT_F32, STREAM_QUALITY_HIGH};
    const std::vector<int16_t> pcm = music(3000, 2, 44100, 5);
    const StreamRun whole = runStream(config, bytesOf(pcm), [] { return 1000u; });
    AudioStream* stream = nullptr;
    ASSERT_EQ(AudioStream::create(config, detectCpuFlags(), &stream), RESULT_OK);
    std::vector<uint8_t> got;
    // One output frame is 8 bytes: two channels of 4-byte floats.
    std::vector<uint8_t> out(size_t(stream->maxOutput(1000)) * 8);
    for (size_t done = 0; done < 3000; done += 1000) {
        uint32_t written = 77;
        // What the call writes is known before it is made; one less is refused.
        uint32_t ok = 0;
        // The room grows by one frame from 0 until the call is accepted, so each slice is refused
        // many times first. If a refusal took input or moved the position, got would no longer
        // match whole. The 77 shows that a refusal leaves the count alone.
        while (stream->process(pcm.data() + 2 * done, 1000, out.data(), ok, &written) == RESULT_BUFFER_TOO_SMALL) {
            EXPECT_EQ(written, 77u);
            ++ok;
        }
        got.insert(got.end(), out.data(), out.data() + written * 8);
    }
    uint32_t written = 0;
    // The frames held back number more than one, so room for one is refused; the full flush after
    // it must still find them all.
    EXPECT_EQ(stream->flush(out.data(), 1, &written), RESULT_BUFFER_TOO_SMALL);
    ASSERT_EQ(stream->flush(out.data(), uint32_t(out.size() / 8), &written), RESULT_OK);
    got.insert(got.end(), out.data(), out.data() + written * 8);
    EXPECT_TRUE(got == whole.bytes);
    // The flush started a new stream: the same input gives the same bytes.
    got.clear();
    for (size_t done = 0; done < 3000; done += 1000) {
        ASSERT_EQ(stream->process(pcm.data() + 2 * done, 1000, out.data(), uint32_t(out.size() / 8), &written),
                  RESULT_OK);
        got.insert(got.end(), out.data(), out.data() + written * 8);
    }
    // Drops the samples still held, so the flush that follows has nothing to write. That is why
    // got is compared only as a prefix of whole.bytes, which includes a flushed tail.
    stream->reset();
    ASSERT_EQ(stream->flush(out.data(), uint32_t(out.size() / 8), &written), RESULT_OK);
    EXPECT_EQ(written, 0u);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), whole.bytes.begin()));
    delete stream;
}

TEST(AudioStream, ApiChecksEveryArgument) {
    VantrelAudioConfig good;
    vantrel_audio_config_init(&good, 44100, 48000, 2);
    EXPECT_EQ(good.quality, uint32_t(VANTREL_QUALITY_HIGH));
    const struct {
        const char* what;
        // Lambdas without captures convert to this plain function pointer, so each row can carry
        // its own edit of the config.
        void (*change)(VantrelAudioConfig&);
        int32_t expected;
    } cases[] = {
        {"struct size", [](VantrelAudioConfig& c) { c.structSize = 4; }, RESULT_INVALID_PARAM},
        {"input rate 7999", [](VantrelAudioConfig& c) { c.inputRate = 7999; }, RESULT_INVALID_PARAM},
        {"output rate 192001", [](VantrelAudioConfig& c) { c.outputRate = 192001; }, RESULT_INVALID_PARAM},
        {"no channels", [](VantrelAudioConfig& c) { c.channels = 0; }, RESULT_INVALID_PARAM},
        {"nine channels", [](VantrelAudioConfig& c) { c.channels = 9; }, RESULT_INVALID_PARAM},
        {"input format 104", [](VantrelAudioConfig& c) { c.inputFormat = 104; }, RESULT_UNSUPPORTED},
        {"output format S32", [](VantrelAudioConfig& c) { c.outputFormat = AUDIO_FORMAT_S32; }, RESULT_UNSUPPORTED},
        {"quality 3", [](VantrelAudioConfig& c) { c.quality = 3; }, RESULT_UNSUPPORTED},
        {"8000 to 192000", [](VantrelAudioConfig& c) { c.inputRate = 8000, c.outputRate = 192000; }, RESULT_OK},
        {"coprime rates", [](VantrelAudioConfig& c) { c.inputRate = 191999, c.outputRate = 8000; }, RESULT_OK},
        {"eight channels F32", [](VantrelAudioConfig& c) { c.channels = 8, c.inputFormat = AUDIO_FORMAT_F32; },
         RESULT_OK},
    };
    for (const auto& c : cases) {
        for (uint32_t quality = 0; quality <= VANTREL_QUALITY_HIGH; ++quality) {
            VantrelAudioConfig config = good;
            // Set before the row's change, so that the row on quality 3 overrides it and is
            // refused in every round.
            config.quality = quality;
            c.change(config);
            // Starts as a non-null pointer that is no stream, so the null check below proves that
            // a refused call cleared it.
            VantrelAudioStream* stream = reinterpret_cast<VantrelAudioStream*>(&config);
            EXPECT_EQ(vantrel_audio_stream_new(&config, &stream), c.expected) << c.what;
            EXPECT_EQ(stream == nullptr, c.expected != RESULT_OK) << c.what;
            // After a refused call this frees a null pointer, which must be harmless.
            vantrel_audio_stream_free(stream);
        }
    }
    VantrelAudioStream* stream = nullptr;
    EXPECT_EQ(vantrel_audio_stream_new(nullptr, &stream), RESULT_INVALID_PARAM);
    EXPECT_EQ(vantrel_audio_stream_new(&good, nullptr), RESULT_INVALID_PARAM);
    ASSERT_EQ(vantrel_audio_stream_new(&good, &stream), RESULT_OK);
    // With two channels, in holds 4 frames and out holds 32, the counts passed below; each call
    // then has just one bad argument.
    int16_t in[8] = {}, out[64];
    uint32_t frames = 5;
    EXPECT_EQ(vantrel_audio_stream_process(nullptr, in, 4, out, 32, &frames), RESULT_INVALID_PARAM);
    EXPECT_EQ(vantrel_audio_stream_process(stream, nullptr, 4, out, 32, &frames), RESULT_INVALID_PARAM);
    EXPECT_EQ(vantrel_audio_stream_process(stream, in, 4, nullptr, 32, &frames), RESULT_INVALID_PARAM);
    EXPECT_EQ(vantrel_audio_stream_process(stream, in, 4, out, 32, nullptr), RESULT_INVALID_PARAM);
    // None of the refused calls stored a count.
    EXPECT_EQ(frames, 5u);
    // Null buffers are accepted when their frame counts are 0, and the count is still written.
    EXPECT_EQ(vantrel_audio_stream_process(stream, nullptr, 0, nullptr, 0, &frames), RESULT_OK);
    EXPECT_EQ(frames, 0u);
    EXPECT_EQ(vantrel_audio_stream_flush(nullptr, out, 32, &frames), RESULT_INVALID_PARAM);
    EXPECT_EQ(vantrel_audio_stream_flush(stream, out, 32, nullptr), RESULT_INVALID_PARAM);
    EXPECT_EQ(vantrel_audio_stream_max_output(stream, 4, nullptr), RESULT_INVALID_PARAM);
    EXPECT_EQ(vantrel_audio_stream_max_output(nullptr, 4, &frames), RESULT_INVALID_PARAM);
    EXPECT_EQ(vantrel_audio_stream_latency(stream, nullptr), RESULT_INVALID_PARAM);
    EXPECT_EQ(vantrel_audio_stream_latency(nullptr, &frames), RESULT_INVALID_PARAM);
    EXPECT_EQ(vantrel_audio_stream_reset(nullptr), RESULT_INVALID_PARAM);
    // The reset must leave the stream usable: its latency is read next.
    EXPECT_EQ(vantrel_audio_stream_reset(stream), RESULT_OK);
    ASSERT_EQ(vantrel_audio_stream_latency(stream, &frames), RESULT_OK);
    EXPECT_GT(frames, 0u);
    vantrel_audio_stream_free(stream);
    vantrel_audio_stream_free(nullptr);
}

TEST(AudioStream, FailedAllocationsAreReportedAndLeaveNothing) {
    // Each of a stream's allocations failing in turn: RESULT_NO_MEMORY, no
    // stream and no block left; past the last one the stream is made.
    for (uint32_t quality = 0; quality <= STREAM_QUALITY_HIGH; ++quality) {
        const StreamConfig config{44100, 48000, 2, AUDIO_FORMAT_S16, AUDIO_FORMAT_S16, quality};
        // Blocks may be live already, so leaks are judged against this count and not against zero.
        const size_t before = fake_companion::liveBlocks();
        for (uint64_t skip = 0;; ++skip) {
            // skip is the number of allocations let through before one fails; it grows by one each
            // round, so the failure moves through create one allocation at a time.
            fake_companion::failAllocations(skip);
            AudioStream* stream = nullptr;
            const int32_t r = AudioStream::create(config, detectCpuFlags(), &stream);
            // Ends the forced failures before any check runs, so deleting the stream and the next
            // quality's rounds start from the normal state.
            fake_companion::reset();
            if (r == RESULT_OK) {
                ASSERT_NE(stream, nullptr);
                delete stream;
                EXPECT_EQ(fake_companion::liveBlocks(), before);
                break;
            }
            EXPECT_EQ(r, RESULT_NO_MEMORY) << "quality " << quality << " allocation " << skip;
            EXPECT_EQ(stream, nullptr);
            EXPECT_EQ(fake_companion::liveBlocks(), before);
            // Keeps the loop finite if create never succeeds: it may fail for skip 0 to 7 and has
            // to succeed at 8.
            ASSERT_LT(skip, 8u);
        }
    }
}

// The 64-bit FNV-1a hash: xor first, then multiply, with the product wrapping modulo 2^64. The
// order of the bytes counts, so moved samples change the digest as well as altered ones.
uint64_t fnv1a(const std::vector<uint8_t>& bytes) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (uint8_t b : bytes) h = (h ^ b) * 0x100000001b3ull;
    return h;
}

TEST(AudioStream, EveryQualityKeepsItsBytes) {
    // Fixed input, whatever the run's seed; every kernel variant, every
    // target: the same digests.
    std::vector<int16_t> pcm(2 * 4000);
    uint32_t lcg = 1;
    for (size_t k = 0; k < pcm.size(); ++k) {
        // Unsigned arithmetic wraps modulo 2^32 by the language's rules, so the sequence is the
        // same on every target.
        lcg = lcg * 1103515245u + 12345u;
        // A triangle per channel (periods 628 and 314 frames) and noise, in
        // integers alone so no library function enters the input.
        const int32_t period = k % 2 ? 314 : 628, phase = int32_t(k / 2 % size_t(period));
        // Rises from -12000 to 12000 at half the period and falls back; the largest product, 314 *
        // 48000, fits in 32 bits.
        const int32_t triangle = (phase < period / 2 ? phase : period - phase) * 48000 / period - 12000;
        // The top 12 bits of lcg give noise from -2048 to 2047, so the sum stays within 14048. The
        // first sample is -12000 + 1052 - 2048 = -12996.
        pcm[k] = int16_t(triangle + int32_t(lcg >> 20) - 2048);
    }
    const struct {
        Pair pair;
        uint32_t quality, outputFormat;
        uint64_t digest;
    } cases[] = {
        {{44100, 48000}, STREAM_QUALITY_COMPATIBLE, AUDIO_FORMAT_S16, 0xf5ff23a64b4fbdf5ull},
        {{48000, 44100}, STREAM_QUALITY_COMPATIBLE, AUDIO_FORMAT_F32, 0x18f60196fb9c7285ull},
        {{44100, 48000}, STREAM_QUALITY_INTERPOLATED, AUDIO_FORMAT_S16, 0x77e04faf62ce2f4eull},
        {{48000, 8000}, STREAM_QUALITY_INTERPOLATED, AUDIO_FORMAT_F32, 0xca6f5ac41cd4e9f0ull},
        {{44100, 48000}, STREAM_QUALITY_HIGH, AUDIO_FORMAT_S16, 0xf2770dc024f3916full},
        {{48000, 44100}, STREAM_QUALITY_HIGH, AUDIO_FORMAT_F32, 0x8c739f82b3019737ull},
        {{8000, 192000}, STREAM_QUALITY_HIGH, AUDIO_FORMAT_S16, 0xcdfdfe919686ebf0ull},
        {{191999, 8000}, STREAM_QUALITY_HIGH, AUDIO_FORMAT_S16, 0x5df5cfaf2163df2bull},
        {{11025, 192000}, STREAM_QUALITY_HIGH, AUDIO_FORMAT_F32, 0x95258906b6a737c4ull},
    };
    for (const auto& c : cases) {
        const StreamConfig config{c.pair.in, c.pair.out, 2, AUDIO_FORMAT_S16, c.outputFormat, c.quality};
        for (const StreamKernelVariant& v : runnableVariants(STREAM_KERNEL_LEVELS, "stream digests", true)) {
            // The compatible quality runs the seven exports' kernels of the mask.
            const uint32_t mask = v.requiredFlags ? detectCpuFlags() & (v.requiredFlags | (v.requiredFlags - 1)) : 0;
            // The mask holds the variant's own flag and the bits below it, limited to what the CPU
            // has: a flag of 0x4 gives 0x4 | 0x3 = 0x7. A variant that requires nothing runs with
            // 0. Calls of 733 frames split the 4000 into five full ones and a last one of 335.
            const StreamRun run = runStream(
                config, bytesOf(pcm), [] { return 733u; }, mask);
            // One digest per row serves every variant, so a kernel that differs in a single bit
            // fails here; the message prints the digest it produced.
            EXPECT_EQ(fnv1a(run.bytes), c.digest) << "quality " << c.quality << " " << c.pair.in << " to " << c.pair.out
                                                  << " " << v.name << ": 0x" << std::hex << fnv1a(run.bytes) << "ull";
        }
    }
}

}  // namespace
}  // namespace vantrel
