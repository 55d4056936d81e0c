#pragma once

#include <cstdint>

#include "audio/kernels/audio_kernels.h"
#include "audio/kernels/resampler_kernels.h"

namespace vantrel {

// Converter status codes; the engine maps them to result codes.
enum ResamplerStatus : uint32_t {
    RESAMPLER_OK = 0,
    RESAMPLER_NEED_INPUT = 1,
    RESAMPLER_ERR_BAD_MODE = 0x80000001u,
    RESAMPLER_ERR_BAD_RATE = 0x80000002u,
    RESAMPLER_ERR_NO_BUFFER = 0x80000003u,
    RESAMPLER_ERR_NULL_ARG = 0x80000005u,
    RESAMPLER_ERR_NO_SAMPLES = 0x80000006u,
    RESAMPLER_ERR_NO_STATE = 0x80000007u,
    // More samples per call than the Q15 time register can address.
    RESAMPLER_ERR_TOO_MANY_SAMPLES = 0x80000008u,
};

// 0 linear; 1 and 2 the small wing (2 interpolates coefficients); 3 and 4
// the large wing, which this converter refuses (see filterReach).
enum ResamplerMode : uint32_t {
    RESAMPLER_MODE_LINEAR = 0,
    RESAMPLER_MODE_SMALL = 1,
    RESAMPLER_MODE_SMALL_INTERPOLATED = 2,
    RESAMPLER_MODE_LARGE = 3,
    RESAMPLER_MODE_LARGE_INTERPOLATED = 4,
};

struct ResamplerConfig {
    uint32_t mode;
    uint32_t sampleCount;  // 16-bit samples per call
    uint32_t inputRate;
    uint32_t outputRate;
    uint32_t inputBytes;   // written by resamplerGetMemorySize
    uint32_t outputBytes;  // written by resamplerGetMemorySize
};

struct ResamplerMemory {
    void* block;
    uint32_t blockSize;
    uint32_t alignment;
};

constexpr uint32_t RESAMPLER_ALIGNMENT = 128;

struct ResamplerCall {
    const int16_t* inputSamples;
    int16_t* outputSamples;
    uint32_t producedCount;
};

// Samples of history and look-ahead on each side: 10 for mode 0, else
// trunc(7 * max(1, inputRate / outputRate) + 10).  Or a status.
uint32_t filterReach(uint32_t mode, uint32_t inputRate, uint32_t outputRate);
uint32_t resamplerGetMemorySize(ResamplerConfig* config, ResamplerMemory* memory);
uint32_t resamplerInit(const ResamplerConfig* config, const ResamplerMemory* memory, ResamplerState** state);
// One call with the reference kernel, or with filter, which reads table.
uint32_t resamplerProcess(ResamplerState* state, ResamplerCall* call);
uint32_t resamplerProcess(ResamplerState* state, ResamplerCall* call, ResamplerFilterFn filter,
                          const ResamplerPhaseTable* table, MoveSamples* move = moveSamples_c);
// Fills table for state's configuration; leaves it unusable (so the
// reference runs) for modes with interpolated coefficients or the linear mode.
void buildResamplerPhaseTable(const ResamplerState& state, ResamplerPhaseTable* table);
// The filter a configuration runs, decided once at its set-up: the loop the
// kernels' planner chooses where they read a phase table and table covers
// the configuration, else the reference.
ResamplerFilterFn chooseResamplerFilter(const AudioKernels& kernels, const ResamplerState& state,
                                        const ResamplerPhaseTable& table);

}  // namespace vantrel
