// demo: everything it makes, into a folder of the caller's choice.
#include "cli_support.h"

namespace cli {
namespace {

// Runs the demo command once in the test's empty directory and checks what it leaves in the folder
// named on the command line. Clips are parsed again and judged by frame count, audio by rate,
// channels and length, and the RGB pictures by the presence of the first and the last one.
class Demo : public ToolTest {};

TEST_F(Demo, MakesTheInputsAndEveryResult) {
    const RunResult r = run({"demo", "results/", "--quiet"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;

    const Y4m clip = readY4m(path("results/clip.y4m"));
    EXPECT_EQ(headerTag(clip.header, 'W'), "640");
    EXPECT_EQ(headerTag(clip.header, 'H'), "480");
    EXPECT_EQ(clip.frames.size(), 30u);
    const Wav signal = readWav(path("results/signal.wav"));
    EXPECT_EQ(signal.rate, 44100);
    EXPECT_EQ(signal.channels, 2);
    EXPECT_EQ(readY4m(path("results/crop-320x240.y4m")).frames.size(), 30u);

    EXPECT_TRUE(r.out.empty()) << r.out;
    for (const char* name : {"scale-960x720.y4m", "scale-320x240.y4m", "scale-320x180.y4m"})
        EXPECT_EQ(readY4m(path(std::string("results/") + name)).frames.size(), 30u) << name;
    EXPECT_TRUE(exists(path("results/rgb/frame-0000.bmp")));
    // Numbering starts at 0, so 30 frames end at 0029.
    EXPECT_TRUE(exists(path("results/rgb/frame-0029.bmp")));
    struct Case {
        const char* name;
        int rate, channels;
    };
    for (const Case c : {Case{"audio-48000-stereo.wav", 48000, 2}, Case{"audio-48000-mono-left.wav", 48000, 1},
                         Case{"audio-8000-mono-right.wav", 8000, 1}, Case{"audio-8000-stereo.wav", 8000, 2}}) {
        const Wav w = readWav(path(std::string("results/") + c.name));
        EXPECT_EQ(w.rate, c.rate) << c.name;
        EXPECT_EQ(w.channels, c.channels) << c.name;
        // The length is three seconds at either rate: 24000 frames at 8000 Hz, 144000 at 48000 Hz.
        EXPECT_EQ(w.frames(), static_cast<size_t>(3 * c.rate)) << c.name;
    }
}

}  // namespace
}  // namespace cli
