#include "audio/audio_engine.h"

#include <cstring>

#include "platform/companion.h"
#include "platform/cpu.h"
#include "platform/fpenv.h"

namespace vantrel {
namespace {

constexpr uint32_t kWorkAlignment = 64;
// The work buffer is 16 times the input; 2^28 bytes and more would wrap.
constexpr uint32_t kLargestInput = (1u << 28) - 1;

uint32_t bytesPerSample(uint32_t format) { return format == AUDIO_FORMAT_S16 ? 2 : 4; }
uint32_t channelCount(uint32_t mode) { return mode == CHANNEL_MODE_STEREO ? 2 : 1; }

int16_t s32ToS16(int32_t sample) {
    // 32767 * 2^-31 is exact in single precision; |result| <= 32767, so the
    // truncation is always defined.
    const float scale = 32767.0f / 2147483648.0f;
    return static_cast<int16_t>(static_cast<float>(sample) * scale);
}

int16_t f32ToS16(float sample) {
    const float v = sample * 32767.0f;
    if (v != v) return 0;  // NaN
    // Infinities and every other value outside the range clamp.
    if (v > 32767.0f) return 32767;
    if (v < -32768.0f) return -32768;
    return static_cast<int16_t>(v);
}

uint32_t roundUp(uint32_t v, uint32_t to) { return (v + to - 1) / to * to; }

}  // namespace

int32_t validateAudioFrame(const AudioFrame* frame) {
    if (!frame || !frame->data || frame->size == 0) return RESULT_INVALID_PARAM;
    if (frame->channelMode > CHANNEL_MODE_STEREO) return RESULT_INVALID_PARAM;
    if (frame->sampleRate < 8000 || frame->sampleRate > 48000) return RESULT_INVALID_PARAM;
    if (frame->format < AUDIO_FORMAT_S16 || frame->format > AUDIO_FORMAT_F32) return RESULT_UNSUPPORTED;
    return RESULT_OK;
}

AudioEngine::AudioEngine() : AudioEngine(detectCpuFlags()) {}

AudioEngine::AudioEngine(uint32_t cpuFlags) : kernels_(selectAudioKernels(cpuFlags)) {
    reset();
    phaseTable_.usable = 0;
}

AudioEngine::~AudioEngine() {
    releaseBuffers();
    reset();
}

void AudioEngine::reset() {
    work_ = nullptr;
    workCapacity_ = 0;
    workLength_ = 0;
    resampler_[0] = resampler_[1] = nullptr;
    cachedChannels_ = 0;
    ZT_ZeroMemory(&cachedConfig_, sizeof cachedConfig_);
    ZT_ZeroMemory(&resamplerMemory_, sizeof resamplerMemory_);
}

void AudioEngine::releaseBuffers() {
    if (resamplerMemory_.block) ZT_Aligned_Free(resamplerMemory_.block);
    resamplerMemory_.block = nullptr;
    resampler_[0] = resampler_[1] = nullptr;
    if (work_) ZT_Aligned_Free(work_);
    work_ = nullptr;
}

int32_t AudioEngine::prepareWorkBuffer(uint32_t bytes) {
    if (!work_ || workCapacity_ < bytes) {
        if (work_) ZT_Aligned_Free(work_);
        work_ = nullptr;
        workCapacity_ = 0;
        void* block = ZT_Aligned_Malloc(bytes, kWorkAlignment);
        if (!block) return RESULT_NO_MEMORY;
        work_ = static_cast<uint8_t*>(block);
        workCapacity_ = bytes;
    }
    ZT_ZeroMemory(work_, workCapacity_);
    workLength_ = 0;
    return RESULT_OK;
}

int32_t AudioEngine::convertSampleFormat(uint8_t* buffer, uint32_t capacity, uint32_t* length,
                                         uint32_t inputFormat, uint32_t outputFormat) {
    if (!buffer || !length || capacity == 0 || outputFormat != AUDIO_FORMAT_S16 || *length > capacity)
        return RESULT_INVALID_PARAM;
    if (inputFormat != AUDIO_FORMAT_S32 && inputFormat != AUDIO_FORMAT_F32) return RESULT_UNSUPPORTED;
    const uint32_t count = *length / 4;
    // In place from the front: sample i lands on bytes 2i, 2i+1, which sample
    // i's own read has already passed.  Round to nearest whatever the host
    // thread's mode.
    ScopedFloatEnvironment fpenv;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t bytes[4];
        std::memcpy(bytes, buffer + 4 * i, 4);
        int16_t r;
        if (inputFormat == AUDIO_FORMAT_S32) {
            int32_t v;
            std::memcpy(&v, bytes, 4);
            r = s32ToS16(v);
        } else {
            float v;
            std::memcpy(&v, bytes, 4);
            r = f32ToS16(v);
        }
        std::memcpy(buffer + 2 * i, &r, 2);
    }
    *length /= 2;
    return RESULT_OK;
}

int32_t AudioEngine::convertChannels(uint8_t* buffer, uint32_t capacity, uint32_t* length,
                                     uint32_t inputMode, uint32_t outputMode) {
    if (!buffer || !length || capacity == 0 || *length > capacity) return RESULT_INVALID_PARAM;
    if (inputMode > CHANNEL_MODE_STEREO || outputMode > CHANNEL_MODE_STEREO) return RESULT_INVALID_PARAM;
    int16_t* s = reinterpret_cast<int16_t*>(buffer);
    if (inputMode == CHANNEL_MODE_STEREO) {
        if (outputMode == CHANNEL_MODE_STEREO) return RESULT_UNSUPPORTED;
        const uint32_t pairs = *length / 4;
        const uint32_t pick = outputMode == CHANNEL_MODE_MONO_RIGHT ? 1 : 0;
        for (uint32_t i = 0; i < pairs; ++i) s[i] = s[2 * i + pick];
        *length /= 2;
        return RESULT_OK;
    }
    if (outputMode != CHANNEL_MODE_STEREO) return RESULT_OK;
    if (*length > capacity / 2) return RESULT_INVALID_PARAM;
    // From the back, so every sample is read before its slot is written.
    for (uint32_t i = *length / 2; i-- > 0;) {
        const int16_t v = s[i];
        s[2 * i] = v;
        s[2 * i + 1] = v;
    }
    *length *= 2;
    return RESULT_OK;
}

int32_t AudioEngine::process(const AudioFrame* input, AudioFrame* output) {
    int32_t r = validateAudioFrame(input);
    if (r != RESULT_OK) return r;
    r = validateAudioFrame(output);
    if (r != RESULT_OK) return r;
    if (output->format != AUDIO_FORMAT_S16) return RESULT_UNSUPPORTED;
    if (input->size > kLargestInput) return RESULT_UNSUPPORTED;
    // Only whole sample frames (one sample per input channel) are carried; a
    // trailing partial one is dropped, and an input without one is refused.
    const uint32_t frameBytes = bytesPerSample(input->format) * channelCount(input->channelMode);
    const uint32_t usable = input->size - input->size % frameBytes;
    if (usable == 0) return RESULT_INVALID_PARAM;

    r = prepareWorkBuffer(16 * input->size);
    if (r != RESULT_OK) return r;
    ZT_MemoryCopy(work_, input->data, usable);
    workLength_ = usable;
    if (input->format != AUDIO_FORMAT_S16) {
        r = convertSampleFormat(work_, workCapacity_, &workLength_, input->format, output->format);
        if (r != RESULT_OK) return r;
    }
    const bool bothSingle = input->channelMode != CHANNEL_MODE_STEREO &&
                            output->channelMode != CHANNEL_MODE_STEREO;
    if (input->channelMode != output->channelMode && !bothSingle) {
        r = convertChannels(work_, workCapacity_, &workLength_, input->channelMode, output->channelMode);
        if (r != RESULT_OK) return r;
    }
    if (input->sampleRate == output->sampleRate) {
        if (output->size < workLength_) return RESULT_BUFFER_TOO_SMALL;
        ZT_MemoryCopy(output->data, work_, workLength_);
        output->size = workLength_;
        return RESULT_OK;
    }
    uint32_t written = 0;
    r = resample(work_, workLength_, static_cast<uint8_t*>(output->data), output->size, &written,
                 input->sampleRate, output->sampleRate, channelCount(output->channelMode));
    if (r != RESULT_OK) return r;
    output->size = written;
    return RESULT_OK;
}

int32_t AudioEngine::configureResampler(const ResamplerConfig* config, uint32_t channels) {
    if (!config || (channels != 1 && channels != 2)) return RESULT_INVALID_PARAM;
    if (cachedConfig_.mode == config->mode && cachedConfig_.sampleCount == config->sampleCount &&
        cachedConfig_.inputRate == config->inputRate &&
        cachedConfig_.outputRate == config->outputRate && cachedChannels_ == channels &&
        resamplerMemory_.block)
        return RESULT_OK;

    resampler_[0] = resampler_[1] = nullptr;
    ResamplerConfig next = *config;
    ResamplerMemory descriptor{nullptr, 0, 0};
    if (resamplerGetMemorySize(&next, &descriptor) != RESAMPLER_OK) return RESULT_INVALID_PARAM;
    // Stereo: two converter regions on 128-byte boundaries, then room for the
    // right channel's output before it is interleaved.
    const uint32_t stride = roundUp(descriptor.blockSize, RESAMPLER_ALIGNMENT);
    const uint32_t total = channels == 1 ? descriptor.blockSize : 2 * stride + next.outputBytes;
    if (total > resamplerMemory_.blockSize || !resamplerMemory_.block) {
        if (resamplerMemory_.block) ZT_Aligned_Free(resamplerMemory_.block);
        // Until the allocation succeeds there is no block and no recorded
        // size, so a later call of any size sets up from the start.
        resamplerMemory_ = ResamplerMemory{nullptr, 0, RESAMPLER_ALIGNMENT};
        void* block = ZT_Aligned_Malloc(total, RESAMPLER_ALIGNMENT);
        if (!block) return RESULT_NO_MEMORY;
        ZT_ZeroMemory(block, total);
        resamplerMemory_.block = block;
        resamplerMemory_.blockSize = total;
    }
    cachedConfig_ = next;
    cachedChannels_ = channels;
    ++setupCount_;
    for (uint32_t c = 0; c < channels; ++c) {
        const ResamplerMemory region{static_cast<uint8_t*>(resamplerMemory_.block) + c * stride,
                                     descriptor.blockSize, RESAMPLER_ALIGNMENT};
        ResamplerState* state = nullptr;
        if (resamplerInit(&cachedConfig_, &region, &state) != RESAMPLER_OK || !state) {
            resampler_[0] = resampler_[1] = nullptr;
            return RESULT_NO_MEMORY;
        }
        resampler_[c] = state;
    }
    if (kernels_.usesPhaseTable) buildResamplerPhaseTable(*resampler_[0], &phaseTable_);
    return RESULT_OK;
}

int32_t AudioEngine::resample(const uint8_t* samples, uint32_t byteCount, uint8_t* outputData,
                              uint32_t outputSize, uint32_t* written, uint32_t inputRate,
                              uint32_t outputRate, uint32_t channels) {
    // The set-up computes its steps in double precision: in the host's
    // rounding mode they could come out otherwise, and the host's flags stay.
    ScopedFloatEnvironment fpenv;
    if (!samples || !outputData || !written || byteCount == 0 || outputSize == 0)
        return RESULT_INVALID_PARAM;
    if (channels != 1 && channels != 2) return RESULT_INVALID_PARAM;
    const uint32_t n = byteCount / (2 * channels);
    // Less than one whole sample a channel: nothing for the converter, and
    // its state is kept.
    if (n == 0) return RESULT_INVALID_PARAM;
    ResamplerConfig config{RESAMPLER_MODE_SMALL, n, inputRate, outputRate, 0, 0};
    {
        // Too many samples for the time register: refused while the
        // converter is still as it was.
        ResamplerConfig probe = config;
        ResamplerMemory descriptor{nullptr, 0, 0};
        if (resamplerGetMemorySize(&probe, &descriptor) == RESAMPLER_ERR_TOO_MANY_SAMPLES)
            return RESULT_UNSUPPORTED;
    }
    int32_t r = configureResampler(&config, channels);
    if (r != RESULT_OK) return r;
    const uint32_t outputBytes = cachedConfig_.outputBytes;
    if (uint64_t(outputBytes) * channels > outputSize) return RESULT_BUFFER_TOO_SMALL;

    if (channels == 1) {
        ResamplerCall call{reinterpret_cast<const int16_t*>(samples),
                           reinterpret_cast<int16_t*>(outputData), 0};
        const uint32_t status = resamplerProcess(resampler_[0], &call, kernels_, &phaseTable_);
        if (status == RESAMPLER_NEED_INPUT) return RESULT_NEED_MORE_INPUT;
        if (status != RESAMPLER_OK) return RESULT_UNSUPPORTED;
        *written = 2 * call.producedCount;
        return RESULT_OK;
    }

    // Stereo: the two channels side by side behind the interleaved samples
    // (the work buffer holds at least 8n bytes), the left output straight
    // into the caller's buffer, the right one into the converter block.
    if (samples != work_ || uint64_t(8) * n > workCapacity_) return RESULT_INVALID_PARAM;
    int16_t* left = reinterpret_cast<int16_t*>(work_ + 4 * size_t(n));
    int16_t* right = left + n;
    const int16_t* interleaved = reinterpret_cast<const int16_t*>(samples);
    for (uint32_t i = 0; i < n; ++i) {
        left[i] = interleaved[2 * i];
        right[i] = interleaved[2 * i + 1];
    }
    int16_t* out = reinterpret_cast<int16_t*>(outputData);
    int16_t* rightOut = reinterpret_cast<int16_t*>(static_cast<uint8_t*>(resamplerMemory_.block) +
                                                   resamplerMemory_.blockSize - outputBytes);
    ResamplerCall callLeft{left, out, 0};
    ResamplerCall callRight{right, rightOut, 0};
    const uint32_t statusLeft = resamplerProcess(resampler_[0], &callLeft, kernels_, &phaseTable_);
    const uint32_t statusRight = resamplerProcess(resampler_[1], &callRight, kernels_, &phaseTable_);
    // Both states see the same counts, so they always agree.
    if (statusLeft != statusRight || callLeft.producedCount != callRight.producedCount)
        return RESULT_UNSUPPORTED;
    if (statusLeft == RESAMPLER_NEED_INPUT) return RESULT_NEED_MORE_INPUT;
    if (statusLeft != RESAMPLER_OK) return RESULT_UNSUPPORTED;
    const uint32_t m = callLeft.producedCount;
    // Interleave from the back: left sample k moves to 2k >= k, after every
    // left sample above k has moved.
    // The host's buffer may sit at any address: 16-bit moves go by memcpy.
    uint8_t* bytes = outputData;
    for (uint32_t k = m; k-- > 0;) {
        std::memmove(bytes + 4 * size_t(k), bytes + 2 * size_t(k), 2);
        std::memcpy(bytes + 4 * size_t(k) + 2, rightOut + k, 2);
    }
    *written = 4 * m;
    return RESULT_OK;
}

}  // namespace vantrel
