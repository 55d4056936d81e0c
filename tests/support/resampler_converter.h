#pragma once

// One sample-rate converter set up in a block of its own, the way the engine
// sets one up, for tests and fuzz targets that drive the converter directly.

#include <cstdint>
#include <memory>
#include <vector>

#include "audio/kernels/audio_kernels.h"
#include "audio/resampler.h"

namespace vantrel {

struct Converter {
    // The configuration after the size query (with its byte counts), the
    // block it got, and what the query and the set-up answered.
    ResamplerConfig config;
    ResamplerMemory memory{nullptr, 0, 0};
    uint32_t sizeStatus = 0;
    uint32_t initStatus = 0;
    ResamplerState* state = nullptr;
    std::unique_ptr<ResamplerPhaseTable> table{new ResamplerPhaseTable()};
    ResamplerFilterFn filter = resamplerFilter_c;
    MoveSamples* move = moveSamples_c;

    // The block is 128-byte aligned and filled with 0xCD before the set-up,
    // so a set-up that leaves any of it unwritten shows.
    explicit Converter(const ResamplerConfig& c, const AudioKernels* kernels = nullptr) : config(c) {
        table->usable = 0;
        sizeStatus = resamplerGetMemorySize(&config, &memory);
        if (sizeStatus != RESAMPLER_OK) return;
        storage_.assign(memory.blockSize + RESAMPLER_ALIGNMENT, 0xCD);
        const uintptr_t base = (reinterpret_cast<uintptr_t>(storage_.data()) + RESAMPLER_ALIGNMENT - 1) &
                               ~uintptr_t(RESAMPLER_ALIGNMENT - 1);
        memory.block = reinterpret_cast<void*>(base);
        initStatus = resamplerInit(&config, &memory, &state);
        if (initStatus != RESAMPLER_OK || !state) return;
        buildResamplerPhaseTable(*state, table.get());
        if (kernels) filter = chooseResamplerFilter(*kernels, *state, *table);
        if (kernels) move = kernels->moveSamples;
    }

    bool ready() const { return sizeStatus == RESAMPLER_OK && initStatus == RESAMPLER_OK && state; }
    uint32_t process(ResamplerCall* call) { return resamplerProcess(state, call, filter, table.get(), move); }

private:
    std::vector<uint8_t> storage_;
};

}  // namespace vantrel
