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

    int32_t prepareWorkBuffer(uint32_t bytes);
    int32_t convertSampleFormat(uint8_t* buffer, uint32_t capacity, uint32_t* length,
                                uint32_t inputFormat, uint32_t outputFormat);
    int32_t convertChannels(uint8_t* buffer, uint32_t capacity, uint32_t* length,
                            uint32_t inputMode, uint32_t outputMode);
    // channels is 1, or 2 for interleaved stereo, each channel through a
    // converter state of its own.
    int32_t resample(const uint8_t* samples, uint32_t byteCount, uint8_t* outputData,
                     uint32_t outputSize, uint32_t* written, uint32_t inputRate,
                     uint32_t outputRate, uint32_t channels = 1);
    int32_t configureResampler(const ResamplerConfig* config, uint32_t channels = 1);
    void releaseBuffers();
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

private:
    uint8_t* work_;
    uint32_t workCapacity_;
    uint32_t workLength_;
    ResamplerConfig cachedConfig_;
    ResamplerMemory resamplerMemory_;
    ResamplerState* resampler_[2];
    uint32_t cachedChannels_;
    uint64_t setupCount_ = 0;
    AudioKernels kernels_;
    ResamplerPhaseTable phaseTable_;
};

}  // namespace vantrel
