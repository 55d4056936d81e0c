// A grid of geometries for the general scaler and the RGB conversion, each
// cell beside the peers that do the same kind of work:
//
//   Grid/<kind>/<src>-><dst>/<warm|cold>/<impl>
//
// kind: general_up, general_down (every geometry takes the general path) or
// rgb; src and dst as WxH (rgb: dst equals src); impl: vantrel (the
// processor's own kernels), vantrel_<level> (an engine forced to a level of
// the ladder, e.g. vantrel_avx2) and the peers: libyuv_bilinear, libyuv_box
// (I420Scale), swscale_fast_bilinear, swscale_bilinear (one thread), and for
// rgb libyuv_i420toargb (written bottom-up through a negative height, as
// ours is).  Warm: one source and one destination, in the caches from the
// iteration before.  Cold: the iterations rotate through enough copies of
// both that each is evicted from every cache before its next turn.
//
// Items are destination pixels (and ns_per_px their time each).  Each cell
// adds the minimum of its repetitions (aggregate "min") to the usual ones.
// The whole grid in a few minutes, the sides alternating, on one core:
//
//   taskset -c N vantrel_bench --benchmark_filter='^Grid/' \
//       --benchmark_min_time=0.02 --benchmark_repetitions=5 \
//       --benchmark_enable_random_interleaving=true \
//       --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/cpu.h"
#include "support/kernel_variants.h"
#include "video/kernels/video_kernels.h"
#include "video/resample_path.h"
#include "video/video_engine.h"

#if VANTREL_HAVE_LIBYUV
#include <libyuv.h>
#endif
#if VANTREL_HAVE_SWSCALE
extern "C" {
#include <libswscale/swscale.h>
}
#endif

namespace {

// Bytes the copies of a cold cell add up to at least: three times the
// largest last-level cache this grid is run on.
constexpr size_t kColdFootprint = size_t(96) << 20;

size_t yuvBytes(uint32_t w, uint32_t h) { return size_t(w) * h * 3 / 2; }

struct Buffer {
    explicit Buffer(size_t n) : data(static_cast<uint8_t*>(std::aligned_alloc(64, (n + 63) / 64 * 64))) {}
    ~Buffer() { std::free(data); }
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    uint8_t* data;
};

// A smooth picture with some noise, like decoded video (bench_scale's).
void fillFrame(uint8_t* p, size_t n) {
    uint32_t state = 1;
    for (size_t i = 0; i < n; ++i) {
        state = state * 1664525u + 1013904223u;
        p[i] = static_cast<uint8_t>((i % 251) + (state >> 29));
    }
}

// The source and destination buffers of a cell: one pair warm, enough
// pairs cold.  Every page touched before timing.
struct Frames {
    Frames(size_t srcBytes, size_t dstBytes, bool cold) {
        const size_t pair = srcBytes + dstBytes;
        const size_t count = cold ? std::max<size_t>(2, (kColdFootprint + pair - 1) / pair) : 1;
        for (size_t i = 0; i < count; ++i) {
            src.emplace_back(new Buffer(srcBytes));
            dst.emplace_back(new Buffer(dstBytes));
            if (i == 0)
                fillFrame(src.back()->data, srcBytes);
            else
                std::memcpy(src.back()->data, src.front()->data, srcBytes);
            std::memset(dst.back()->data, 0, dstBytes);
        }
    }
    std::vector<std::unique_ptr<Buffer>> src, dst;
};

struct Cell {
    std::string kind;
    uint32_t ws, hs, wd, hd;
    bool cold;
};

using Operation = std::function<bool(const uint8_t* src, uint8_t* dst)>;

void runCell(benchmark::State& state, const Cell& c, size_t srcBytes, size_t dstBytes, const Operation& op) {
    Frames f(srcBytes, dstBytes, c.cold);
    const size_t n = f.src.size();
    size_t i = 0;
    for (auto _ : state) {
        if (!op(f.src[i]->data, f.dst[i]->data)) {
            state.SkipWithError("operation failed");
            return;
        }
        benchmark::ClobberMemory();
        if (++i == n) i = 0;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * c.wd * c.hd);
    // Per pixel: the rate of billions of pixels, inverted.
    state.counters["ns_per_px"] = benchmark::Counter(double(state.iterations()) * c.wd * c.hd * 1e-9,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

bool isRgb(const Cell& c) { return c.kind == "rgb"; }
size_t srcBytesOf(const Cell& c) { return yuvBytes(c.ws, c.hs); }
size_t dstBytesOf(const Cell& c) { return isRgb(c) ? size_t(c.wd) * c.hd * 4 : yuvBytes(c.wd, c.hd); }

// kernelFlags 0: the processor's own choice.
void benchVantrel(benchmark::State& state, Cell c, uint32_t kernelFlags) {
    if ((vantrel::detectCpuFlags() & kernelFlags) != kernelFlags) {
        state.SkipWithError("processor lacks this variant");
        return;
    }
    std::unique_ptr<vantrel::VideoEngine> engine(kernelFlags ? new vantrel::VideoEngine(kernelFlags)
                                                             : new vantrel::VideoEngine());
    const uint32_t sb = uint32_t(srcBytesOf(c)), db = uint32_t(dstBytesOf(c));
    runCell(state, c, sb, db, [&](const uint8_t* src, uint8_t* dst) {
        VideoFrame s{VIDEO_FORMAT_YUV420, const_cast<uint8_t*>(src), sb, c.ws, c.hs};
        VideoFrame d{isRgb(c) ? VIDEO_FORMAT_RGB32 : VIDEO_FORMAT_YUV420, dst, db, c.wd, c.hd};
        return (isRgb(c) ? engine->convertToRgb32(&s, &d) : engine->resample(&s, &d)) == RESULT_OK;
    });
}

#if VANTREL_HAVE_LIBYUV
void benchLibyuvScale(benchmark::State& state, Cell c, libyuv::FilterMode mode) {
    const size_t sa = size_t(c.ws) * c.hs, da = size_t(c.wd) * c.hd;
    const int sw = int(c.ws), sh = int(c.hs), dw = int(c.wd), dh = int(c.hd);
    runCell(state, c, srcBytesOf(c), dstBytesOf(c), [&](const uint8_t* src, uint8_t* dst) {
        return libyuv::I420Scale(src, sw, src + sa * 5 / 4, sw / 2, src + sa, sw / 2, sw, sh, dst, dw, dst + da * 5 / 4,
                                 dw / 2, dst + da, dw / 2, dw, dh, mode) == 0;
    });
}

void benchLibyuvRgb(benchmark::State& state, Cell c) {
    const size_t a = size_t(c.ws) * c.hs;
    const int w = int(c.ws), h = int(c.hs);
    runCell(state, c, srcBytesOf(c), dstBytesOf(c), [&](const uint8_t* src, uint8_t* dst) {
        // Our last plane as its U; a negative height writes bottom-up.
        return libyuv::I420ToARGB(src, w, src + a * 5 / 4, w / 2, src + a, w / 2, dst, w * 4, w, -h) == 0;
    });
}
#endif

#if VANTREL_HAVE_SWSCALE
void benchSwscale(benchmark::State& state, Cell c, int flags) {
    SwsContext* ctx = sws_getContext(int(c.ws), int(c.hs), AV_PIX_FMT_YUV420P, int(c.wd), int(c.hd), AV_PIX_FMT_YUV420P,
                                     flags, nullptr, nullptr, nullptr);
    if (!ctx) {
        state.SkipWithError("sws_getContext failed");
        return;
    }
    const size_t sa = size_t(c.ws) * c.hs, da = size_t(c.wd) * c.hd;
    const int srcStrides[3] = {int(c.ws), int(c.ws / 2), int(c.ws / 2)};
    const int dstStrides[3] = {int(c.wd), int(c.wd / 2), int(c.wd / 2)};
    runCell(state, c, srcBytesOf(c), dstBytesOf(c), [&](const uint8_t* src, uint8_t* dst) {
        const uint8_t* const srcPlanes[3] = {src, src + sa * 5 / 4, src + sa};
        uint8_t* const dstPlanes[3] = {dst, dst + da * 5 / 4, dst + da};
        return sws_scale(ctx, srcPlanes, srcStrides, 0, int(c.hs), dstPlanes, dstStrides) == int(c.hd);
    });
    sws_freeContext(ctx);
}
#endif

struct Size {
    uint32_t w, h;
};

uint32_t even(double v) { return uint32_t(v / 2 + 0.5) * 2; }

// An upscale to d by ratio r: the source rounded to even sides.
Cell upCell(Size d, double r, bool cold) { return {"general_up", even(d.w / r), even(d.h / r), d.w, d.h, cold}; }

// A reduction of s by ratio r: the destination rounded to even sides, and a
// same-aspect one (which would take the fast path) two rows taller, so
// that every cell measures the general scaler.
Cell downCell(Size s, double r, bool cold) {
    Cell c{"general_down", s.w, s.h, even(s.w * r), even(s.h * r), cold};
    if (vantrel::resamplePath(c.ws, c.hs, c.wd, c.hd) != vantrel::ResamplePath::General) c.hd += 2;
    return c;
}

std::string sizeName(uint32_t w, uint32_t h) { return std::to_string(w) + "x" + std::to_string(h); }

void registerCell(const Cell& c, const std::vector<vantrel::VideoKernelVariant>& variants) {
    const std::string group = "Grid/" + c.kind + "/" + sizeName(c.ws, c.hs) + "->" + sizeName(c.wd, c.hd) + "/" +
                              (c.cold ? "cold" : "warm") + "/";
    std::vector<benchmark::internal::Benchmark*> added;
    added.push_back(benchmark::RegisterBenchmark((group + "vantrel").c_str(), benchVantrel, c, 0u));
    // The forced levels that matter where AVX-512 is missing or present.
    for (const vantrel::VideoKernelVariant& v : variants)
        if (std::strcmp(v.name, "avx2") == 0 || std::strcmp(v.name, "avx512") == 0)
            added.push_back(
                benchmark::RegisterBenchmark((group + "vantrel_" + v.name).c_str(), benchVantrel, c, v.requiredFlags));
    if (isRgb(c)) {
#if VANTREL_HAVE_LIBYUV
        added.push_back(benchmark::RegisterBenchmark((group + "libyuv_i420toargb").c_str(), benchLibyuvRgb, c));
#endif
    } else {
#if VANTREL_HAVE_LIBYUV
        added.push_back(benchmark::RegisterBenchmark((group + "libyuv_bilinear").c_str(), benchLibyuvScale, c,
                                                     libyuv::kFilterBilinear));
        added.push_back(
            benchmark::RegisterBenchmark((group + "libyuv_box").c_str(), benchLibyuvScale, c, libyuv::kFilterBox));
#endif
#if VANTREL_HAVE_SWSCALE
        added.push_back(benchmark::RegisterBenchmark((group + "swscale_fast_bilinear").c_str(), benchSwscale, c,
                                                     int(SWS_FAST_BILINEAR)));
        added.push_back(
            benchmark::RegisterBenchmark((group + "swscale_bilinear").c_str(), benchSwscale, c, int(SWS_BILINEAR)));
#endif
    }
    // The minimum of the repetitions beside the mean and the median.  Run
    // times and repetitions come from the command line (a per-benchmark
    // setting would join the benchmark's name).
    for (benchmark::internal::Benchmark* b : added)
        b->ComputeStatistics("min", [](const std::vector<double>& v) {
             return *std::min_element(v.begin(), v.end());
         })->Unit(benchmark::kMicrosecond);
}

struct Registrar {
    Registrar() {
        const std::vector<vantrel::VideoKernelVariant> variants =
            vantrel::runnableVariants(vantrel::VIDEO_KERNEL_LEVELS, "bench_general_grid", true);
        // Upscales by destination: 480p, 1080p and 4K at 2, 1.5, 3 and 4.
        const Size upDst[] = {{640, 480}, {1920, 1080}, {3840, 2160}};
        const double upRatios[] = {2.0, 1.5, 3.0, 4.0};
        // Reductions by source: 480p, 1080p, 4K, 8K; 0.5625 is 1920 to 1080
        // across (1920x1080 to 1080x608).
        const Size downSrc[] = {{640, 480}, {1920, 1080}, {3840, 2160}, {7680, 4320}};
        const double downRatios[] = {0.75, 0.5625, 0.7};
        const Size rgbSizes[] = {{320, 240}, {640, 480}, {1280, 720}, {1920, 1080}, {2560, 1440}, {3840, 2160}};
        for (const bool cold : {false, true}) {
            for (const Size d : upDst)
                for (const double r : upRatios) registerCell(upCell(d, r, cold), variants);
            for (const Size s : downSrc)
                for (const double r : downRatios) registerCell(downCell(s, r, cold), variants);
            for (const Size s : rgbSizes) registerCell({"rgb", s.w, s.h, s.w, s.h, cold}, variants);
        }
    }
};

const Registrar registrar;

}  // namespace
