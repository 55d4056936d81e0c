/* An audio stream of the extended API: 44.1 kHz stereo float to 48 kHz
 * stereo, in calls of any size (here a varying pattern, one of them empty),
 * with the high quality; the flush at the end writes the filter's tail, so
 * the stream gives round(frames * 48000 / 44100) frames in all.  Then the
 * same input through the compatible quality, whose output the seven exports
 * give byte for byte when fed in equal calls. */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include "vantrel_ext.h"

enum { IN_RATE = 44100, OUT_RATE = 48000, CHANNELS = 2, FRAMES = 44100 };

static int fail(const char* what, int32_t r) {
    fprintf(stderr, "%s: %s (%d)\n", what, vantrel_result_name(r), (int)r);
    return 1;
}

static int run(uint32_t quality, const float* in, uint32_t* total) {
    static const uint32_t sizes[] = {1, 441, 0, 1000, 37, 4096};
    VantrelAudioConfig config;
    VantrelAudioStream* stream = NULL;
    uint32_t capacity = 0, latency = 0, done = 0, frames = 0, k = 0;
    float* out;
    int32_t r;
    vantrel_audio_config_init(&config, IN_RATE, OUT_RATE, CHANNELS);
    config.inputFormat = AUDIO_FORMAT_F32;
    config.outputFormat = AUDIO_FORMAT_F32;
    config.quality = quality;
    r = vantrel_audio_stream_new(&config, &stream);
    if (r != RESULT_OK) return fail("vantrel_audio_stream_new", r);
    /* One buffer for the largest call; it bounds the flush as well. */
    vantrel_audio_stream_max_output(stream, 4096, &capacity);
    vantrel_audio_stream_latency(stream, &latency);
    out = malloc((size_t)capacity * CHANNELS * sizeof(float));
    if (!out) return 1;
    *total = 0;
    while (done < FRAMES) {
        uint32_t n = sizes[k++ % 6];
        if (n > FRAMES - done) n = FRAMES - done;
        r = vantrel_audio_stream_process(stream, in + (size_t)done * CHANNELS, n, out, capacity, &frames);
        if (r != RESULT_OK) return fail("vantrel_audio_stream_process", r);
        done += n;
        *total += frames; /* deliver out[0 .. frames * CHANNELS) here */
    }
    r = vantrel_audio_stream_flush(stream, out, capacity, &frames);
    if (r != RESULT_OK) return fail("vantrel_audio_stream_flush", r);
    *total += frames;
    printf("quality %u: latency %u frames, %u frames in all, the last %u from the flush\n", quality, latency, *total,
           frames);
    free(out);
    vantrel_audio_stream_free(stream);
    return 0;
}

int main(void) {
    const uint32_t wanted = (uint32_t)floor((double)FRAMES * OUT_RATE / IN_RATE + 0.5);
    float* in = malloc(sizeof(float) * FRAMES * CHANNELS);
    uint32_t total = 0, i;
    if (!in) return 1;
    for (i = 0; i < FRAMES; ++i) {
        in[2 * i] = 0.5f * (float)sin(2 * 3.14159265358979 * 1000 * i / IN_RATE);
        in[2 * i + 1] = 0.25f * (float)sin(2 * 3.14159265358979 * 440 * i / IN_RATE);
    }
    if (run(VANTREL_QUALITY_HIGH, in, &total)) return 1;
    if (total != wanted) {
        fprintf(stderr, "high quality: %u frames, expected %u\n", total, wanted);
        return 1;
    }
    /* The compatible quality keeps the exports' rounded time step: its total
     * follows that step, a few frames in a million off. */
    if (run(VANTREL_QUALITY_COMPATIBLE, in, &total)) return 1;
    free(in);
    return 0;
}
