/* Two audio jobs through one context.
 *  1. Equal rates, one call: 48 kHz stereo float to 16-bit mono (left).
 *  2. A stream from 44100 Hz to 48000 Hz, mono 16-bit, in calls of 10 ms:
 *     every call carries the same number of samples (a change would set the
 *     converter up again and lose what it holds); the output runs one call
 *     late, so the first call answers RESULT_NEED_MORE_INPUT; at the end,
 *     calls of silence flush it and the output is trimmed to
 *     round(frames * out / in) samples. */
#include <math.h>
#include <stdlib.h>

#include "example_common.h"

enum { IN_RATE = 44100, OUT_RATE = 48000, CALL = 441 /* 10 ms */, CALLS = 100 };

static int convertFloatStereo(VantrelHandle h) {
    float in[2 * 480];
    int16_t out[480];
    AudioFrame src = {AUDIO_FORMAT_F32, in, sizeof in, CHANNEL_MODE_STEREO, 48000};
    AudioFrame dst = {AUDIO_FORMAT_S16, out, sizeof out, CHANNEL_MODE_MONO_LEFT, 48000};
    int i;
    int32_t r;
    for (i = 0; i < 480; ++i) {
        in[2 * i] = 0.5f * (float)sin(i * 0.1);
        in[2 * i + 1] = -1.0f;
    }
    r = Vantrel_PCMResample(h, &src, &dst);
    if (r != RESULT_OK) return reportFailure("Vantrel_PCMResample (format and channels)", r);
    printf("F32 stereo -> S16 left: %u bytes in, %u bytes out, sample 10 = %d\n", src.size, dst.size, out[10]);
    return 0;
}

static int resampleStream(VantrelHandle h) {
    /* What one call may write: 2 * trunc(CALL * out / in + 10) bytes. */
    const uint32_t capacity = 2 * (uint32_t)((double)CALL * OUT_RATE / IN_RATE + 10);
    const uint32_t frames = CALL * CALLS;
    const uint32_t wanted = (uint32_t)floor((double)frames * OUT_RATE / IN_RATE + 0.5);
    int16_t in[CALL];
    int16_t* out = malloc(capacity);
    uint32_t produced = 0, fed = 0;
    int call, late = 0;
    if (!out) return 1;
    for (call = 0; produced < wanted && call < 2 * CALLS; ++call) {
        AudioFrame src = {AUDIO_FORMAT_S16, in, sizeof in, CHANNEL_MODE_MONO_LEFT, IN_RATE};
        AudioFrame dst = {AUDIO_FORMAT_S16, out, capacity, CHANNEL_MODE_MONO_LEFT, OUT_RATE};
        int i;
        int32_t r;
        /* A 1 kHz tone, then silence to flush what the converter holds. */
        for (i = 0; i < CALL; ++i, ++fed)
            in[i] = fed < frames ? (int16_t)(12000 * sin(2 * 3.14159265358979 * 1000 * fed / IN_RATE)) : 0;
        r = Vantrel_PCMResample(h, &src, &dst);
        if (r == RESULT_NEED_MORE_INPUT) {
            ++late; /* the samples are held; they come out of a later call */
            continue;
        }
        if (r != RESULT_OK) {
            free(out);
            return reportFailure("Vantrel_PCMResample (stream)", r);
        }
        /* A host would hand out[0 .. min(dst.size / 2, wanted - produced)) on. */
        produced += dst.size / 2 < wanted - produced ? dst.size / 2 : wanted - produced;
    }
    if (produced < wanted) {
        fprintf(stderr, "the stream came out short: %u of %u samples\n", produced, wanted);
        free(out);
        return 1;
    }
    printf(
        "44100 -> 48000 Hz: %u samples in %d calls of %d (%d answered RESULT_NEED_MORE_INPUT), "
        "%u samples out after the flush\n",
        frames, call, CALL, late, produced);
    free(out);
    return 0;
}

int main(void) {
    int failed;
    VantrelHandle h = Vantrel_New();
    if (!h) return reportFailure("Vantrel_New", RESULT_NO_MEMORY);
    failed = convertFloatStereo(h);
    failed |= resampleStream(h);
    Vantrel_Delete(h);
    return failed;
}
