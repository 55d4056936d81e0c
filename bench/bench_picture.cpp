// The extended API's conversion, group Picture/<case>/<side>: vantrel_convert
// at 1920x1080 beside libyuv's function for the same formats and matrix
// (in the same run, alternating as registered), for the row orders:
// bottom-up tight, top-down tight (both sides), and both pictures strided
// (rows padded by 128 bytes; vantrel only).  The engine is the processor's
// (the levels of its picture kernels are in the run's context as picture.*);
// libyuv runs with every path it has.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "ext/ext_engine.h"
#include "vantrel_ext.h"

#if defined(VANTREL_HAVE_LIBYUV)
#include <libyuv.h>
#endif

namespace {

// Both sides are even, so the W / 2 and H / 2 used for chroma below are exact: 960 and 540. PAD is
// counted in bytes, not pixels, and goes on the end of each row of every plane.
constexpr uint32_t W = 1920, H = 1080, PAD = 128;

// Owns its block, and copying is deleted because a copy would free the same block twice.
// aligned_alloc wants a size that is a multiple of the alignment, so n is rounded up: 100 bytes
// become 128.
struct Buffer {
    explicit Buffer(size_t n) : data(static_cast<uint8_t*>(std::aligned_alloc(64, (n + 63) / 64 * 64))) {
        uint32_t x = 12345;
        // The seed is fixed, so both sides of a case read identical bytes. The top byte is taken
        // because the low bits of such a generator repeat after short periods. Writing the whole
        // buffer also touches its pages before any timing starts.
        for (size_t i = 0; i < n; ++i) data[i] = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24);
    }
    ~Buffer() { std::free(data); }
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    uint8_t* data;
};

enum Order { BOTTOM_UP, TOP_DOWN, STRIDED };

// One conversion to measure. matrix and range are set on the source picture only; the libyuv side
// has them built into the function or constants it calls.
struct Case {
    const char* name;
    uint32_t src, dst, matrix, range;
};

// The name is more than a label: benchLibyuv picks its function by comparing it, so a row renamed
// or added here needs the matching arm there. libyuv names its formats from the high end of a
// little-endian word, so its ARGB is B, G, R, A in memory and is paired with BGRA, its ABGR with
// RGBA and its RGB24 with BGR24.
const Case kCases[] = {
    {"I420ToARGB_bt601", VANTREL_FORMAT_I420, VANTREL_FORMAT_BGRA, VANTREL_MATRIX_BT601, VANTREL_RANGE_LIMITED},
    {"I420ToABGR_bt601", VANTREL_FORMAT_I420, VANTREL_FORMAT_RGBA, VANTREL_MATRIX_BT601, VANTREL_RANGE_LIMITED},
    {"NV12ToARGB_bt601", VANTREL_FORMAT_NV12, VANTREL_FORMAT_BGRA, VANTREL_MATRIX_BT601, VANTREL_RANGE_LIMITED},
    {"H420ToARGB_bt709", VANTREL_FORMAT_I420, VANTREL_FORMAT_BGRA, VANTREL_MATRIX_BT709, VANTREL_RANGE_LIMITED},
    {"H420ToABGR_bt709", VANTREL_FORMAT_I420, VANTREL_FORMAT_RGBA, VANTREL_MATRIX_BT709, VANTREL_RANGE_LIMITED},
    {"J420ToARGB_full", VANTREL_FORMAT_I420, VANTREL_FORMAT_BGRA, VANTREL_MATRIX_BT601, VANTREL_RANGE_FULL},
    {"I422ToARGB_bt601", VANTREL_FORMAT_I422, VANTREL_FORMAT_BGRA, VANTREL_MATRIX_BT601, VANTREL_RANGE_LIMITED},
    {"I444ToARGB_bt601", VANTREL_FORMAT_I444, VANTREL_FORMAT_BGRA, VANTREL_MATRIX_BT601, VANTREL_RANGE_LIMITED},
    {"U420ToRGB24_bt2020", VANTREL_FORMAT_I420, VANTREL_FORMAT_BGR24, VANTREL_MATRIX_BT2020_NCL, VANTREL_RANGE_LIMITED},
};

// A picture over buf: rows padded for STRIDED, the last row first for BOTTOM_UP.
VantrelPicture picture(uint8_t* buf, uint32_t format, Order order, bool flip) {
    VantrelPicture p;
    vantrel_picture_init(&p, format, W, H);
    const uint32_t pad = order == STRIDED ? PAD : 0;
    // This test and the one for bpp depend on the order of the format constants: planar formats
    // below BGRA, packed ones from BGRA on, and the 24-bit ones from RGB24 on. A format numbered
    // out of that order would get the wrong plane count or row size.
    const bool rgb = format >= VANTREL_FORMAT_BGRA;
    const uint32_t planes = rgb ? 1 : format == VANTREL_FORMAT_NV12 ? 2 : 3;
    const uint32_t bpp = format >= VANTREL_FORMAT_RGB24 ? 3 : 4;
    uint8_t* at = buf;
    for (uint32_t i = 0; i < planes; ++i) {
        const bool chroma = i > 0;
        // Bytes per row, not samples. NV12 chroma has W / 2 pairs of two bytes, so its row is as
        // long as a luma row; I420 and I422 have W / 2 bytes in each chroma plane.
        const uint32_t row = rgb                                        ? W * bpp
                             : !chroma || format == VANTREL_FORMAT_I444 ? W
                             : format == VANTREL_FORMAT_NV12            ? W
                                                                        : W / 2;
        // Only 4:2:0 halves the chroma rows; I422 and I444 keep all H of them.
        const uint32_t rows = chroma && (format != VANTREL_FORMAT_I422 && format != VANTREL_FORMAT_I444) ? H / 2 : H;
        const ptrdiff_t stride = row + pad;
        // A flipped plane starts at its last row in memory and steps backwards, so picture row 0
        // lands at the end. For tight BGRA the stride is 7680 and the start is 1079 * 7680 =
        // 8286720 bytes into the plane.
        p.plane[i] = flip ? at + (rows - 1) * stride : at;
        p.stride[i] = flip ? -stride : stride;
        // Advances by the positive stride even when flipped, since the planes still follow one
        // another upwards in memory.
        at += size_t(stride) * rows;
    }
    return p;
}

void benchVantrel(benchmark::State& state, Case c, Order order) {
    // Sized for the largest layout of any case: three full padded planes for a strided I444
    // source, and 7680 + 128 bytes per row for a strided 32-bit destination. Smaller layouts leave
    // the tail unused.
    Buffer src(size_t(W + PAD) * H * 3), dst(size_t(W * 4 + PAD) * H);
    VantrelPicture s = picture(src.data, c.src, order, false);
    // Only the destination is ever flipped; the source stays top-down in all three orders. This
    // matches libyuv's negative height, which turns the output over in these conversions.
    VantrelPicture d = picture(dst.data, c.dst, order, order == BOTTOM_UP);
    s.matrix = c.matrix;
    s.range = c.range;
    // Built once before the loop, so its construction is not part of the time measured.
    VantrelEngine_ engine;
    for (auto _ : state) {
        if (vantrel_convert(&engine, &s, &d) != RESULT_OK) state.SkipWithError("conversion refused");
        // Makes the compiler treat the written pixels as observed, so the stores cannot be
        // dropped.
        benchmark::ClobberMemory();
    }
    // The value is the total of megapixels, which kIsRate divides by the measured time. One
    // iteration is 2.0736 Mpixel, so 1000 iterations in half a second give 4147.2. Starting from a
    // double keeps the product out of 32-bit arithmetic.
    state.counters["Mpixel/s"] =
        benchmark::Counter(double(state.iterations()) * W * H / 1e6, benchmark::Counter::kIsRate);
}

#if defined(VANTREL_HAVE_LIBYUV)
// libyuv tight, bottom-up through a negative height or top-down.
void benchLibyuv(benchmark::State& state, Case c, Order order) {
    Buffer src(size_t(W + PAD) * H * 3), dst(size_t(W * 4 + PAD) * H);
    const uint8_t* y = src.data;
    // These offsets must agree with what picture() lays out for a tight source, or the two sides
    // would read different planes.
    const uint8_t* u = y + W * H;
    const bool full = c.src == VANTREL_FORMAT_I444, half = c.src == VANTREL_FORMAT_I422;
    const int cw = full ? W : W / 2;
    // V follows a whole U plane, whose size depends on the subsampling: 960 * 540 = 518400 bytes
    // for I420, 960 * 1080 for I422 and 1920 * 1080 for I444. NV12 has no separate V, and its arm
    // below passes only u, with a stride of W.
    const uint8_t* v = u + size_t(cw) * (full || half ? H : H / 2);
    const int h = order == BOTTOM_UP ? -int(H) : int(H);
    for (auto _ : state) {
        // A case added to kCases needs an arm in this chain: r starts at 0, which is also libyuv's
        // value for success.
        const std::string n = c.name;
        int r = 0;
        if (n == "I420ToARGB_bt601")
            r = libyuv::I420ToARGB(y, W, u, cw, v, cw, dst.data, W * 4, W, h);
        else if (n == "I420ToABGR_bt601")
            r = libyuv::I420ToABGR(y, W, u, cw, v, cw, dst.data, W * 4, W, h);
        else if (n == "NV12ToARGB_bt601")
            r = libyuv::NV12ToARGB(y, W, u, W, dst.data, W * 4, W, h);
        else if (n == "H420ToARGB_bt709")
            r = libyuv::H420ToARGB(y, W, u, cw, v, cw, dst.data, W * 4, W, h);
        else if (n == "H420ToABGR_bt709")
            r = libyuv::H420ToABGR(y, W, u, cw, v, cw, dst.data, W * 4, W, h);
        else if (n == "J420ToARGB_full")
            r = libyuv::J420ToARGB(y, W, u, cw, v, cw, dst.data, W * 4, W, h);
        else if (n == "I422ToARGB_bt601")
            r = libyuv::I422ToARGB(y, W, u, cw, v, cw, dst.data, W * 4, W, h);
        else if (n == "I444ToARGB_bt601")
            r = libyuv::I444ToARGB(y, W, u, cw, v, cw, dst.data, W * 4, W, h);
        else if (n == "U420ToRGB24_bt2020")
            r = libyuv::I420ToRGB24Matrix(y, W, u, cw, v, cw, dst.data, W * 3, &libyuv::kYuv2020Constants, W, h);
        if (r != 0) state.SkipWithError("libyuv refused");
        benchmark::ClobberMemory();
    }
    state.counters["Mpixel/s"] =
        benchmark::Counter(double(state.iterations()) * W * H / 1e6, benchmark::Counter::kIsRate);
}
#endif

// Registration happens in the constructor of a namespace-scope object, so the benchmarks exist
// before main runs them. Each case adds five with libyuv and three without, and the strided order
// has no libyuv run.
struct Registrar {
    Registrar() {
        for (const Case& c : kCases) {
            const std::string group = std::string("Picture/") + c.name + "/";
            benchmark::RegisterBenchmark((group + "vantrel_bottom_up").c_str(), benchVantrel, c, BOTTOM_UP);
#if defined(VANTREL_HAVE_LIBYUV)
            benchmark::RegisterBenchmark((group + "libyuv_bottom_up").c_str(), benchLibyuv, c, BOTTOM_UP);
#endif
            benchmark::RegisterBenchmark((group + "vantrel_top_down").c_str(), benchVantrel, c, TOP_DOWN);
#if defined(VANTREL_HAVE_LIBYUV)
            benchmark::RegisterBenchmark((group + "libyuv_top_down").c_str(), benchLibyuv, c, TOP_DOWN);
#endif
            benchmark::RegisterBenchmark((group + "vantrel_strided").c_str(), benchVantrel, c, STRIDED);
        }
    }
};

const Registrar registrar;

}  // namespace

// Group Transform/<case>/<side>: vantrel_rotate and vantrel_repack on a tight
// top-down 1920x1080 picture beside libyuv's function for the same bytes'
// job (I420Rotate, I420Mirror, NV12ToI420, I444ToI420, ARGBRotate; libyuv's
// I444 mean is its own filter), alternating as registered; NV12 turned
// (its pairs together) and 24-bit pixels turned (scalar) have no peer.
namespace {

struct TransformCase {
    const char* name;
    uint32_t src, dst, transform;  // transform UINT32_MAX: a repack
    bool peer;                     // libyuv has the same job
};

// As with kCases, benchTransformLibyuv chooses its function by name for the rows marked peer, so
// names and arms must change together.
const TransformCase kTransformCases[] = {
    {"I420Rotate90", VANTREL_FORMAT_I420, VANTREL_FORMAT_I420, VANTREL_ROTATE_90, true},
    {"I420Rotate180", VANTREL_FORMAT_I420, VANTREL_FORMAT_I420, VANTREL_ROTATE_180, true},
    {"I420Rotate270", VANTREL_FORMAT_I420, VANTREL_FORMAT_I420, VANTREL_ROTATE_270, true},
    {"I420Mirror", VANTREL_FORMAT_I420, VANTREL_FORMAT_I420, VANTREL_MIRROR, true},
    {"NV12ToI420", VANTREL_FORMAT_NV12, VANTREL_FORMAT_I420, UINT32_MAX, true},
    {"I444ToI420", VANTREL_FORMAT_I444, VANTREL_FORMAT_I420, UINT32_MAX, true},
    {"ARGBRotate90", VANTREL_FORMAT_BGRA, VANTREL_FORMAT_BGRA, VANTREL_ROTATE_90, true},
    {"NV12Rotate90", VANTREL_FORMAT_NV12, VANTREL_FORMAT_NV12, VANTREL_ROTATE_90, false},
    {"RGB24Rotate90", VANTREL_FORMAT_RGB24, VANTREL_FORMAT_RGB24, VANTREL_ROTATE_90, false},
};

// Tight planes one after the other, top-down, sides swapped for a quarter turn.
VantrelPicture tightPicture(uint8_t* buf, uint32_t format, uint32_t w, uint32_t h) {
    VantrelPicture p;
    vantrel_picture_init(&p, format, w, h);
    const bool rgb = format >= VANTREL_FORMAT_BGRA;
    const uint32_t planes = rgb ? 1 : format == VANTREL_FORMAT_NV12 ? 2 : 3;
    uint8_t* at = buf;
    for (uint32_t i = 0; i < planes; ++i) {
        // Covers the packed formats of the table above, BGRA at 4 bytes and RGB24 at 3; another
        // 32-bit format would need adding here. A quarter turn of I420 passes w = 1080, which
        // gives luma rows of 1080 bytes and chroma rows of 540.
        const uint32_t row = rgb ? (format == VANTREL_FORMAT_BGRA ? 4 : 3) * w
                             : i == 0 || format == VANTREL_FORMAT_I444 || format == VANTREL_FORMAT_NV12 ? w
                                                                                                        : w / 2;
        const uint32_t rows = i == 0 || format == VANTREL_FORMAT_I444 ? h : h / 2;
        p.plane[i] = at;
        p.stride[i] = row;
        at += size_t(row) * rows;
    }
    return p;
}

// Relies on the quarter turns having their low bit set and the other transforms having it clear.
// The repack marker UINT32_MAX is odd too, so it has to be ruled out first, or a repack would get
// a destination with swapped sides.
bool quarterTurn(uint32_t transform) { return transform != UINT32_MAX && (transform & 1) != 0; }

void benchTransformVantrel(benchmark::State& state, TransformCase c) {
    // Four bytes per pixel is the largest format in the table, and swapping the sides leaves the
    // area unchanged, so one size serves every source and destination.
    Buffer src(size_t(W) * H * 4), dst(size_t(W) * H * 4);
    const VantrelPicture s = tightPicture(src.data, c.src, W, H);
    const VantrelPicture d =
        quarterTurn(c.transform) ? tightPicture(dst.data, c.dst, H, W) : tightPicture(dst.data, c.dst, W, H);
    VantrelEngine_ engine;
    for (auto _ : state) {
        // The marker must be tested before the call, since it is not a transform that
        // vantrel_rotate could be given.
        const int32_t r =
            c.transform == UINT32_MAX ? vantrel_repack(&engine, &s, &d) : vantrel_rotate(&engine, &s, &d, c.transform);
        if (r != RESULT_OK) state.SkipWithError("refused");
        benchmark::ClobberMemory();
    }
    state.counters["Mpixel/s"] =
        benchmark::Counter(double(state.iterations()) * W * H / 1e6, benchmark::Counter::kIsRate);
}

#if defined(VANTREL_HAVE_LIBYUV)
void benchTransformLibyuv(benchmark::State& state, TransformCase c) {
    Buffer src(size_t(W) * H * 4), dst(size_t(W) * H * 4);
    const VantrelPicture s = tightPicture(src.data, c.src, W, H);
    const VantrelPicture d =
        quarterTurn(c.transform) ? tightPicture(dst.data, c.dst, H, W) : tightPicture(dst.data, c.dst, W, H);
    const std::string n = c.name;
    // Used only by the final I420Rotate arm. For the mirror, repack and ARGB cases it falls
    // through to kRotate270 and is ignored.
    const libyuv::RotationMode mode = n == "I420Rotate90"    ? libyuv::kRotate90
                                      : n == "I420Rotate180" ? libyuv::kRotate180
                                                             : libyuv::kRotate270;
    // The last arm takes every name not matched above it, so a new peer case without its own arm
    // would be timed as an I420 rotation. W and H are the source's sides in every call, also for
    // quarter turns; only the destination strides reflect the swap.
    for (auto _ : state) {
        int r = 0;
        if (n == "I420Mirror")
            r = libyuv::I420Mirror(s.plane[0], s.stride[0], s.plane[1], s.stride[1], s.plane[2], s.stride[2],
                                   d.plane[0], d.stride[0], d.plane[1], d.stride[1], d.plane[2], d.stride[2], W, H);
        else if (n == "NV12ToI420")
            r = libyuv::NV12ToI420(s.plane[0], s.stride[0], s.plane[1], s.stride[1], d.plane[0], d.stride[0],
                                   d.plane[1], d.stride[1], d.plane[2], d.stride[2], W, H);
        else if (n == "ARGBRotate90")
            r = libyuv::ARGBRotate(s.plane[0], s.stride[0], d.plane[0], d.stride[0], W, H, libyuv::kRotate90);
        else if (n == "I444ToI420")
            r = libyuv::I444ToI420(s.plane[0], s.stride[0], s.plane[1], s.stride[1], s.plane[2], s.stride[2],
                                   d.plane[0], d.stride[0], d.plane[1], d.stride[1], d.plane[2], d.stride[2], W, H);
        else
            r = libyuv::I420Rotate(s.plane[0], s.stride[0], s.plane[1], s.stride[1], s.plane[2], s.stride[2],
                                   d.plane[0], d.stride[0], d.plane[1], d.stride[1], d.plane[2], d.stride[2], W, H,
                                   mode);
        if (r != 0) state.SkipWithError("libyuv refused");
        benchmark::ClobberMemory();
    }
    state.counters["Mpixel/s"] =
        benchmark::Counter(double(state.iterations()) * W * H / 1e6, benchmark::Counter::kIsRate);
}
#endif

struct TransformRegistrar {
    TransformRegistrar() {
        for (const TransformCase& c : kTransformCases) {
            const std::string group = std::string("Transform/") + c.name + "/";
            benchmark::RegisterBenchmark((group + "vantrel").c_str(), benchTransformVantrel, c);
#if defined(VANTREL_HAVE_LIBYUV)
            // Cases without a peer get no libyuv run, which leaves 16 benchmarks from the nine
            // cases, or 9 when built without libyuv.
            if (c.peer) benchmark::RegisterBenchmark((group + "libyuv").c_str(), benchTransformLibyuv, c);
#endif
        }
    }
};

const TransformRegistrar transformRegistrar;

}  // namespace
