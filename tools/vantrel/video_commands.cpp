// crop, scale and rgb: frames of a Y4M or raw file through the library.
#include <cstdio>
#include <memory>
#include <vector>

#include "bmp.h"
#include "commands.h"
#include "output_file.h"
#include "y4m.h"

namespace tool {

namespace {

std::string sizeText(uint32_t w, uint32_t h) { return std::to_string(w) + "x" + std::to_string(h); }

VideoFrame planarFrame(uint8_t* data, uint32_t w, uint32_t h) {
    return VideoFrame{VIDEO_FORMAT_YUV420, data, frameBytes(w, h), w, h};
}

// Opens the input and applies the command line's overrides.
std::unique_ptr<VideoReader> openVideo(const VideoInput& in) {
    auto reader = std::make_unique<VideoReader>(in.path, in.rawWidth, in.rawHeight);
    if (in.rateNum) {
        reader->info().rateNum = in.rateNum;
        reader->info().rateDen = in.rateDen;
    }
    return reader;
}

// A file is scanned first (seeks only): a truncated stream then fails
// before any work, and the progress line knows the total.
void scanInput(VideoReader& reader, Progress& progress) {
    if (reader.isRegularFile()) progress.setTotal(reader.countRemainingFrames());
}

void noFrames(const VideoInput& in) { failure("'" + in.path + "' holds no frames"); }

// Would the library's resample take its same-aspect reduction path?  That
// path needs destination sides that are multiples of 4.
bool fastPathRefuses(uint32_t ws, uint32_t hs, uint32_t wd, uint32_t hd) {
    if (wd > ws || hd > hs || (wd == ws && hd == hs)) return false;
    if (ws % 4 || hs % 4) return false;
    const float a = static_cast<float>(ws) / static_cast<float>(hs);
    const float b = static_cast<float>(wd) / static_cast<float>(hd);
    return a == b && (wd % 4 || hd % 4);
}

// The frame-to-frame road of crop and scale: every input frame through one
// library call into a frame of wd x hd, written as it comes.  `call` makes
// the call; `refused` reports a failed one and does not return.
template <typename Call, typename Refused>
RunStats convertFrames(const VideoInput& in, const std::string& out, uint32_t wd, uint32_t hd, const char* what,
                       bool quiet, Call call, Refused refused) {
    Stopwatch wall;
    auto reader = openVideo(in);
    const uint32_t ws = reader->width(), hs = reader->height();
    checkFrameSize(wd, hd, what);
    Progress progress(quiet, "frames", 0);
    scanInput(*reader, progress);
    Library lib;
    std::vector<uint8_t> src(frameBytes(ws, hs)), dst(frameBytes(wd, hd));
    OutputFile file(out);
    VideoWriter writer(file, wd, hd, reader->info());
    RunStats stats;
    CallTimer timer;
    while (reader->readFrame(src.data())) {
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
    if (stats.items == 0) noFrames(in);
    file.commit();
    progress.finish();
    stats.workUnits = static_cast<double>(stats.items) * wd * hd;
    stats.librarySeconds = timer.seconds();
    stats.wallSeconds = wall.seconds();
    return stats;
}

}  // namespace

RunStats runCrop(const VideoInput& in, const std::string& out, const CropWindow& window, bool quiet) {
    const uint32_t wd = window.width, hd = window.height;
    return convertFrames(
        in, out, wd, hd, "crop window", quiet,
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
        in, out, wd, hd, "scale size", quiet,
        [](VantrelHandle h, const VideoFrame* s, VideoFrame* d) { return Vantrel_YUVResample(h, s, d); },
        [&](int32_t r, uint32_t ws, uint32_t hs) {
            std::string hint;
            if (r == RESULT_UNSUPPORTED && fastPathRefuses(ws, hs, wd, hd))
                hint = " (a reduction that keeps the aspect ratio needs a width and height that are multiples of 4)";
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

std::string numberedPath(const std::string& out, uint64_t index, int digits) {
    const size_t slash = out.find_last_of('/');
    size_t dot = out.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) dot = out.size();
    char number[32];
    std::snprintf(number, sizeof number, "-%0*llu", digits, static_cast<unsigned long long>(index));
    return out.substr(0, dot) + number + out.substr(dot);
}

}  // namespace

RunStats runRgb(const VideoInput& in, const std::string& out, int64_t frame, bool quiet,
                std::vector<std::string>* written) {
    Stopwatch wall;
    if (lowerExtension(out) != "bmp") usageError("rgb: the output must be a .bmp file");
    auto reader = openVideo(in);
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
        OutputFile file(path);
        writeBmp(file, w, h, converter.pixels(), converter.stride());
        file.commit();
        if (written) written->push_back(path);
        ++stats.items;
    };

    if (frame >= 0) {
        for (int64_t i = 0; i < frame; ++i)
            if (!reader->skipFrame())
                failure("rgb: '" + in.path + "' has no frame " + std::to_string(frame) + " (it holds " +
                        std::to_string(i) + ")");
        if (!reader->readFrame(src.data()))
            failure("rgb: '" + in.path + "' has no frame " + std::to_string(frame) + " (it holds " +
                    std::to_string(frame) + ")");
        convertOne(out);
    } else {
        // The count fixes the width of the numbers and finds a truncated
        // stream before the first file is written.
        const uint64_t total = reader->countRemainingFrames();
        if (total == 0) noFrames(in);
        int digits = 4;
        for (uint64_t n = total - 1; n >= 10000; n /= 10) ++digits;
        Progress progress(quiet, "frames", total);
        while (reader->readFrame(src.data())) {
            convertOne(numberedPath(out, stats.items, digits));
            progress.update(stats.items);
        }
        progress.finish();
    }
    stats.workUnits = static_cast<double>(stats.items) * w * h;
    stats.librarySeconds = timer.seconds();
    stats.wallSeconds = wall.seconds();
    return stats;
}

VideoInput parseVideoInput(const Arguments& a, const std::string& path, const std::string& sizeOption) {
    VideoInput in;
    in.path = path;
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

const std::vector<OptionSpec> kVideoInputOptions = {
    {"size", true}, {"input-size", true}, {"fps", true}, {"quiet", false}};

std::vector<OptionSpec> withInputOptions(std::vector<OptionSpec> own) {
    own.insert(own.end(), kVideoInputOptions.begin(), kVideoInputOptions.end());
    return own;
}

// --size and --input-size both name a raw input's size outside scale.
std::string rawSizeOption(const Arguments& a) {
    if (a.has("size") && a.has("input-size")) usageError("--size and --input-size mean the same here; give one");
    return a.has("input-size") ? "input-size" : "size";
}

}  // namespace

int commandCrop(const std::vector<std::string>& args) {
    Arguments a(args, withInputOptions({{"rect", true}}), "crop");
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
    const VideoInput in = parseVideoInput(a, a.positional()[0], rawSizeOption(a));
    const RunStats s = runCrop(in, a.positional()[1], CropWindow{v[0], v[1], v[2], v[3]}, a.has("quiet"));
    if (!a.has("quiet"))
        std::printf("cropped %llu frames to %ux%u: %s\n", static_cast<unsigned long long>(s.items), v[2], v[3],
                    a.positional()[1].c_str());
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
    const RunStats s = runScale(in, a.positional()[1], w, h, a.has("quiet"));
    if (!a.has("quiet"))
        std::printf("scaled %llu frames to %ux%u: %s\n", static_cast<unsigned long long>(s.items), w, h,
                    a.positional()[1].c_str());
    return EXIT_OK;
}

int commandRgb(const std::vector<std::string>& args) {
    Arguments a(args, withInputOptions({{"frame", true}, {"all", false}}), "rgb");
    a.expectPositional(2, 2);
    if (a.has("frame") && a.has("all")) usageError("rgb: --frame and --all exclude each other");
    const int64_t frame = a.has("all") ? -1 : static_cast<int64_t>(parseUnsigned(a.value("frame", "0"), "--frame"));
    const VideoInput in = parseVideoInput(a, a.positional()[0], rawSizeOption(a));
    std::vector<std::string> written;
    const RunStats s = runRgb(in, a.positional()[1], frame, a.has("quiet"), &written);
    if (!a.has("quiet")) {
        if (written.size() == 1)
            std::printf("wrote %s\n", written[0].c_str());
        else
            std::printf("wrote %llu bitmaps: %s ... %s\n", static_cast<unsigned long long>(s.items),
                        written.front().c_str(), written.back().c_str());
    }
    return EXIT_OK;
}

}  // namespace tool
