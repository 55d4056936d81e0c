// Frame scaling against memcpy of the output, the memory bound (read the
// source, write the destination) and the peers, on the same
// frames: Scale/<geometry>/<implementation>.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "memory_bound.h"
#include "platform/cpu.h"
#include "support/kernel_variants.h"
#include "video/kernels/video_kernels.h"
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

// One scaling job, from ws x hs to wd x hd. The path text is more than a label: it ends up in the
// benchmark name, and benchMemoryBound compares it with "fast" to decide how much of the source to
// read.
struct Geometry {
    uint32_t ws, hs, wd, hd;
    const char* path;
};

// Widths and heights are all even, so the half-size chroma planes and the w * h * 3 / 2 frame size
// come out exact.
const Geometry kGeometries[] = {
    {1280, 720, 1920, 1080, "general"}, {1920, 1080, 1280, 720, "fast"}, {1920, 1080, 960, 540, "fast"},
    {1920, 1080, 1366, 768, "general"}, {640, 480, 320, 180, "general"},
};

// A full luma plane plus two quarter-size chroma planes: 1280x720 gives 921600 + 2 * 230400 =
// 1382400 bytes.
size_t frameBytes(uint32_t w, uint32_t h) { return size_t(w) * h * 3 / 2; }

// The seed is fixed, so each implementation scales identical bytes for a given geometry.
std::vector<uint8_t> testFrame(uint32_t w, uint32_t h) {
    std::vector<uint8_t> v(frameBytes(w, h));
    uint32_t state = 1;
    for (size_t i = 0; i < v.size(); ++i) {
        // Unsigned arithmetic wraps modulo 2^32. The top three bits add 0 to 7 to the ramp, so a
        // sum can reach 257, which the cast wraps to 1.
        state = state * 1664525u + 1013904223u;
        // Smooth picture with some noise, like decoded video.
        v[i] = static_cast<uint8_t>((i % 251) + (state >> 29));
    }
    return v;
}

// Call after the timing loop, when iterations() holds the final count. Items are destination
// pixels and bytes are output bytes, whatever the source size, so the rates of one geometry
// compare directly.
void account(benchmark::State& state, const Geometry& g) {
    state.SetItemsProcessed(int64_t(state.iterations()) * g.wd * g.hd);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frameBytes(g.wd, g.hd)));
}

void benchVantrel(benchmark::State& state, Geometry g, uint32_t mask) {
    // Every bit of mask has to be present: flags 0b010 against mask 0b110 leave 0b010, and the
    // case is skipped.
    if ((vantrel::detectCpuFlags() & mask) != mask) {
        // SkipWithError does not leave the function, hence the return.
        state.SkipWithError("processor lacks this variant");
        return;
    }
    std::vector<uint8_t> src = testFrame(g.ws, g.hs), dst(frameBytes(g.wd, g.hd));
    // Built before the loop, so its construction is not timed and one engine serves all
    // iterations.
    vantrel::VideoEngine engine(mask);
    VideoFrame s{VIDEO_FORMAT_YUV420, src.data(), static_cast<uint32_t>(src.size()), g.ws, g.hs};
    VideoFrame d{VIDEO_FORMAT_YUV420, dst.data(), static_cast<uint32_t>(dst.size()), g.wd, g.hd};
    for (auto _ : state) {
        if (engine.resample(&s, &d) != RESULT_OK) {
            state.SkipWithError("resample failed");
            return;
        }
        // Lets the buffer's address escape, so that the clobber below makes the compiler treat the
        // written pixels as observed.
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    account(state, g);
}

void benchMemcpy(benchmark::State& state, Geometry g) {
    // The source takes the destination's size too, so ws and hs play no part here.
    std::vector<uint8_t> src = testFrame(g.wd, g.hd), dst(frameBytes(g.wd, g.hd));
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), dst.size());
        benchmark::ClobberMemory();
    }
    account(state, g);
}

void benchMemoryBound(benchmark::State& state, Geometry g) {
    std::vector<uint8_t> src = testFrame(g.ws, g.hs), dst(frameBytes(g.wd, g.hd));
    for (auto _ : state) {
        // Rows of the destination's three planes as one run of rows.  The
        // fast path samples one source row per destination row, so it
        // needs only that many rows of the source.
        const size_t needed = std::strcmp(g.path, "fast") == 0 ? frameBytes(g.ws, g.hd) : src.size();
        // A luma row counts as two rows of wd / 2 and a chroma row as one, which makes 2 * hd + hd
        // / 2 + hd / 2 = 3 * hd rows. For 1920x1080 to 1280x720 that is 2160 rows of 640 bytes,
        // each after a read of 2073600 / 2160 = 960 source bytes.
        vantrel_bench::readWriteRows(src.data(), needed, dst.data(), g.wd / 2, g.hd * 3, false);
        benchmark::ClobberMemory();
    }
    account(state, g);
}

#if VANTREL_HAVE_LIBYUV
void benchLibyuv(benchmark::State& state, Geometry g, libyuv::FilterMode mode) {
    std::vector<uint8_t> src = testFrame(g.ws, g.hs), dst(frameBytes(g.wd, g.hd));
    // Luma sizes, from which the chroma offsets follow: one chroma plane starts at sa, the other a
    // quarter plane later at sa * 5 / 4.
    const size_t sa = size_t(g.ws) * g.hs, da = size_t(g.wd) * g.hd;
    const int sw = int(g.ws), sh = int(g.hs), dw = int(g.wd), dh = int(g.hd);
    for (auto _ : state) {
        // I420Scale takes U before V, while these frames store V first, so the plane at sa * 5 / 4
        // is passed ahead of the one at sa.
        libyuv::I420Scale(src.data(), sw, src.data() + sa * 5 / 4, sw / 2, src.data() + sa, sw / 2, sw, sh, dst.data(),
                          dw, dst.data() + da * 5 / 4, dw / 2, dst.data() + da, dw / 2, dw, dh, mode);
        benchmark::ClobberMemory();
    }
    account(state, g);
}
#endif

#if VANTREL_HAVE_SWSCALE
void benchSwscale(benchmark::State& state, Geometry g, int flags) {
    std::vector<uint8_t> src = testFrame(g.ws, g.hs), dst(frameBytes(g.wd, g.hd));
    // The context is tied to these sizes, formats and flags, so it is made once, outside the
    // timing.
    SwsContext* ctx = sws_getContext(int(g.ws), int(g.hs), AV_PIX_FMT_YUV420P, int(g.wd), int(g.hd), AV_PIX_FMT_YUV420P,
                                     flags, nullptr, nullptr, nullptr);
    if (!ctx) {
        state.SkipWithError("sws_getContext failed");
        return;
    }
    const size_t sa = size_t(g.ws) * g.hs, da = size_t(g.wd) * g.hd;
    // Y, U, V order as the pixel format expects, with U again the later plane in memory.
    const uint8_t* const srcPlanes[3] = {src.data(), src.data() + sa * 5 / 4, src.data() + sa};
    const int srcStrides[3] = {int(g.ws), int(g.ws / 2), int(g.ws / 2)};
    uint8_t* const dstPlanes[3] = {dst.data(), dst.data() + da * 5 / 4, dst.data() + da};
    const int dstStrides[3] = {int(g.wd), int(g.wd / 2), int(g.wd / 2)};
    for (auto _ : state) {
        // The slice starts at row 0 and spans all hs rows, so one call scales the whole frame.
        sws_scale(ctx, srcPlanes, srcStrides, 0, int(g.hs), dstPlanes, dstStrides);
        benchmark::ClobberMemory();
    }
    sws_freeContext(ctx);
    account(state, g);
}
#endif

struct Registrar {
    Registrar() {
        for (const Geometry& g : kGeometries) {
            // Gives names such as Scale/1280x720-1920x1080-general/memcpy.
            const std::string group = "Scale/" + std::to_string(g.ws) + "x" + std::to_string(g.hs) + "-" +
                                      std::to_string(g.wd) + "x" + std::to_string(g.hd) + "-" + g.path + "/";
            // Each variant's requiredFlags becomes the mask that benchVantrel checks and hands to
            // its engine.
            for (const vantrel::VideoKernelVariant& v :
                 vantrel::runnableVariants(vantrel::VIDEO_KERNEL_LEVELS, "bench_scale", true))
                benchmark::RegisterBenchmark((group + v.name).c_str(), benchVantrel, g, v.requiredFlags);
            benchmark::RegisterBenchmark((group + "memcpy").c_str(), benchMemcpy, g);
            benchmark::RegisterBenchmark((group + "memory_bound").c_str(), benchMemoryBound, g);
#if VANTREL_HAVE_LIBYUV
            benchmark::RegisterBenchmark((group + "libyuv_bilinear").c_str(), benchLibyuv, g, libyuv::kFilterBilinear);
            benchmark::RegisterBenchmark((group + "libyuv_box").c_str(), benchLibyuv, g, libyuv::kFilterBox);
            benchmark::RegisterBenchmark((group + "libyuv_none").c_str(), benchLibyuv, g, libyuv::kFilterNone);
            // At 2:1 kFilterLinear averages horizontal pairs of point-sampled
            // rows: the fast path's own arithmetic.
            if (g.ws == 2 * g.wd && g.hs == 2 * g.hd)
                benchmark::RegisterBenchmark((group + "libyuv_linear").c_str(), benchLibyuv, g, libyuv::kFilterLinear);
#endif
#if VANTREL_HAVE_SWSCALE
            benchmark::RegisterBenchmark((group + "swscale_bilinear").c_str(), benchSwscale, g, int(SWS_BILINEAR));
            benchmark::RegisterBenchmark((group + "swscale_fast_bilinear").c_str(), benchSwscale, g,
                                         int(SWS_FAST_BILINEAR));
#endif
        }
    }
};
// Constructed during static initialization, so the cases are registered before main runs them.
const Registrar registrar;

}  // namespace
