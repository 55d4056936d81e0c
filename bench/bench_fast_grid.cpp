// The fast path at every step: same-aspect reductions from 1.1 to 8 of
// 480p, 1080p and 4K sources, each beside libyuv's point sampling
// (kFilterNone) and box filter (kFilterBox) on the same geometry:
// FastGrid/<warm|cold>/<geometry>/<implementation>.  Warm runs one frame
// again and again; cold cycles through frames that take more memory than
// the last-level cache, so every call reads its source from memory.
#include <benchmark/benchmark.h>

#include <unistd.h>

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

namespace {

struct GridCell {
    uint32_t ws, hs, wd, hd;
};

// Every destination keeps its source's aspect with sides in multiples of 4.
const GridCell kGrid[] = {
    {640, 480, 576, 432},     {640, 480, 512, 384},     {640, 480, 480, 360},     {640, 480, 448, 336},
    {640, 480, 400, 300},     {640, 480, 384, 288},     {640, 480, 320, 240},     {640, 480, 256, 192},
    {640, 480, 240, 180},     {640, 480, 192, 144},     {640, 480, 160, 120},     {640, 480, 128, 96},
    {640, 480, 96, 72},       {640, 480, 80, 60},       {1920, 1080, 1728, 972},  {1920, 1080, 1600, 900},
    {1920, 1080, 1536, 864},  {1920, 1080, 1344, 756},  {1920, 1080, 1280, 720},  {1920, 1080, 1152, 648},
    {1920, 1080, 960, 540},   {1920, 1080, 768, 432},   {1920, 1080, 640, 360},   {1920, 1080, 512, 288},
    {1920, 1080, 384, 216},   {1920, 1080, 320, 180},   {1920, 1080, 256, 144},   {3840, 2160, 3456, 1944},
    {3840, 2160, 3200, 1800}, {3840, 2160, 2880, 1620}, {3840, 2160, 2560, 1440}, {3840, 2160, 2304, 1296},
    {3840, 2160, 1920, 1080}, {3840, 2160, 1536, 864},  {3840, 2160, 1280, 720},  {3840, 2160, 960, 540},
    {3840, 2160, 768, 432},   {3840, 2160, 640, 360},   {3840, 2160, 512, 288},
};

size_t frameBytes(uint32_t w, uint32_t h) { return size_t(w) * h * 3 / 2; }

// Frames of a cell: one for warm runs; for cold ones as many as take twice
// the last-level cache, sources and destinations together.
struct Frames {
    std::vector<std::vector<uint8_t>> src, dst;
    size_t next = 0;

    Frames(const GridCell& c, bool cold) {
        size_t count = 1;
        if (cold) {
            long llc = sysconf(_SC_LEVEL3_CACHE_SIZE);
            if (llc <= 0) llc = 32L << 20;
            const size_t perFrame = frameBytes(c.ws, c.hs) + frameBytes(c.wd, c.hd);
            count = (2 * size_t(llc) + perFrame - 1) / perFrame;
        }
        // Smooth picture with some noise, like decoded video; the cold
        // frames are copies of the first.
        std::vector<uint8_t> first(frameBytes(c.ws, c.hs));
        uint32_t state = 1;
        for (size_t i = 0; i < first.size(); ++i) {
            state = state * 1664525u + 1013904223u;
            first[i] = static_cast<uint8_t>((i % 251) + (state >> 29));
        }
        src.assign(count, first);
        dst.assign(count, std::vector<uint8_t>(frameBytes(c.wd, c.hd), 0));
    }
    size_t take() {
        const size_t f = next;
        next = next + 1 == src.size() ? 0 : next + 1;
        return f;
    }
};

void account(benchmark::State& state, const GridCell& c) {
    state.SetItemsProcessed(int64_t(state.iterations()) * c.wd * c.hd);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frameBytes(c.wd, c.hd)));
}

void gridVantrel(benchmark::State& state, GridCell c, bool cold, uint32_t mask) {
    if ((vantrel::detectCpuFlags() & mask) != mask) {
        state.SkipWithError("processor lacks this variant");
        return;
    }
    Frames frames(c, cold);
    vantrel::VideoEngine engine(mask);
    for (auto _ : state) {
        const size_t f = frames.take();
        VideoFrame s{VIDEO_FORMAT_YUV420, frames.src[f].data(), static_cast<uint32_t>(frames.src[f].size()), c.ws,
                     c.hs};
        VideoFrame d{VIDEO_FORMAT_YUV420, frames.dst[f].data(), static_cast<uint32_t>(frames.dst[f].size()), c.wd,
                     c.hd};
        if (engine.resample(&s, &d) != RESULT_OK) {
            state.SkipWithError("resample failed");
            return;
        }
        benchmark::DoNotOptimize(frames.dst[f].data());
        benchmark::ClobberMemory();
    }
    account(state, c);
}

#if VANTREL_HAVE_LIBYUV
void gridLibyuv(benchmark::State& state, GridCell c, bool cold, libyuv::FilterMode mode) {
    Frames frames(c, cold);
    const size_t sa = size_t(c.ws) * c.hs, da = size_t(c.wd) * c.hd;
    const int sw = int(c.ws), sh = int(c.hs), dw = int(c.wd), dh = int(c.hd);
    for (auto _ : state) {
        const size_t f = frames.take();
        const uint8_t* src = frames.src[f].data();
        uint8_t* dst = frames.dst[f].data();
        libyuv::I420Scale(src, sw, src + sa * 5 / 4, sw / 2, src + sa, sw / 2, sw, sh, dst, dw, dst + da * 5 / 4,
                          dw / 2, dst + da, dw / 2, dw, dh, mode);
        benchmark::ClobberMemory();
    }
    account(state, c);
}
#endif

struct Registrar {
    Registrar() {
        const std::vector<vantrel::VideoKernelVariant> variants =
            vantrel::runnableVariants(vantrel::VIDEO_KERNEL_LEVELS, "bench_fast_grid", true);
        for (const bool cold : {false, true})
            for (const GridCell& c : kGrid) {
                if (vantrel::resamplePath(c.ws, c.hs, c.wd, c.hd) != vantrel::ResamplePath::Fast) continue;
                const std::string group = std::string("FastGrid/") + (cold ? "cold/" : "warm/") + std::to_string(c.ws) +
                                          "x" + std::to_string(c.hs) + "-" + std::to_string(c.wd) + "x" +
                                          std::to_string(c.hd) + "/";
                // Warm: every variant; cold: the one an engine picks here,
                // and AVX2's, which must keep up on its own.
                for (size_t i = 0; i < variants.size(); ++i) {
                    const bool avx2 = std::string(variants[i].name) == "avx2";
                    if (cold && i + 1 != variants.size() && !avx2) continue;
                    benchmark::RegisterBenchmark((group + variants[i].name).c_str(), gridVantrel, c, cold,
                                                 variants[i].requiredFlags);
                }
#if VANTREL_HAVE_LIBYUV
                benchmark::RegisterBenchmark((group + "libyuv_none").c_str(), gridLibyuv, c, cold, libyuv::kFilterNone);
                benchmark::RegisterBenchmark((group + "libyuv_box").c_str(), gridLibyuv, c, cold, libyuv::kFilterBox);
#endif
            }
    }
};
const Registrar registrar;

}  // namespace
