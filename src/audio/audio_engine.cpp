#include "audio/audio_engine.h"

#include <cstring>

#include "audio/sample_formats.h"
#include "platform/companion.h"
#include "platform/cpu.h"
#include "platform/fpenv.h"

namespace vantrel {
namespace {

constexpr uint32_t kWorkAlignment = 64;
// The work buffer is 16 times the input; 2^28 bytes and more would wrap.
constexpr uint32_t kLargestInput = (1u << 28) - 1;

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

AudioEngine::AudioEngine(uint32_t cpuFlags) : kernels_(selectAudioKernels(cpuFlags)) { phaseTable_.usable = 0; }

AudioEngine::~AudioEngine() { reset(); }

void AudioEngine::reset() {
    if (resamplerMemory_.block) ZT_Aligned_Free(resamplerMemory_.block);
    resamplerMemory_ = ResamplerMemory{};
    resampler_[0] = resampler_[1] = nullptr;
    cachedConfig_ = ResamplerConfig{};
    cachedChannels_ = 0;
    filter_ = resamplerFilter_c;
    phaseTable_.usable = 0;
    if (work_) ZT_Aligned_Free(work_);
    work_ = nullptr;
    workCapacity_ = 0;
    workLength_ = 0;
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
        // Once, so the buffer never holds another owner's bytes.  A call
        // reads only what it has written itself (the input copy, then each
        // stage's output), so calls do not zero it again.
        ZT_ZeroMemory(work_, workCapacity_);
    }
    workLength_ = 0;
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
    const bool bothSingle = input->channelMode != CHANNEL_MODE_STEREO && output->channelMode != CHANNEL_MODE_STEREO;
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
    r = resample(static_cast<uint8_t*>(output->data), output->size, &written, input->sampleRate, output->sampleRate,
                 channelCount(output->channelMode));
    if (r != RESULT_OK) return r;
    output->size = written;
    return RESULT_OK;
}

int32_t AudioEngine::configureResampler(const ResamplerConfig& config, uint32_t channels) {
    if (cachedConfig_.mode == config.mode && cachedConfig_.sampleCount == config.sampleCount &&
        cachedConfig_.inputRate == config.inputRate && cachedConfig_.outputRate == config.outputRate &&
        cachedChannels_ == channels && resamplerMemory_.block)
        return RESULT_OK;

    ResamplerConfig next = config;
    ResamplerMemory descriptor{nullptr, 0, 0};
    // A refused configuration changes nothing: the stream so far goes on.
    const uint32_t sized = resamplerGetMemorySize(&next, &descriptor);
    if (sized == RESAMPLER_ERR_TOO_MANY_SAMPLES) return RESULT_UNSUPPORTED;
    if (sized != RESAMPLER_OK) return RESULT_INVALID_PARAM;

    resampler_[0] = resampler_[1] = nullptr;
    // Stereo: two converter regions on 128-byte boundaries, then room for the
    // two channels' outputs before they are interleaved.
    const uint32_t stride = roundUp(descriptor.blockSize, RESAMPLER_ALIGNMENT);
    const uint32_t total = channels == 1 ? descriptor.blockSize : 2 * stride + 2 * next.outputBytes;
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
        const ResamplerMemory region{static_cast<uint8_t*>(resamplerMemory_.block) + c * stride, descriptor.blockSize,
                                     RESAMPLER_ALIGNMENT};
        ResamplerState* state = nullptr;
        if (resamplerInit(&cachedConfig_, &region, &state) != RESAMPLER_OK || !state) {
            resampler_[0] = resampler_[1] = nullptr;
            return RESULT_NO_MEMORY;
        }
        resampler_[c] = state;
    }
    // The kernel is fixed here for every call of this configuration.
    phaseTable_.usable = 0;
    if (kernels_.usesPhaseTable()) buildResamplerPhaseTable(*resampler_[0], &phaseTable_);
    filter_ = chooseResamplerFilter(kernels_, *resampler_[0], phaseTable_);
    return RESULT_OK;
}

int32_t AudioEngine::resample(uint8_t* outputData, uint32_t outputSize, uint32_t* written, uint32_t inputRate,
                              uint32_t outputRate, uint32_t channels) {
    // The set-up computes its steps in double precision: in the host's
    // rounding mode they could come out otherwise, and the host's flags stay.
    ScopedFloatEnvironment fpenv;
    const uint32_t n = workLength_ / (2 * channels);
    // The stages before leave at least one sample a channel; without one the
    // converter would have nothing, and its state is kept.
    if (n == 0) return RESULT_INVALID_PARAM;
    const ResamplerConfig config{RESAMPLER_MODE_SMALL, n, inputRate, outputRate, 0, 0};
    int32_t r = configureResampler(config, channels);
    if (r != RESULT_OK) return r;
    const uint32_t outputBytes = cachedConfig_.outputBytes;
    if (uint64_t(outputBytes) * channels > outputSize) return RESULT_BUFFER_TOO_SMALL;

    if (channels == 1) {
        ResamplerCall call{reinterpret_cast<const int16_t*>(work_), reinterpret_cast<int16_t*>(outputData), 0};
        const uint32_t status = resamplerProcess(resampler_[0], &call, filter_, &phaseTable_, kernels_.moveSamples);
        if (status == RESAMPLER_NEED_INPUT) return RESULT_NEED_MORE_INPUT;
        if (status != RESAMPLER_OK) return RESULT_UNSUPPORTED;
        *written = 2 * call.producedCount;
        return RESULT_OK;
    }

    // Stereo: the two channels side by side behind the interleaved samples
    // (the work buffer is 16 times the input, at least 8n bytes), their
    // outputs at the end of the converter block.
    int16_t* left = reinterpret_cast<int16_t*>(work_ + 4 * size_t(n));
    int16_t* right = left + n;
    kernels_.splitStereo(reinterpret_cast<const int16_t*>(work_), left, right, n);
    int16_t* leftOut = reinterpret_cast<int16_t*>(static_cast<uint8_t*>(resamplerMemory_.block) +
                                                  resamplerMemory_.blockSize - 2 * outputBytes);
    int16_t* rightOut = leftOut + outputBytes / 2;
    ResamplerCall callLeft{left, leftOut, 0};
    ResamplerCall callRight{right, rightOut, 0};
    const uint32_t statusLeft = resamplerProcess(resampler_[0], &callLeft, filter_, &phaseTable_, kernels_.moveSamples);
    const uint32_t statusRight =
        resamplerProcess(resampler_[1], &callRight, filter_, &phaseTable_, kernels_.moveSamples);
    // Both states see the same counts, so they always agree.
    if (statusLeft != statusRight || callLeft.producedCount != callRight.producedCount) return RESULT_UNSUPPORTED;
    if (statusLeft == RESAMPLER_NEED_INPUT) return RESULT_NEED_MORE_INPUT;
    if (statusLeft != RESAMPLER_OK) return RESULT_UNSUPPORTED;
    const uint32_t m = callLeft.producedCount;
    kernels_.mergeStereo(leftOut, rightOut, outputData, m);
    *written = 4 * m;
    return RESULT_OK;
}

}  // namespace vantrel
