// Thread scaling: the same work on 1, 2, 4, ... threads (up to the number of
// processors), each thread with a context of its own, through the exported
// functions alone.  Contexts share nothing, so throughput should grow with
// the thread count until memory bandwidth or the processor count caps it.
// An operation that this build does not have (RESULT_UNSUPPORTED) is
// reported as skipped.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "vantrel.h"

namespace {

struct VideoCase {
    const char* name;
    uint32_t srcWidth, srcHeight, dstWidth, dstHeight;
    uint32_t dstFormat;
    int op;  // 0 crop, 1 resample, 2 RGB
};

constexpr VideoCase kVideoCases[] = {
    {"crop-1920x1080-to-1280x720", 1920, 1080, 1280, 720, VIDEO_FORMAT_YUV420, 0},
    {"resample-1280x720-to-1920x1080", 1280, 720, 1920, 1080, VIDEO_FORMAT_YUV420, 1},
    {"resample-1920x1080-to-960x540", 1920, 1080, 960, 540, VIDEO_FORMAT_YUV420, 1},
    {"rgb-1920x1080", 1920, 1080, 1920, 1080, VIDEO_FORMAT_RGB32, 2},
};

uint32_t frameBytes(uint32_t format, uint32_t w, uint32_t h) {
    return format == VIDEO_FORMAT_RGB32 ? w * h * 4 : w * h * 3 / 2;
}

void runVideo(benchmark::State& state, const VideoCase& c) {
    std::vector<uint8_t> src(frameBytes(VIDEO_FORMAT_YUV420, c.srcWidth, c.srcHeight));
    std::vector<uint8_t> dst(frameBytes(c.dstFormat, c.dstWidth, c.dstHeight));
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 131 + i / 4099);
    VideoFrame in = {VIDEO_FORMAT_YUV420, src.data(), static_cast<uint32_t>(src.size()), c.srcWidth, c.srcHeight};
    VideoFrame out = {c.dstFormat, dst.data(), static_cast<uint32_t>(dst.size()), c.dstWidth, c.dstHeight};
    VantrelHandle h = Vantrel_New();
    auto call = [&] {
        out.size = static_cast<uint32_t>(dst.size());
        switch (c.op) {
        case 0: return Vantrel_YUVClip(h, &in, 0, 0, &out);
        case 1: return Vantrel_YUVResample(h, &in, &out);
        default: return Vantrel_YUVToRGB(h, &in, &out);
        }
    };
    // One call outside the timing: allocates the engine and its buffers.
    const int32_t first = h ? call() : RESULT_NO_MEMORY;
    if (first != RESULT_OK) {
        state.SkipWithError(first == RESULT_UNSUPPORTED ? "not in this build (RESULT_UNSUPPORTED)"
                                                        : "the operation failed");
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(call());
        benchmark::ClobberMemory();
    }
    Vantrel_Delete(h);
    state.SetItemsProcessed(state.iterations() * int64_t{c.dstWidth} * c.dstHeight);
    state.SetBytesProcessed(state.iterations() * int64_t{static_cast<int64_t>(dst.size())});
}

// A mono stream of 100 ms calls, 44100 to 48000 Hz: output runs one call late,
// so the first call (outside the timing) answers RESULT_NEED_MORE_INPUT.
void runAudio(benchmark::State& state) {
    constexpr uint32_t kInRate = 44100, kOutRate = 48000, kSamples = 4410;
    std::vector<int16_t> src(kSamples), dst(kSamples * 2 + 64);
    for (uint32_t i = 0; i < kSamples; ++i) src[i] = static_cast<int16_t>((i * 2654435761u) >> 17);
    AudioFrame in = {AUDIO_FORMAT_S16, src.data(), kSamples * 2, CHANNEL_MODE_MONO_LEFT, kInRate};
    AudioFrame out = {AUDIO_FORMAT_S16, dst.data(), 0, CHANNEL_MODE_MONO_LEFT, kOutRate};
    const uint32_t capacity = static_cast<uint32_t>(dst.size() * 2);
    VantrelHandle h = Vantrel_New();
    int32_t r = RESULT_NO_MEMORY;
    if (h) {
        for (int i = 0; i < 2; ++i) {
            out.size = capacity;
            r = Vantrel_PCMResample(h, &in, &out);
        }
    }
    if (r != RESULT_OK) {
        state.SkipWithError(r == RESULT_UNSUPPORTED ? "not in this build (RESULT_UNSUPPORTED)"
                                                    : "the operation failed");
    }
    int64_t samples = 0;
    for (auto _ : state) {
        out.size = capacity;
        if (Vantrel_PCMResample(h, &in, &out) == RESULT_OK) samples += out.size / 2;
        benchmark::ClobberMemory();
    }
    Vantrel_Delete(h);
    state.SetItemsProcessed(samples);
    state.SetBytesProcessed(samples * 2);
}

std::vector<int> threadCounts() {
    const int cpus = static_cast<int>(std::thread::hardware_concurrency());
    std::vector<int> counts;
    for (int n = 1; n <= (cpus > 0 ? cpus : 1); n *= 2) counts.push_back(n);
    if (cpus > counts.back()) counts.push_back(cpus);
    return counts;
}

void registerAll(const std::string& name, void (*fn)(benchmark::State&, const VideoCase*), const VideoCase* c) {
    for (int n : threadCounts()) benchmark::RegisterBenchmark(name.c_str(), fn, c)->Threads(n)->UseRealTime();
}

// The bench binary is not the library: a static registrar is fine here.
const bool kRegistered = [] {
    for (const VideoCase& c : kVideoCases) {
        registerAll(
            std::string("Threads/") + c.name, [](benchmark::State& s, const VideoCase* v) { runVideo(s, *v); }, &c);
    }
    for (int n : threadCounts()) {
        benchmark::RegisterBenchmark("Threads/pcm-44100-to-48000-mono", runAudio)->Threads(n)->UseRealTime();
    }
    return true;
}();

}  // namespace
