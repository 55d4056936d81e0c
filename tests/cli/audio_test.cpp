// audio and info on small generated sound files.
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "cli_support.h"

namespace cli {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Adds nothing to ToolTest, whose SetUp makes a new temporary directory for each test and whose
// TearDown removes it. That is why the tests can reuse names such as in.wav and out.wav without
// meeting one another's files.
class Audio : public ToolTest {};

// Interleaved frames of a tone per channel (0 Hz: silence).
std::vector<double> tones(int rate, size_t frames, std::vector<double> hz, double level = 0.5) {
    // The number of entries in hz sets the channel count, so the result holds frames * hz.size()
    // values: 11025 frames of {440, 880} give 22050. The values stay within +-level, and each tone
    // starts at zero.
    std::vector<double> s;
    for (size_t i = 0; i < frames; ++i)
        for (double f : hz) s.push_back(level * std::sin(2 * kPi * f * static_cast<double>(i) / rate));
    return s;
}

// Returns the sample frame, not the array index, of the loudest value in one channel of
// interleaved samples. The first of equal peaks wins, and a silent channel gives frame 0, since
// bestValue starts at -1.
size_t peakAt(const std::vector<int16_t>& samples, int channels, int channel) {
    size_t best = 0;
    int bestValue = -1;
    for (size_t i = channel; i < samples.size(); i += channels)
        if (std::abs(samples[i]) > bestValue) {
            bestValue = std::abs(samples[i]);
            // The index counts samples of all channels: with two of them, index 2001 is the right
            // sample of frame 1000, and the integer division drops the channel offset.
            best = i / channels;
        }
    return best;
}

TEST_F(Audio, InfoDescribesASoundFile) {
    // 11025 frames at 22050 Hz last half a second, which is where the expected 0.500 s comes from.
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
            // The tones are always made as a stereo pair, and the mono case takes only the first
            // channel of it. A 10 ms call holds 441 frames at this rate, so the 4487 frames fill
            // ten calls and leave 77 for the last one.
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
            // With no format option the output is a 16-bit WAV, whatever the input's sample format
            // was.
            EXPECT_EQ(out.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
            ASSERT_EQ(out.frames(), frames);
            // 16-bit comes through as it is; the wider formats lose at most
            // one step to truncation toward zero.
            const int tolerance = subtype == SF_FORMAT_PCM_16 ? 0 : 1;
            // The expected value repeats writeWav's rounding, lrint(s * 32767), so the 16-bit case
            // is compared with exactly what was stored. Keeping only the worst difference gives
            // one report per combination instead of one per sample.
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
    // The expected samples are taken from the input files as read back, not from the tones. No
    // rate changes here, so the tool must pass them through unaltered and whole vectors can be
    // compared.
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
    // Stereo input loses one side, and mono input is doubled for stereo. Asking for mono-right on
    // mono input has to give its only channel, not silence or an error.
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
    // The chunk length must not influence the number of output frames, so it varies from 5 to 500
    // ms. It need not be a whole number of frames either: 7 ms at 44100 Hz is 308.7.
    for (const Case c :
         {Case{44100, 48000, 2, 44100 + 123, "10"}, Case{48000, 8000, 1, 4801, "10"}, Case{8000, 48000, 1, 999, "10"},
          Case{44100, 22050, 2, 10001, "7"}, Case{16000, 44100, 1, 16000, "20"}, Case{32000, 11025, 2, 321, "5"},
          Case{22050, 48000, 1, 50000, "500"}}) {
        std::vector<double> hz(c.channels, 300.0);
        writeWav(path("in.wav"), c.inRate, c.channels, SF_FORMAT_PCM_16, tones(c.inRate, c.frames, hz));
        const RunResult r =
            run({"audio", "in.wav", "out.wav", "--rate", std::to_string(c.outRate), "--chunk-ms", c.chunkMs});
        ASSERT_EQ(r.exitCode, 0) << c.inRate << " to " << c.outRate << ": " << r.err;
        const Wav out = readWav(path("out.wav"));
        EXPECT_EQ(out.rate, c.outRate);
        EXPECT_EQ(out.channels, c.channels);
        // The ideal length rounded to the nearest frame, with halves going up: 10001 frames from
        // 44100 to 22050 Hz come to 5000.5 and so 5001, while 4801 frames from 48000 to 8000 Hz
        // come to 800.17 and so 800.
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
        // Frame n has its left sample at 2 * n and its right one at 2 * n + 1. The right impulse
        // is negative, which peakAt handles because it compares absolute values.
        std::vector<double> s(2 * 4000, 0.0);
        s[2 * 1000] = 0.8;
        s[2 * 2500 + 1] = -0.8;
        writeWav(path("in.wav"), c.inRate, 2, SF_FORMAT_PCM_16, s);
        const RunResult r = run({"audio", "in.wav", "out.wav", "--rate", std::to_string(c.outRate)});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const Wav out = readWav(path("out.wav"));
        ASSERT_EQ(out.channels, 2);
        // From 8000 to 16000 Hz the ratio is 2, so the peaks belong at output frames 2000 and
        // 5000. The margin of one frame covers instants that fall between frames, such as 1088.4
        // for the left impulse from 44100 to 48000 Hz.
        const double ratio = static_cast<double>(c.outRate) / c.inRate;
        EXPECT_NEAR(static_cast<double>(peakAt(out.samples, 2, 0)), 1000 * ratio, 1.0)
            << c.inRate << " to " << c.outRate;
        EXPECT_NEAR(static_cast<double>(peakAt(out.samples, 2, 1)), 2500 * ratio, 1.0)
            << c.inRate << " to " << c.outRate;
        // The filter reaches a few dozen samples; the other channel's
        // impulse, far away, must leave no trace in this one.
        const size_t leftPeak = peakAt(out.samples, 2, 0);
        // Even at the smallest ratio, 0.5, the impulses are 750 output frames apart, far more than
        // the 100 examined on either side. The condition on leftPeak keeps the unsigned
        // subtraction from wrapping below zero.
        for (size_t i = leftPeak > 100 ? leftPeak - 100 : 0; i < leftPeak + 100 && i < out.frames(); ++i)
            EXPECT_EQ(out.samples[2 * i + 1], 0) << "right channel at " << i;
    }
}

TEST_F(Audio, HostileSoundFilesFailWithOneLineAndNoOutput) {
    // expectCleanFailure also compares the directory before and after the run, so a partly written
    // out.wav would fail these cases too.
    writeFile(path("text.wav"), "this is not a sound file\n");
    expectCleanFailure({"audio", "text.wav", "out.wav"}, "not a sound file");
    // The length 16 is spelled out because the bytes include zeros, at which the conversion from a
    // plain literal would stop. The file ends right after the name of the fmt chunk, before its
    // size.
    writeFile(path("stub.wav"), std::string("RIFF\x24\x00\x00\x00WAVEfmt ", 16));
    expectCleanFailure({"audio", "stub.wav", "out.wav"}, "not a sound file");
    expectCleanFailure({"info", "stub.wav"}, "not a Y4M file or a sound file");

    // These inputs lie outside what the other tests convert, which is up to eight channels and
    // rates from 8000 to 192000 Hz. The message must name the figure that was refused.
    writeWav(path("nine.wav"), 44100, 9, SF_FORMAT_PCM_16, std::vector<double>(9 * 100, 0.1));
    expectCleanFailure({"audio", "nine.wav", "out.wav"}, "cannot convert 'nine.wav': it has 9 channels");
    writeWav(path("fast.wav"), 384000, 1, SF_FORMAT_PCM_16, std::vector<double>(100, 0.1));
    expectCleanFailure({"audio", "fast.wav", "out.wav"}, "384000 Hz");
    writeWav(path("slow.wav"), 4000, 1, SF_FORMAT_PCM_16, std::vector<double>(100, 0.1));
    expectCleanFailure({"audio", "slow.wav", "out.wav"}, "4000 Hz");
}

// A 16-bit WAV of `channels` channels; a nonzero `mask` makes it
// WAVE_FORMAT_EXTENSIBLE with that speaker mask.
std::string wavBytes(int rate, int channels, uint32_t mask, const std::vector<int16_t>& samples) {
    // Writes the low byte first whatever the host's byte order, as RIFF wants it: le(0xFFFE, 2)
    // gives FE FF.
    auto le = [](uint32_t v, int bytes) {
        std::string s;
        for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
        return s;
    };
    // The 16 bytes common to both forms: format tag, channels, rate, bytes per second, bytes per
    // sample frame and bits per sample. Two channels at 48000 Hz give 192000 bytes per second and
    // 4 per frame.
    std::string fmt = le(mask ? 0xFFFE : 1, 2) + le(channels, 2) + le(rate, 4) + le(rate * channels * 2, 4) +
                      le(channels * 2, 2) + le(16, 2);
    // The extension adds 24 bytes: its own size of 22, the valid bits, the mask and a 16-byte
    // subformat that starts with 1 for PCM. The explicit 14 is needed because the literal begins
    // with zero bytes, where the string would otherwise end.
    if (mask)
        fmt += le(22, 2) + le(16, 2) + le(mask, 4) + le(1, 2) +
               std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71", 14);
    std::string data;
    for (int16_t v : samples) data += le(static_cast<uint16_t>(v), 2);
    // A chunk's size counts only what follows the size field, so the RIFF size is that of body,
    // without the first eight bytes. Samples of two bytes keep the data size even, so no padding
    // byte is needed.
    const std::string body = "WAVEfmt " + le(static_cast<uint32_t>(fmt.size()), 4) + fmt + "data" +
                             le(static_cast<uint32_t>(data.size()), 4) + data;
    return "RIFF" + le(static_cast<uint32_t>(body.size()), 4) + body;
}

TEST_F(Audio, MoreChannelsAreMixedDownToStereo) {
    // 1000 frames; one channel at 16000 and the others silent, to read each
    // channel's gains off the output.
    auto oneChannel = [](int channels, int active) {
        // With the other channels at zero, an output sample divided by 16000 is the gain of the
        // active channel alone.
        std::vector<int16_t> s(static_cast<size_t>(channels) * 1000, 0);
        for (size_t f = 0; f < 1000; ++f) s[f * channels + active] = 16000;
        return s;
    };
    constexpr uint32_t k51 = 0x3F;  // FL FR FC LFE BL BR
    struct Case {
        int channels;
        uint32_t mask;
        int active;
        double left, right;  // expected gains
    };
    // For 5.1, each output side adds one front channel at 1, the centre at h and one back channel
    // at h. Dividing by that sum, about 2.414, keeps full-scale input within range.
    const double h = 0.70710678, sum51 = 1 + 2 * h;
    // In numbers, FL alone gives 16000 / 2.414 = 6627 on the left and nothing on the right, FC
    // gives 4686 on both sides, and LFE is dropped. With no mask the positions are unknown, so
    // each of n channels counts 1 / n on both sides: 5333 for three.
    for (const Case c : {Case{6, k51, 0, 1 / sum51, 0}, Case{6, k51, 2, h / sum51, h / sum51}, Case{6, k51, 3, 0, 0},
                         Case{6, k51, 5, 0, h / sum51}, Case{3, 0x7, 2, h / (1 + h), h / (1 + h)},  // 3.0
                         Case{8, 0x63F, 7, 0, h / (1 + 3 * h)},                                     // 7.1: SR
                         Case{3, 0, 1, 1.0 / 3, 1.0 / 3},  // no map: the average
                         Case{5, 0, 4, 1.0 / 5, 1.0 / 5}}) {
        SCOPED_TRACE(std::to_string(c.channels) + " channels, mask " + std::to_string(c.mask) + ", channel " +
                     std::to_string(c.active));
        writeFile(path("many.wav"), wavBytes(48000, c.channels, c.mask, oneChannel(c.channels, c.active)));
        const RunResult r = run({"audio", "many.wav", "out.wav", "--quiet"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const Wav out = readWav(path("out.wav"));
        ASSERT_EQ(out.channels, 2);
        ASSERT_EQ(out.frames(), 1000u);
        // Indices 1000 and 1001 are the left and right samples of frame 500, the middle of the
        // output.
        EXPECT_NEAR(out.samples[1000], 16000 * c.left, 2.0);
        EXPECT_NEAR(out.samples[1001], 16000 * c.right, 2.0);
    }
    // info names the map and what audio will do.
    writeFile(path("many.wav"), wavBytes(48000, 6, k51, oneChannel(6, 0)));
    const RunResult r = run({"info", "many.wav"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("channels: 6 (FL FR FC LFE BL BR; audio mixes them down to stereo)"), std::string::npos)
        << r.out;
}

TEST_F(Audio, InfoSaysWhatAudioCannotConvert) {
    writeWav(path("fast.wav"), 384000, 1, SF_FORMAT_PCM_16, std::vector<double>(100, 0.1));
    writeWav(path("nine.wav"), 44100, 9, SF_FORMAT_PCM_16, std::vector<double>(9 * 100, 0.1));
    for (const char* name : {"fast.wav", "nine.wav"}) {
        const RunResult info = run({"info", name});
        ASSERT_EQ(info.exitCode, 0) << info.err;
        // info puts the word audio before the reason itself, so a reason that also began with it
        // would show up here doubled.
        EXPECT_EQ(info.out.find("audio audio"), std::string::npos) << info.out;
        const RunResult audio = run({"audio", name, "out.wav"});
        // The same words in both.
        const std::string why = audio.err.substr(audio.err.find(": it ") + 2);
        EXPECT_NE(info.out.find("  audio cannot convert it: " + why), std::string::npos) << info.out << audio.err;
    }
}

TEST_F(Audio, LevelCompensationIsOptIn) {
    // A constant signal: the converter's DC gain, then given back.
    writeWav(path("dc.wav"), 44100, 1, SF_FORMAT_PCM_16, std::vector<double>(44100, 0.5));
    ASSERT_EQ(run({"audio", "dc.wav", "plain.wav", "--rate", "48000"}).exitCode, 0);
    ASSERT_EQ(run({"audio", "dc.wav", "level.wav", "--rate", "48000", "--compensate-level"}).exitCode, 0);
    // Frame 24000 is half a second into the output, well away from the edges of the signal. The
    // input level 0.5 is stored as 16384, so a gain of 0.846 leaves about 13861.
    const int plain = readWav(path("plain.wav")).samples[24000];
    const int level = readWav(path("level.wav")).samples[24000];
    EXPECT_NEAR(plain, 16384 * 0.846, 30);
    EXPECT_NEAR(level, 16384, 30);
    // At equal rates nothing is lost and nothing is given back.
    ASSERT_EQ(run({"audio", "dc.wav", "same.wav", "--compensate-level"}).exitCode, 0);
    EXPECT_EQ(readWav(path("same.wav")).samples, readWav(path("dc.wav")).samples);
    // Saturating: the overshoot of a full-scale square wave stops at full
    // scale instead of wrapping round.
    std::vector<double> square;
    // The sign flips after each run of 220 samples, which makes a square wave of about 100 Hz.
    for (int i = 0; i < 44100; ++i) square.push_back((i / 220) % 2 ? -1.0 : 1.0);
    writeWav(path("loud.wav"), 44100, 1, SF_FORMAT_PCM_16, square);
    ASSERT_EQ(run({"audio", "loud.wav", "plain.wav", "--rate", "48000"}).exitCode, 0);
    ASSERT_EQ(run({"audio", "loud.wav", "level.wav", "--rate", "48000", "--compensate-level"}).exitCode, 0);
    const Wav p = readWav(path("plain.wav")), l = readWav(path("level.wav"));
    ASSERT_EQ(p.frames(), l.frames());
    int clipped = 0;
    for (size_t i = 0; i < p.samples.size(); ++i) {
        // Compensation multiplies by 38734 / 32768, about 1.182 and the inverse of 0.846, then
        // limits to 16 bits. A plain sample of 20000 becomes 23641; one of 28000 would become
        // 33098 and stops at 32767.
        EXPECT_NEAR(l.samples[i], std::max(-32768.0, std::min(32767.0, p.samples[i] * 38734.0 / 32768.0)), 1.0) << i;
        clipped += l.samples[i] == 32767 || l.samples[i] == -32768;
    }
    // If no sample reached a limit, the comparison above would have said nothing about saturation.
    EXPECT_GT(clipped, 0);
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
    // A sample frame is 4 bytes here, so the whole file has 16000 bytes of data. Cutting 2000
    // removes exactly 500 frames and leaves 3500. Cutting 2002 leaves 3499 whole frames and 2
    // bytes of the next, which is number 3499 when counting from zero.
    for (const Case c : {Case{2000, "ends at sample frame 3500 of the 4000 its header promises"},
                         Case{2002, "ends inside sample frame 3499"}}) {
        writeFile(path("cut.wav"), bytes.substr(0, bytes.size() - c.cut));
        for (const char* input : {"cut.wav", "-"}) {
            // run connects standard input to /dev/null, so the case that reads from it goes
            // through the shell, with a redirection and the tool's path in VANTREL.
            const RunResult r = input[0] == '-' ? shell("\"$VANTREL\" audio - out.wav < cut.wav")
                                                : run({"audio", "cut.wav", "out.wav"});
            EXPECT_EQ(r.exitCode, 1) << input;
            const std::string name = input[0] == '-' ? "standard input " : "'cut.wav' ";
            const size_t kept = c.cut == 2000 ? 3500 : 3499;
            // The whole error output is compared, not searched, so a second message would fail. A
            // file name appears in quotes, standard input without them.
            EXPECT_EQ(r.err, "vantrel audio: " + name + c.expected + "; " + std::to_string(kept) +
                                 " whole sample frames were converted to 'out.wav'\n");
            // A valid file of what was there: its header matches its data.
            const Wav out = readWav(path("out.wav"));
            ASSERT_EQ(out.frames(), kept) << input;
            // The header takes 44 bytes: 12 for RIFF, 24 for the fmt chunk and 8 for the start of
            // the data chunk. With two 16-bit channels, 3500 frames make a file of 14044 bytes.
            EXPECT_EQ(readFile(path("out.wav")).size(), 44 + kept * 4);
            EXPECT_TRUE(std::equal(out.samples.begin(), out.samples.end(), whole.samples.begin()));
        }
        // info reads through and fails with the same words.
        expectCleanFailure({"info", "cut.wav"}, "info: 'cut.wav' " + std::string(c.expected) + "\n");
    }
}

// A sound file's samples as float, full scale +-1.
std::vector<float> floatSamples(const std::string& path) {
    // sf_open requires a zero format when it reads anything but raw data, hence the empty braces.
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) {
        ADD_FAILURE() << path << ": " << sf_strerror(nullptr);
        return {};
    }
    // The count of frames is multiplied by the channels because the vector holds single samples,
    // while sf_readf_float below takes its length in frames.
    std::vector<float> v(static_cast<size_t>(info.frames * info.channels));
    sf_readf_float(f, v.data(), info.frames);
    sf_close(f);
    return v;
}

TEST_F(Audio, CompatibleQualityKeepsTheBytesOfEarlierVersions) {
    // Digests of what the tool wrote when it fed the seven exports in equal
    // calls, padded, drained and cut: the stream's compatible quality, with
    // its few extra silent frames and the cut, must give the same files.
    auto signal = [](size_t frames, int channels) {
        // Unsigned arithmetic wraps in a defined way, so the signal is the same on each platform,
        // which fixed digests depend on. The low 16 bits are centred and halved to stay within
        // half scale: frame 0 gives -16384 in channel 0 and -10211 in channel 1.
        std::vector<int16_t> s;
        for (uint32_t i = 0; i < frames; ++i)
            for (uint32_t c = 0; c < static_cast<uint32_t>(channels); ++c) {
                const uint32_t v = i * i * 31u + i * 977u + c * 12345u;
                s.push_back(static_cast<int16_t>((static_cast<int32_t>(v & 0xFFFF) - 32768) / 2));
            }
        return s;
    };
    // 64-bit FNV-1a over the whole file, header included. The loop variable is unsigned because a
    // negative char would be sign-extended and disturb the upper bits of the hash.
    auto fnv = [](const std::string& bytes) {
        uint64_t h = 0xcbf29ce484222325ull;
        for (unsigned char b : bytes) h = (h ^ b) * 0x100000001b3ull;
        return h;
    };
    struct Case {
        int rate, channels;
        uint32_t mask;
        std::vector<std::string> options;
        uint64_t digest;
        // A case that leaves this out gets 3001 frames; only the last one sets its own length.
        size_t frames = 3001;
    };
    const std::vector<Case> cases = {
        {44100, 2, 0, {"--rate", "48000"}, 0xea08755118924e52ull},
        {48000, 1, 0, {"--rate", "8000"}, 0x3b612dab0563a04dull},
        {8000, 2, 0, {"--rate", "44100", "--channels", "mono-right"}, 0xa4e7efae9a863020ull},
        {22050, 1, 0, {"--rate", "16000", "--channels", "stereo", "--chunk-ms", "7"}, 0xedec7e19e475c523ull},
        {48000, 6, 0x3F, {"--rate", "44100"}, 0x1d658df45d67437dull},
        {32000, 2, 0, {"--rate", "11025", "--compensate-level", "--chunk-ms", "20"}, 0x549da809b177ec54ull},
        {48000, 2, 0, {}, 0x4aedb07edade88a3ull},
        // Long enough for the rounded step to fall a frame short of
        // round(n * out / in): 47999 from the stream's flush, 48000 here.
        {44100, 1, 0, {"--rate", "48000"}, 0x762144d1566f7febull, 44100},
    };
    for (const Case& c : cases) {
        std::string line = std::to_string(c.rate) + " Hz, " + std::to_string(c.channels) + " channels";
        for (const std::string& o : c.options) line += " " + o;
        SCOPED_TRACE(line);
        writeFile(path("in.wav"), wavBytes(c.rate, c.channels, c.mask, signal(c.frames, c.channels)));
        // Each case runs without the quality option and then with it, against one digest, which
        // pins compatible as the default.
        for (bool named : {false, true}) {
            std::vector<std::string> args = {"audio", "in.wav", "out.wav", "--quiet"};
            if (named) args.insert(args.end(), {"--quality", "compatible"});
            args.insert(args.end(), c.options.begin(), c.options.end());
            const RunResult r = run(args);
            ASSERT_EQ(r.exitCode, 0) << r.err;
            EXPECT_EQ(fnv(readFile(path("out.wav"))), c.digest);
        }
    }
}

TEST_F(Audio, EveryQualityRateAndChannelCount) {
    // Each channel a constant of its own level: the output keeps the
    // channels apart and in order, at the quality's DC gain, with exactly
    // round(n * out / in) frames.
    struct Case {
        const char* quality;
        int inRate, outRate, channels;
    };
    // The pairs take in the lowest and highest rates in both directions, channel counts from one
    // to eight, and equal rates, where the quality must make no difference to the level.
    const std::vector<Case> cases = {
        {"high", 8000, 192000, 1},         {"high", 192000, 8000, 2},         {"high", 96000, 44100, 6},
        {"high", 44100, 96000, 8},         {"high", 176400, 48000, 3},        {"interpolated", 8000, 192000, 2},
        {"interpolated", 192000, 8000, 1}, {"interpolated", 96000, 44100, 6}, {"interpolated", 11025, 88200, 5},
        {"compatible", 8000, 192000, 1},   {"compatible", 192000, 8000, 2},   {"compatible", 96000, 44100, 6},
        {"compatible", 48000, 176400, 7},  {"compatible", 192000, 192000, 4}, {"high", 88200, 88200, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.quality) + " " + std::to_string(c.inRate) + " to " + std::to_string(c.outRate) +
                     ", " + std::to_string(c.channels) + " channels");
        // A tenth of a second and seven frames more, so that the length is no round number: 9607
        // frames at 96000 Hz.
        const size_t frames = static_cast<size_t>(c.inRate / 10 + 7);
        std::vector<double> in;
        for (size_t i = 0; i < frames; ++i)
            for (int ch = 0; ch < c.channels; ++ch) in.push_back(0.1 * (ch + 1));
        writeWav(path("in.wav"), c.inRate, c.channels, SF_FORMAT_PCM_16, in);
        const RunResult r = run({"audio", "in.wav", "out.wav", "--quiet", "--rate", std::to_string(c.outRate),
                                 "--quality", c.quality, "--channels", "keep"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const Wav out = readWav(path("out.wav"));
        EXPECT_EQ(out.rate, c.outRate);
        ASSERT_EQ(out.channels, c.channels);
        // Rounds to the nearest frame in integers by adding half the divisor before dividing. For
        // 9607 frames from 96000 to 44100 Hz the exact length is 4413.2, and the result is 4413.
        const size_t expected = static_cast<size_t>((static_cast<uint64_t>(frames) * c.outRate * 2 + c.inRate) /
                                                    (2 * static_cast<uint64_t>(c.inRate)));
        ASSERT_EQ(out.frames(), expected);
        const bool high = std::string(c.quality) == "high";
        // High quality and equal rates must keep the level; the other two lose about 15 percent
        // when the rate changes. Their margin of 655 steps is still far below the 2785 between
        // neighbouring channels, so swapped channels would be noticed.
        const double gain = c.inRate == c.outRate || high ? 1.0 : 0.85;
        // The middle frame is far from the start and the end, where the filter also takes in the
        // silence outside the signal.
        const size_t mid = expected / 2;
        for (int ch = 0; ch < c.channels; ++ch)
            EXPECT_NEAR(out.samples[mid * c.channels + ch], 0.1 * (ch + 1) * 32767 * gain, high ? 2.0 : 0.02 * 32767)
                << "channel " << ch;
    }
}

TEST_F(Audio, FloatAndManyChannelHeaders) {
    // What the header says, byte by byte: float WAVs carry a fact chunk,
    // more than two channels WAVE_FORMAT_EXTENSIBLE with the input's mask.
    auto u16 = [](const std::string& b, size_t at) {
        // The casts stop bytes of 0x80 and above from turning negative and spreading ones over the
        // upper bits.
        return static_cast<uint32_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
    };
    auto u32 = [&](const std::string& b, size_t at) { return u16(b, at) | u16(b, at + 2) << 16; };
    std::vector<int16_t> six(6 * 1000, 1000), two(2 * 1000, 1000);
    writeFile(path("six.wav"), wavBytes(48000, 6, 0x3F, six));
    writeFile(path("two.wav"), wavBytes(48000, 2, 0, two));
    struct Case {
        const char* in;
        const char* format;
        // The fields mirror the header: tag is the format tag, subFormat and mask are read only
        // for the extensible form, fmtSize is the size stored in the fmt chunk, and dataAt is the
        // offset of the data chunk's name.
        uint32_t channels, tag, subFormat, mask, fmtSize, dataAt;
    };
    // dataAt is 12 bytes of RIFF header, 8 of fmt chunk header and fmtSize, with 12 more for the
    // fact chunk of a float file. For six channels that makes 72 as float and 60 as 16-bit; for
    // two it makes 50 and 36.
    for (const Case c :
         {Case{"six.wav", "f32", 6, 0xFFFE, 3, 0x3F, 40, 72}, Case{"six.wav", "s16", 6, 0xFFFE, 1, 0x3F, 40, 60},
          Case{"two.wav", "f32", 2, 3, 0, 0, 18, 50}, Case{"two.wav", "s16", 2, 1, 0, 0, 16, 36}}) {
        SCOPED_TRACE(std::string(c.in) + " " + c.format);
        const RunResult r = run({"audio", c.in, "out.wav", "--quiet", "--rate", "44100", "--quality", "high",
                                 "--channels", "keep", "--format", c.format});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::string b = readFile(path("out.wav"));
        const uint32_t bytes = std::string(c.format) == "f32" ? 4 : 2;
        ASSERT_GT(b.size(), c.dataAt + 8);
        EXPECT_EQ(u32(b, 4), b.size() - 8);
        EXPECT_EQ(u32(b, 16), c.fmtSize);
        EXPECT_EQ(u16(b, 20), c.tag);
        EXPECT_EQ(u16(b, 22), c.channels);
        // Bytes per second: six float channels at 44100 Hz come to 1058400.
        EXPECT_EQ(u32(b, 28), 44100 * c.channels * bytes);
        EXPECT_EQ(u16(b, 34), bytes * 8);
        if (c.tag == 0xFFFE) {
            // The fmt contents start at byte 20, and the mask sits 20 bytes into them, after the
            // common 16, the extension's size and the valid bits. The subformat follows directly.
            EXPECT_EQ(u32(b, 40), c.mask);
            EXPECT_EQ(u16(b, 44), c.subFormat);
        }
        const uint32_t frames = 919;  // round(1000 * 44100 / 48000)
        EXPECT_EQ(b.substr(c.dataAt, 4), "data");
        EXPECT_EQ(u32(b, c.dataAt + 4), frames * c.channels * bytes);
        if (bytes == 4) {
            // The fact chunk ends where the data chunk begins: name at -12, size at -8 and the
            // number of sample frames at -4.
            EXPECT_EQ(b.substr(c.dataAt - 12, 4), "fact");
            EXPECT_EQ(u32(b, c.dataAt - 4), frames);
        }
        // libsndfile reads it back, as float where it is.
        const Wav out = readWav(path("out.wav"));
        EXPECT_EQ(out.format & SF_FORMAT_SUBMASK, bytes == 4 ? SF_FORMAT_FLOAT : SF_FORMAT_PCM_16);
        ASSERT_EQ(out.frames(), frames);
        // Looks at the first channel of frame 459, in the middle. An input of 1000 is 1000 / 32768
        // as float, so scaling back must give about 1000 for both formats.
        EXPECT_NEAR(floatSamples(path("out.wav"))[(frames / 2) * c.channels] * 32768, 1000, 2);
    }
    // The header checks above need no outside program and have finished by now; only the
    // comparison with ffprobe is skipped.
    if (!haveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    ASSERT_EQ(run({"audio", "six.wav", "out.wav", "--quiet", "--rate", "96000", "--channels", "keep", "--format", "f32",
                   "--quality", "high"})
                  .exitCode,
              0);
    const RunResult probe = shell(
        "ffprobe -v error -show_entries stream=codec_name,sample_rate,channels,"
        "channel_layout,duration_ts -of compact=p=0 out.wav");
    // 1000 frames from 48000 to 96000 Hz become 2000, and the input's mask 0x3F must come out as
    // the layout 5.1.
    EXPECT_EQ(probe.out, "codec_name=pcm_f32le|sample_rate=96000|channels=6|channel_layout=5.1|duration_ts=2000\n");
}

TEST_F(Audio, HighQualityFloatOutputIsNotLimited) {
    // A full-scale square wave overshoots at its edges: float keeps it above
    // 1, 16 bits stop at full scale.
    std::vector<double> square;
    for (int i = 0; i < 44100; ++i) square.push_back((i / 220) % 2 ? -1.0 : 1.0);
    writeWav(path("loud.wav"), 44100, 1, SF_FORMAT_PCM_16, square);
    ASSERT_EQ(run({"audio", "loud.wav", "f.wav", "--rate", "48000", "--quality", "high", "--format", "f32"}).exitCode,
              0);
    const std::vector<float> v = floatSamples(path("f.wav"));
    // One second of input at 44100 Hz has to give one second at 48000 Hz.
    ASSERT_EQ(v.size(), 48000u);
    // The samples are read as float because a value above full scale has no 16-bit form. At least
    // one has to pass it by more than 1 percent.
    EXPECT_GT(*std::max_element(v.begin(), v.end()), 1.01f);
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
