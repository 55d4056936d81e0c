// YUV 4:2:0 to RGB32 throughput, group Rgb/<size>: each kernel variant
// through a VideoEngine forced to it, memcpy of the output bytes and of the
// input plus output bytes, the memory bound (input read, output written
// bottom-up), and libyuv's I420ToARGB on its AVX2, SSSE3 and C
// paths (bottom-up, through a negative height) where it is installed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "memory_bound.h"
#include "platform/cpu.h"
#include "support/kernel_variants.h"
#include "video/kernels/video_kernels.h"
#include "video/video_engine.h"

#if defined(VANTREL_HAVE_LIBYUV)
#include <libyuv.h>
#endif

namespace {

using vantrel::VideoEngine;

// 64-byte aligned, touched once so that no run pays the first faults.
struct Buffer {
    explicit Buffer(size_t n, int fill)
        : bytes(n), data(static_cast<uint8_t*>(std::aligned_alloc(64, (n + 63) / 64 * 64))) {
        std::memset(data, fill, n);
    }
    ~Buffer() { std::free(data); }
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    size_t bytes;
    uint8_t* data;
};

// A frame with some variety, so no path meets only one value.
void fillFrame(uint8_t* p, size_t n) {
    uint32_t x = 12345;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        p[i] = static_cast<uint8_t>(x >> 24);
    }
}

void setCounters(benchmark::State& state, uint32_t w, uint32_t h) {
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * w * h);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * w * h * 4);
    state.counters["Mpixel/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * w * h / 1e6, benchmark::Counter::kIsRate);
}

void benchVariant(benchmark::State& state, uint32_t w, uint32_t h, uint32_t cpuFlags) {
    Buffer src(w * h * 3 / 2, 0), dst(w * h * 4, 0);
    fillFrame(src.data, src.bytes);
    VideoEngine engine(cpuFlags);
    VideoFrame s{VIDEO_FORMAT_YUV420, src.data, static_cast<uint32_t>(src.bytes), w, h};
    VideoFrame d{VIDEO_FORMAT_RGB32, dst.data, static_cast<uint32_t>(dst.bytes), w, h};
    for (auto _ : state) {
        if (engine.convertToRgb32(&s, &d) != RESULT_OK) state.SkipWithError("conversion refused");
        benchmark::ClobberMemory();
    }
    setCounters(state, w, h);
}

// Copies of the output bytes alone, or of the input and the output bytes.
void benchMemcpy(benchmark::State& state, uint32_t w, uint32_t h, bool withInput) {
    const size_t out = static_cast<size_t>(w) * h * 4, in = static_cast<size_t>(w) * h * 3 / 2;
    Buffer srcOut(out, 1), dstOut(out, 0), srcIn(in, 1), dstIn(in, 0);
    for (auto _ : state) {
        std::memcpy(dstOut.data, srcOut.data, out);
        if (withInput) std::memcpy(dstIn.data, srcIn.data, in);
        benchmark::ClobberMemory();
    }
    setCounters(state, w, h);
}

// The input read once and the output written once, bottom-up.
void benchMemoryBound(benchmark::State& state, uint32_t w, uint32_t h) {
    const size_t out = static_cast<size_t>(w) * h * 4, in = static_cast<size_t>(w) * h * 3 / 2;
    Buffer src(in, 1), dst(out, 0);
    fillFrame(src.data, src.bytes);
    for (auto _ : state) {
        vantrel_bench::readWriteRows(src.data, in, dst.data, size_t(w) * 4, h, true);
        benchmark::ClobberMemory();
    }
    setCounters(state, w, h);
}

#if defined(VANTREL_HAVE_LIBYUV)
void benchLibyuv(benchmark::State& state, uint32_t w, uint32_t h, int cpuMask) {
    Buffer src(w * h * 3 / 2, 0), dst(w * h * 4, 0);
    fillFrame(src.data, src.bytes);
    const uint8_t* y = src.data;
    const uint8_t* v = src.data + w * h;
    const uint8_t* u = src.data + w * h * 5 / 4;
    libyuv::MaskCpuFlags(cpuMask);
    for (auto _ : state) {
        // Our U plane as its U; a negative height writes bottom-up.
        libyuv::I420ToARGB(y, int(w), u, int(w / 2), v, int(w / 2), dst.data, int(w * 4), int(w), -int(h));
        benchmark::ClobberMemory();
    }
    libyuv::MaskCpuFlags(-1);
    setCounters(state, w, h);
}
#endif

struct Registrar {
    Registrar() {
        const struct { uint32_t w, h; } sizes[] = {{640, 480}, {1280, 720}, {1920, 1080}, {3840, 2160}};
        const std::vector<vantrel::VideoKernelVariant> variants =
            vantrel::runnableVariants(vantrel::VIDEO_KERNEL_LEVELS, "bench_rgb", true);
#if !defined(VANTREL_HAVE_LIBYUV)
        std::fprintf(stderr, "bench_rgb: built without libyuv; its comparisons are left out\n");
#endif
        for (const auto& size : sizes) {
            const std::string group = "Rgb/" + std::to_string(size.w) + "x" + std::to_string(size.h) + "/";
            for (const auto& variant : variants)
                benchmark::RegisterBenchmark((group + variant.name).c_str(), benchVariant, size.w, size.h,
                                             variant.requiredFlags);
            benchmark::RegisterBenchmark((group + "memcpy").c_str(), benchMemcpy, size.w, size.h, false);
            benchmark::RegisterBenchmark((group + "memcpy_in_out").c_str(), benchMemcpy, size.w, size.h, true);
            benchmark::RegisterBenchmark((group + "memory_bound").c_str(), benchMemoryBound, size.w, size.h);
#if defined(VANTREL_HAVE_LIBYUV)
            const int avxAndAbove = libyuv::kCpuHasAVX | libyuv::kCpuHasAVX2 | libyuv::kCpuHasFMA3 |
                                    libyuv::kCpuHasF16C | libyuv::kCpuHasAVX512BW | libyuv::kCpuHasAVX512VL |
                                    libyuv::kCpuHasAVX512VNNI | libyuv::kCpuHasAVX512VBMI | libyuv::kCpuHasAVX512VBMI2 |
                                    libyuv::kCpuHasAVX512VBITALG | libyuv::kCpuHasAVX512VPOPCNTDQ;
            benchmark::RegisterBenchmark((group + "libyuv_avx2").c_str(), benchLibyuv, size.w, size.h, -1);
            benchmark::RegisterBenchmark((group + "libyuv_ssse3").c_str(), benchLibyuv, size.w, size.h, ~avxAndAbove);
            // Only the "initialised" bit: every SIMD path off.
            benchmark::RegisterBenchmark((group + "libyuv_c").c_str(), benchLibyuv, size.w, size.h, 1);
#endif
        }
    }
};

const Registrar registrar;

}  // namespace
