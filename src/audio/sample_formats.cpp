#include "audio/sample_formats.h"

#include <cstring>

#include "platform/fpenv.h"
#include "vantrel.h"

namespace vantrel {
namespace {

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

}  // namespace

uint32_t bytesPerSample(uint32_t format) { return format == AUDIO_FORMAT_S16 ? 2 : 4; }
uint32_t channelCount(uint32_t mode) { return mode == CHANNEL_MODE_STEREO ? 2 : 1; }

int32_t convertSampleFormat(uint8_t* buffer, uint32_t capacity, uint32_t* length, uint32_t inputFormat,
                            uint32_t outputFormat) {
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

int32_t convertChannels(uint8_t* buffer, uint32_t capacity, uint32_t* length, uint32_t inputMode, uint32_t outputMode) {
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

}  // namespace vantrel
