/*
 * Times memcpy between two buffers filled beforehand, at the byte counts of four RGB32 frame sizes
 * from 640x480 to 3840x2160, and reports bytes copied per second, counting each byte once.
 */
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

// The baseline every throughput is read against: copying the same bytes.
static void BM_Memcpy(benchmark::State& state) {
    const size_t bytes = static_cast<size_t>(state.range(0));
    std::vector<unsigned char> src(bytes, 1), dst(bytes);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}
BENCHMARK(BM_Memcpy)->Arg(640 * 480 * 4)->Arg(1280 * 720 * 4)->Arg(1920 * 1080 * 4)->Arg(3840 * 2160 * 4);
