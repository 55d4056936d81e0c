#pragma once

#include <cstdint>

#include "audio/kernels/audio_kernels.h"
#include "audio/resampler.h"
#include "vantrel.h"

namespace vantrel {

int32_t validateAudioFrame(const AudioFrame* frame);

// The per-context audio worker: sample format, channel layout, then a copy
// or the sample-rate converter, in a work buffer it owns.
class AudioEngine {
public:
    AudioEngine();
    // Kernels for the given CpuFlag mask instead of the processor's.
    explicit AudioEngine(uint32_t cpuFlags);
    ~AudioEngine();
    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;

    int32_t process(const AudioFrame* input, AudioFrame* output);
    // Frees the converter block, then the work buffer, and forgets the
    // configuration: the engine is as it was when created.
    void reset();

    // For tests: the buffers and converter, and how often it was set up.
    const uint8_t* work() const { return work_; }
    uint32_t workCapacity() const { return workCapacity_; }
    uint32_t workLength() const { return workLength_; }
    const ResamplerConfig& cachedConfig() const { return cachedConfig_; }
    const ResamplerMemory& resamplerMemory() const { return resamplerMemory_; }
    const ResamplerState* resampler(uint32_t channel = 0) const { return resampler_[channel]; }
    uint64_t setupCount() const { return setupCount_; }
    const AudioKernels& kernels() const { return kernels_; }
    // The filter the present configuration runs: the engine's kernel, or the
    // reference where its phase table does not cover the configuration.
    ResamplerFilterFn filter() const { return filter_; }
    const ResamplerPhaseTable& phaseTable() const { return phaseTable_; }

private:
    int32_t prepareWorkBuffer(uint32_t bytes);
    // The workLength_ bytes of 16-bit samples in work_, one or two
    // interleaved channels, through the converter into outputData.
    int32_t resample(uint8_t* outputData, uint32_t outputSize, uint32_t* written, uint32_t inputRate,
                     uint32_t outputRate, uint32_t channels);
    int32_t configureResampler(const ResamplerConfig& config, uint32_t channels);

    uint8_t* work_ = nullptr;
    uint32_t workCapacity_ = 0;
    uint32_t workLength_ = 0;
    ResamplerConfig cachedConfig_{};
    ResamplerMemory resamplerMemory_{};
    // Stereo runs each channel through a converter state of its own.
    ResamplerState* resampler_[2] = {nullptr, nullptr};
    uint32_t cachedChannels_ = 0;
    uint64_t setupCount_ = 0;
    AudioKernels kernels_;
    ResamplerFilterFn filter_ = resamplerFilter_c;
    ResamplerPhaseTable phaseTable_;
};

}  // namespace vantrel
