// Outputs that are not plain new files (links, FIFOs, devices) and inputs
// that come through pipes, with the tool inside shell pipelines.
#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "cli_support.h"

namespace cli {
namespace {

const char kHeader[] = "YUV4MPEG2 W64 H48 F25:1 Ip A1:1 C420jpeg";

class Stream : public ToolTest {
protected:
    void SetUp() override {
        ToolTest::SetUp();
        for (uint32_t i = 0; i < 3; ++i) clip_.push_back(patternFrame(64, 48, i));
        writeFile(path("in.y4m"), y4mFile(kHeader, clip_));
    }
    // The crop every test here makes, and what it must give.
    std::vector<std::string> crop(const std::string& out) const {
        return {"crop", "in.y4m", out, "--rect", "0,0,32,32", "--quiet"};
    }
    std::string expectedCrop() {
        const RunResult r = run(crop("reference.y4m"));
        EXPECT_EQ(r.exitCode, 0) << r.err;
        const std::string bytes = readFile(path("reference.y4m"));
        unlink(path("reference.y4m").c_str());
        return bytes;
    }
    // A device node in the test's folder; false (the test is skipped) where
    // this process may not make one or the folder does not allow them.
    bool makeDevice(const std::string& name, unsigned major, unsigned minor) {
        if (mknod(path(name).c_str(), S_IFCHR | 0666, makedev(major, minor)) != 0) return false;
        const int fd = open(path(name).c_str(), O_WRONLY);
        if (fd < 0) return false;
        close(fd);
        return true;
    }
    std::vector<Planes> clip_;
};

// Byte strings compared without printing them.
::testing::AssertionResult sameBytes(const std::string& got, const std::string& expected) {
    if (got == expected) return ::testing::AssertionSuccess();
    size_t at = 0;
    while (at < got.size() && at < expected.size() && got[at] == expected[at]) ++at;
    return ::testing::AssertionFailure() << got.size() << " bytes where " << expected.size()
                                         << " were expected, first difference at byte " << at;
}

mode_t typeOf(const std::string& p) {
    struct stat st;
    return lstat(p.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

TEST_F(Stream, ASymbolicLinkIsFollowedAndKept) {
    const std::string expected = expectedCrop();
    ASSERT_EQ(mkdir(path("sub").c_str(), 0777), 0);
    writeFile(path("sub/target.y4m"), "old contents");
    ASSERT_EQ(symlink("sub/target.y4m", path("link.y4m").c_str()), 0);
    // A dangling link names the file to make.
    ASSERT_EQ(symlink("sub/new.y4m", path("dangling.y4m").c_str()), 0);

    for (const char* link : {"link.y4m", "dangling.y4m"}) {
        const RunResult r = run(crop(link));
        ASSERT_EQ(r.exitCode, 0) << link << ": " << r.err;
        EXPECT_EQ(typeOf(path(link)), S_IFLNK) << link;
    }
    EXPECT_TRUE(sameBytes(readFile(path("sub/target.y4m")), expected));
    EXPECT_TRUE(sameBytes(readFile(path("sub/new.y4m")), expected));
    // The temporary file lay beside the target, and is gone.
    EXPECT_EQ(listing(), (std::vector<std::string>{"dangling.y4m", "in.y4m", "link.y4m", "sub"}));
}

TEST_F(Stream, AReplacedFileKeepsItsPermissions) {
    writeFile(path("out.y4m"), "old contents");
    ASSERT_EQ(chmod(path("out.y4m").c_str(), 0600), 0);
    ASSERT_EQ(run(crop("out.y4m")).exitCode, 0);
    struct stat st;
    ASSERT_EQ(stat(path("out.y4m").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_TRUE(sameBytes(readFile(path("out.y4m")), expectedCrop()));
}

TEST_F(Stream, AFifoIsWrittenStraightTo) {
    const std::string expected = expectedCrop();
    ASSERT_EQ(mkfifo(path("fifo.y4m").c_str(), 0666), 0);
    const RunResult r = shell(
        "timeout 15 cat fifo.y4m > got.y4m & \"$VANTREL\" crop in.y4m fifo.y4m --rect 0,0,32,32 --quiet; "
        "status=$?; wait; exit $status");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(typeOf(path("fifo.y4m")), S_IFIFO);
    EXPECT_TRUE(sameBytes(readFile(path("got.y4m")), expected));
}

TEST_F(Stream, ACharacterDeviceIsWrittenStraightTo) {
    if (!makeDevice("null.y4m", 1, 3) || !makeDevice("full.y4m", 1, 7))
        GTEST_SKIP() << "cannot make a usable device node in " << dir() << " (needs root and a folder without nodev)";
    RunResult r = run(crop("null.y4m"));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(typeOf(path("null.y4m")), S_IFCHR);
    // A full device: the error in the tool's own words, the node untouched.
    r = run(crop("full.y4m"));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "vantrel crop: no space left on device writing 'full.y4m'\n");
    EXPECT_EQ(typeOf(path("full.y4m")), S_IFCHR);
    ASSERT_TRUE(makeDevice("full.wav", 1, 7));
    writeWav(path("in.wav"), 16000, 1, SF_FORMAT_PCM_16, std::vector<double>(160000, 0.25));
    r = run({"audio", "in.wav", "full.wav", "--quiet"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "vantrel audio: no space left on device writing 'full.wav'\n");
    EXPECT_EQ(listing(), (std::vector<std::string>{"full.wav", "full.y4m", "in.wav", "in.y4m", "null.y4m"}));
}

TEST_F(Stream, StandardOutputByItsDeviceNames) {
    const std::string expected = expectedCrop();
    // Through a pipe and through a redirection to a file.
    const RunResult r = shell(
        "\"$VANTREL\" crop in.y4m /dev/fd/1 --rect 0,0,32,32 --quiet | cat > a.y4m && "
        "\"$VANTREL\" crop in.y4m /dev/stdout --rect 0,0,32,32 --quiet > b.y4m");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(sameBytes(readFile(path("a.y4m")), expected));
    EXPECT_TRUE(sameBytes(readFile(path("b.y4m")), expected));
}

// A WAV of 16-bit mono at 16000 Hz whose data size reads `dataSize`.
std::string wavWithDataSize(const std::string& wav, uint32_t dataSize) {
    std::string patched = wav;
    const size_t data = patched.find("data");
    EXPECT_NE(data, std::string::npos);
    for (int i = 0; i < 4; ++i) {
        patched[data + 4 + i] = static_cast<char>(dataSize >> (8 * i));
        patched[4 + i] = static_cast<char>(dataSize == 0 ? 0 : 0xFF);
    }
    return patched;
}

TEST_F(Stream, APipedWavIsReadOnce) {
    std::vector<double> tone;
    for (int i = 0; i < 44100 * 2; ++i) tone.push_back(0.5 * std::sin(i * 0.0627));
    writeWav(path("tone.wav"), 44100, 1, SF_FORMAT_PCM_16, tone);
    ASSERT_EQ(run({"audio", "tone.wav", "file.wav", "--rate", "48000", "--quiet"}).exitCode, 0);
    const RunResult r = shell(
        "cat tone.wav | \"$VANTREL\" audio /dev/stdin a.wav --rate 48000 --quiet && "
        "cat tone.wav | \"$VANTREL\" audio - b.wav --rate 48000 --quiet");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(readWav(path("a.wav")).frames(), 96000u);
    EXPECT_EQ(readWav(path("a.wav")).samples, readWav(path("file.wav")).samples);
    EXPECT_EQ(readWav(path("b.wav")).samples, readWav(path("file.wav")).samples);
}

TEST_F(Stream, AWavOfUnknownLengthIsReadToItsEnd) {
    std::vector<double> tone;
    for (int i = 0; i < 4000; ++i) tone.push_back(0.5 * std::sin(i * 0.1));
    writeWav(path("tone.wav"), 16000, 1, SF_FORMAT_PCM_16, tone);
    const Wav original = readWav(path("tone.wav"));
    const std::string wav = readFile(path("tone.wav"));
    for (uint32_t size : {0u, 0xFFFFFFFFu}) {
        SCOPED_TRACE("data size " + std::to_string(size));
        writeFile(path("streamed.wav"), wavWithDataSize(wav, size));
        RunResult r = run({"audio", "streamed.wav", "out.wav", "--quiet"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(readWav(path("out.wav")).samples, original.samples);
        r = shell("cat streamed.wav | \"$VANTREL\" audio - out.wav --rate 48000 --quiet");
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(readWav(path("out.wav")).frames(), 12000u);
        // The tool's own WAV header: sizes patched in where the output can
        // seek, "up to the end" where it cannot.
        r = shell(
            "\"$VANTREL\" audio streamed.wav - --quiet > redirected.wav && "
            "\"$VANTREL\" audio streamed.wav - --quiet | cat > piped.wav");
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(readFile(path("redirected.wav")).substr(40, 4), std::string("\x40\x1f\x00\x00", 4));
        EXPECT_EQ(readFile(path("piped.wav")).substr(40, 4), std::string(4, '\xff'));
        EXPECT_EQ(readFile(path("piped.wav")).size(), 44u + 8000);
        r = shell("cat streamed.wav | \"$VANTREL\" info -");
        EXPECT_NE(r.out.find("frames: 4000\n"), std::string::npos) << r.out << r.err;
    }
}

TEST_F(Stream, Y4mAndBitmapsThroughStandardStreams) {
    const std::string expected = expectedCrop();
    ASSERT_EQ(run({"rgb", "in.y4m", "file.bmp", "--frame", "2", "--quiet"}).exitCode, 0);
    const RunResult r = shell(
        "cat in.y4m | \"$VANTREL\" crop - - --rect 0,0,32,32 --quiet | cat > piped.y4m && "
        "\"$VANTREL\" rgb - - --frame 2 --quiet < in.y4m > piped.bmp");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(r.err.empty()) << r.err;
    EXPECT_TRUE(sameBytes(readFile(path("piped.y4m")), expected));
    EXPECT_TRUE(sameBytes(readFile(path("piped.bmp")), readFile(path("file.bmp"))));
    // Messages stay out of the data: the summary of a run to standard
    // output goes to standard error.
    const RunResult loud = shell("\"$VANTREL\" crop in.y4m - --rect 0,0,32,32 > loud.y4m");
    ASSERT_EQ(loud.exitCode, 0) << loud.err;
    EXPECT_EQ(loud.err, "cropped 3 frames to 32x32: standard output\n");
    EXPECT_TRUE(sameBytes(readFile(path("loud.y4m")), expected));
}

TEST_F(Stream, AReaderThatLeavesEarlyEndsTheRunQuietly) {
    std::vector<Planes> many(60, patternFrame(64, 48, 5));
    writeFile(path("many.y4m"), y4mFile(kHeader, many));
    const RunResult r = shell(
        "cat many.y4m | \"$VANTREL\" scale - - --size 128x96 | head -c 1000 > /dev/null; "
        "echo ${PIPESTATUS[1]}");
    // Killed by SIGPIPE like any filter of a pipeline: status 141, no words.
    EXPECT_EQ(r.out, "141\n");
    EXPECT_TRUE(r.err.empty()) << r.err;
}

TEST_F(Stream, FfmpegPipelines) {
    if (!haveFfmpeg()) GTEST_SKIP() << "ffmpeg and ffprobe are not installed: the pipelines with them are not run";
    // Y4M from ffmpeg through scale to ffprobe, all through pipes.
    RunResult r = shell(
        "ffmpeg -v error -f lavfi -i testsrc=size=320x240:rate=25 -frames:v 12 -pix_fmt yuv420p "
        "-f yuv4mpegpipe - | \"$VANTREL\" scale - - --size 160x90 --quiet | ffprobe -v error "
        "-count_frames -show_entries stream=width,height,nb_read_frames -of default=nw=1 -");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "width=160\nheight=90\nnb_read_frames=12\n");

    // ffmpeg's WAV to a pipe leaves the sizes at 0xFFFFFFFF.
    r = shell(
        "ffmpeg -v error -f lavfi -i sine=frequency=440:sample_rate=44100:duration=1 -f wav - | "
        "\"$VANTREL\" audio - out.wav --rate 48000 --quiet");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(readWav(path("out.wav")).frames(), 48000u);
    // And the tool's own WAV to a pipe reads back in ffmpeg at its length.
    r = shell(
        "\"$VANTREL\" audio out.wav - --rate 16000 --quiet | ffprobe -v error -count_packets "
        "-show_entries stream=sample_rate -of default=nw=1 -i - ; "
        "\"$VANTREL\" audio out.wav - --rate 16000 --quiet | ffmpeg -v error -i - -f s16le - | wc -c");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "sample_rate=16000\n32000\n");

    // Full range from ffmpeg: the X fields go through a crop unchanged, and
    // ffprobe still sees the range.
    r = shell(
        "ffmpeg -v error -f lavfi -i testsrc=size=96x64:rate=25 -frames:v 3 -pix_fmt yuvj420p "
        "-f yuv4mpegpipe - | \"$VANTREL\" crop - full.y4m --rect 0,0,64,32 --quiet && "
        "ffprobe -v error -show_entries stream=color_range -of default=nw=1 full.y4m");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "color_range=pc\n");
    EXPECT_EQ(readY4m(path("full.y4m")).header,
              "YUV4MPEG2 W64 H32 F25:1 Ip A1:1 C420jpeg XYSCSS=420JPEG XCOLORRANGE=FULL");
}

}  // namespace
}  // namespace cli
