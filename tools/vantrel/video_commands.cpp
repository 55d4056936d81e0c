// crop, scale and rgb: frames of a Y4M or raw file through the extended API.
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

// One engine of the extended API for the lifetime of the object.
class Engine {
public:
    // Creation is checked once here, so get() hands out a usable engine for as long as the object
    // lives.
    Engine() : engine_(vantrel_engine_new()) {
        if (!engine_) failure("cannot create the library's engine: out of memory");
    }
    ~Engine() { vantrel_engine_free(engine_); }
    // A copy would free the same engine twice.
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;
    VantrelEngine* get() const { return engine_; }

private:
    VantrelEngine* engine_;
};

// "RESULT_INVALID_PARAM (-10001)" from the extended API's own names.
std::string resultText(int32_t r) { return std::string(vantrel_result_name(r)) + " (" + std::to_string(r) + ")"; }

// Opens the input and applies the command line's overrides.
std::unique_ptr<VideoReader> openVideo(const VideoInput& in) {
    auto reader = std::make_unique<VideoReader>(in.path, in.rawWidth, in.rawHeight, in.sizeOption);
    // A rateNum of 0 means that no --fps was given, which is why parseVideoInput refuses a rate of
    // 0. The override goes into the reader's own info, from which convertFrames later builds the
    // writer.
    if (in.rateNum) {
        if (reader->isY4m())
            usageError("--fps is only for raw input: " + reader->shown() + " is a Y4M file with a rate of its own");
        reader->info().rateNum = in.rateNum;
        reader->info().rateDen = in.rateDen;
    }
    return reader;
}

[[noreturn]] void noFrames(const VideoReader& reader) {
    // An input cut off inside its first frame has a reason of its own to report; an input that
    // simply ends gets the plain message.
    if (!reader.shortReason().empty()) failure(reader.shown() + ": " + reader.shortReason() + "; nothing written");
    failure(reader.shown() + " holds no frames");
}

// The short-input rule: what was whole is written and kept, the run fails.
[[noreturn]] void endedShort(const VideoReader& reader, uint64_t written, const std::string& out) {
    failure(reader.shown() + ": " + reader.shortReason() + "; " +
            count(written, "complete frame before it was", "complete frames before it were") + " written to " +
            quoteOutput(out));
}

// y4m chooses between Y4M and bare frames; format is the pixel format written, which can differ
// from the input's.
struct OutputChoice {
    bool y4m;
    uint32_t format;
};

// Y4M for .y4m, standard output and other streams, raw for .yuv and .nv12.
// Y4M and .yuv keep the input's chroma format, NV12 input going out as
// I420 there.
OutputChoice chooseOutput(const std::string& command, const std::string& out, uint32_t inputFormat) {
    const uint32_t planar = inputFormat == VANTREL_FORMAT_NV12 ? uint32_t{VANTREL_FORMAT_I420} : inputFormat;
    // The extension is looked at before the kind of target, so a stream named .yuv or .nv12 gets
    // raw frames and not Y4M.
    const std::string ext = lowerExtension(out);
    if (ext == "yuv") return {false, planar};
    if (ext == "nv12") return {false, VANTREL_FORMAT_NV12};
    if (ext == "y4m" || out == "-" || isStreamTarget(out)) return {true, planar};
    usageError(command + ": cannot tell the format of " + quoteOutput(out) +
               " from its name: end it in .y4m (Y4M) or .yuv (raw I420), .nv12 (raw NV12), or give - for Y4M on "
               "standard output");
}

// The frame-to-frame road of crop and scale: every input frame through one
// operation into a frame of wd x hd in the input's format, repacked when the
// output's format differs, written as it comes.  `call` makes the operation;
// `refused` reports a failed one and does not return.
template <typename Call, typename Refused>
RunStats convertFrames(const VideoInput& in, const std::string& out, uint32_t wd, uint32_t hd, const char* command,
                       const char* what, bool quiet, Call call, Refused refused) {
    Stopwatch wall;
    auto reader = openVideo(in);
    // The output's name, then the frame size, are checked before the buffers are allocated and
    // before the output is opened, so a refused request does not touch the output.
    const OutputChoice choice = chooseOutput(command, out, reader->format());
    const uint32_t ws = reader->width(), hs = reader->height(), format = reader->format();
    checkFrameSize(wd, hd, what);
    Progress progress(quiet, "frames", reader->estimatedFrames());
    Engine engine;
    std::vector<uint8_t> src(frameBytes(format, ws, hs)), dst(frameBytes(format, wd, hd));
    // Left empty when the input's format is also the output's. The loop takes emptiness as the
    // sign that no repacking is needed.
    std::vector<uint8_t> packed(choice.format == format ? 0 : frameBytes(choice.format, wd, hd));
    OutputFile file(out, &reader->input());
    VideoWriter writer(file, wd, hd, reader->info(), choice.y4m, choice.format);
    RunStats stats;
    CallTimer timer;
    // Declared outside the loop because its last value is needed after it: it tells a normal end
    // from an input that stopped inside a frame.
    VideoReader::Read got;
    while ((got = reader->readFrame(src.data())) == VideoReader::Read::Frame) {
        const VantrelPicture s = framePicture(format, ws, hs, src.data());
        const VantrelPicture d = framePicture(format, wd, hd, dst.data());
        Stopwatch watch;
        // Only the library's work, the operation and the repacking, falls between the stopwatch's
        // start and timer.add. Reading and writing frames count towards the wall time alone.
        int32_t r = call(engine.get(), &s, &d);
        if (r == RESULT_OK && !packed.empty()) {
            const VantrelPicture p = framePicture(choice.format, wd, hd, packed.data());
            r = vantrel_repack(engine.get(), &d, &p);
        }
        timer.add(watch);
        // refused must not return: execution would go on to write a destination frame that the
        // library did not fill.
        if (r != RESULT_OK) refused(r, ws, hs);
        writer.writeFrame(packed.empty() ? dst.data() : packed.data());
        ++stats.items;
        progress.update(stats.items);
    }
    // The order matters here. Without a frame the run fails before the commit; with some, the
    // commit comes before endedShort, so the complete frames are kept although the run then fails.
    if (stats.items == 0) noFrames(*reader);
    file.commit();
    progress.finish();
    if (got == VideoReader::Read::Short) endedShort(*reader, stats.items, out);
    // Output pixels, not input pixels: 10 frames scaled to 640x360 count as 2304000. The
    // conversion to double comes first, so the product cannot wrap.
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
        [&](VantrelEngine* e, const VantrelPicture* s, const VantrelPicture* d) {
            // The window is a view of the frame; scaling it at its own size
            // copies it out, whatever the format.
            VantrelPicture view;
            // The view has the window's size but still points into the source frame, so the source
            // buffer must stay unchanged until the scaling is done. If the crop is refused, its
            // result is passed on and view is not used.
            const int32_t r = vantrel_picture_crop(s, window.left, window.top, wd, hd, &view);
            return r != RESULT_OK ? r : vantrel_scale(e, &view, d, VANTREL_SCALE_EXACT);
        },
        [&](int32_t r, uint32_t ws, uint32_t hs) {
            // The two results get a hint because the user can act on them: one is about where the
            // window starts in a subsampled format, the other about a window that leaves the
            // frame.
            std::string hint;
            if (r == RESULT_UNSUPPORTED)
                hint = " (4:2:0 frames need an even left and top, 4:2:2 frames an even left)";
            else if (r == RESULT_INVALID_PARAM)
                hint = " (the window must lie inside the " + sizeText(ws, hs) + " frame)";
            failure("crop: the library refused the window " + std::to_string(window.left) + "," +
                    std::to_string(window.top) + "," + std::to_string(wd) + "," + std::to_string(hd) + " of " +
                    sizeText(ws, hs) + ": " + resultText(r) + hint);
        });
}

RunStats runScale(const VideoInput& in, const std::string& out, uint32_t wd, uint32_t hd, bool quiet, uint32_t method) {
    return convertFrames(
        in, out, wd, hd, "scale", "scale size", quiet,
        [&](VantrelEngine* e, const VantrelPicture* s, const VantrelPicture* d) {
            // The same call for every frame, with no state kept here between frames. The method is
            // passed on as given; commandScale is where the word is checked.
            return vantrel_scale(e, s, d, method);
        },
        [&](int32_t r, uint32_t ws, uint32_t hs) {
            failure("scale: the library refused " + sizeText(ws, hs) + " to " + sizeText(wd, hd) + ": " +
                    resultText(r));
        });
}

namespace {

// One frame's worth of pixels, reused for every frame: bottom-up BGRA for a
// bitmap, top-down RGB for a PNG.
class RgbConverter {
public:
    // The buffer is sized once, at 3 bytes a pixel for PNG and 4 for a bitmap, with no padding
    // between rows. stride() has to agree with it.
    RgbConverter(uint32_t width, uint32_t height, bool png)
        : width_(width), height_(height), png_(png), rgb_(static_cast<size_t>(width) * height * (png ? 3 : 4)) {}
    uint32_t stride() const { return width_ * (png_ ? 3 : 4); }
    const uint8_t* pixels() const { return rgb_.data(); }

    // Overwrites the one buffer, so the result of pixels() must be written out before the next
    // frame is converted.
    int32_t convert(VantrelEngine* e, const VantrelPicture& frame, CallTimer& timer) {
        VantrelPicture d;
        vantrel_picture_init(&d, png_ ? VANTREL_FORMAT_RGB24 : VANTREL_FORMAT_BGRA, width_, height_);
        const ptrdiff_t stride = static_cast<ptrdiff_t>(this->stride());
        if (png_) {
            d.plane[0] = rgb_.data();
            d.stride[0] = stride;
        } else {
            // The first row goes to the last place in memory and the negative stride walks
            // backwards. For a 4x3 bitmap the stride is 16, and the rows land at bytes 32, 16 and
            // 0.
            d.plane[0] = rgb_.data() + (height_ - 1) * static_cast<size_t>(stride);
            d.stride[0] = -stride;
        }
        Stopwatch call;
        const int32_t r = vantrel_convert(e, &frame, &d);
        timer.add(call);
        // The bitmap's fourth byte is no alpha (see bmp.h): a copy of green,
        // as the seven exports' 32-bit pixels have it.
        if (!png_)
            for (size_t i = 0; i < rgb_.size(); i += 4) rgb_[i + 3] = rgb_[i + 1];
        return r;
    }

private:
    uint32_t width_, height_;
    bool png_;
    std::vector<uint8_t> rgb_;
};

// A PNG of top-down RGB rows through libpng's simplified interface, which
// reports errors by its result rather than by a long jump.
void writePng(OutputFile& out, uint32_t width, uint32_t height, const uint8_t* pixels, uint32_t stride) {
    // Zeroed before use, as libpng requires, which also leaves its opaque pointer null.
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t bytes = 0;
    // The first pass encodes without storing to learn the size, the second fills a buffer of that
    // size. Each picture is thus compressed twice, in exchange for a single write of finished
    // data. The positive stride tells libpng that the rows run top-down.
    if (!png_image_write_get_memory_size(image, bytes, 0, pixels, static_cast<png_int_32>(stride), nullptr))
        failure(std::string("rgb: libpng cannot encode the picture: ") + image.message);
    std::vector<uint8_t> encoded(bytes);
    if (!png_image_write_to_memory(&image, encoded.data(), &bytes, 0, pixels, static_cast<png_int_32>(stride), nullptr))
        failure(std::string("rgb: libpng cannot encode the picture: ") + image.message);
    out.write(encoded.data(), bytes);
}

// Makes the folders of `path` that are missing; returns those it made,
// outermost first.
std::vector<std::string> makeParentFolders(const std::string& path) {
    // Collects only the folders this call created, never ones that were there before. If a later
    // folder cannot be made, they are removed innermost first, because rmdir takes empty folders
    // only.
    std::vector<std::string> made;
    const size_t last = path.find_last_of('/');
    // A bare file name has no folder to make, and for a file directly under / the parent is the
    // root.
    if (last == std::string::npos || last == 0) return made;
    // Starting the search at 1 passes over the leading slash of an absolute path. For "a/b/c.png"
    // the slashes at 1 and 3 give "a", then "a/b".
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

RunStats runRgb(const VideoInput& in, const std::string& out, int64_t frame, bool quiet, const RgbOptions& options,
                std::vector<std::string>* written) {
    // A frame of 0 or more converts that one frame to the given name; a negative one means --all,
    // a numbered file per frame. Both go through convertOne, which takes the frame lying in src.
    Stopwatch wall;
    if (frame < 0 && (out == "-" || isStreamTarget(out)))
        usageError("rgb: --all writes a file per frame; name them with OUT.bmp or OUT.png, not " + quoteOutput(out));
    const std::string ext = lowerExtension(out);
    const bool png = ext == "png";
    if (ext != "bmp" && !png && out != "-" && !isStreamTarget(out))
        usageError("rgb: the output must be a .bmp or .png file, or - for a bitmap on standard output");
    auto reader = openVideo(in);
    const StreamInfo& stream = reader->info();
    uint32_t range = options.range;
    // The stream's range is consulted only when the user gave none, so an explicit --range also
    // gets past a range field the tool does not know.
    if (range == RgbOptions::kFromStream) {
        if (stream.range == ColourRange::Unknown)
            failure(reader->shown() + " states a colour range the tool does not know (" + stream.rangeField +
                    "; FULL and LIMITED are known); --range limited or --range full converts it");
        range = stream.range == ColourRange::Full ? VANTREL_RANGE_FULL : VANTREL_RANGE_LIMITED;
    }
    const uint32_t w = reader->width(), h = reader->height(), format = reader->format();
    Engine engine;
    RgbConverter converter(w, h, png);
    std::vector<uint8_t> src(frameBytes(format, w, h));
    RunStats stats;
    CallTimer timer;
    // One frame from src to a finished file. Each file is committed on its own before it is
    // recorded and counted, so a failure at a later frame does not undo the accounting of earlier
    // ones.
    auto convertOne = [&](const std::string& path) {
        // Describes the frame to the library; matrix and range are set by hand because they come
        // from the options and the stream, not from the pixel format.
        VantrelPicture picture = framePicture(format, w, h, src.data());
        picture.matrix = options.matrix;
        picture.range = range;
        const int32_t r = converter.convert(engine.get(), picture, timer);
        if (r != RESULT_OK)
            failure("rgb: the library refused to convert a " + sizeText(w, h) + " frame: " + resultText(r));
        OutputFile file(path, &reader->input());
        if (png)
            writePng(file, w, h, converter.pixels(), converter.stride());
        else
            writeBmp(file, w, h, converter.pixels(), converter.stride());
        file.commit();
        if (written) written->push_back(path);
        ++stats.items;
    };

    if (frame >= 0) {
        // holds is the number of frames found before the end. Asking for frame 5 of a 3-frame file
        // stops at the skip with i = 3, which gives "it holds 3". A cut-off input reports its own
        // reason instead.
        auto missing = [&](uint64_t holds) -> void {
            if (!reader->shortReason().empty()) failure(reader->shown() + ": " + reader->shortReason());
            failure(reader->shown() + " has no frame " + std::to_string(frame) + " (it holds " + std::to_string(holds) +
                    ")");
        };
        // Frames are passed over one by one up to the wanted one, counted from 0, which works on
        // an input that cannot seek.
        for (int64_t i = 0; i < frame; ++i)
            if (reader->skipFrame() != VideoReader::Read::Frame) missing(static_cast<uint64_t>(i));
        if (reader->readFrame(src.data()) != VideoReader::Read::Frame) missing(static_cast<uint64_t>(frame));
        convertOne(out);
    } else {
        // The numbers are as wide as a file's frame count asks, at least 4
        // digits.
        const uint64_t estimate = reader->estimatedFrames();
        int digits = 4;
        // The width is that of the highest index, estimate - 1: 10000 frames end at 9999 and keep
        // 4 digits, while 10001 frames need 5. An unknown count, 0, also gives 4.
        for (uint64_t n = estimate ? estimate - 1 : 0; n >= 10000; n /= 10) ++digits;
        size_t dot = out.find_last_of('.');
        const size_t slash = out.find_last_of('/');
        // A dot inside a folder's name does not start an extension, as in "v1.2/pic"; the number
        // then goes at the end.
        if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) dot = out.size();
        Progress progress(quiet, "frames", estimate);
        // "out/pic.png" is split into "out/pic-" and ".png", with the number between them. The
        // folders are made before the first frame is read, and the series is handed the list of
        // new ones.
        NumberedSeries series(out.substr(0, dot) + "-", digits, out.substr(dot), makeParentFolders(out));
        VideoReader::Read got;
        while ((got = reader->readFrame(src.data())) == VideoReader::Read::Frame) {
            // The index is the count before this frame, so numbering starts at 0. convertOne
            // raises it, and added() follows only once the file is committed.
            convertOne(series.path(stats.items));
            series.added();
            progress.update(stats.items);
        }
        progress.finish();
        // keep() comes after the check for no frames and before the report of a short input:
        // pictures of complete frames are kept even though the run fails, just as in
        // convertFrames.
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

// sizeOption is the name of the option that holds a raw input's size, "input-size" for scale and
// "size" elsewhere, so that messages name what the user typed.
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
        // "30000:1001" becomes 30000 over 1001, and "25" alone becomes 25 over 1: without a colon
        // the first substr takes the whole text.
        const size_t colon = f.find(':');
        in.rateNum = parseUnsigned(f.substr(0, colon), "frame rate");
        in.rateDen = colon == std::string::npos ? 1 : parseUnsigned(f.substr(colon + 1), "frame rate");
        // A zero denominator makes no rate, and a zero numerator would be taken by openVideo for
        // "no --fps given".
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
        // The first three numbers must have a comma after them and the fourth must not. "1,2,3" is
        // refused at its third number and "1,2,3,4,5" at its fourth.
        if ((i < 3) != (comma != std::string::npos))
            usageError("crop: bad --rect '" + rect + "': expected LEFT,TOP,WIDTH,HEIGHT");
        v[i] = parseUnsigned(rect.substr(start, comma == std::string::npos ? std::string::npos : comma - start),
                             "--rect value");
        // After the fourth number comma is npos and this wraps to 0, but the loop is over and
        // start is not read again.
        start = comma + 1;
    }
    const VideoInput in = parseVideoInput(a, a.positional()[0], "size");
    const std::string& out = a.positional()[1];
    // The values stand in the order of the option, left, top, width, height. Whether the window
    // fits is not known until the library sees the first frame.
    const RunStats s = runCrop(in, out, CropWindow{v[0], v[1], v[2], v[3]}, a.has("quiet"));
    if (!a.has("quiet"))
        std::fprintf(summaryStream(out), "cropped %s to %ux%u: %s\n", count(s.items, "frame", "frames").c_str(), v[2],
                     v[3], quoteOutput(out).c_str());
    return EXIT_OK;
}

int commandScale(const std::vector<std::string>& args) {
    // --size is the target here; a raw input's size comes with --input-size.
    Arguments a(args, {{"size", true}, {"input-size", true}, {"fps", true}, {"method", true}, {"quiet", false}},
                "scale");
    a.expectPositional(2, 2);
    if (!a.has("size")) usageError("scale: --size WIDTHxHEIGHT is required");
    uint32_t w = 0, h = 0;
    parseSize(a.value("size"), &w, &h);
    // auto by default: the bytes the command gave before it had a choice.
    const std::string m = a.value("method", "auto");
    // An unknown word becomes 3, and the check below refuses whatever is above VANTREL_SCALE_AUTO.
    // That works only while AUTO is the largest of the three methods and less than 3.
    const uint32_t method = m == "exact"  ? VANTREL_SCALE_EXACT
                            : m == "fast" ? VANTREL_SCALE_FAST
                            : m == "auto" ? VANTREL_SCALE_AUTO
                                          : 3;
    if (method > VANTREL_SCALE_AUTO) usageError("scale: bad --method '" + m + "': expected exact, fast or auto");
    const VideoInput in = parseVideoInput(a, a.positional()[0], "input-size");
    const std::string& out = a.positional()[1];
    // The target size is not checked here; convertFrames does that once the input is open.
    const RunStats s = runScale(in, out, w, h, a.has("quiet"), method);
    if (!a.has("quiet"))
        std::fprintf(summaryStream(out), "scaled %s to %ux%u: %s\n", count(s.items, "frame", "frames").c_str(), w, h,
                     quoteOutput(out).c_str());
    return EXIT_OK;
}

int commandRgb(const std::vector<std::string>& args) {
    Arguments a(args,
                {{"frame", true},
                 {"all", false},
                 {"size", true},
                 {"matrix", true},
                 {"range", true},
                 {"assume-studio-range", false},
                 {"quiet", false}},
                "rgb");
    a.expectPositional(2, 2);
    if (a.has("frame") && a.has("all")) usageError("rgb: --frame and --all exclude each other");
    RgbOptions options;
    if (a.has("matrix")) {
        const std::string m = a.value("matrix");
        // 0 marks an unknown word, so this relies on none of the three matrix constants being 0.
        // Without --matrix the default of RgbOptions stands.
        options.matrix = m == "bt601"    ? VANTREL_MATRIX_BT601
                         : m == "bt709"  ? VANTREL_MATRIX_BT709
                         : m == "bt2020" ? VANTREL_MATRIX_BT2020_NCL
                                         : 0;
        if (!options.matrix) usageError("rgb: bad --matrix '" + m + "': expected bt601, bt709 or bt2020");
    }
    if (a.has("range")) {
        const std::string r = a.value("range");
        if (r != "limited" && r != "full") usageError("rgb: bad --range '" + r + "': expected limited or full");
        options.range = r == "full" ? VANTREL_RANGE_FULL : VANTREL_RANGE_LIMITED;
    }
    // Kept from before full range was converted: take the input as limited.
    if (a.has("assume-studio-range")) {
        // Has to come after --range is parsed to see the conflict. Together with --range limited
        // the option is accepted, as both ask for the same.
        if (options.range == VANTREL_RANGE_FULL)
            usageError("rgb: --assume-studio-range and --range full exclude each other");
        options.range = VANTREL_RANGE_LIMITED;
    }
    // -1 is how runRgb is told to convert all frames. With neither option the first frame is
    // taken, as --frame 0 would.
    const int64_t frame = a.has("all") ? -1 : static_cast<int64_t>(parseUnsigned(a.value("frame", "0"), "--frame"));
    const VideoInput in = parseVideoInput(a, a.positional()[0], "size");
    const std::string& out = a.positional()[1];
    std::vector<std::string> written;
    const RunStats s = runRgb(in, out, frame, a.has("quiet"), options, &written);
    if (!a.has("quiet")) {
        // The names come from written and not from out, so --all on a one-frame input reports the
        // numbered file it made. The list cannot be empty here, because runRgb fails when it
        // converts nothing.
        if (written.size() == 1)
            std::fprintf(summaryStream(out), "wrote %s\n", quoteOutput(written[0]).c_str());
        else
            std::printf("wrote %llu %s: '%s' ... '%s'\n", static_cast<unsigned long long>(s.items),
                        lowerExtension(out) == "png" ? "pictures" : "bitmaps", written.front().c_str(),
                        written.back().c_str());
    }
    return EXIT_OK;
}

}  // namespace tool
