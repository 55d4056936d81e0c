// info: what a Y4M, raw I420 or sound file holds.
#include <cstdio>
#include <cstring>
#include <vector>

#include "commands.h"
#include "sound.h"
#include "y4m.h"

namespace tool {

namespace {

const char* interlaceName(char c) { return c == '?' ? "unknown (read as progressive)" : "progressive"; }

// The wording also tells how rgb treats such a clip, so it has to change along with that command's
// rules.
std::string rangeName(const StreamInfo& s) {
    switch (s.range) {
    case ColourRange::Full: return "full (" + s.rangeField + "); rgb converts it as full range";
    case ColourRange::Limited: return "limited, studio (" + s.rangeField + ")";
    case ColourRange::Unknown:
        return "unknown (" + s.rangeField +
               "; FULL and LIMITED are known); rgb refuses it without --range or --assume-studio-range";
    default: return "not stated (taken as limited, studio)";
    }
}

// Takes over the file and steps through all frames before printing, so a clip that ends inside a
// frame gives only an error and no partial report.
void videoInfo(std::unique_ptr<InputFile> file, const VideoInput& in) {
    VideoReader reader(std::move(file), in.rawWidth, in.rawHeight, in.sizeOption);
    // A zero rateNum means no rate was given. For raw input the given rate replaces the reader's
    // own before the duration is worked out.
    if (in.rateNum) {
        if (reader.isY4m())
            usageError("--fps is only for raw input: " + reader.shown() + " is a Y4M file with a rate of its own");
        reader.info().rateNum = in.rateNum;
        reader.info().rateDen = in.rateDen;
    }
    VideoReader::Read r;
    while ((r = reader.skipFrame()) == VideoReader::Read::Frame) {
    }
    if (r == VideoReader::Read::Short) failure(reader.shown() + ": " + reader.shortReason());
    const uint64_t frames = reader.framesRead();
    const StreamInfo& s = reader.info();
    // Divided as doubles to keep fractional rates: 30000:1001 gives 29.970 fps, and 300 frames
    // then last 10.010 s.
    const double fps = static_cast<double>(s.rateNum) / s.rateDen;
    const std::string name = in.path == "-" ? "standard input" : in.path;
    std::printf("%s: %s\n", name.c_str(),
                reader.isY4m()                           ? "Y4M video"
                : reader.format() == VANTREL_FORMAT_NV12 ? "raw NV12 video"
                                                         : "raw I420 video");
    std::printf("  size: %ux%u\n", reader.width(), reader.height());
    std::printf("  chroma: %s%s%s\n", formatName(reader.format()), reader.isY4m() && s.chromaTagged ? " C" : "",
                reader.isY4m() && s.chromaTagged ? s.chroma.c_str() : "");
    std::printf("  frames: %llu\n", static_cast<unsigned long long>(frames));
    // The rate counts as assumed unless a Y4M header stated it or the user gave one.
    std::printf("  frame rate: %u:%u (%.3f fps)%s\n", s.rateNum, s.rateDen, fps,
                (reader.isY4m() && s.rateTagged) || in.rateNum ? "" : ", assumed");
    std::printf("  duration: %.3f s\n", static_cast<double>(frames) / fps);
    if (reader.isY4m()) {
        std::printf("  interlacing: %s\n", interlaceName(s.interlace));
        if (s.aspectNum && s.aspectDen) std::printf("  pixel aspect: %u:%u\n", s.aspectNum, s.aspectDen);
        std::printf("  colour range: %s\n", rangeName(s).c_str());
        // XCOLORRANGE= (12 characters) is left out because the colour range line already covers
        // it.
        std::string other;
        for (const std::string& x : s.extras)
            if (x.compare(0, 12, "XCOLORRANGE=") != 0) other += " " + x;
        if (!other.empty()) std::printf("  other header fields:%s\n", other.c_str());
    }
}

// Prints nothing until the source is open and, for a WAV, read to its end. The errors thrown up to
// then are what commandInfo rewords.
void soundInfo(std::unique_ptr<InputFile> file, const std::string& path) {
    const std::unique_ptr<SoundSource> s = openSound(std::move(file));
    const std::string name = path == "-" ? "standard input" : path;
    int64_t frames = s->frames();
    if (s->formatName() == "WAV") {
        // Read through, as for video: a stream states no length, and a file
        // may hold less than its header promises.
        std::vector<uint8_t> chunk(static_cast<size_t>(s->channels()) * 4 * 4096);
        // The count from reading replaces the one the source stated; other formats keep the stated
        // one.
        frames = 0;
        while (uint64_t got = s->read(chunk.data(), 4096)) frames += static_cast<int64_t>(got);
        if (!s->shortReason().empty()) failure(s->shown() + " " + s->shortReason());
    }
    std::printf("%s: sound, %s\n", name.c_str(), s->formatName().c_str());
    if (s->channels() > 2 && s->channels() <= kMaxChannels)
        std::printf("  channels: %u (%s; audio mixes them down to stereo)\n", s->channels(),
                    layoutName(s->layout()).c_str());
    else
        std::printf("  channels: %u\n", s->channels());
    std::printf("  sample rate: %u Hz\n", s->rate());
    std::printf("  sample format: %s\n", s->sampleName().c_str());
    std::printf("  frames: %lld\n", static_cast<long long>(frames));
    std::printf("  duration: %.3f s\n", s->rate() > 0 ? static_cast<double>(frames) / s->rate() : 0.0);
    // A file that audio cannot convert is still described in full, and the command succeeds.
    const std::string why = unconvertibleReason(s->channels(), s->rate());
    if (!why.empty()) std::printf("  audio cannot convert it: %s\n", why.c_str());
}

}  // namespace

// Tells the kinds apart by their first bytes: a Y4M signature or --size leads to videoInfo, all
// else to soundInfo.
int commandInfo(const std::vector<std::string>& args) {
    Arguments a(args, {{"size", true}, {"fps", true}}, "info");
    a.expectPositional(1, 1);
    const std::string& path = a.positional()[0];
    auto file = std::make_unique<InputFile>(path);
    char magic[12] = {};
    const size_t got = file->read(magic, sizeof magic);
    // The bytes go back so that the reader chosen below starts at the first byte again. This works
    // on a pipe too, where seeking would not.
    file->unread(magic, got);
    // The length test matters for short input: with fewer than 9 bytes read, the rest of magic is
    // only zero fill.
    const bool y4m = got >= 9 && std::memcmp(magic, "YUV4MPEG2", 9) == 0;
    if (y4m || a.has("size")) {
        videoInfo(std::move(file), parseVideoInput(a, path, "size"));
        return EXIT_OK;
    }
    if (a.has("fps")) usageError("info: --fps is only for raw video (with --size)");
    const std::string shown = quoteInput(path);
    if (got == 0) failure(shown + " is empty, not a Y4M file or a sound file");
    // Bytes 4 to 7 hold the RIFF size and are not compared.
    const bool wav = got == 12 && std::memcmp(magic, "RIFF", 4) == 0 && std::memcmp(magic + 8, "WAVE", 4) == 0;
    // Anything else is taken for sound; say what it may be when it is not,
    // and for a WAV what is wrong with it, in audio's words.
    try {
        // Ownership moves away here, so `file` must not be used afterwards, not even in the
        // handler.
        soundInfo(std::move(file), path);
    } catch (const CliError& e) {
        // Errors are recognised by how their text begins, so these two prefixes must match the
        // sound code's messages word for word. If they drift apart, the error simply passes
        // through with its original wording.
        const std::string message = e.what();
        const std::string notSound = shown + " is not a sound file that can be read";
        const std::string notStream = shown + " is not a WAV stream";
        const std::string neither = shown + " is not a Y4M file or a sound file that can be read";
        // For a WAV, whatever follows the matched prefix is the specific reason and is carried
        // over; for other data the hint about raw video takes its place.
        if (message.compare(0, notSound.size(), notSound) == 0)
            failure(neither + (wav ? message.substr(notSound.size()) : " (raw I420 needs --size WxH)"));
        if (message.compare(0, notStream.size(), notStream) == 0)
            failure(shown +
                    " is not a Y4M or WAV stream (other sound formats are read from files only; raw I420 "
                    "needs --size WxH)");
        // Rethrows the same object, keeping its message and exit code, for example when a WAV ends
        // early.
        throw;
    }
    return EXIT_OK;
}

}  // namespace tool
