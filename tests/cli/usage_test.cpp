// Command lines: help, usage errors and their exit code.
#include "cli_support.h"

namespace cli {
namespace {

// The fixture adds nothing to ToolTest; it gives these tests a suite name of their own.
class Usage : public ToolTest {};

TEST_F(Usage, EveryCommandHasHelp) {
    for (const char* command : {"info", "crop", "scale", "rgb", "audio", "demo"}) {
        const RunResult r = run({command, "--help"});
        EXPECT_EQ(r.exitCode, 0) << command;
        // Searching backwards from position 0 can match at index 0 alone, so this asks that the
        // text begins with the usage line, without scanning the rest.
        EXPECT_EQ(r.out.rfind(std::string("usage: vantrel ") + command, 0), 0u) << command << ": " << r.out;
    }
    const RunResult overview = run({"--help"});
    EXPECT_EQ(overview.exitCode, 0);
    // The two leading spaces look for the name as an indented entry; the same word after a single
    // space in a sentence would not match.
    for (const char* command : {"info", "crop", "scale", "rgb", "audio", "demo"})
        EXPECT_NE(overview.out.find(std::string("  ") + command), std::string::npos) << command;
}

TEST_F(Usage, BadCommandLinesExitWithTwoAndOneLine) {
    // No input is written for these cases, so the arguments alone must lead to the refusal: a tool
    // that opened in.y4m first would report a missing file instead.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate"},
        {"crop", "in.y4m"},
        {"crop", "in.y4m", "out.y4m"},
        {"crop", "in.y4m", "out.y4m", "--rect", "0,0,32"},
        {"crop", "in.y4m", "out.y4m", "--rect", "0,0,32,x"},
        {"crop", "in.y4m", "out.y4m", "--rect", "0,0,32,32", "--bogus"},
        {"scale", "in.y4m", "out.y4m"},
        {"scale", "in.y4m", "out.y4m", "--size", "640"},
        {"scale", "in.y4m", "out.y4m", "--size", "-640x480"},
        {"rgb", "in.y4m", "out.bmp", "--frame", "1", "--all"},
        {"rgb", "in.y4m", "out.jpg"},
        {"rgb", "in.y4m", "out.png", "--matrix", "bt470"},
        {"rgb", "in.y4m", "out.png", "--range", "pc"},
        {"rgb", "in.y4m", "out.png", "--range", "full", "--assume-studio-range"},
        {"scale", "in.y4m", "out.y4m", "--size", "32x24", "--method", "bilinear"},
        {"audio", "in.wav", "out.wav", "--channels", "quad"},
        {"audio", "in.wav", "out.wav", "--chunk-ms", "2"},
        {"audio", "in.wav", "out.wav", "--rate", "200000"},
        {"audio", "in.wav", "out.wav", "--quality", "best"},
        {"audio", "in.wav", "out.wav", "--format", "s24"},
        {"audio", "in.wav", "out.wav", "--quality", "high", "--compensate-level"},
        {"audio", "in.wav", "out.mp3"},
        {"audio", "in.wav", "out.wav", "--rate"},
        {"demo", "a", "b"},
    };
    for (const auto& args : cases) {
        std::string line;
        for (const auto& a : args) line += a + " ";
        const RunResult r = run(args);
        EXPECT_EQ(r.exitCode, 2) << line << "\n" << r.err;
        // This check carries the next one: on empty text find gives npos, and size() - 1 wraps
        // round to that same value, so silence would pass as one line.
        EXPECT_FALSE(r.err.empty()) << line;
        // The bare command line may print more than one line; it still has to exit with 2 and say
        // something.
        if (!args.empty()) {
            // The first line feed must also be the last character, which leaves room for exactly
            // one line.
            EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << line << ": " << r.err;
        }
    }
    // Checked once after all the runs: a refused command may leave neither an output nor a
    // temporary file.
    EXPECT_TRUE(listing().empty());
}

TEST_F(Usage, ProgressOnlyOnATerminalAndNotWhenQuiet) {
    std::vector<Planes> clip(3, flatFrame(32, 32, 16, 128, 128));
    writeFile(path("in.y4m"), y4mFile("YUV4MPEG2 W32 H32 F25:1", clip));
    const std::vector<std::string> crop = {"crop", "in.y4m", "out.y4m", "--rect", "0,0,16,16"};

    RunResult r = run(crop);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(r.err.empty()) << r.err;  // not a terminal: no progress
    EXPECT_NE(r.out.find("cropped 3 frames"), std::string::npos) << r.out;

    r = runOnTerminal(crop);
    ASSERT_EQ(r.exitCode, 0) << r.out;
    // The carriage return redraws the counter in place, so the text holds every step; the one
    // looked for is the last, 3 of 3.
    EXPECT_NE(r.out.find("\r3/3 frames"), std::string::npos) << r.out;

    std::vector<std::string> quiet = crop;
    quiet.push_back("--quiet");
    r = runOnTerminal(quiet);
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_TRUE(r.out.empty()) << r.out;

    // Frames are no text for a terminal.
    r = runOnTerminal({"crop", "in.y4m", "-", "--rect", "0,0,16,16"});
    EXPECT_EQ(r.exitCode, 2);
    // The message is looked for in r.out, because on a terminal errors and normal output arrive in
    // one stream.
    EXPECT_NE(r.out.find("will not write binary data to a terminal"), std::string::npos) << r.out;
    // The same rule for input: the tool must refuse at once and not sit waiting for someone to
    // type a video.
    r = runOnTerminal({"crop", "-", "out.y4m", "--rect", "0,0,16,16"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.out.find("will not read media from a terminal"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace cli
