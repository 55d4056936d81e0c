// audio and info on small generated sound files.
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "cli_support.h"

namespace cli {
namespace {

constexpr double kPi = 3.14159265358979323846;

class Audio : public ToolTest {};

// Interleaved frames of a tone per channel (0 Hz: silence).
std::vector<double> tones(int rate, size_t frames, std::vector<double> hz, double level = 0.5) {
    std::vector<double> s;
    for (size_t i = 0; i < frames; ++i)
        for (double f : hz) s.push_back(level * std::sin(2 * kPi * f * static_cast<double>(i) / rate));
    return s;
}

size_t peakAt(const std::vector<int16_t>& samples, int channels, int channel) {
    size_t best = 0;
    int bestValue = -1;
    for (size_t i = channel; i < samples.size(); i += channels)
        if (std::abs(samples[i]) > bestValue) {
            bestValue = std::abs(samples[i]);
            best = i / channels;
        }
    return best;
}

TEST_F(Audio, InfoDescribesASoundFile) {
    writeWav(path("in.wav"), 22050, 2, SF_FORMAT_PCM_32, tones(22050, 11025, {440, 880}));
    const RunResult r = run({"info", "in.wav"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const char* line : {"channels: 2", "sample rate: 22050 Hz", "32-bit integer", "frames: 11025", "0.500 s"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << " in:\n" << r.out;
}

TEST_F(Audio, EqualRatesKeepEverySampleOfEveryFormat) {
    // A length that is no multiple of the 10 ms call: the padding of the
    // last call must not reach the output.
    const size_t frames = 4410 + 77;
    for (int subtype : {SF_FORMAT_PCM_16, SF_FORMAT_PCM_24, SF_FORMAT_PCM_32, SF_FORMAT_FLOAT}) {
        for (int channels : {1, 2}) {
            SCOPED_TRACE("subtype " + std::to_string(subtype) + ", " + std::to_string(channels) + " channels");
            const std::vector<double> in = tones(44100, frames, {440, 1250}, 0.9);
            std::vector<double> signal;
            for (size_t i = 0; i < frames; ++i)
                for (int c = 0; c < channels; ++c) signal.push_back(in[i * 2 + c]);
            writeWav(path("in.wav"), 44100, channels, subtype, signal);
            const RunResult r = run({"audio", "in.wav", "out.wav", "--quiet"});
            ASSERT_EQ(r.exitCode, 0) << r.err;
            const Wav out = readWav(path("out.wav"));
            EXPECT_EQ(out.rate, 44100);
            EXPECT_EQ(out.channels, channels);
            EXPECT_EQ(out.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
            ASSERT_EQ(out.frames(), frames);
            // 16-bit comes through as it is; the wider formats lose at most
            // one step to truncation toward zero.
            const int tolerance = subtype == SF_FORMAT_PCM_16 ? 0 : 1;
            int worst = 0;
            for (size_t i = 0; i < signal.size(); ++i)
                worst = std::max(worst, std::abs(out.samples[i] - static_cast<int>(std::lrint(signal[i] * 32767.0))));
            EXPECT_LE(worst, tolerance);
        }
    }
}

TEST_F(Audio, ChannelLayouts) {
    writeWav(path("stereo.wav"), 16000, 2, SF_FORMAT_PCM_16, tones(16000, 1600, {500, 1500}));
    writeWav(path("mono.wav"), 16000, 1, SF_FORMAT_PCM_16, tones(16000, 1600, {700}));
    const Wav stereo = readWav(path("stereo.wav"));
    const Wav mono = readWav(path("mono.wav"));
    struct Case {
        const char* in;
        const char* channels;
        int outChannels;
        std::vector<int16_t> expected;
    };
    std::vector<int16_t> left, right, doubled;
    for (size_t i = 0; i < 1600; ++i) {
        left.push_back(stereo.samples[2 * i]);
        right.push_back(stereo.samples[2 * i + 1]);
        doubled.push_back(mono.samples[i]);
        doubled.push_back(mono.samples[i]);
    }
    for (const Case& c : {Case{"stereo.wav", "mono-left", 1, left}, Case{"stereo.wav", "mono-right", 1, right},
                          Case{"mono.wav", "stereo", 2, doubled}, Case{"mono.wav", "mono-right", 1, mono.samples}}) {
        const RunResult r = run({"audio", c.in, "out.wav", "--channels", c.channels});
        ASSERT_EQ(r.exitCode, 0) << c.in << " " << c.channels << ": " << r.err;
        const Wav out = readWav(path("out.wav"));
        EXPECT_EQ(out.channels, c.outChannels);
        EXPECT_EQ(out.samples, c.expected) << c.in << " " << c.channels;
    }
}

TEST_F(Audio, NewRatesGiveTheExpectedLength) {
    struct Case {
        int inRate, outRate, channels;
        size_t frames;
        const char* chunkMs;
    };
    for (const Case c : {Case{44100, 48000, 2, 44100 + 123, "10"}, Case{48000, 8000, 1, 4801, "10"},
                         Case{8000, 48000, 1, 999, "10"}, Case{44100, 22050, 2, 10001, "7"},
                         Case{16000, 44100, 1, 16000, "20"}, Case{32000, 11025, 2, 321, "5"},
                         Case{22050, 48000, 1, 50000, "500"}}) {
        std::vector<double> hz(c.channels, 300.0);
        writeWav(path("in.wav"), c.inRate, c.channels, SF_FORMAT_PCM_16, tones(c.inRate, c.frames, hz));
        const RunResult r = run({"audio", "in.wav", "out.wav", "--rate", std::to_string(c.outRate), "--chunk-ms",
                                 c.chunkMs});
        ASSERT_EQ(r.exitCode, 0) << c.inRate << " to " << c.outRate << ": " << r.err;
        const Wav out = readWav(path("out.wav"));
        EXPECT_EQ(out.rate, c.outRate);
        EXPECT_EQ(out.channels, c.channels);
        const size_t expected = static_cast<size_t>(std::llround(static_cast<double>(c.frames) * c.outRate / c.inRate));
        EXPECT_EQ(out.frames(), expected) << c.inRate << " to " << c.outRate << ", " << c.frames << " frames";
    }
}

TEST_F(Audio, OutputLinesUpWithTheInput) {
    // Impulses at input frames 1000 (left) and 2500 (right): each must peak
    // at the same instant of the output, in its own channel only.
    struct Case {
        int inRate, outRate;
    };
    for (const Case c : {Case{8000, 16000}, Case{44100, 48000}, Case{48000, 44100}, Case{16000, 8000}}) {
        std::vector<double> s(2 * 4000, 0.0);
        s[2 * 1000] = 0.8;
        s[2 * 2500 + 1] = -0.8;
        writeWav(path("in.wav"), c.inRate, 2, SF_FORMAT_PCM_16, s);
        const RunResult r = run({"audio", "in.wav", "out.wav", "--rate", std::to_string(c.outRate)});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const Wav out = readWav(path("out.wav"));
        ASSERT_EQ(out.channels, 2);
        const double ratio = static_cast<double>(c.outRate) / c.inRate;
        EXPECT_NEAR(static_cast<double>(peakAt(out.samples, 2, 0)), 1000 * ratio, 1.0) << c.inRate << " to " << c.outRate;
        EXPECT_NEAR(static_cast<double>(peakAt(out.samples, 2, 1)), 2500 * ratio, 1.0) << c.inRate << " to " << c.outRate;
        // The filter reaches a few dozen samples; the other channel's
        // impulse, far away, must leave no trace in this one.
        const size_t leftPeak = peakAt(out.samples, 2, 0);
        for (size_t i = leftPeak > 100 ? leftPeak - 100 : 0; i < leftPeak + 100 && i < out.frames(); ++i)
            EXPECT_EQ(out.samples[2 * i + 1], 0) << "right channel at " << i;
    }
}

TEST_F(Audio, HostileSoundFilesFailWithOneLineAndNoOutput) {
    writeFile(path("text.wav"), "this is not a sound file\n");
    expectCleanFailure({"audio", "text.wav", "out.wav"}, "not a sound file");
    writeFile(path("stub.wav"), std::string("RIFF\x24\x00\x00\x00WAVEfmt ", 16));
    expectCleanFailure({"audio", "stub.wav", "out.wav"}, "not a sound file");
    expectCleanFailure({"info", "stub.wav"}, "not a Y4M file or a sound file");

    writeWav(path("three.wav"), 44100, 3, SF_FORMAT_PCM_16, std::vector<double>(3 * 100, 0.1));
    expectCleanFailure({"audio", "three.wav", "out.wav"}, "3 channels");
    writeWav(path("fast.wav"), 96000, 1, SF_FORMAT_PCM_16, std::vector<double>(100, 0.1));
    expectCleanFailure({"audio", "fast.wav", "out.wav"}, "96000 Hz");
    writeWav(path("slow.wav"), 4000, 1, SF_FORMAT_PCM_16, std::vector<double>(100, 0.1));
    expectCleanFailure({"audio", "slow.wav", "out.wav"}, "4000 Hz");
}

TEST_F(Audio, ShortInputKeepsTheWholeSampleFramesAndFails) {
    // A data chunk cut short of what the header promises, at a sample
    // frame's end and inside one.
    writeWav(path("whole.wav"), 16000, 2, SF_FORMAT_PCM_16, tones(16000, 4000, {440, 660}));
    const Wav whole = readWav(path("whole.wav"));
    const std::string bytes = readFile(path("whole.wav"));
    struct Case {
        size_t cut;
        const char* expected;
    };
    for (const Case c : {Case{2000, "ends at sample frame 3500 of the 4000 its header promises"},
                         Case{2002, "ends inside sample frame 3499"}}) {
        writeFile(path("cut.wav"), bytes.substr(0, bytes.size() - c.cut));
        for (const char* input : {"cut.wav", "-"}) {
            const RunResult r = input[0] == '-' ? shell("\"$VANTREL\" audio - out.wav < cut.wav")
                                                : run({"audio", "cut.wav", "out.wav"});
            EXPECT_EQ(r.exitCode, 1) << input;
            const std::string name = input[0] == '-' ? "standard input " : "'cut.wav' ";
            const size_t kept = c.cut == 2000 ? 3500 : 3499;
            EXPECT_EQ(r.err, "vantrel audio: " + name + c.expected + "; " + std::to_string(kept) +
                                 " whole sample frames were converted to 'out.wav'\n");
            // A valid file of what was there: its header matches its data.
            const Wav out = readWav(path("out.wav"));
            ASSERT_EQ(out.frames(), kept) << input;
            EXPECT_EQ(readFile(path("out.wav")).size(), 44 + kept * 4);
            EXPECT_TRUE(std::equal(out.samples.begin(), out.samples.end(), whole.samples.begin()));
        }
    }
}

TEST_F(Audio, ReadsWhatFfmpegWrites) {
    if (std::system("ffmpeg -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed";
    // Float samples in a WAVE_FORMAT_EXTENSIBLE file, as ffmpeg writes them.
    const std::string command = "cd '" + dir() + "' && ffmpeg -v error -y -f lavfi -i sine=frequency=1000:" +
                                "sample_rate=32000:duration=0.5 -ac 2 -c:a pcm_f32le in.wav";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const RunResult r = run({"audio", "in.wav", "out.wav", "--rate", "44100"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Wav out = readWav(path("out.wav"));
    EXPECT_EQ(out.rate, 44100);
    EXPECT_EQ(out.channels, 2);
    EXPECT_EQ(out.frames(), 22050u);
}

}  // namespace
}  // namespace cli
