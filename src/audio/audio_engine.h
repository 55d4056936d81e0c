#pragma once

#include <cstdint>

#include "vantrel.h"

namespace vantrel {

int32_t validateAudioFrame(const AudioFrame* frame);

// The per-context audio worker.
class AudioEngine {
public:
    AudioEngine();
    explicit AudioEngine(uint32_t cpuFlags);
    ~AudioEngine();
    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;

    int32_t process(const AudioFrame* input, AudioFrame* output);
};

}  // namespace vantrel
