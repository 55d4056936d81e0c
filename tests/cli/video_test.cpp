// crop, scale, rgb and info on small Y4M and raw files.
#include <sys/stat.h>

#include <cmath>
#include <cstring>

#include "cli_support.h"

namespace cli {
namespace {

// There is no line feed at the end: y4mFile takes the header as it stands, and tests that build a
// file by hand add their own. At this size a frame is 3072 luma bytes and two chroma planes of
// 32x24, or 768 bytes each, 4608 in all.
const char kHeader64x48[] = "YUV4MPEG2 W64 H48 F25:1 Ip A1:1 C420jpeg";

// Tests here write a clip whose samples they know, run the tool on it, and compare the planes read
// back with the ones they kept.
class Video : public ToolTest {
protected:
    // Writes frames made by patternFrame, with the frame's index as its last argument, and returns
    // their planes for later comparison. The header is not built from w and h, so the caller must
    // keep its W and H fields equal to them, or the payload will not fit the header.
    std::vector<Planes> writeClip(const std::string& name, uint32_t w, uint32_t h, uint32_t frames,
                                  const std::string& header) {
        std::vector<Planes> clip;
        for (uint32_t i = 0; i < frames; ++i) clip.push_back(patternFrame(w, h, i));
        writeFile(path(name), y4mFile(header, clip));
        return clip;
    }
};

// The window of one plane, rows [top, top + rows), columns [left, left + cols).
std::vector<uint8_t> window(const std::vector<uint8_t>& plane, uint32_t stride, uint32_t left, uint32_t top,
                            uint32_t cols, uint32_t rows) {
    // The stride is the full width of the plane in samples, so row r starts at r * stride. For a
    // luma plane 64 wide and a window at column 8, row 4, 32 columns wide, the first copy takes
    // samples 264 to 295. Nothing is clamped: the window must lie inside the plane.
    std::vector<uint8_t> w;
    for (uint32_t r = top; r < top + rows; ++r)
        w.insert(w.end(), plane.begin() + r * stride + left, plane.begin() + r * stride + left + cols);
    return w;
}

TEST_F(Video, CropKeepsTheWindowOfEveryPlaneAndTheStreamTags) {
    // The rate is a fraction and the chroma tag differs from the one in kHeader64x48, so a tool
    // that wrote fixed defaults in place of the input's fields would be caught.
    const auto clip = writeClip("in.y4m", 64, 48, 3, "YUV4MPEG2 W64 H48 F30000:1001 Ip A1:1 C420mpeg2");
    const RunResult r = run({"crop", "in.y4m", "out.y4m", "--rect", "8,4,32,16", "--quiet"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(r.out.empty());
    const Y4m out = readY4m(path("out.y4m"));
    EXPECT_EQ(headerTag(out.header, 'W'), "32");
    EXPECT_EQ(headerTag(out.header, 'H'), "16");
    EXPECT_EQ(headerTag(out.header, 'F'), "30000:1001");
    EXPECT_EQ(headerTag(out.header, 'C'), "420mpeg2");
    // This has to stop the test on a wrong count, since the loop below indexes the frames without
    // a check.
    ASSERT_EQ(out.frames.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(out.frames[i].y, window(clip[i].y, 64, 8, 4, 32, 16)) << "frame " << i;
        // 4:2:0 chroma has half the width and half the height, so each number of the window is
        // halved: 8,4,32,16 in luma becomes 4,2,16,8 in a plane with a stride of 32.
        EXPECT_EQ(out.frames[i].u, window(clip[i].u, 32, 4, 2, 16, 8)) << "frame " << i;
        EXPECT_EQ(out.frames[i].v, window(clip[i].v, 32, 4, 2, 16, 8)) << "frame " << i;
    }
}

TEST_F(Video, EveryFourTwoZeroChromaTagIsRead) {
    // Each tag brings its own leading space, so that the empty one leaves a header with no C field
    // at all, which must be read as 4:2:0 too.
    for (const std::string tag : {" C420jpeg", " C420paldv", " C420mpeg2", " C420", ""}) {
        const auto clip = writeClip("in.y4m", 32, 32, 1, "YUV4MPEG2 W32 H32 F25:1" + tag);
        const RunResult r = run({"crop", "in.y4m", "out.y4m", "--rect", "0,0,32,16"});
        ASSERT_EQ(r.exitCode, 0) << tag << ": " << r.err;
        const Y4m out = readY4m(path("out.y4m"));
        ASSERT_EQ(out.frames.size(), 1u);
        // The window is the top half of the picture, so 16 of the 32 luma rows become 8 chroma
        // rows at the full chroma width of 16.
        EXPECT_EQ(out.frames[0].u, window(clip[0].u, 16, 0, 0, 16, 8)) << tag;
        EXPECT_EQ(out.frames[0].v, window(clip[0].v, 16, 0, 0, 16, 8)) << tag;
    }
}

TEST_F(Video, RawInputAndOutput) {
    std::string raw;
    std::vector<Planes> clip;
    // The raw file is the bare payloads one after the other, with no header and no marker between
    // them; each 48x32 frame takes 1536 + 384 + 384 = 2304 bytes.
    for (uint32_t i = 0; i < 2; ++i) {
        clip.push_back(patternFrame(48, 32, i));
        raw += framePayload(clip.back());
    }
    writeFile(path("in.yuv"), raw);
    // A raw file cannot tell its size or rate, so both come from options. Here --size is the size
    // of the input, not of the result; the window sets that.
    RunResult r = run({"crop", "in.yuv", "out.y4m", "--size", "48x32", "--fps", "50", "--rect", "16,0,32,32"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Y4m out = readY4m(path("out.y4m"));
    EXPECT_EQ(headerTag(out.header, 'F'), "50:1");
    ASSERT_EQ(out.frames.size(), 2u);
    // The second frame is the one to compare: it comes out right only if the reader stepped over
    // exactly 2304 bytes for the first.
    EXPECT_EQ(out.frames[1].y, window(clip[1].y, 48, 16, 0, 32, 32));
    // The left edge of 16 becomes 8 in chroma, in a plane 24 samples wide.
    EXPECT_EQ(out.frames[1].v, window(clip[1].v, 24, 8, 0, 16, 16));

    // Back to raw: the bytes of a raw crop are the frames without headers.
    r = run({"crop", "out.y4m", "back.yuv", "--rect", "0,0,32,32"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The window covers the whole 32x32 frame, so the crop changes no sample and the file must be
    // the two payloads, 1536 bytes each.
    EXPECT_EQ(readFile(path("back.yuv")), framePayload(out.frames[0]) + framePayload(out.frames[1]));

    r = run({"info", "in.yuv", "--size", "48x32"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("size: 48x32"), std::string::npos) << r.out;
    // The count can come from nothing but the length of the file: 4608 bytes at 2304 a frame make
    // 2.
    EXPECT_NE(r.out.find("frames: 2"), std::string::npos) << r.out;
}

TEST_F(Video, InfoDescribesAY4mFile) {
    writeClip("in.y4m", 64, 48, 5, kHeader64x48);
    const RunResult r = run({"info", "in.y4m"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The duration follows from the other values: 5 frames at 25 a second last 0.2 s, printed with
    // three decimals.
    for (const char* line : {"size: 64x48", "frames: 5", "frame rate: 25:1", "duration: 0.200 s", "C420jpeg"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << " in:\n" << r.out;
}

TEST_F(Video, HostileInputsFailWithOneLineAndNoOutput) {
    const std::string frame = framePayload(patternFrame(64, 48, 0));
    // Contents built by hand need the line feed that ends the header; without it the file would
    // fail as a truncated header before its frames were looked at.
    const std::string good = std::string(kHeader64x48) + "\n";
    struct Case {
        // The content is the whole file, byte for byte; expected is a part of the error message,
        // not all of it.
        std::string content, expected;
    };
    // The cases run in the order a reader meets the trouble: the signature, the header's fields,
    // then the frames. 16385x16 is a small picture, 262160 luma samples, so it must be refused for
    // its long side and not for its area. The runs of 5000 spaces stand for a header or marker
    // line that goes on too long.
    const std::vector<Case> cases = {
        {"hello, world\n", "not a Y4M file"},
        {"", "not a Y4M file"},
        {"YUV4MPEG2 W64 H48 F25:1", "truncated Y4M header"},
        {"YUV4MPEG2 W64 F25:1\n", "without height"},
        {"YUV4MPEG2 H48\n", "without width"},
        {"YUV4MPEG2 Wabc H48\n", "bad width"},
        {"YUV4MPEG2 W64 H48 F0:1\n", "bad frame rate"},
        {"YUV4MPEG2 W0 H48\n", "empty"},
        {"YUV4MPEG2 W100000 H100000\n", "too large"},
        {"YUV4MPEG2 W16385 H16\n", "too large"},
        {"YUV4MPEG2 W64 H48 C411\n", "chroma format C411"},
        {"YUV4MPEG2 W64 H48 C444alpha\n", "chroma format C444alpha"},
        {"YUV4MPEG2 W64 H48 C420p10\n", "chroma format C420p10"},
        {"YUV4MPEG2 W64 H48 Cmono\n", "chroma format Cmono"},
        {"YUV4MPEG2 W64 H48 It\n", "interlaced"},
        {"YUV4MPEG2 W64 H48 Ib\n", "interlaced"},
        {"YUV4MPEG2 W64 H48 Im\n", "interlaced"},
        {"YUV4MPEG2" + std::string(5000, ' ') + "\n", "malformed Y4M header"},
        {good, "holds no frames"},
        {good + "FRAME\n" + frame.substr(0, 1000), "frame 0 is truncated"},
        {good + "FRAMX\n" + frame, "no FRAME marker"},
        {good + "FRAME" + std::string(5000, ' '), "malformed FRAME header"},
    };
    for (const Case& c : cases) {
        // Some contents run to thousands of bytes, so the trace shows the first 40.
        SCOPED_TRACE(c.expected + ": " + c.content.substr(0, 40));
        writeFile(path("in.y4m"), c.content);
        expectCleanFailure({"crop", "in.y4m", "out.y4m", "--rect", "0,0,32,32"}, c.expected);
        expectCleanFailure({"scale", "in.y4m", "out.y4m", "--size", "32x32"}, c.expected);
        // The three commands that write frames must refuse the same file for the same reason,
        // whatever they would have made of it.
        expectCleanFailure({"rgb", "in.y4m", "out.bmp", "--all"}, c.expected);
        // info is not held to a failure for a file that has a good header and no frames, so that
        // case is left out here.
        if (c.expected != "holds no frames") expectCleanFailure({"info", "in.y4m"}, c.expected);
    }
    writeFile(path("in.yuv"), frame);
    // The limit on a side holds for a size given as an option as well as for one read from a
    // header. The file itself is one 64x48 frame, whose length does not matter to this refusal.
    expectCleanFailure({"crop", "in.yuv", "out.y4m", "--size", "16385x48", "--rect", "0,0,32,32"}, "too large");
}

TEST_F(Video, ShortInputKeepsTheCompleteFramesAndFails) {
    // Two whole frames come first, so the damage below always hits the third, which the messages
    // call frame 2 because they count from 0.
    const std::vector<Planes> clip = {patternFrame(64, 48, 0), patternFrame(64, 48, 1)};
    const std::string whole = y4mFile(kHeader64x48, clip);
    const std::string frame = framePayload(patternFrame(64, 48, 2));
    struct Case {
        std::string content, expected;
    };
    // Each case breaks the third frame at another place: 4607 of its 4608 bytes, a marker with no
    // payload, half a marker, other bytes where the marker should be, and a marker line that does
    // not end. Text in brackets is expected just for the last two, where bytes are there but make
    // no marker.
    const std::vector<Case> cases = {
        {whole + "FRAME\n" + frame.substr(0, frame.size() - 1), "frame 2 is truncated"},
        {whole + "FRAME\n", "frame 2 is truncated"},
        {whole + "FRA", "frame 2 is truncated"},
        {whole + "garbage", "frame 2 is truncated (no FRAME marker)"},
        {whole + "FRAME" + std::string(5000, ' '), "frame 2 is truncated (malformed FRAME header)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        writeFile(path("in.y4m"), c.content);
        for (const char* input : {"in.y4m", "-"}) {
            // From a file, and through a pipe: the same rule.
            const RunResult r = input[0] == '-' ? shell("cat in.y4m | \"$VANTREL\" crop - out.y4m --rect 0,0,32,32")
                                                : run({"crop", "in.y4m", "out.y4m", "--rect", "0,0,32,32"});
            // Damaged input gives 1; the exit code 2 is kept for command lines that are wrong in
            // themselves.
            EXPECT_EQ(r.exitCode, 1) << input;
            const std::string name = input[0] == '-' ? "standard input: " : "'in.y4m': ";
            // The whole message is compared, with the name of the input, the count and the plural,
            // so a change of wording in the tool must be made here too.
            EXPECT_EQ(r.err, "vantrel crop: " + name + c.expected +
                                 "; 2 complete frames before it were written to 'out.y4m'\n");
            EXPECT_TRUE(r.out.empty()) << r.out;
            // The kept output must be a complete Y4M file in its own right, which readY4m can read
            // to the end.
            const Y4m out = readY4m(path("out.y4m"));
            ASSERT_EQ(out.frames.size(), 2u) << input;
            // The last frame before the damage is compared, as the one most likely to suffer if
            // output were cut off too soon.
            EXPECT_EQ(out.frames[1].y, window(clip[1].y, 64, 0, 0, 32, 32)) << input;
        }
        RunResult r = run({"scale", "in.y4m", "small.y4m", "--size", "32x24"});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(readY4m(path("small.y4m")).frames.size(), 2u);
        // With --all every frame is a file of its own, numbered from 0, so two good frames give
        // f-0000 and f-0001 and there must be no f-0002. Frames already written stay when the
        // input ends short; RgbAllMakesItsFolderAndLeavesNothingHalfDone covers the failures that
        // take them away.
        r = run({"rgb", "in.y4m", "f.bmp", "--all"});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find(c.expected), std::string::npos) << r.err;
        EXPECT_TRUE(exists(path("f-0001.bmp")));
        EXPECT_FALSE(exists(path("f-0002.bmp")));
        // info has nothing to keep: it fails with the same words.
        expectCleanFailure({"info", "in.y4m"}, c.expected);
    }
    // A raw file that is not a whole number of frames.
    writeFile(path("in.yuv"), framePayload(clip[0]) + frame.substr(0, 100));
    const RunResult r = run({"crop", "in.yuv", "raw.y4m", "--size", "64x48", "--rect", "0,0,32,32"});
    EXPECT_EQ(r.exitCode, 1);
    // One whole frame and 100 bytes of the next: the broken one has index 1, and the message turns
    // to the singular, "frame" and "was".
    EXPECT_NE(r.err.find("frame 1 is truncated; 1 complete frame before it was written"), std::string::npos) << r.err;
    EXPECT_EQ(readY4m(path("raw.y4m")).frames.size(), 1u);
}

TEST_F(Video, MissingFilesAndUnwritableOutputs) {
    expectCleanFailure({"crop", "missing.y4m", "out.y4m", "--rect", "0,0,32,32"}, "cannot open 'missing.y4m'");
    expectCleanFailure({"info", "missing.y4m"}, "cannot open 'missing.y4m'");
    expectCleanFailure({"audio", "missing.wav", "out.wav"}, "cannot open 'missing.wav'");
    writeClip("in.y4m", 64, 48, 1, kHeader64x48);
    // crop does not make the folders of its output, unlike rgb with --all, and gives the system's
    // reason in lower case.
    expectCleanFailure({"crop", "in.y4m", "no/such/dir/out.y4m", "--rect", "0,0,32,32"},
                       "cannot write 'no/such/dir/out.y4m': no such file or directory");
    // Directories, in and out.
    ASSERT_EQ(mkdir(path("dir.y4m").c_str(), 0777), 0);
    // The expected text runs from the command's name to the line feed, so nothing may follow the
    // reason, such as a second explanation from the Y4M reader.
    expectCleanFailure({"crop", "dir.y4m", "out.y4m", "--rect", "0,0,32,32"}, "crop: 'dir.y4m' is a directory\n");
    expectCleanFailure({"info", "dir.y4m"}, "info: 'dir.y4m' is a directory\n");
    // The name ends in .y4m and still the audio command must say that it is a directory, not
    // complain about the format.
    expectCleanFailure({"audio", "dir.y4m", "out.wav"}, "audio: 'dir.y4m' is a directory\n");
    expectCleanFailure({"crop", "in.y4m", "dir.y4m", "--rect", "0,0,32,32"},
                       "cannot write 'dir.y4m': it is a directory");
    // info reads standard input too.
    const RunResult r = shell("\"$VANTREL\" info - < in.y4m");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Standard input has no file name, so the words "standard input" stand in its place at the
    // very start of the report.
    EXPECT_EQ(r.out.rfind("standard input: Y4M video\n  size: 64x48\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("frames: 1\n"), std::string::npos) << r.out;
}

TEST_F(Video, RefusedCropWindowsNameTheLibraryResult) {
    writeClip("in.y4m", 64, 48, 2, kHeader64x48);
    // The library's answer comes back by name; the tool does not adjust the
    // window.  4:2:0 chroma starts on a sample only at even offsets.
    for (const char* rect : {"1,0,32,32", "0,1,32,32"})
        expectCleanFailure({"crop", "in.y4m", "out.y4m", "--rect", rect}, "RESULT_UNSUPPORTED (-10002)");
    // Each window starts at even offsets and leaves the frame on a different side: 40 + 32 = 72 is
    // past the width of 64, 32 + 32 = 64 is past the height of 48, and 80 columns are too many
    // from the start.
    for (const char* rect : {"40,0,32,32", "0,32,32,32", "0,0,80,48"})
        expectCleanFailure({"crop", "in.y4m", "out.y4m", "--rect", rect},
                           "RESULT_INVALID_PARAM (-10007) (the window must lie inside the 64x48 frame)");
    expectCleanFailure({"crop", "in.y4m", "out.y4m", "--rect", "0,0,0,32"}, "empty");
    // Over an existing file, a refusal leaves it as it was.
    writeFile(path("out.y4m"), "previous");
    // An odd left edge is known to be refused from the cases above; what is new here is the file
    // already at the output's name.
    expectCleanFailure({"crop", "in.y4m", "out.y4m", "--rect", "1,0,32,32"}, "RESULT_UNSUPPORTED");
    EXPECT_EQ(readFile(path("out.y4m")), "previous");
}

TEST_F(Video, ScaleWritesTheAskedGeometry) {
    // The planes have three values far enough apart that the accepted ranges below, 126 to 128, 88
    // to 90 and 198 to 200, cannot overlap; a swap of U and V would fail.
    std::vector<Planes> clip(3, flatFrame(64, 48, 128, 90, 200));
    writeFile(path("in.y4m"), y4mFile(kHeader64x48, clip));
    struct Case {
        const char* size;
        uint32_t w, h;
    };
    // None of the sizes keeps the 4:3 shape of the input: one enlarges both sides by different
    // factors, one reduces both, and one leaves the width alone and takes a third of the height.
    for (const Case c : {Case{"96x64", 96, 64}, Case{"32x32", 32, 32}, Case{"64x16", 64, 16}}) {
        const RunResult r = run({"scale", "in.y4m", "out.y4m", "--size", c.size});
        ASSERT_EQ(r.exitCode, 0) << c.size << ": " << r.err;
        const Y4m out = readY4m(path("out.y4m"));
        EXPECT_EQ(headerTag(out.header, 'W'), std::to_string(c.w));
        EXPECT_EQ(headerTag(out.header, 'H'), std::to_string(c.h));
        ASSERT_EQ(out.frames.size(), 3u);
        // A flat area stays flat, within the filter's truncation (at most
        // two below), in every plane and in the right plane.
        for (uint8_t s : out.frames[2].y) EXPECT_TRUE(s <= 128 && s >= 126) << c.size << ": " << int(s);
        // The upper bound is the value itself, since truncation can lose but not add. The last
        // frame is the one looked at, so the earlier frames must not disturb it.
        for (uint8_t s : out.frames[2].u) EXPECT_TRUE(s <= 90 && s >= 88) << c.size << ": " << int(s);
        for (uint8_t s : out.frames[2].v) EXPECT_TRUE(s <= 200 && s >= 198) << c.size << ": " << int(s);
    }
}

TEST_F(Video, SameAspectReductionTakesMultiplesOfFour) {
    writeClip("in.y4m", 64, 48, 2, kHeader64x48);
    // 64x48 to 32x24 halves both sides and gives multiples of 4.
    // ScaleSizesTheExportsRefusedAreTaken has the reduction that keeps the shape but misses that
    // multiple.
    const RunResult r = run({"scale", "in.y4m", "out.y4m", "--size", "32x24"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Y4m out = readY4m(path("out.y4m"));
    EXPECT_EQ(headerTag(out.header, 'W'), "32");
    EXPECT_EQ(headerTag(out.header, 'H'), "24");
    EXPECT_EQ(out.frames.size(), 2u);
}

TEST_F(Video, ScaleSizesTheExportsRefusedAreTaken) {
    // 80x40 to 36x18 keeps the aspect ratio with a height that is not a
    // multiple of 4, which the exports refuse; odd and tiny sizes likewise.
    // auto's truncating filter may lose up to two on a flat area, exact none.
    std::vector<Planes> clip(1, flatFrame(80, 40, 100, 128, 128));
    writeFile(path("in.y4m"), y4mFile("YUV4MPEG2 W80 H40 F25:1", clip));
    // After 36x18 come an odd width, the smallest picture there is, and a slight enlargement with
    // both sides odd, one sample more than the input each way.
    for (const char* size : {"36x18", "15x16", "1x1", "81x41"})
        for (const char* method : {"auto", "exact"}) {
            const RunResult r = run({"scale", "in.y4m", "out.y4m", "--size", size, "--method", method, "--quiet"});
            ASSERT_EQ(r.exitCode, 0) << size << ": " << r.err;
            const Y4m out = readY4m(path("out.y4m"));
            ASSERT_EQ(out.frames.size(), 1u) << size;
            // The first letter tells the methods apart: auto passes with 98 to 100, exact with 100
            // alone.
            for (uint8_t s : out.frames[0].y)
                EXPECT_TRUE(method[0] == 'a' ? s >= 98 && s <= 100 : s == 100)
                    << size << " " << method << ": " << int(s);
        }
    expectCleanFailure({"scale", "in.y4m", "out.y4m", "--size", "0x16"}, "empty");
}

TEST_F(Video, OptionsAndNamesThatDoNotApplyAreUsageErrors) {
    writeClip("in.y4m", 64, 48, 1, kHeader64x48);
    // The input exists and is sound, so the exit code of 2 has to come from the option or the
    // name. The last case asks for many pictures on one standard output, where they could not be
    // told apart by name.
    const std::vector<std::vector<std::string>> cases = {
        // A Y4M file has its rate.
        {"crop", "in.y4m", "out.y4m", "--rect", "0,0,32,32", "--fps", "30"},
        {"scale", "in.y4m", "out.y4m", "--size", "32x24", "--fps", "30"},
        {"info", "in.y4m", "--fps", "30"},
        // Options the command does not list.
        {"rgb", "in.y4m", "out.bmp", "--fps", "7"},
        {"crop", "in.y4m", "out.y4m", "--rect", "0,0,32,32", "--input-size", "64x48"},
        {"info", "in.y4m", "--quiet"},
        // The output's format comes from its name.
        {"crop", "in.y4m", "out.mp4", "--rect", "0,0,32,32"},
        {"scale", "in.y4m", "out", "--size", "32x24"},
        {"rgb", "in.y4m", "-", "--all"},
    };
    for (const auto& args : cases) {
        std::string line;
        for (const auto& a : args) line += a + " ";
        const RunResult r = run(args);
        EXPECT_EQ(r.exitCode, 2) << line << "\n" << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << line << ": " << r.err;
    }
    // One look at the folder after all the runs: the input is still there and no run left an
    // output or a temporary file beside it.
    EXPECT_EQ(listing(), std::vector<std::string>{"in.y4m"});
    const RunResult r = run({"crop", "in.y4m", "out.mp4", "--rect", "0,0,32,32"});
    // The message is pinned whole, because it lists the names a user may choose from; a format
    // added to crop would change this text.
    EXPECT_EQ(r.err,
              "vantrel crop: cannot tell the format of 'out.mp4' from its name: end it in .y4m (Y4M) or "
              ".yuv (raw I420), .nv12 (raw NV12), or give - for Y4M on standard output\n");
}

TEST_F(Video, HeaderFieldsAndTheColourRange) {
    // Three X fields with different parts to play: the range, which the tool interprets, one that
    // repeats the chroma format, and one it cannot know.
    const std::string header = "YUV4MPEG2 W32 H32 F25:1 Ip A1:1 C420jpeg XYSCSS=420JPEG XCOLORRANGE=FULL Xvendor=x";
    writeClip("full.y4m", 32, 32, 2, header);
    // info names the range and shows the other X fields as they stand.
    RunResult r = run({"info", "full.y4m"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("colour range: full (XCOLORRANGE=FULL)"), std::string::npos) << r.out;
    // The range has a line of its own and must not be listed again; the others keep their order.
    // The line feed in the expected text shows that nothing comes after them.
    EXPECT_NE(r.out.find("other header fields: XYSCSS=420JPEG Xvendor=x\n"), std::string::npos) << r.out;
    // crop and scale carry them through unchanged.
    ASSERT_EQ(run({"crop", "full.y4m", "c.y4m", "--rect", "0,0,16,16"}).exitCode, 0);
    // W and H alone may differ from the input's header; the order of the fields is part of the
    // comparison.
    EXPECT_EQ(readY4m(path("c.y4m")).header,
              "YUV4MPEG2 W16 H16 F25:1 Ip A1:1 C420jpeg XYSCSS=420JPEG XCOLORRANGE=FULL Xvendor=x");
    ASSERT_EQ(run({"scale", "full.y4m", "s.y4m", "--size", "64x48"}).exitCode, 0);
    // headerTag leaves out the tag's letter, so XYSCSS reads as YSCSS, and of the X fields the
    // first is the one that comes back.
    EXPECT_EQ(headerTag(readY4m(path("s.y4m")).header, 'X'), "YSCSS=420JPEG");

    // rgb converts full range as full range; --assume-studio-range still
    // takes it as studio range, as --range limited does.
    r = run({"rgb", "full.y4m", "f.bmp", "--quiet"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    r = run({"rgb", "full.y4m", "studio.bmp", "--assume-studio-range", "--quiet"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    r = run({"rgb", "full.y4m", "limited.bmp", "--range", "limited", "--quiet"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Two spellings of one request must give the same bytes. The next check is what gives this one
    // its weight: if the range were ignored altogether, all three pictures would be equal.
    EXPECT_EQ(readFile(path("studio.bmp")), readFile(path("limited.bmp")));
    EXPECT_NE(readFile(path("studio.bmp")), readFile(path("f.bmp")));
    writeClip("limited.y4m", 32, 32, 1, "YUV4MPEG2 W32 H32 F25:1 C420jpeg XCOLORRANGE=LIMITED");
    // A header that says LIMITED needs no option to be converted.
    EXPECT_EQ(run({"rgb", "limited.y4m", "l.bmp"}).exitCode, 0);
    r = run({"info", "limited.y4m"});
    EXPECT_NE(r.out.find("colour range: limited"), std::string::npos) << r.out;
}

TEST_F(Video, RgbAllMakesItsFolderAndLeavesNothingHalfDone) {
    writeClip("in.y4m", 32, 32, 3, "YUV4MPEG2 W32 H32 F25:1");
    // The folder does not exist yet and the tool has to make it. The number goes between the stem
    // and the extension, four digits counted from 0, so f.bmp becomes f-0000.bmp.
    RunResult r = run({"rgb", "in.y4m", "frames/f.bmp", "--all", "--quiet"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const char* name : {"frames/f-0000.bmp", "frames/f-0001.bmp", "frames/f-0002.bmp"})
        EXPECT_TRUE(exists(path(name))) << name;

    // A failure at the second frame takes the first away, and the folders
    // made for them.
    ASSERT_EQ(mkdir(path("blocked").c_str(), 0777), 0);
    // A directory under the second picture's name makes that write fail for any user; taking away
    // write permission would not stop a test run as root.
    ASSERT_EQ(mkdir(path("blocked/f-0001.bmp").c_str(), 0777), 0);
    r = run({"rgb", "in.y4m", "blocked/f.bmp", "--all"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "vantrel rgb: cannot write 'blocked/f-0001.bmp': it is a directory\n");
    // The first picture was complete, yet it must go: here the output failed, not the input.
    EXPECT_FALSE(exists(path("blocked/f-0000.bmp")));
    // This run is refused for its command line and the next one at its first frame. The check
    // after both covers them together: neither may leave the new folder behind.
    r = run({"rgb", "in.y4m", "new/deeper/f.bmp", "--all", "--size", "32x32"});
    EXPECT_EQ(r.exitCode, 2) << r.err;
    // The marker has no payload after it, so not one frame is complete and there is nothing to
    // keep; both levels, new and new/deeper, have to go.
    writeFile(path("bad.y4m"), "YUV4MPEG2 W32 H32\nFRAME\n");
    r = run({"rgb", "bad.y4m", "new/deeper/f.bmp", "--all"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_FALSE(exists(path("new")));

    // An interrupt likewise: every frame written, then SIGTERM while the
    // tool waits for the end of its input.
    ASSERT_EQ(mkfifo(path("slow.y4m").c_str(), 0666), 0);
    // The sleep holds the pipe open after the frames, so the tool sees no end of input and is
    // still running when the signal comes. The loop waits up to 100 times 0.05 s, 5 s in all, for
    // the third picture, so that there are files to clean up. The status is saved before the
    // feeder is killed, because that kill would replace it.
    r = shell(
        "(cat in.y4m; exec sleep 10) > slow.y4m 2>/dev/null & feeder=$!; "
        "\"$VANTREL\" rgb slow.y4m cut/f.bmp --all & tool=$!; "
        "for i in $(seq 100); do [ -e cut/f-0002.bmp ] && break; sleep 0.05; done; "
        "kill -TERM $tool; wait $tool; status=$?; kill $feeder; echo $status");
    // 143 is 128 + 15, the shell's status for a process ended by SIGTERM: the tool must clean up
    // and still die of the signal, not exit with a code of its own.
    EXPECT_EQ(r.out, "143\n") << r.err;
    EXPECT_FALSE(exists(path("cut"))) << r.out;
}

// Reads the headers, the colour masks and the pixels of a 32-bit BMP.
struct Bmp {
    uint32_t fileSize = 0, offset = 0, infoSize = 0, compression = 0, imageSize = 0, masks[3] = {};
    // Width and height are signed in the format: a negative height would mean rows stored from the
    // top down.
    int32_t width = 0, height = 0;
    uint16_t planes = 0, bits = 0;
    std::string pixels;
};

// Each byte goes through uint8_t first, since a plain char may be signed and 0xFF would spread
// ones over the higher bytes. The last one is widened to uint32_t before the shift, as a value of
// 0x80 or more moved by 24 does not fit an int. The bytes 42 00 00 00 give 66. The caller must
// make sure that at + 3 lies inside the string.
uint32_t le32(const std::string& s, size_t at) {
    return static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8 | static_cast<uint8_t>(s[at + 2]) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3])) << 24;
}

Bmp readBmp(const std::string& path) {
    Bmp b;
    const std::string s = readFile(path);
    // 66 bytes are the 14 of the file header, the 40 of the info header and three masks of 4. The
    // last read at a fixed place, the third mask, covers bytes 62 to 65, so this check keeps them
    // all inside the string.
    if (s.size() < 66 || s[0] != 'B' || s[1] != 'M') {
        ADD_FAILURE() << path << " is not a BMP";
        // The fields are still zero here, so the caller's own comparisons fail as well instead of
        // reading bytes that are not there.
        return b;
    }
    b.fileSize = le32(s, 2);
    b.offset = le32(s, 10);
    b.infoSize = le32(s, 14);
    b.width = static_cast<int32_t>(le32(s, 18));
    b.height = static_cast<int32_t>(le32(s, 22));
    // Two 16-bit fields are read as one 32-bit value: the planes at byte 26 are its low half and
    // the bits at byte 28 its high half. One plane of 32 bits reads as 0x00200001.
    b.planes = static_cast<uint16_t>(le32(s, 26) & 0xFFFF);
    b.bits = static_cast<uint16_t>(le32(s, 26) >> 16);
    b.compression = le32(s, 30);
    b.imageSize = le32(s, 34);
    for (int i = 0; i < 3; ++i) b.masks[i] = le32(s, 54 + 4 * i);
    // Everything after the offset is taken, not just imageSize bytes, so stray bytes at the end of
    // the file show up in the size of pixels.
    b.pixels = s.substr(b.offset);
    EXPECT_EQ(b.fileSize, s.size());
    return b;
}

TEST_F(Video, RgbWritesABottomUpBitmapOfEveryColumn) {
    // Width 20 is not a multiple of 8: the tool still fills every column.
    // The top two rows are blue-ish (Y 128, U 255, V 128), the rest black.
    Planes p = flatFrame(20, 16, 16, 128, 128);
    // 40 samples are two luma rows of 20. The 10 chroma samples set next are a single row, which
    // covers the same two rows of the picture.
    for (uint32_t c = 0; c < 40; ++c) p.y[c] = 128;
    for (uint32_t c = 0; c < 10; ++c) p.u[c] = 255;
    writeFile(path("in.y4m"), y4mFile("YUV4MPEG2 W20 H16 F25:1", {p}));
    const RunResult r = run({"rgb", "in.y4m", "out.bmp"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Bmp b = readBmp(path("out.bmp"));
    // The pixels start straight after the headers and masks: 14 + 40 + 12.
    EXPECT_EQ(b.offset, 66u);
    EXPECT_EQ(b.infoSize, 40u);
    EXPECT_EQ(b.width, 20);
    EXPECT_EQ(b.height, 16);  // positive: bottom-up
    EXPECT_EQ(b.planes, 1);
    EXPECT_EQ(b.bits, 32);
    // BI_BITFIELDS without an alpha mask: the fourth byte is no alpha.
    EXPECT_EQ(b.compression, 3u);
    EXPECT_EQ(b.masks[0], 0x00FF0000u);
    EXPECT_EQ(b.masks[1], 0x0000FF00u);
    EXPECT_EQ(b.masks[2], 0x000000FFu);
    // 1280 bytes with no padding: BMP rows are filled up to a multiple of 4 bytes, and pixels of 4
    // bytes are there already.
    EXPECT_EQ(b.imageSize, 20u * 16 * 4);
    ASSERT_EQ(b.pixels.size(), 20u * 16 * 4);
    // By the masks above the bytes are blue, green and red from the lowest up, so this is blue
    // 255, green 79, red 129. With V at 128 red follows luma alone, while the high U drives blue
    // to its limit and pulls green down. The fourth byte belongs to no mask but is compared too.
    const std::string blue("\xff\x4f\x81\x4f", 4), black(4, '\0');
    // Rows are stored from the bottom up, so the top two rows of the picture are the stored rows
    // 14 and 15; the first blue pixel begins at byte 14 * 20 * 4 = 1120.
    for (uint32_t row = 0; row < 16; ++row)
        for (uint32_t col = 0; col < 20; ++col)
            EXPECT_EQ(b.pixels.substr((row * 20 + col) * 4, 4), row >= 14 ? blue : black)
                << "stored row " << row << ", column " << col;
}

TEST_F(Video, RgbPicksOneFrameOrNumbersThemAll) {
    std::vector<Planes> clip;
    // Black, white and a grey between them in studio range: each frame can be told from the others
    // by any one of its pixels.
    for (uint8_t y : {16, 235, 128}) clip.push_back(flatFrame(16, 16, y, 128, 128));
    writeFile(path("in.y4m"), y4mFile("YUV4MPEG2 W16 H16 F25:1", clip));
    RunResult r = run({"rgb", "in.y4m", "one.bmp", "--frame", "1"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Frame 1 is the second, as frames count from 0. A grey has equal colour bytes, and the string
    // asks the same value of the fourth byte.
    EXPECT_EQ(readBmp(path("one.bmp")).pixels, std::string(16 * 16 * 4, '\xfd'));  // 235 gives 253

    r = run({"rgb", "in.y4m", "all.bmp", "--all", "--quiet"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const char* name : {"all-0000.bmp", "all-0001.bmp", "all-0002.bmp"}) EXPECT_TRUE(exists(path(name))) << name;
    EXPECT_EQ(readBmp(path("all-0000.bmp")).pixels, std::string(16 * 16 * 4, '\0'));
    EXPECT_FALSE(exists(path("all-0003.bmp")));

    // 3 is one past the last index of a three-frame clip, the nearest number that has to fail.
    expectCleanFailure({"rgb", "in.y4m", "none.bmp", "--frame", "3"}, "has no frame 3");
}

// Where ffmpeg is installed, it must read what the tool writes.
std::string ffprobe(const std::string& args) {
    // Errors are joined to the output, so when a check on the text fails, the message printed with
    // it shows what ffprobe complained about.
    std::FILE* p = popen(("ffprobe -v error " + args + " 2>&1").c_str(), "r");
    if (!p) return std::string();
    std::string out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
    pclose(p);
    return out;
}

// The shell gives a status other than 0 when it cannot find the program, so one call tells both
// that it is there and that it runs.
bool haveFfprobe() { return std::system("ffprobe -version >/dev/null 2>&1") == 0; }

TEST_F(Video, FfmpegReadsTheOutputs) {
    if (!haveFfprobe()) GTEST_SKIP() << "ffprobe is not installed; not checking that ffmpeg reads the outputs";
    writeClip("in.y4m", 64, 48, 4, kHeader64x48);
    ASSERT_EQ(run({"crop", "in.y4m", "out.y4m", "--rect", "16,8,48,32"}).exitCode, 0);
    // With -count_frames ffprobe reads the stream through to count; a Y4M header states no number
    // of frames that could be shown instead.
    const std::string video = ffprobe(
        "-count_frames -select_streams v:0 -show_entries "
        "stream=width,height,pix_fmt,nb_read_frames -of default=nw=1 " +
        path("out.y4m"));
    EXPECT_NE(video.find("width=48"), std::string::npos) << video;
    EXPECT_NE(video.find("height=32"), std::string::npos) << video;
    EXPECT_NE(video.find("nb_read_frames=4"), std::string::npos) << video;
    // The prefix is enough, because ffmpeg has more than one name for 4:2:0, such as yuv420p and
    // yuvj420p.
    EXPECT_NE(video.find("pix_fmt=yuv"), std::string::npos) << video;

    ASSERT_EQ(run({"rgb", "in.y4m", "out.bmp"}).exitCode, 0);
    const std::string picture = ffprobe(
        "-select_streams v:0 -show_entries stream=codec_name,width,height,pix_fmt -of default=nw=1 " + path("out.bmp"));
    EXPECT_NE(picture.find("codec_name=bmp"), std::string::npos) << picture;
    EXPECT_NE(picture.find("width=64"), std::string::npos) << picture;
    EXPECT_NE(picture.find("height=48"), std::string::npos) << picture;
    // Read as opaque: no alpha channel.
    EXPECT_NE(picture.find("pix_fmt=bgr0"), std::string::npos) << picture;
}

TEST_F(Video, ReadsWhatFfmpegWrites) {
    if (!haveFfprobe()) GTEST_SKIP() << "ffmpeg is not installed; not reading its files";
    // The same layout in both ranges: yuvj420p is ffmpeg's name for 4:2:0 in full range, so the
    // headers it writes can differ.
    for (const char* pixFmt : {"yuv420p", "yuvj420p"}) {
        // This goes straight to the system and not through the test's shell helper, so it has to
        // change to the folder itself. -y lets the second round replace the in.y4m of the first,
        // where ffmpeg would otherwise not overwrite it.
        const std::string command = "cd '" + dir() + "' && ffmpeg -v error -y -f lavfi -i testsrc=size=96x64:rate=30 " +
                                    "-frames:v 4 -pix_fmt " + pixFmt + " -strict -1 in.y4m";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        RunResult r = run({"info", "in.y4m"});
        ASSERT_EQ(r.exitCode, 0) << pixFmt << ": " << r.err;
        EXPECT_NE(r.out.find("size: 96x64"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("frames: 4"), std::string::npos) << r.out;
        r = run({"crop", "in.y4m", "out.y4m", "--rect", "32,16,32,32"});
        ASSERT_EQ(r.exitCode, 0) << pixFmt << ": " << r.err;
        // The crop has to go through all the frames, so the markers ffmpeg writes must be read
        // correctly one after the other, not just the header.
        EXPECT_EQ(readY4m(path("out.y4m")).frames.size(), 4u);
    }
}

}  // namespace
}  // namespace cli
