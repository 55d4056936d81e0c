// Differential target: a fuzzed configuration and stream through the
// converter's reference kernel and every variant the processor runs; any
// difference of output or state aborts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "audio/kernels/audio_kernels.h"
#include "audio/resampler.h"
#include "platform/cpu.h"
#include "support/kernel_variants.h"
#include "support/resampler_converter.h"

using namespace vantrel;

namespace {

struct Reader {
    const uint8_t* p;
    size_t n;
    uint32_t take(int bytes) {
        uint32_t v = 0;
        for (int i = 0; i < bytes && n > 0; ++i, ++p, --n) v |= uint32_t(*p) << (8 * i);
        return v;
    }
};

bool sameState(const ResamplerState& a, const ResamplerState& b) {
    if (a.stagedCount != b.stagedCount || a.windowFill != b.windowFill || a.time != b.time ||
        a.windowLength != b.windowLength)
        return false;
    return std::memcmp(a.staging, b.staging, size_t(a.stagedCount) * 2) == 0 &&
           std::memcmp(a.window, b.window, size_t(a.windowFill) * 2) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8) return 0;
    Reader r{data, size};
    ResamplerConfig config{};
    config.mode = r.take(1) % 3;  // the modes the converter accepts
    config.inputRate = 8000 + r.take(2) % 40001;
    config.outputRate = 8000 + r.take(2) % 40001;
    config.sampleCount = 1 + r.take(2) % 2048;
    Converter reference(config);
    if (!reference.ready()) return 0;
    const uint32_t n = config.sampleCount;
    const size_t outSamples = reference.config.outputBytes / 2;

    // The levels that add a filter or a move: the rest run what a level
    // below them runs.
    static const std::vector<AudioKernelVariant> levels = [] {
        std::vector<AudioKernelVariant> v;
        for (const AudioKernelVariant& level : runnableVariants(AUDIO_KERNEL_LEVELS, "audio kernels"))
            if (level.adds.planResamplerFilter || level.adds.moveSamples) v.push_back(level);
        return v;
    }();
    std::vector<std::unique_ptr<Converter>> variants;
    for (const AudioKernelVariant& variant : levels) {
        variants.emplace_back(new Converter(config, &variant.kernels));
        if (!variants.back()->ready()) std::abort();
    }

    std::vector<int16_t> in(n), refOut(outSamples), out(outSamples + 1);
    // Calls until the data runs out, at least one; short data repeats.
    const size_t calls = 2 + r.n / (2 * size_t(n));
    for (size_t call = 0; call < calls; ++call) {
        for (uint32_t k = 0; k < n; ++k) in[k] = int16_t(r.n ? r.take(2) : data[(k + call) % size] * 257);
        ResamplerCall a{in.data(), refOut.data(), 0};
        const uint32_t ra = resamplerProcess(reference.state, &a);
        // A set-up converter takes every call: staging never runs out.
        if (ra != RESAMPLER_OK && ra != RESAMPLER_NEED_INPUT) std::abort();
        for (size_t v = 0; v < variants.size(); ++v) {
            // An odd output address on every other call.
            int16_t* dst = reinterpret_cast<int16_t*>(reinterpret_cast<uint8_t*>(out.data()) + (call & 1));
            ResamplerCall b{in.data(), dst, 0};
            const uint32_t rb = variants[v]->process(&b);
            if (ra != rb || a.producedCount != b.producedCount) std::abort();
            if (a.producedCount > outSamples) std::abort();  // beyond the declared size
            if (std::memcmp(refOut.data(), dst, size_t(a.producedCount) * 2) != 0) std::abort();
            if (!sameState(*reference.state, *variants[v]->state)) std::abort();
        }
    }
    return 0;
}
