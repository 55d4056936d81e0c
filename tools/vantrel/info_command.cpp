// info: what a Y4M, raw I420 or sound file holds.
#include <sndfile.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "commands.h"
#include "y4m.h"

namespace tool {

namespace {

const char* interlaceName(char c) { return c == '?' ? "unknown (read as progressive)" : "progressive"; }

std::string sampleFormatName(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8: return "8-bit signed integer";
    case SF_FORMAT_PCM_U8: return "8-bit unsigned integer";
    case SF_FORMAT_PCM_16: return "16-bit integer";
    case SF_FORMAT_PCM_24: return "24-bit integer";
    case SF_FORMAT_PCM_32: return "32-bit integer";
    case SF_FORMAT_FLOAT: return "32-bit float";
    case SF_FORMAT_DOUBLE: return "64-bit float";
    default: return "encoded (read as 16-bit)";
    }
}

void videoInfo(const VideoInput& in) {
    VideoReader reader(in.path, in.rawWidth, in.rawHeight);
    if (in.rateNum) {
        reader.info().rateNum = in.rateNum;
        reader.info().rateDen = in.rateDen;
    }
    const uint64_t frames = reader.countRemainingFrames();
    const StreamInfo& s = reader.info();
    const double fps = static_cast<double>(s.rateNum) / s.rateDen;
    std::printf("%s: %s\n", in.path.c_str(), reader.isY4m() ? "Y4M video" : "raw I420 video");
    std::printf("  size: %ux%u\n", reader.width(), reader.height());
    std::printf("  chroma: 4:2:0%s%s\n", reader.isY4m() && s.chromaTagged ? " C" : "",
                reader.isY4m() && s.chromaTagged ? s.chroma.c_str() : "");
    std::printf("  frames: %llu\n", static_cast<unsigned long long>(frames));
    std::printf("  frame rate: %u:%u (%.3f fps)%s\n", s.rateNum, s.rateDen, fps,
                reader.isY4m() || in.rateNum ? "" : ", assumed");
    std::printf("  duration: %.3f s\n", static_cast<double>(frames) / fps);
    if (reader.isY4m()) {
        std::printf("  interlacing: %s\n", interlaceName(s.interlace));
        if (s.aspectNum && s.aspectDen) std::printf("  pixel aspect: %u:%u\n", s.aspectNum, s.aspectDen);
    }
}

}  // namespace

int commandInfo(const std::vector<std::string>& args) {
    Arguments a(args, {{"size", true}, {"input-size", true}, {"fps", true}, {"quiet", false}}, "info");
    a.expectPositional(1, 1);
    const std::string& path = a.positional()[0];
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) failure("cannot open '" + path + "': " + std::strerror(errno));
    char magic[9] = {};
    const size_t got = std::fread(magic, 1, sizeof magic, f);
    std::fclose(f);
    const bool y4m = got == sizeof magic && std::memcmp(magic, "YUV4MPEG2", sizeof magic) == 0;
    if (y4m || a.has("size") || a.has("input-size")) {
        videoInfo(parseVideoInput(a, path, a.has("input-size") ? "input-size" : "size"));
        return EXIT_OK;
    }

    SF_INFO info;
    std::memset(&info, 0, sizeof info);
    SNDFILE* s = sf_open(path.c_str(), SFM_READ, &info);
    if (!s)
        failure("'" + path + "' is not a Y4M file or a sound file that can be read (raw I420 needs --size WxH)");
    SF_FORMAT_INFO major;
    std::memset(&major, 0, sizeof major);
    major.format = info.format & SF_FORMAT_TYPEMASK;
    sf_command(s, SFC_GET_FORMAT_INFO, &major, sizeof major);
    sf_close(s);
    std::printf("%s: %s audio\n", path.c_str(), major.name ? major.name : "sound");
    std::printf("  channels: %d\n", info.channels);
    std::printf("  sample rate: %d Hz\n", info.samplerate);
    std::printf("  sample format: %s\n", sampleFormatName(info.format).c_str());
    std::printf("  frames: %lld\n", static_cast<long long>(info.frames));
    std::printf("  duration: %.3f s\n",
                info.samplerate > 0 ? static_cast<double>(info.frames) / info.samplerate : 0.0);
    return EXIT_OK;
}

}  // namespace tool
