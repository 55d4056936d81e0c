// crop, scale and rgb over every chroma format, raw NV12, any size and each
// method, matrix and range, compared with the extended API called directly.
#include <png.h>

#include <cstring>

#include "cli_support.h"
#include "vantrel_ext.h"

namespace cli {
namespace {

// A tight frame of a format, with position-dependent samples in every plane.
struct Frame {
    uint32_t format = VANTREL_FORMAT_I420, width = 0, height = 0;
    std::vector<uint8_t> bytes;
    // The picture points into this frame's own bytes, so the frame must outlive it and `bytes`
    // must not be resized while it is in use. What the library writes through a destination
    // picture therefore lands in the Frame that the helpers below return.
    VantrelPicture picture(uint32_t matrix = VANTREL_MATRIX_UNSPECIFIED, uint32_t range = VANTREL_RANGE_LIMITED) {
        VantrelPicture p;
        EXPECT_EQ(vantrel_picture_fill(&p, format, width, height, bytes.data(), bytes.size()), RESULT_OK);
        p.matrix = matrix;
        p.range = range;
        return p;
    }
    // The iterator pair keeps zero samples, which a C-string conversion would stop at.
    std::string text() const { return std::string(bytes.begin(), bytes.end()); }
};

// Each sample depends on its offset, its row and the seed. With w = 37 and seed = 1, byte 0 is 29
// and byte 37, the start of the second row, is (259 + 13 + 29) % 251 = 50. Rows are counted in
// luma widths in the chroma planes too, and w must not be zero. Different seeds give the frames of
// one clip different contents, so a repeated or reordered frame shows.
Frame makeFrame(uint32_t format, uint32_t w, uint32_t h, uint32_t seed) {
    Frame f;
    f.format = format;
    f.width = w;
    f.height = h;
    size_t bytes = 0;
    // The library states the tight size, chroma rounding for odd sides included, so no plane
    // arithmetic is repeated here.
    EXPECT_EQ(vantrel_picture_size(format, w, h, &bytes), RESULT_OK);
    f.bytes.resize(bytes);
    for (size_t i = 0; i < bytes; ++i) f.bytes[i] = static_cast<uint8_t>((i * 7 + (i / w) * 13 + seed * 29) % 251);
    return f;
}

// Borrows makeFrame for the size only. The zeros give a destination known contents, so samples the
// library leaves unwritten do not vary from run to run.
Frame emptyFrame(uint32_t format, uint32_t w, uint32_t h) {
    Frame f = makeFrame(format, w, h, 0);
    std::fill(f.bytes.begin(), f.bytes.end(), 0);
    return f;
}

// Ties an engine's lifetime to a scope: each library helper below makes its own as a local, so no
// state passes from one expected result to the next.
class Engine {
public:
    Engine() : e_(vantrel_engine_new()) {}
    ~Engine() { vantrel_engine_free(e_); }
    VantrelEngine* get() const { return e_; }

private:
    VantrelEngine* e_;
};

// `src` is taken by value because picture() needs writable bytes; the copy lives until the return,
// which keeps the pointers in `s` valid during the call. The result has the source's format.
Frame libraryScale(Frame src, uint32_t w, uint32_t h, uint32_t method) {
    Engine e;
    Frame dst = emptyFrame(src.format, w, h);
    VantrelPicture s = src.picture(), d = dst.picture();
    EXPECT_EQ(vantrel_scale(e.get(), &s, &d, method), RESULT_OK);
    return dst;
}

// Width and height stay the same, so only the arrangement and subsampling of the planes can differ
// from the source.
Frame libraryRepack(Frame src, uint32_t format) {
    Engine e;
    Frame dst = emptyFrame(format, src.width, src.height);
    VantrelPicture s = src.picture(), d = dst.picture();
    EXPECT_EQ(vantrel_repack(e.get(), &s, &d), RESULT_OK);
    return dst;
}

// The expected bytes of a crop. The window gets no storage of its own and refers to src's samples,
// with src's strides, so its rows are not contiguous. Scaling it to its own size, w x h, gathers
// them into a tight frame that can be compared with a file.
Frame libraryCrop(Frame src, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
    VantrelPicture s = src.picture(), window;
    EXPECT_EQ(vantrel_picture_crop(&s, x, y, w, h, &window), RESULT_OK);
    Frame dst = emptyFrame(src.format, w, h);
    VantrelPicture d = dst.picture();
    Engine e;
    EXPECT_EQ(vantrel_scale(e.get(), &window, &d, VANTREL_SCALE_EXACT), RESULT_OK);
    return dst;
}

// Top-down rows of packed pixels of `format`.
std::string libraryConvert(Frame src, uint32_t format, uint32_t matrix, uint32_t range) {
    Engine e;
    // Every format other than RGB24 is taken to have four bytes a pixel, so a row of 21 pixels is
    // 63 bytes in RGB24 and 84 in BGRA.
    const size_t bpp = format == VANTREL_FORMAT_RGB24 ? 3 : 4;
    std::vector<uint8_t> rgb(src.width * bpp * src.height);
    VantrelPicture s = src.picture(matrix, range), d;
    // Initialising sets the format and size but is given no buffer, so plane and stride are filled
    // in by hand. The positive stride without padding is what makes the result top-down and tight.
    vantrel_picture_init(&d, format, src.width, src.height);
    d.plane[0] = rgb.data();
    d.stride[0] = static_cast<ptrdiff_t>(src.width * bpp);
    EXPECT_EQ(vantrel_convert(e.get(), &s, &d), RESULT_OK);
    return std::string(rgb.begin(), rgb.end());
}

// A bitmap's pixels as the library's top-down BGRA rows, the fourth byte
// given back as alpha 255 (the tool writes a copy of green there).
std::string bitmapAsBgra(const std::string& file, uint32_t w, uint32_t h) {
    // Pixels are read from byte 66 on, four bytes each, so rows need no padding: 21x11 takes 66 +
    // 924 = 990 bytes. The check comes first because substr below would throw on a file that ends
    // early.
    if (file.size() < 66 + static_cast<size_t>(w) * h * 4) {
        ADD_FAILURE() << "short bitmap";
        return std::string();
    }
    std::string out;
    // The file holds the bottom row first, so the rows are taken from the last to the first. The
    // decrement inside the condition lets the unsigned counter reach row 0 and stop: for h = 11 it
    // runs from 10 down to 0.
    for (uint32_t row = h; row-- > 0;) {
        std::string line = file.substr(66 + static_cast<size_t>(row) * w * 4, w * 4);
        for (uint32_t c = 0; c < w; ++c) {
            // The fourth byte is checked before the next line overwrites it; afterwards a wrong
            // value could no longer be seen.
            EXPECT_EQ(line[c * 4 + 3], line[c * 4 + 1]) << "column " << c;
            line[c * 4 + 3] = '\xff';
        }
        out += line;
    }
    return out;
}

// A PNG decoded by libpng into top-down RGB rows.
std::string decodePng(const std::string& path, uint32_t* w, uint32_t* h) {
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    // On failure the caller's `w` and `h` stay untouched, which is why callers set them to 0
    // beforehand.
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        ADD_FAILURE() << path << ": " << image.message;
        return std::string();
    }
    // Must be set after the header is read and before PNG_IMAGE_SIZE, which works out the buffer
    // from it: three bytes a pixel, 693 for 21x11. libpng converts whatever the file holds to this
    // layout.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    // A row stride of 0 asks libpng for tightly packed, top-down rows, the same layout
    // libraryConvert returns.
    EXPECT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) << image.message;
    *w = image.width;
    *h = image.height;
    return std::string(rgb.begin(), rgb.end());
}

// Takes the header without its newline and, unlike y4mFile, frames of any format, since Frame
// keeps its planes as one run of bytes.
std::string y4m(const std::string& header, const std::vector<Frame>& frames) {
    std::string s = header + "\n";
    for (const Frame& f : frames) s += "FRAME\n" + f.text();
    return s;
}

// The frames of a Y4M file as one string, headers dropped; the header line.
std::string y4mPayload(const std::string& file, std::string* header) {
    const size_t nl = file.find('\n');
    *header = file.substr(0, nl);
    std::string payload;
    // Frames are found by their marker and not by a computed size, so one loop serves every chroma
    // format. The samples must not contain the marker's six bytes themselves.
    for (size_t pos = nl + 1; pos < file.size();) {
        EXPECT_EQ(file.compare(pos, 6, "FRAME\n"), 0) << "at " << pos;
        const size_t next = file.find("FRAME\n", pos + 6);
        // The six marker bytes are left out at the front. A 23x13 frame in 4:2:0 has 299 + 2 * 84
        // = 467 bytes, so with markers at 0 and 473 the length is 473 - 0 - 6 = 467. The last
        // frame runs to the end of the file.
        payload += file.substr(pos + 6, (next == std::string::npos ? file.size() : next) - pos - 6);
        if (next == std::string::npos) break;
        pos = next;
    }
    return payload;
}

class Pictures : public ToolTest {};

const char* const kMethods[] = {"exact", "fast", "auto"};
// Gives the library's code for a --method word. Any word but the first two falls through to AUTO,
// so a name added to kMethods needs its own branch here.
uint32_t methodCode(const std::string& m) {
    return m == "exact" ? VANTREL_SCALE_EXACT : m == "fast" ? VANTREL_SCALE_FAST : VANTREL_SCALE_AUTO;
}

TEST_F(Pictures, EveryChromaTagKeepsItsFormatThroughScaleAndCrop) {
    struct Case {
        const char* tag;
        uint32_t format;
    };
    // Four of the tags share one sample layout and differ in the header only, so for them the test
    // shows that the tag itself is carried over and not replaced by a single 4:2:0 name.
    const Case cases[] = {{"420jpeg", VANTREL_FORMAT_I420},  {"420paldv", VANTREL_FORMAT_I420},
                          {"420mpeg2", VANTREL_FORMAT_I420}, {"420", VANTREL_FORMAT_I420},
                          {"422", VANTREL_FORMAT_I422},      {"444", VANTREL_FORMAT_I444}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        // Odd sides: chroma planes of ceil(w/2) columns.
        const std::vector<Frame> clip = {makeFrame(c.format, 37, 21, 1), makeFrame(c.format, 37, 21, 2)};
        // Everything after the size is kept in one string, so the output header can be compared
        // whole: only W and H may change.
        const std::string tags = std::string(" F25:1 Ip A1:1 C") + c.tag + " XYSCSS=" + c.tag;
        writeFile(path("in.y4m"), y4m("YUV4MPEG2 W37 H21" + tags, clip));
        for (const char* method : kMethods) {
            RunResult r = run({"scale", "in.y4m", "out.y4m", "--size", "23x13", "--method", method, "--quiet"});
            // Fatal, because out.y4m is reused for each method and a failed run could leave the
            // previous method's file to be compared.
            ASSERT_EQ(r.exitCode, 0) << method << ": " << r.err;
            std::string header;
            const std::string payload = y4mPayload(readFile(path("out.y4m")), &header);
            EXPECT_EQ(header, "YUV4MPEG2 W23 H13" + tags) << method;
            EXPECT_EQ(payload, libraryScale(clip[0], 23, 13, methodCode(method)).text() +
                                   libraryScale(clip[1], 23, 13, methodCode(method)).text())
                << method;
        }
        // Raw planar output keeps the format; crop at an even offset.
        RunResult r = run({"crop", "in.y4m", "out.yuv", "--rect", "4,2,17,9", "--quiet"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(readFile(path("out.yuv")),
                  libraryCrop(clip[0], 4, 2, 17, 9).text() + libraryCrop(clip[1], 4, 2, 17, 9).text());
        // An odd left: only 4:4:4 takes it, an odd top 4:2:2 too.
        r = run({"crop", "in.y4m", "odd.y4m", "--rect", "3,3,8,8", "--quiet"});
        EXPECT_EQ(r.exitCode, c.format == VANTREL_FORMAT_I444 ? 0 : 1) << r.err;
        r = run({"crop", "in.y4m", "odd.y4m", "--rect", "2,3,8,8", "--quiet"});
        EXPECT_EQ(r.exitCode, c.format == VANTREL_FORMAT_I420 ? 1 : 0) << r.err;
    }
}

TEST_F(Pictures, RawNv12InAndOut) {
    const std::vector<Frame> clip = {makeFrame(VANTREL_FORMAT_NV12, 64, 36, 3),
                                     makeFrame(VANTREL_FORMAT_NV12, 64, 36, 4)};
    writeFile(path("in.nv12"), clip[0].text() + clip[1].text());
    // The file has no header, so the size comes from the command line and the frame count from the
    // length: a 64x36 frame is 2304 + 1152 = 3456 bytes, and 6912 bytes make two frames. I420 has
    // the same length, so of what is passed here only the file's name tells the two apart.
    RunResult r = run({"info", "in.nv12", "--size", "64x36"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("raw NV12 video"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("frames: 2"), std::string::npos) << r.out;
    // NV12 to NV12 scales the interleaved plane as it stands.
    for (const char* method : kMethods) {
        // The odd height makes the chroma plane round up: 17 luma rows need 9 chroma rows, so each
        // output frame is 510 + 270 = 780 bytes.
        r = run({"scale", "in.nv12", "out.nv12", "--input-size", "64x36", "--size", "30x17", "--method", method});
        ASSERT_EQ(r.exitCode, 0) << method << ": " << r.err;
        EXPECT_EQ(readFile(path("out.nv12")), libraryScale(clip[0], 30, 17, methodCode(method)).text() +
                                                  libraryScale(clip[1], 30, 17, methodCode(method)).text())
            << method;
    }
    // To Y4M the samples are moved to I420's planes, and back again.
    r = run({"crop", "in.nv12", "out.y4m", "--size", "64x36", "--rect", "8,4,32,16"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::string header;
    const std::string planar = y4mPayload(readFile(path("out.y4m")), &header);
    EXPECT_EQ(headerTag(header, 'C'), "420jpeg");
    const Frame crop0 = libraryCrop(clip[0], 8, 4, 32, 16), crop1 = libraryCrop(clip[1], 8, 4, 32, 16);
    // The expected order is crop first, then repack, on each frame by itself.
    EXPECT_EQ(planar,
              libraryRepack(crop0, VANTREL_FORMAT_I420).text() + libraryRepack(crop1, VANTREL_FORMAT_I420).text());
    // A crop to the full 32x16 picture changes no samples, so this run only changes the format.
    // Both layouts hold the same 4:2:0 samples, which is why the result must equal the first crop
    // exactly.
    r = run({"crop", "out.y4m", "back.nv12", "--rect", "0,0,32,16"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(readFile(path("back.nv12")), crop0.text() + crop1.text());
    // A 4:4:4 clip to NV12: the library's repack, chroma averaged.
    const Frame full = makeFrame(VANTREL_FORMAT_I444, 20, 10, 5);
    writeFile(path("444.y4m"), y4m("YUV4MPEG2 W20 H10 C444", {full}));
    // Scaling to the clip's own size leaves the change of format as the only work, so the
    // library's repack alone gives the expected bytes.
    r = run({"scale", "444.y4m", "444.nv12", "--size", "20x10"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(readFile(path("444.nv12")), libraryRepack(full, VANTREL_FORMAT_NV12).text());
}

TEST_F(Pictures, AnySizeByEveryMethodIsTheLibrarys) {
    struct Case {
        uint32_t ws, hs, wd, hd;
    };
    // Covers an exact quarter, a 2:3 reduction, growth in width with shrinkage in height, the
    // smallest possible output, an unchanged odd size, and odd sides reduced to just under half.
    const Case cases[] = {{1920, 1080, 480, 270}, {1920, 1080, 1280, 720}, {33, 17, 100, 3},
                          {64, 48, 1, 1},         {15, 9, 15, 9},          {101, 77, 50, 38}};
    for (const Case& c : cases) {
        const std::string size = std::to_string(c.wd) + "x" + std::to_string(c.hd);
        SCOPED_TRACE(std::to_string(c.ws) + "x" + std::to_string(c.hs) + " to " + size);
        const Frame src = makeFrame(VANTREL_FORMAT_I420, c.ws, c.hs, 6);
        writeFile(path("in.yuv"), src.text());
        const std::string inSize = std::to_string(c.ws) + "x" + std::to_string(c.hs);
        for (const char* method : kMethods) {
            const RunResult r =
                run({"scale", "in.yuv", "out.yuv", "--input-size", inSize, "--size", size, "--method", method});
            ASSERT_EQ(r.exitCode, 0) << method << ": " << r.err;
            // Run without --quiet, so the summary must be the whole of standard output.
            EXPECT_EQ(r.out, "scaled 1 frame to " + size + ": 'out.yuv'\n");
            EXPECT_EQ(readFile(path("out.yuv")), libraryScale(src, c.wd, c.hd, methodCode(method)).text()) << method;
        }
        // Without --method: auto, the bytes of the command before it had one.
        ASSERT_EQ(run({"scale", "in.yuv", "default.yuv", "--input-size", inSize, "--size", size}).exitCode, 0);
        EXPECT_EQ(readFile(path("default.yuv")), libraryScale(src, c.wd, c.hd, VANTREL_SCALE_AUTO).text());
    }
}

// The library's 4:2:0 layout of the seven exports: Y, then V, then U.
std::string exportsLayout(const Frame& f) {
    // A quarter of the area is the chroma size only when both sides are even. For 64x48 the area
    // is 3072 and chroma 768: V is taken from offset 3840 and placed before U, taken from 3072.
    // Swapping twice restores the order, so the function converts either way.
    const size_t area = static_cast<size_t>(f.width) * f.height, chroma = area / 4;
    const std::string t = f.text();
    return t.substr(0, area) + t.substr(area + chroma, chroma) + t.substr(area, chroma);
}

TEST_F(Pictures, DefaultOptionsGiveTheExportsBytes) {
    // Sizes the exports take: the fast path, the general scaler up and down.
    const Frame src = makeFrame(VANTREL_FORMAT_I420, 64, 48, 9);
    writeFile(path("in.y4m"), y4m("YUV4MPEG2 W64 H48 C420jpeg", {src}));
    VantrelHandle h = Vantrel_New();
    ASSERT_NE(h, nullptr);
    std::string in = exportsLayout(src);
    // Points into `in`, which must stay unchanged until the last call below: the same source frame
    // serves every resample and the RGB conversion.
    VideoFrame s = {VIDEO_FORMAT_YUV420, reinterpret_cast<uint8_t*>(&in[0]), static_cast<uint32_t>(in.size()), 64, 48};
    for (const auto& size : std::vector<std::pair<uint32_t, uint32_t>>{{32, 24}, {96, 64}, {48, 32}}) {
        const std::string text = std::to_string(size.first) + "x" + std::to_string(size.second);
        SCOPED_TRACE(text);
        ASSERT_EQ(run({"scale", "in.y4m", "out.yuv", "--size", text, "--quiet"}).exitCode, 0);
        // Used for its size and dimensions; the pattern is cleared on the next line, so it cannot
        // pass for output of the resampler.
        Frame out = makeFrame(VANTREL_FORMAT_I420, size.first, size.second, 0);
        out.bytes.assign(out.bytes.size(), 0);
        VideoFrame d = {VIDEO_FORMAT_YUV420, out.bytes.data(), static_cast<uint32_t>(out.bytes.size()), size.first,
                        size.second};
        ASSERT_EQ(Vantrel_YUVResample(h, &s, &d), RESULT_OK);
        Frame got = out;
        const std::string file = readFile(path("out.yuv"));
        got.bytes.assign(file.begin(), file.end());
        // `out` was written by the export and already has V before U, so it is the tool's I420
        // file that gets reordered for the comparison.
        EXPECT_EQ(exportsLayout(got), out.text());
    }
    // rgb: the bitmap's pixels are Vantrel_YUVToRGB's, byte for byte.
    ASSERT_EQ(run({"rgb", "in.y4m", "out.bmp", "--quiet"}).exitCode, 0);
    std::string rgb(64 * 48 * 4, '\0');
    VideoFrame d = {VIDEO_FORMAT_RGB32, reinterpret_cast<uint8_t*>(&rgb[0]), static_cast<uint32_t>(rgb.size()), 64, 48};
    ASSERT_EQ(Vantrel_YUVToRGB(h, &s, &d), RESULT_OK);
    // Compared in file order with nothing flipped or patched, unlike bitmapAsBgra: the export's
    // buffer must match the bitmap in its row order and fourth bytes as well.
    EXPECT_EQ(readFile(path("out.bmp")).substr(66), rgb);
    Vantrel_Delete(h);
}

TEST_F(Pictures, RgbByEveryMatrixAndRangeToBmpAndPng) {
    struct Case {
        const char* matrix;
        const char* range;
        uint32_t matrixCode, rangeCode;
    };
    const Case cases[] = {
        {"bt601", "limited", VANTREL_MATRIX_BT601, VANTREL_RANGE_LIMITED},
        {"bt601", "full", VANTREL_MATRIX_BT601, VANTREL_RANGE_FULL},
        {"bt709", "limited", VANTREL_MATRIX_BT709, VANTREL_RANGE_LIMITED},
        {"bt709", "full", VANTREL_MATRIX_BT709, VANTREL_RANGE_FULL},
        {"bt2020", "limited", VANTREL_MATRIX_BT2020_NCL, VANTREL_RANGE_LIMITED},
        {"bt2020", "full", VANTREL_MATRIX_BT2020_NCL, VANTREL_RANGE_FULL},
    };
    for (uint32_t format : {VANTREL_FORMAT_I420, VANTREL_FORMAT_I422, VANTREL_FORMAT_I444}) {
        const char* tag = format == VANTREL_FORMAT_I420 ? "420jpeg" : format == VANTREL_FORMAT_I422 ? "422" : "444";
        // Both sides are odd, so subsampled chroma must be rounded up: 4:2:0 has planes of 11x6
        // here. One source file per format serves all the matrix and range pairs.
        const Frame src = makeFrame(format, 21, 11, 7);
        writeFile(path("in.y4m"), y4m(std::string("YUV4MPEG2 W21 H11 C") + tag, {src}));
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(tag) + " " + c.matrix + " " + c.range);
            RunResult r = run({"rgb", "in.y4m", "out.bmp", "--matrix", c.matrix, "--range", c.range, "--quiet"});
            ASSERT_EQ(r.exitCode, 0) << r.err;
            // The two outputs are checked against separate library conversions, BGRA for the
            // bitmap and RGB24 for the PNG, so an error in one writer or channel order does not
            // hide behind the other.
            EXPECT_EQ(bitmapAsBgra(readFile(path("out.bmp")), 21, 11),
                      libraryConvert(src, VANTREL_FORMAT_BGRA, c.matrixCode, c.rangeCode));
            r = run({"rgb", "in.y4m", "out.png", "--matrix", c.matrix, "--range", c.range});
            ASSERT_EQ(r.exitCode, 0) << r.err;
            EXPECT_EQ(r.out, "wrote 'out.png'\n");
            uint32_t w = 0, h = 0;
            EXPECT_EQ(decodePng(path("out.png"), &w, &h),
                      libraryConvert(src, VANTREL_FORMAT_RGB24, c.matrixCode, c.rangeCode));
            EXPECT_EQ(w, 21u);
            EXPECT_EQ(h, 11u);
        }
    }
}

TEST_F(Pictures, RgbDefaultsComeFromTheSizeAndTheRangeField) {
    struct Case {
        uint32_t w, h;
        const char* field;  // XCOLORRANGE, or none
        uint32_t matrix, range;
    };
    // 720x576 expects BT.601 and 720x578 BT.709, which pins the switch between those two heights.
    // Without the field the range is limited, and the field is accepted in either case of letters.
    const Case cases[] = {
        {640, 480, "", VANTREL_MATRIX_BT601, VANTREL_RANGE_LIMITED},
        {720, 576, " XCOLORRANGE=LIMITED", VANTREL_MATRIX_BT601, VANTREL_RANGE_LIMITED},
        {720, 578, "", VANTREL_MATRIX_BT709, VANTREL_RANGE_LIMITED},
        {1280, 720, " XCOLORRANGE=FULL", VANTREL_MATRIX_BT709, VANTREL_RANGE_FULL},
        {1920, 1080, "", VANTREL_MATRIX_BT709, VANTREL_RANGE_LIMITED},
        {32, 16, " XCOLORRANGE=full", VANTREL_MATRIX_BT601, VANTREL_RANGE_FULL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + c.field);
        const Frame src = makeFrame(VANTREL_FORMAT_I420, c.w, c.h, 8);
        writeFile(path("in.y4m"),
                  y4m("YUV4MPEG2 W" + std::to_string(c.w) + " H" + std::to_string(c.h) + " C420jpeg" + c.field, {src}));
        // Neither --matrix nor --range is given, so the tool has only the header to choose from;
        // the library call below is told the expected pair outright.
        const RunResult r = run({"rgb", "in.y4m", "out.png", "--quiet"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        uint32_t w = 0, h = 0;
        EXPECT_EQ(decodePng(path("out.png"), &w, &h), libraryConvert(src, VANTREL_FORMAT_RGB24, c.matrix, c.range));
    }
}

}  // namespace
}  // namespace cli
