// demo: a synthetic clip and signal, every operation run on them.
#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "commands.h"
#include "output_file.h"
#include "y4m.h"

namespace tool {

namespace {

// Width and height must stay even, because makeClip averages chroma over 2x2 blocks. A width
// divisible by 8 gives equal bars, here 640 / 8 = 80 pixels each.
constexpr uint32_t kClipWidth = 640, kClipHeight = 480, kClipFrames = 30;
constexpr int kSignalRate = 44100;
constexpr int kSignalSeconds = 3;
constexpr double kPi = 3.14159265358979323846;

// Creates each prefix of the path in turn, so "a/b/c" makes "a", "a/b" and "a/b/c". Prefixes that
// already exist are accepted.
void makeDirectories(const std::string& path) {
    std::string partial;
    size_t pos = 0;
    while (pos <= path.size()) {
        const size_t slash = path.find('/', pos);
        partial = path.substr(0, slash == std::string::npos ? path.size() : slash);
        // A leading slash yields an empty first prefix, which is skipped. EEXIST is not an error
        // here, but it is also what mkdir reports when a plain file has the name, which is why
        // stat checks the full path after the loop.
        if (!partial.empty() && mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST)
            failure("cannot create the folder '" + partial + "': " + systemReason(errno));
        if (slash == std::string::npos) break;
        pos = slash + 1;
    }
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) failure("'" + path + "' is not a directory");
}

struct Rgb {
    int r, g, b;
};

// BT.601 studio range in 8-bit fixed point; the 32768 keeps the sums
// positive before the shift (chroma sums reach -28560).
uint8_t lumaOf(Rgb c) { return static_cast<uint8_t>(((66 * c.r + 129 * c.g + 25 * c.b + 128) >> 8) + 16); }
// Shifted down by 8, the added 32768 is also the chroma midpoint of 128. The weights sum to zero,
// so any grey gives (128 + 32768) >> 8 = 128, and the extremes of -28560 and 28560 land on 16 and
// 240.
uint8_t cbOf(Rgb c) { return static_cast<uint8_t>((-38 * c.r - 74 * c.g + 112 * c.b + 128 + 32768) >> 8); }
uint8_t crOf(Rgb c) { return static_cast<uint8_t>((112 * c.r - 94 * c.g - 18 * c.b + 128 + 32768) >> 8); }

// Frame t: 75% colour bars scrolling left over the upper two thirds, colour
// gradients drifting right below them.
Rgb clipPixel(uint32_t x, uint32_t y, uint32_t t) {
    static const Rgb kBars[8] = {{191, 191, 191}, {191, 191, 0}, {0, 191, 191}, {0, 191, 0},
                                 {191, 0, 191},   {191, 0, 0},   {0, 0, 191},   {16, 16, 16}};
    // Adding 8 * t moves the pattern 8 pixels left per frame, one whole bar every 10 frames: at x
    // = 0 and t = 10 the index is 80 * 8 / 640 = 1, the second bar.
    if (y < kClipHeight * 2 / 3) return kBars[((x + 8 * t) % kClipWidth) * 8 / kClipWidth];
    // The width is added before the shift is subtracted because the values are unsigned: x = 0 at
    // t = 1 gives 640 - 12 = 628 instead of wrapping round.
    const uint32_t xs = (x + kClipWidth - (12 * t) % kClipWidth) % kClipWidth;
    const int ramp = static_cast<int>(xs * 255 / (kClipWidth - 1));
    // Runs from 0 at row 320 to 255 at row 479; dividing by the last index, 159, rather than by
    // the row count makes the end value exact.
    const int fall = static_cast<int>((y - kClipHeight * 2 / 3) * 255 / (kClipHeight / 3 - 1));
    return Rgb{ramp, 255 - ramp, fall};
}

// Renders every frame into one reused I420 buffer and hands it to the writer. With 307200 luma
// bytes, the Cb plane starts at 307200 and the Cr plane at 384000. An error thrown on the way
// leaves before the commit.
void makeClip(const std::string& path) {
    const uint32_t w = kClipWidth, h = kClipHeight, area = w * h;
    std::vector<uint8_t> frame(frameBytes(VANTREL_FORMAT_I420, w, h));
    OutputFile file(path);
    StreamInfo info;
    info.rateNum = 30;
    info.aspectNum = info.aspectDen = 1;
    VideoWriter writer(file, w, h, info, true);
    for (uint32_t t = 0; t < kClipFrames; ++t) {
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) frame[y * w + x] = lumaOf(clipPixel(x, y, t));
        // File order: U (Cb) after luma, V (Cr) last; each chroma sample is
        // the mean of its 2x2 block.
        for (uint32_t y = 0; y < h / 2; ++y)
            for (uint32_t x = 0; x < w / 2; ++x) {
                int cb = 0, cr = 0;
                for (uint32_t k = 0; k < 4; ++k) {
                    // The low bit of k picks the column and the high bit the row, so k = 0 to 3
                    // visits all four pixels of the block.
                    const Rgb c = clipPixel(2 * x + (k & 1), 2 * y + (k >> 1), t);
                    cb += cbOf(c);
                    cr += crOf(c);
                }
                // Adding 2 before dividing by 4 rounds to nearest: a sum of 403 gives 101, not
                // 100.
                frame[area + y * (w / 2) + x] = static_cast<uint8_t>((cb + 2) / 4);
                frame[area + area / 4 + y * (w / 2) + x] = static_cast<uint8_t>((cr + 2) / 4);
            }
        writer.writeFrame(frame.data());
    }
    file.commit();
}

// Left: 440 Hz, 1 kHz and 3 kHz for a second each; right: a sweep from
// 50 Hz to 16 kHz.  Half of full scale, with short fades.
void makeSignal(const std::string& path) {
    const int frames = kSignalRate * kSignalSeconds;
    // Interleaved stereo, left sample first: frame i occupies entries 2 * i and 2 * i + 1.
    std::vector<short> samples(static_cast<size_t>(frames) * 2);
    double sweepPhase = 0.0;
    for (int i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kSignalRate;
        const int second = i / kSignalRate;
        const double tone = second == 0 ? 440.0 : second == 1 ? 1000.0 : 3000.0;
        const double inSecond = t - second;
        // Ramps over 5 ms at both ends of each second, so the level is zero where the tone changes
        // and the jump in frequency makes no click. At 2.5 ms into a second the factor is 0.5.
        const double fade = std::fmin(1.0, std::fmin(inSecond, 1.0 - inSecond) / 0.005);
        const double left = 0.5 * fade * std::sin(2.0 * kPi * tone * t);
        // Exponential sweep, equal time per octave: halfway, at 1.5 s, it stands at 50 *
        // sqrt(320), about 894 Hz.
        const double f = 50.0 * std::pow(16000.0 / 50.0, t / kSignalSeconds);
        // The phase is summed step by step because the frequency changes with every sample; sin(2
        // * pi * f * t) with a moving f would sweep at the wrong pitch.
        sweepPhase += 2.0 * kPi * f / kSignalRate;
        const double right = 0.5 * std::sin(sweepPhase);
        samples[2 * i] = static_cast<short>(std::lrint(left * 32767.0));
        samples[2 * i + 1] = static_cast<short>(std::lrint(right * 32767.0));
    }
    OutputFile file(path);
    SF_INFO info;
    std::memset(&info, 0, sizeof info);
    info.samplerate = kSignalRate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    // SF_TRUE makes libsndfile close the descriptor in sf_close. Once the open has succeeded,
    // ownership is therefore given up on the OutputFile side, so that the descriptor is not closed
    // twice.
    SNDFILE* f = sf_open_fd(file.descriptor(), SFM_WRITE, &info, SF_TRUE);
    if (!f) failure("cannot write '" + path + "': libsndfile refused to start a WAV there");
    file.releaseDescriptor();
    const bool ok = sf_writef_short(f, samples.data(), frames) == frames;
    // sf_close stands first in the condition so that it runs even after a short write. It also
    // completes the WAV header, so it has to succeed before the commit.
    if (sf_close(f) != 0 || !ok) failure("cannot write '" + path + "'");
    file.commit();
}

// One table line, already turned into text. A failed operation has "FAILED" as its amount and the
// error message in the last column, which is printed without padding and may be long.
struct Row {
    std::string operation, output, amount, libraryTime, throughput;
};

// The format must hold exactly one conversion for a double; text beyond 63 characters is cut off.
std::string formatted(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string timeText(double seconds) {
    return seconds < 1.0 ? formatted("%.1f ms", seconds * 1e3) : formatted("%.2f s", seconds);
}

}  // namespace

// Makes the two inputs first, then runs the operations on them one by one. An error while making
// folders or inputs ends the command, since nothing could run without them; an error inside an
// operation becomes a table row and the rest still run.
int commandDemo(const std::vector<std::string>& args) {
    Arguments a(args, {{"quiet", false}}, "demo");
    a.expectPositional(0, 1);
    const bool quiet = a.has("quiet");
    std::string dir = a.positional().empty() ? "vantrel-demo" : a.positional()[0];
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    makeDirectories(dir);  // first, so that a file in the way is named as itself
    makeDirectories(dir + "/rgb");
    const std::string clip = dir + "/clip.y4m", signal = dir + "/signal.wav";

    Stopwatch made;
    makeClip(clip);
    makeSignal(signal);
    if (!quiet)
        std::printf("made %s (%ux%u, %u frames, 4:2:0) and %s (%d Hz stereo, %d s) in %s\n\n", clip.c_str(), kClipWidth,
                    kClipHeight, kClipFrames, signal.c_str(), kSignalRate, kSignalSeconds,
                    timeText(made.seconds()).c_str());

    std::vector<Row> rows;
    int failures = 0;
    VideoInput in;
    in.path = clip;
    // Here `out` is only the label for the table; the path really written is inside `run`. The
    // floor of 1e-9 seconds keeps the division finite when no library time was measured.
    auto video = [&](const std::string& op, const std::string& out, const std::function<RunStats()>& run) {
        try {
            const RunStats s = run();
            rows.push_back({op, out, std::to_string(s.items) + " frames", timeText(s.librarySeconds),
                            formatted("%.1f Mpx/s", s.workUnits / 1e6 / std::fmax(s.librarySeconds, 1e-9))});
        } catch (const CliError& e) {
            ++failures;
            rows.push_back({op, out, "FAILED", "", e.what()});
        }
    };
    auto audio = [&](const std::string& op, const std::string& out, const AudioOptions& o) {
        try {
            const RunStats s = runAudio(signal, dir + "/" + out, o, true);
            rows.push_back({op, out, std::to_string(s.items) + " frames", timeText(s.librarySeconds),
                            formatted("%.1f Msamples/s", s.workUnits / 1e6 / std::fmax(s.librarySeconds, 1e-9))});
        } catch (const CliError& e) {
            ++failures;
            rows.push_back({op, out, "FAILED", "", e.what()});
        }
    };

    video("crop 320x240 at 160,120", "crop-320x240.y4m", [&] {
        return runCrop(in, dir + "/crop-320x240.y4m", CropWindow{160, 120, 320, 240}, true);
    });
    video("scale up to 960x720", "scale-960x720.y4m",
          [&] { return runScale(in, dir + "/scale-960x720.y4m", 960, 720, true); });
    video("scale down to 320x240", "scale-320x240.y4m",
          [&] { return runScale(in, dir + "/scale-320x240.y4m", 320, 240, true); });
    video("scale down to 320x180", "scale-320x180.y4m",
          [&] { return runScale(in, dir + "/scale-320x180.y4m", 320, 180, true); });
    video("rgb, every frame", "rgb/frame-NNNN.bmp",
          [&] { return runRgb(in, dir + "/rgb/frame.bmp", -1, true, RgbOptions(), nullptr); });
    // One options object serves all four runs and each step changes only what differs, so order
    // matters: the last run still has the 8000 Hz set two runs earlier.
    AudioOptions o;
    o.rate = 48000;
    o.channels = ChannelChoice::Stereo;
    audio("audio to 48000 Hz stereo", "audio-48000-stereo.wav", o);
    o.channels = ChannelChoice::MonoLeft;
    audio("audio to 48000 Hz mono-left", "audio-48000-mono-left.wav", o);
    o.rate = 8000;
    o.channels = ChannelChoice::MonoRight;
    audio("audio to 8000 Hz mono-right", "audio-8000-mono-right.wav", o);
    o.channels = ChannelChoice::Stereo;
    audio("audio to 8000 Hz stereo", "audio-8000-stereo.wav", o);

    // Quiet hides the table only while everything succeeds, since the rows carry the reasons for
    // failures.
    if (!quiet || failures) {
        size_t widths[5] = {9, 6, 6, 12, 10};
        for (const Row& r : rows) {
            widths[0] = std::max(widths[0], r.operation.size());
            widths[1] = std::max(widths[1], r.output.size());
            widths[2] = std::max(widths[2], r.amount.size());
            widths[3] = std::max(widths[3], r.libraryTime.size());
        }
        auto line = [&](const std::string& a0, const std::string& a1, const std::string& a2, const std::string& a3,
                        const std::string& a4) {
            std::printf("%-*s  %-*s  %*s  %*s  %s\n", static_cast<int>(widths[0]), a0.c_str(),
                        static_cast<int>(widths[1]), a1.c_str(), static_cast<int>(widths[2]), a2.c_str(),
                        static_cast<int>(widths[3]), a3.c_str(), a4.c_str());
        };
        line("operation", "output", "amount", "in library", "throughput");
        for (const Row& r : rows) line(r.operation, r.output, r.amount, r.libraryTime, r.throughput);
        std::printf(
            "\nresults in %s/ (throughput counts output pixels, or input samples per channel, per second\n"
            "of time spent inside the library)\n",
            dir.c_str());
    }
    if (failures) {
        // Success and failure both add exactly one row, so rows.size() is the number of operations
        // tried.
        std::fprintf(stderr, "vantrel demo: %d of %zu operations failed\n", failures, rows.size());
        return EXIT_FAILURE_PROCESSING;
    }
    return EXIT_OK;
}

}  // namespace tool
