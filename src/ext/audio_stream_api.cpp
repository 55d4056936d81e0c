/*
 * Gives C callers vantrel::AudioStream through an opaque handle and integer result codes. A config
 * is initialised first, because creation refuses one whose structSize does not match; the handle
 * that creation hands out then serves the other stream calls until it is freed. These wrappers
 * check the pointers they use themselves and leave the remaining arguments to the stream's own
 * methods.
 */
#include "audio/stream/audio_stream.h"
#include "ext/ext_export.h"
#include "platform/cpu.h"
#include "vantrel_ext.h"

// The handle is the stream itself.
namespace {

// The cast is valid only for a handle made by the opposite cast in vantrel_audio_stream_new.
vantrel::AudioStream* impl(VantrelAudioStream* stream) { return reinterpret_cast<vantrel::AudioStream*>(stream); }
const vantrel::AudioStream* impl(const VantrelAudioStream* stream) {
    return reinterpret_cast<const vantrel::AudioStream*>(stream);
}

}  // namespace

VANTREL_EXT_API void vantrel_audio_config_init(VantrelAudioConfig* config, uint32_t inputRate, uint32_t outputRate,
                                               uint32_t channels) {
    if (!config) return;
    *config = VantrelAudioConfig{};
    // Set after the record is cleared, since vantrel_audio_stream_new compares this value before
    // it reads the other fields.
    config->structSize = sizeof(VantrelAudioConfig);
    config->inputRate = inputRate;
    config->outputRate = outputRate;
    config->channels = channels;
    // Formats and quality are defaults that a caller may change before creation; the rates and
    // channels above are stored unchecked.
    config->inputFormat = AUDIO_FORMAT_S16;
    config->outputFormat = AUDIO_FORMAT_S16;
    config->quality = VANTREL_QUALITY_HIGH;
}

VANTREL_EXT_API int32_t vantrel_audio_stream_new(const VantrelAudioConfig* config, VantrelAudioStream** stream) {
    if (!stream) return RESULT_INVALID_PARAM;
    *stream = nullptr;
    if (!config || config->structSize != sizeof(VantrelAudioConfig)) return RESULT_INVALID_PARAM;
    // The values go in by position, so their order must match StreamConfig's.
    const vantrel::StreamConfig c{config->inputRate,   config->outputRate,   config->channels,
                                  config->inputFormat, config->outputFormat, config->quality};
    vantrel::AudioStream* created = nullptr;
    const int32_t r = vantrel::AudioStream::create(c, vantrel::detectCpuFlags(), &created);
    // On failure the caller's handle stays null from the top of the function, and freeing that
    // null does nothing.
    if (r == RESULT_OK) *stream = reinterpret_cast<VantrelAudioStream*>(created);
    return r;
}

VANTREL_EXT_API void vantrel_audio_stream_free(VantrelAudioStream* stream) { delete impl(stream); }

VANTREL_EXT_API int32_t vantrel_audio_stream_max_output(const VantrelAudioStream* stream, uint32_t inputFrames,
                                                        uint32_t* outputFrames) {
    if (!stream || !outputFrames) return RESULT_INVALID_PARAM;
    *outputFrames = impl(stream)->maxOutput(inputFrames);
    return RESULT_OK;
}

VANTREL_EXT_API int32_t vantrel_audio_stream_process(VantrelAudioStream* stream, const void* input,
                                                     uint32_t inputFrames, void* output, uint32_t outputCapacity,
                                                     uint32_t* outputFrames) {
    if (!stream) return RESULT_INVALID_PARAM;
    // Only the handle is checked here; the buffers, counts and outputFrames reach the stream as
    // given, and its result is returned unchanged.
    return impl(stream)->process(input, inputFrames, output, outputCapacity, outputFrames);
}

VANTREL_EXT_API int32_t vantrel_audio_stream_flush(VantrelAudioStream* stream, void* output, uint32_t outputCapacity,
                                                   uint32_t* outputFrames) {
    if (!stream) return RESULT_INVALID_PARAM;
    return impl(stream)->flush(output, outputCapacity, outputFrames);
}

VANTREL_EXT_API int32_t vantrel_audio_stream_reset(VantrelAudioStream* stream) {
    if (!stream) return RESULT_INVALID_PARAM;
    impl(stream)->reset();
    return RESULT_OK;
}

VANTREL_EXT_API int32_t vantrel_audio_stream_latency(const VantrelAudioStream* stream, uint32_t* frames) {
    if (!stream || !frames) return RESULT_INVALID_PARAM;
    *frames = impl(stream)->latency();
    return RESULT_OK;
}
