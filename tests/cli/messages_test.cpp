// What the tool says about inputs and command lines that are nearly right:
// the option that is meant, the reason a file is refused, and the inputs it
// takes that a stricter reading would refuse.
#include <sndfile.h>

#include "cli_support.h"

namespace cli {
namespace {

const char kHeader[] = "YUV4MPEG2 W64 H48 F25:1 Ip A1:1 C420jpeg";

// A WAV whose data chunk holds `bytes` bytes of 16-bit stereo, every one
// present: `bytes` need not be whole sample frames.
std::string ragged(uint32_t bytes) {
    auto le = [](uint32_t v, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
        return s;
    };
    const std::string fmt = le(1, 2) + le(2, 2) + le(16000, 4) + le(64000, 4) + le(4, 2) + le(16, 2);
    std::string data;
    for (uint32_t i = 0; i < bytes; ++i) data.push_back(static_cast<char>(i * 7));
    const std::string body = "WAVEfmt " + le(16, 4) + fmt + "data" + le(bytes, 4) + data + (bytes % 2 ? "\0" : "");
    return "RIFF" + le(static_cast<uint32_t>(body.size()), 4) + body;
}

class Messages : public ToolTest {
protected:
    void SetUp() override {
        ToolTest::SetUp();
        const Planes frame = patternFrame(64, 48, 0);
        writeFile(path("in.yuv"), framePayload(frame));
        writeFile(path("in.y4m"), y4mFile(kHeader, {frame}));
        writeFile(path("-dash.y4m"), y4mFile(kHeader, {frame}));
        writeFile(path("header.y4m"), y4mFile(kHeader, {}));
        writeFile(path("lower.y4m"), y4mFile(std::string(kHeader) + " XCOLORRANGE=full", {frame}));
        writeFile(path("bogus.y4m"), y4mFile(std::string(kHeader) + " XCOLORRANGE=bogus", {frame}));
        writeFile(path("long.y4m"), y4mFile(std::string(kHeader) + " X" + std::string(5000, 'x'), {frame}));
        writeFile(path("stub.wav"), std::string("RIFF\x24\x00\x00\x00WAVEfmt ", 16));
        writeFile(path("empty"), "");
        writeFile(path("afile"), "not a folder");
        writeWav(path("silent.wav"), 16000, 1, SF_FORMAT_PCM_16, {});
        writeFile(path("ragged.wav"), ragged(4 * 1000 + 2));
    }
};

TEST_F(Messages, NearlyRightInputsAndCommandLines) {
    struct Case {
        std::string command;  // after the tool's name, in bash (or a pipeline into it)
        int status;
        std::string err, out;  // expected within standard error, output
    };
    const std::vector<Case> cases = {
        // A raw input's size is --input-size for scale and --size elsewhere.
        {"scale in.yuv out.y4m --size 32x24", 1, "raw I420 input needs --input-size WxH", ""},
        {"scale in.y4m out.y4m --size 32x24 --input-size 64x48", 2, "--input-size is only for raw input", ""},
        {"crop in.yuv out.y4m --input-size 64x48 --rect 0,0,32,32", 2, "a raw input's size is --size WxH here", ""},
        {"info in.yuv --input-size 64x48", 2, "a raw input's size is --size WxH here", ""},
        // info gives audio's reason for a broken WAV, and an empty input is
        // called so.
        {"info stub.wav", 1, "sound file that can be read (its WAV header is truncated)", ""},
        {"info empty", 1, "info: 'empty' is empty", ""},
        {"info - < empty", 1, "info: standard input is empty", ""},
        {"audio empty out.wav", 1, "audio: 'empty' is empty", ""},
        {"audio - out.wav < empty", 1, "audio: standard input is empty", ""},
        {"cat in.yuv | \"$VANTREL\" info -", 1, "standard input is not a Y4M or WAV stream", ""},
        // Nothing to convert is a failure for sound as for video; info
        // describes either.
        {"audio silent.wav out.wav", 1, "'silent.wav' holds no sample frames; nothing written", ""},
        {"crop header.y4m out.y4m --rect 0,0,32,32", 1, "'header.y4m' holds no frames", ""},
        {"info silent.wav", 0, "", "frames: 0\n"},
        {"info header.y4m", 0, "", "frames: 0\n"},
        // A colour range in other letters, or one the tool does not know.
        {"info lower.y4m", 0, "", "colour range: full (XCOLORRANGE=full)"},
        {"rgb lower.y4m f.bmp", 0, "", "wrote 'f.bmp'"},
        {"info bogus.y4m", 0, "", "colour range: unknown (XCOLORRANGE=bogus;"},
        {"rgb bogus.y4m g.bmp", 1, "'bogus.y4m' states a colour range the tool does not know (XCOLORRANGE=bogus;", ""},
        {"rgb bogus.y4m g.bmp --assume-studio-range --quiet", 0, "", ""},
        {"rgb bogus.y4m h.bmp --range full --quiet", 0, "", ""},
        {"info long.y4m", 1, "malformed Y4M header: longer than 4096 bytes", ""},
        // -- ends the options.
        {"scale -- -dash.y4m out.y4m --size 32x24", 2, "options go before --", ""},
        {"scale --size 32x24 -- -dash.y4m --out.y4m", 0, "", "scaled 1 frame to 32x24: '--out.y4m'"},
        // A data chunk that ends inside a sample frame, all of it there:
        // its whole frames, as sox and ffmpeg read it.
        {"audio ragged.wav out.wav", 0, "", "converted 1000 frames to 1000 frames"},
        {"info ragged.wav", 0, "", "frames: 1000\n"},
        {"audio --help", 0, "", "8-, 16-, 24- or 32-bit integer or float"},
        {"demo afile --quiet", 1, "demo: 'afile' is not a directory\n", ""},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> before = listing();
        const RunResult r = shell(c.command.compare(0, 4, "cat ") == 0 ? c.command : "\"$VANTREL\" " + c.command);
        EXPECT_EQ(r.exitCode, c.status) << c.command << "\n" << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << c.command << ": expected '" << c.err << "' in: " << r.err;
        EXPECT_NE(r.out.find(c.out), std::string::npos) << c.command << ": expected '" << c.out << "' in: " << r.out;
        if (c.status != 0) {
            EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << c.command << ": " << r.err;
            EXPECT_EQ(listing(), before) << c.command;
        }
    }
    EXPECT_EQ(readWav(path("out.wav")).frames(), 1000u);
}

}  // namespace
}  // namespace cli
