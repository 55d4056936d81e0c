#include "audio/audio_engine.h"

#include "platform/cpu.h"

namespace vantrel {

int32_t validateAudioFrame(const AudioFrame* frame) {
    if (!frame || !frame->data || frame->size == 0) return RESULT_INVALID_PARAM;
    if (frame->channelMode > CHANNEL_MODE_STEREO) return RESULT_INVALID_PARAM;
    if (frame->sampleRate < 8000 || frame->sampleRate > 48000) return RESULT_INVALID_PARAM;
    if (frame->format < AUDIO_FORMAT_S16 || frame->format > AUDIO_FORMAT_F32) return RESULT_UNSUPPORTED;
    return RESULT_OK;
}

AudioEngine::AudioEngine() : AudioEngine(detectCpuFlags()) {}
AudioEngine::AudioEngine(uint32_t) {}
AudioEngine::~AudioEngine() {}

// The conversion lands separately.
int32_t AudioEngine::process(const AudioFrame* input, AudioFrame* output) {
    int32_t r = validateAudioFrame(input);
    if (r != RESULT_OK) return r;
    r = validateAudioFrame(output);
    if (r != RESULT_OK) return r;
    return RESULT_UNSUPPORTED;
}

}  // namespace vantrel
