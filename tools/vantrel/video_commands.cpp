// crop, scale and rgb: frames of a Y4M or raw file through the library.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

#include "bmp.h"
#include "commands.h"
#include "output_file.h"
#include "video/resample_path.h"
#include "y4m.h"

namespace tool {

namespace {

std::string sizeText(uint32_t w, uint32_t h) { return std::to_string(w) + "x" + std::to_string(h); }

VideoFrame planarFrame(uint8_t* data, uint32_t w, uint32_t h) {
    return VideoFrame{VIDEO_FORMAT_YUV420, data, frameBytes(w, h), w, h};
}

// Opens the input and applies the command line's overrides.
std::unique_ptr<VideoReader> openVideo(const VideoInput& in) {
    auto reader = std::make_unique<VideoReader>(in.path, in.rawWidth, in.rawHeight, in.sizeOption);
    if (in.rateNum) {
        if (reader->isY4m())
            usageError("--fps is only for raw input: " + reader->shown() + " is a Y4M file with a rate of its own");
        reader->info().rateNum = in.rateNum;
        reader->info().rateDen = in.rateDen;
    }
    return reader;
}

[[noreturn]] void noFrames(const VideoReader& reader) {
    if (!reader.shortReason().empty()) failure(reader.shown() + ": " + reader.shortReason() + "; nothing written");
    failure(reader.shown() + " holds no frames");
}

// The short-input rule: what was whole is written and kept, the run fails.
[[noreturn]] void endedShort(const VideoReader& reader, uint64_t written, const std::string& out) {
    failure(reader.shown() + ": " + reader.shortReason() + "; " +
            count(written, "complete frame before it was", "complete frames before it were") + " written to " +
            quoteOutput(out));
}

// Y4M for .y4m, standard output and other streams, raw I420 for .yuv.
bool chooseY4m(const std::string& command, const std::string& out) {
    const std::string ext = lowerExtension(out);
    if (ext == "yuv") return false;
    if (ext == "y4m" || out == "-" || isStreamTarget(out)) return true;
    usageError(command + ": cannot tell the format of " + quoteOutput(out) +
               " from its name: end it in .y4m (Y4M) or .yuv (raw I420), or give - for Y4M on standard output");
}

// Sizes next to wd x hd that the library takes from ws x hs: those a step
// of 2 away on either side, and the nearest that keep the aspect ratio
// exactly on the fast path.
std::string nearestAcceptedSizes(uint32_t ws, uint32_t hs, uint32_t wd, uint32_t hd) {
    auto usable = [](uint32_t w, uint32_t h) {
        return w >= 16 && h >= 16 && w <= kMaxVideoSide && h <= kMaxVideoSide && w % 2 == 0 && h % 2 == 0;
    };
    std::vector<std::string> near;
    const int32_t steps[][2] = {{-2, 0}, {0, -2}, {0, 2}, {2, 0}};
    for (const auto& d : steps) {
        const uint32_t w = wd + d[0], h = hd + d[1];
        if (usable(w, h) && vantrel::resampleAccepts(ws, hs, w, h)) near.push_back(sizeText(w, h));
    }
    std::vector<std::string> same;
    auto sameAspect = [&](uint32_t w) {
        if (w % 4 || (static_cast<uint64_t>(w) * hs) % ws) return false;
        const uint32_t h = static_cast<uint32_t>(static_cast<uint64_t>(w) * hs / ws);
        if (!usable(w, h) || vantrel::resamplePath(ws, hs, w, h) != vantrel::ResamplePath::Fast ||
            !vantrel::fastPathTakes(w, h))
            return false;
        same.push_back(sizeText(w, h));
        return true;
    };
    for (uint32_t w = wd & ~3u; w >= 16 && !sameAspect(w); w -= 4) {
    }
    for (uint32_t w = (wd + 3) & ~3u; w < ws && !sameAspect(w); w += 4) {
    }
    std::string text;
    for (size_t i = 0; i < near.size(); ++i) text += (i ? ", " : "") + near[i];
    if (!same.empty()) {
        text += std::string(text.empty() ? "" : "; ") + "with the same aspect ratio ";
        for (size_t i = 0; i < same.size(); ++i) text += (i ? " or " : "") + same[i];
    }
    return text;
}

// The frame-to-frame road of crop and scale: every input frame through one
// library call into a frame of wd x hd, written as it comes.  `call` makes
// the call; `refused` reports a failed one and does not return.
template <typename Call, typename Refused>
RunStats convertFrames(const VideoInput& in, const std::string& out, uint32_t wd, uint32_t hd, const char* command,
                       const char* what, bool quiet, Call call, Refused refused) {
    Stopwatch wall;
    const bool y4m = chooseY4m(command, out);
    auto reader = openVideo(in);
    const uint32_t ws = reader->width(), hs = reader->height();
    checkFrameSize(wd, hd, what);
    Progress progress(quiet, "frames", reader->estimatedFrames());
    Library lib;
    std::vector<uint8_t> src(frameBytes(ws, hs)), dst(frameBytes(wd, hd));
    OutputFile file(out, &reader->input());
    VideoWriter writer(file, wd, hd, reader->info(), y4m);
    RunStats stats;
    CallTimer timer;
    VideoReader::Read got;
    while ((got = reader->readFrame(src.data())) == VideoReader::Read::Frame) {
        VideoFrame s = planarFrame(src.data(), ws, hs);
        VideoFrame d = planarFrame(dst.data(), wd, hd);
        Stopwatch watch;
        const int32_t r = call(lib.handle(), &s, &d);
        timer.add(watch);
        if (r != RESULT_OK) refused(r, ws, hs);
        writer.writeFrame(dst.data());
        ++stats.items;
        progress.update(stats.items);
    }
    if (stats.items == 0) noFrames(*reader);
    file.commit();
    progress.finish();
    if (got == VideoReader::Read::Short) endedShort(*reader, stats.items, out);
    stats.workUnits = static_cast<double>(stats.items) * wd * hd;
    stats.librarySeconds = timer.seconds();
    stats.wallSeconds = wall.seconds();
    return stats;
}

}  // namespace

RunStats runCrop(const VideoInput& in, const std::string& out, const CropWindow& window, bool quiet) {
    const uint32_t wd = window.width, hd = window.height;
    return convertFrames(
        in, out, wd, hd, "crop", "crop window", quiet,
        [&](VantrelHandle h, const VideoFrame* s, VideoFrame* d) {
            return Vantrel_YUVClip(h, s, window.left, window.top, d);
        },
        [&](int32_t r, uint32_t ws, uint32_t hs) {
            std::string hint;
            if (r == RESULT_UNSUPPORTED)
                hint = " (left must be a multiple of 4, top even, and the window inside the " + sizeText(ws, hs) +
                       " frame)";
            failure("crop: the library refused the window " + std::to_string(window.left) + "," +
                    std::to_string(window.top) + "," + std::to_string(wd) + "," + std::to_string(hd) + " of " +
                    sizeText(ws, hs) + ": " + describeResult(r) + hint);
        });
}

RunStats runScale(const VideoInput& in, const std::string& out, uint32_t wd, uint32_t hd, bool quiet) {
    return convertFrames(
        in, out, wd, hd, "scale", "scale size", quiet,
        [](VantrelHandle h, const VideoFrame* s, VideoFrame* d) { return Vantrel_YUVResample(h, s, d); },
        [&](int32_t r, uint32_t ws, uint32_t hs) {
            std::string hint;
            if (r == RESULT_UNSUPPORTED && !vantrel::resampleAccepts(ws, hs, wd, hd)) {
                hint = " (a reduction that keeps the aspect ratio needs a width and height that are multiples of 4";
                const std::string sizes = nearestAcceptedSizes(ws, hs, wd, hd);
                hint += sizes.empty() ? ")" : "; the nearest sizes it takes: " + sizes + ")";
            }
            failure("scale: the library refused " + sizeText(ws, hs) + " to " + sizeText(wd, hd) + ": " +
                    describeResult(r) + hint);
        });
}

namespace {

// One frame's worth of bottom-up pixels, reused for every frame.
class RgbConverter {
public:
    RgbConverter(uint32_t width, uint32_t height)
        : width_(width), height_(height), rgb_(static_cast<size_t>(width) * height * 4) {}
    uint32_t stride() const { return width_ * 4; }
    const uint8_t* pixels() const { return rgb_.data(); }

    int32_t convert(VantrelHandle h, uint8_t* frame, CallTimer& timer) {
        VideoFrame s = planarFrame(frame, width_, height_);
        VideoFrame d{VIDEO_FORMAT_RGB32, rgb_.data(), static_cast<uint32_t>(rgb_.size()), width_, height_};
        Stopwatch call;
        const int32_t r = Vantrel_YUVToRGB(h, &s, &d);
        timer.add(call);
        return r;
    }

private:
    uint32_t width_, height_;
    std::vector<uint8_t> rgb_;
};

// Makes the folders of `path` that are missing; returns those it made,
// outermost first.
std::vector<std::string> makeParentFolders(const std::string& path) {
    std::vector<std::string> made;
    const size_t last = path.find_last_of('/');
    if (last == std::string::npos || last == 0) return made;
    for (size_t slash = path.find('/', 1); slash != std::string::npos && slash <= last;
         slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        if (mkdir(folder.c_str(), 0777) == 0) {
            made.push_back(folder);
        } else if (errno != EEXIST) {
            for (auto f = made.rbegin(); f != made.rend(); ++f) rmdir(f->c_str());
            failure("cannot create the folder '" + folder + "': " + systemReason(errno));
        }
    }
    return made;
}

}  // namespace

RunStats runRgb(const VideoInput& in, const std::string& out, int64_t frame, bool quiet, bool assumeStudioRange,
                std::vector<std::string>* written) {
    Stopwatch wall;
    if (frame < 0 && (out == "-" || isStreamTarget(out)))
        usageError("rgb: --all writes a file per frame; name them with OUT.bmp, not " + quoteOutput(out));
    if (lowerExtension(out) != "bmp" && out != "-" && !isStreamTarget(out))
        usageError("rgb: the output must be a .bmp file, or - for standard output");
    auto reader = openVideo(in);
    const StreamInfo& stream = reader->info();
    if (stream.range == ColourRange::Full && !assumeStudioRange)
        failure(reader->shown() + " is full-range video (" + stream.rangeField +
                ") and the library converts studio range only; "
                "--assume-studio-range converts it anyway, with shadows and highlights clipped");
    if (stream.range == ColourRange::Unknown && !assumeStudioRange)
        failure(reader->shown() + " states a colour range the tool does not know (" + stream.rangeField +
                "; FULL and LIMITED are known); --assume-studio-range converts it as studio range");
    const uint32_t w = reader->width(), h = reader->height();
    Library lib;
    RgbConverter converter(w, h);
    std::vector<uint8_t> src(frameBytes(w, h));
    RunStats stats;
    CallTimer timer;
    auto convertOne = [&](const std::string& path) {
        const int32_t r = converter.convert(lib.handle(), src.data(), timer);
        if (r != RESULT_OK)
            failure("rgb: the library refused to convert a " + sizeText(w, h) + " frame: " + describeResult(r));
        OutputFile file(path, &reader->input());
        writeBmp(file, w, h, converter.pixels(), converter.stride());
        file.commit();
        if (written) written->push_back(path);
        ++stats.items;
    };

    if (frame >= 0) {
        auto missing = [&](uint64_t holds) -> void {
            if (!reader->shortReason().empty()) failure(reader->shown() + ": " + reader->shortReason());
            failure(reader->shown() + " has no frame " + std::to_string(frame) + " (it holds " + std::to_string(holds) +
                    ")");
        };
        for (int64_t i = 0; i < frame; ++i)
            if (reader->skipFrame() != VideoReader::Read::Frame) missing(static_cast<uint64_t>(i));
        if (reader->readFrame(src.data()) != VideoReader::Read::Frame) missing(static_cast<uint64_t>(frame));
        convertOne(out);
    } else {
        // The numbers are as wide as a file's frame count asks, at least 4
        // digits.
        const uint64_t estimate = reader->estimatedFrames();
        int digits = 4;
        for (uint64_t n = estimate ? estimate - 1 : 0; n >= 10000; n /= 10) ++digits;
        size_t dot = out.find_last_of('.');
        const size_t slash = out.find_last_of('/');
        if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) dot = out.size();
        Progress progress(quiet, "frames", estimate);
        NumberedSeries series(out.substr(0, dot) + "-", digits, out.substr(dot), makeParentFolders(out));
        VideoReader::Read got;
        while ((got = reader->readFrame(src.data())) == VideoReader::Read::Frame) {
            convertOne(series.path(stats.items));
            series.added();
            progress.update(stats.items);
        }
        progress.finish();
        if (stats.items == 0) noFrames(*reader);
        series.keep();
        if (got == VideoReader::Read::Short)
            failure(reader->shown() + ": " + reader->shortReason() + "; " +
                    count(stats.items, "complete frame before it was", "complete frames before it were") + " written");
    }
    stats.workUnits = static_cast<double>(stats.items) * w * h;
    stats.librarySeconds = timer.seconds();
    stats.wallSeconds = wall.seconds();
    return stats;
}

VideoInput parseVideoInput(const Arguments& a, const std::string& path, const std::string& sizeOption) {
    VideoInput in;
    in.path = path;
    in.sizeOption = sizeOption;
    if (a.has(sizeOption)) {
        parseSize(a.value(sizeOption), &in.rawWidth, &in.rawHeight);
        if (!in.rawWidth || !in.rawHeight) usageError("--" + sizeOption + ": width and height must not be 0");
    }
    if (a.has("fps")) {
        const std::string f = a.value("fps");
        const size_t colon = f.find(':');
        in.rateNum = parseUnsigned(f.substr(0, colon), "frame rate");
        in.rateDen = colon == std::string::npos ? 1 : parseUnsigned(f.substr(colon + 1), "frame rate");
        if (!in.rateNum || !in.rateDen) usageError("--fps: the rate must not be 0");
    }
    return in;
}

namespace {

// The summary goes where the data does not.
std::FILE* summaryStream(const std::string& out) { return isStandardOutput(out) ? stderr : stdout; }

}  // namespace

int commandCrop(const std::vector<std::string>& args) {
    Arguments a(args, {{"rect", true}, {"size", true}, {"fps", true}, {"quiet", false}}, "crop");
    a.expectPositional(2, 2);
    if (!a.has("rect")) usageError("crop: --rect LEFT,TOP,WIDTH,HEIGHT is required");
    const std::string rect = a.value("rect");
    uint32_t v[4];
    size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        const size_t comma = rect.find(',', start);
        if ((i < 3) != (comma != std::string::npos))
            usageError("crop: bad --rect '" + rect + "': expected LEFT,TOP,WIDTH,HEIGHT");
        v[i] = parseUnsigned(rect.substr(start, comma == std::string::npos ? std::string::npos : comma - start),
                             "--rect value");
        start = comma + 1;
    }
    const VideoInput in = parseVideoInput(a, a.positional()[0], "size");
    const std::string& out = a.positional()[1];
    const RunStats s = runCrop(in, out, CropWindow{v[0], v[1], v[2], v[3]}, a.has("quiet"));
    if (!a.has("quiet"))
        std::fprintf(summaryStream(out), "cropped %s to %ux%u: %s\n", count(s.items, "frame", "frames").c_str(), v[2],
                     v[3], quoteOutput(out).c_str());
    return EXIT_OK;
}

int commandScale(const std::vector<std::string>& args) {
    // --size is the target here; a raw input's size comes with --input-size.
    Arguments a(args, {{"size", true}, {"input-size", true}, {"fps", true}, {"quiet", false}}, "scale");
    a.expectPositional(2, 2);
    if (!a.has("size")) usageError("scale: --size WIDTHxHEIGHT is required");
    uint32_t w = 0, h = 0;
    parseSize(a.value("size"), &w, &h);
    const VideoInput in = parseVideoInput(a, a.positional()[0], "input-size");
    const std::string& out = a.positional()[1];
    const RunStats s = runScale(in, out, w, h, a.has("quiet"));
    if (!a.has("quiet"))
        std::fprintf(summaryStream(out), "scaled %s to %ux%u: %s\n", count(s.items, "frame", "frames").c_str(), w, h,
                     quoteOutput(out).c_str());
    return EXIT_OK;
}

int commandRgb(const std::vector<std::string>& args) {
    Arguments a(args,
                {{"frame", true}, {"all", false}, {"size", true}, {"assume-studio-range", false}, {"quiet", false}},
                "rgb");
    a.expectPositional(2, 2);
    if (a.has("frame") && a.has("all")) usageError("rgb: --frame and --all exclude each other");
    const int64_t frame = a.has("all") ? -1 : static_cast<int64_t>(parseUnsigned(a.value("frame", "0"), "--frame"));
    const VideoInput in = parseVideoInput(a, a.positional()[0], "size");
    const std::string& out = a.positional()[1];
    std::vector<std::string> written;
    const RunStats s = runRgb(in, out, frame, a.has("quiet"), a.has("assume-studio-range"), &written);
    if (!a.has("quiet")) {
        if (written.size() == 1)
            std::fprintf(summaryStream(out), "wrote %s\n", quoteOutput(written[0]).c_str());
        else
            std::printf("wrote %llu bitmaps: '%s' ... '%s'\n", static_cast<unsigned long long>(s.items),
                        written.front().c_str(), written.back().c_str());
    }
    return EXIT_OK;
}

}  // namespace tool
