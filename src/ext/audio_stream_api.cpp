#include "ext/ext_export.h"
#include "vantrel_ext.h"

// Placeholders until the stream lands: every stream is refused.

VANTREL_EXT_API void vantrel_audio_config_init(VantrelAudioConfig* config, uint32_t inputRate, uint32_t outputRate,
                                               uint32_t channels) {
    if (!config) return;
    *config = VantrelAudioConfig{};
    config->structSize = sizeof(VantrelAudioConfig);
    config->inputRate = inputRate;
    config->outputRate = outputRate;
    config->channels = channels;
    config->inputFormat = AUDIO_FORMAT_S16;
    config->outputFormat = AUDIO_FORMAT_S16;
    config->quality = VANTREL_QUALITY_HIGH;
}

VANTREL_EXT_API int32_t vantrel_audio_stream_new(const VantrelAudioConfig*, VantrelAudioStream** stream) {
    if (stream) *stream = nullptr;
    return RESULT_UNSUPPORTED;
}

VANTREL_EXT_API void vantrel_audio_stream_free(VantrelAudioStream*) {}

VANTREL_EXT_API int32_t vantrel_audio_stream_max_output(const VantrelAudioStream*, uint32_t, uint32_t*) {
    return RESULT_INVALID_PARAM;
}

VANTREL_EXT_API int32_t vantrel_audio_stream_process(VantrelAudioStream*, const void*, uint32_t, void*, uint32_t,
                                                     uint32_t*) {
    return RESULT_INVALID_PARAM;
}

VANTREL_EXT_API int32_t vantrel_audio_stream_flush(VantrelAudioStream*, void*, uint32_t, uint32_t*) {
    return RESULT_INVALID_PARAM;
}

VANTREL_EXT_API int32_t vantrel_audio_stream_reset(VantrelAudioStream*) { return RESULT_INVALID_PARAM; }

VANTREL_EXT_API int32_t vantrel_audio_stream_latency(const VantrelAudioStream*, uint32_t*) {
    return RESULT_INVALID_PARAM;
}
