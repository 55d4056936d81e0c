/* The audio steps: the decoder's samples as interleaved S16, S32 or F32 in
 * one or two channels (a host's job), then Vantrel_PCMResample to the
 * device's rate in calls of 10 ms. */
#include "player.h"

#include <libavutil/channel_layout.h>

static const char* formatName(uint32_t f) {
    return f == AUDIO_FORMAT_S16 ? "S16" : f == AUDIO_FORMAT_S32 ? "S32" : "F32";
}

/* What one call may write, per docs/api.md: 2 * trunc(n * out / in + 10)
 * bytes a channel for n input frames. */
static uint32_t callCapacity(uint32_t n, uint32_t in, uint32_t out, uint32_t channels) {
    return channels * 2 * (uint32_t)((uint64_t)n * out / in + 10);
}

static int plan(Sound* s, const AVFrame* frame) {
    const enum AVSampleFormat decoded = (enum AVSampleFormat)frame->format;
    const enum AVSampleFormat packed = av_get_packed_sample_fmt(decoded);
    const int channels = frame->ch_layout.nb_channels;
    enum AVSampleFormat target;
    char layout[64] = "?";
    av_channel_layout_describe(&frame->ch_layout, layout, sizeof layout);
    if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) /* FFmpeg says "1 channels" */
        snprintf(layout, sizeof layout, "%d channel%s", channels, channels == 1 ? "" : "s");
    s->decodedFormat = frame->format;
    s->decodedRate = frame->sample_rate;
    s->decodedChannels = channels;
    switch (packed) {
    case AV_SAMPLE_FMT_U8:
    case AV_SAMPLE_FMT_S16: s->inFormat = AUDIO_FORMAT_S16, target = AV_SAMPLE_FMT_S16; break;
    case AV_SAMPLE_FMT_S32:
    case AV_SAMPLE_FMT_S64: s->inFormat = AUDIO_FORMAT_S32, target = AV_SAMPLE_FMT_S32; break;
    default: s->inFormat = AUDIO_FORMAT_F32, target = AV_SAMPLE_FMT_FLT; break;
    }
    s->channels = channels >= 2 ? 2 : 1;
    s->sampleBytes = (uint32_t)av_get_bytes_per_sample(target);
    /* The converter takes 8000 to 48000 Hz: other rates are brought into
     * that range by the host first. */
    s->inRate = frame->sample_rate < 8000 ? 8000 : frame->sample_rate > 48000 ? 48000 : (uint32_t)frame->sample_rate;
    swr_free(&s->swr);
    if (channels > 2 || packed != target || s->inRate != (uint32_t)frame->sample_rate) {
        AVChannelLayout out, in;
        int r;
        av_channel_layout_default(&out, (int)s->channels);
        if (av_channel_layout_copy(&in, &frame->ch_layout) < 0) return -1;
        r = swr_alloc_set_opts2(&s->swr, &out, target, (int)s->inRate, &in, decoded, frame->sample_rate, 0, NULL);
        av_channel_layout_uninit(&in);
        if (r < 0 || swr_init(s->swr) < 0) {
            fail("libswresample cannot convert %s %s audio", av_get_sample_fmt_name(decoded), layout);
            return -1;
        }
    }
    s->callFrames = s->inRate / 100;
    av_freep(&s->pending);
    av_freep(&s->out);
    s->pending = av_malloc((size_t)s->callFrames * s->channels * s->sampleBytes);
    s->outCapacity = callCapacity(s->callFrames, s->inRate, s->outRate, s->outChannels);
    s->out = av_malloc(s->outCapacity);
    if (!s->pending || !s->out) {
        fail("out of memory");
        return -1;
    }
    s->pendingFrames = 0;
    say("audio: %d Hz %s %s, %s %s %s; Vantrel_PCMResample to %u Hz S16 %s in calls of %u frames", frame->sample_rate,
        layout, av_get_sample_fmt_name(decoded),
        s->swr                             ? "converted by libswresample to"
        : av_sample_fmt_is_planar(decoded) ? "interleaved by the player as"
                                           : "passed as",
        formatName(s->inFormat), s->channels == 2 ? "stereo" : "mono", s->outRate,
        s->outChannels == 2 ? "stereo" : "mono", s->callFrames);
    if (s->swr && (channels > 2 || s->inRate != (uint32_t)frame->sample_rate))
        say("audio: libswresample %s%s%u Hz first", channels > 2 ? "downmixes to stereo" : "",
            channels > 2 ? " at " : "resamples to ", s->inRate);
    return 0;
}

/* One call of callFrames input frames from s->pending.  At the end of the
 * stream only `limit` more frames are kept. */
static uint32_t modeOf(uint32_t channels) { return channels == 2 ? CHANNEL_MODE_STEREO : CHANNEL_MODE_MONO_LEFT; }

static int call(Sound* s, uint64_t limit) {
    AudioFrame in = {s->inFormat, s->pending, s->callFrames * s->channels * s->sampleBytes, modeOf(s->channels),
                     s->inRate};
    AudioFrame out = {AUDIO_FORMAT_S16, s->out, s->outCapacity, modeOf(s->outChannels), s->outRate};
    double start = nowSeconds();
    uint32_t frames;
    int32_t r = Vantrel_PCMResample(s->vantrel, &in, &out);
    s->librarySeconds += nowSeconds() - start;
    s->pendingFrames = 0;
    /* The first call after a set-up (and, rarely, a later one) has no output
     * yet: its samples come out of the next call. */
    if (r == RESULT_NEED_MORE_INPUT) return 0;
    if (r != RESULT_OK) {
        fail("Vantrel_PCMResample %u Hz to %u Hz: %s (%d)", s->inRate, s->outRate, resultName(r), (int)r);
        return -1;
    }
    frames = out.size / (2 * s->outChannels);
    if (frames > limit) frames = (uint32_t)limit;
    s->deliver(s->opaque, s->out, frames);
    s->producedFrames += frames;
    return 0;
}

/* Whole calls of interleaved samples; the rest waits for the next frame. */
static int feed(Sound* s, const uint8_t* samples, uint32_t frames) {
    const uint32_t frameBytes = s->channels * s->sampleBytes;
    s->fedFrames += frames;
    while (frames > 0) {
        uint32_t n = s->callFrames - s->pendingFrames;
        if (n > frames) n = frames;
        memcpy(s->pending + (size_t)s->pendingFrames * frameBytes, samples, (size_t)n * frameBytes);
        s->pendingFrames += n;
        samples += (size_t)n * frameBytes;
        frames -= n;
        if (s->pendingFrames == s->callFrames && call(s, UINT64_MAX) < 0) return -1;
    }
    return 0;
}

static int reserve(Sound* s, size_t bytes) {
    if (s->convertedCapacity >= bytes) return 0;
    av_freep(&s->converted);
    s->converted = av_malloc(bytes);
    s->convertedCapacity = s->converted ? bytes : 0;
    return s->converted ? 0 : -1;
}

int soundTake(Sound* s, const AVFrame* frame, double time) {
    const int n = frame->nb_samples;
    if (frame->format != s->decodedFormat || frame->sample_rate != s->decodedRate ||
        frame->ch_layout.nb_channels != s->decodedChannels) {
        /* The stream's parameters change: end what came before, start anew. */
        if (s->decodedChannels && (soundFlush(s) < 0 || soundRestart(s) < 0)) return -1;
        if (plan(s, frame) < 0) return -1;
    }
    if (!s->started) {
        s->origin = time > 0 ? time : 0;
        s->started = 1;
    }
    if (n <= 0) return 0;
    if (s->swr) {
        int room = swr_get_out_samples(s->swr, n), got;
        uint8_t* planes[1];
        if (reserve(s, (size_t)room * s->channels * s->sampleBytes) < 0) return -1;
        planes[0] = s->converted;
        got = swr_convert(s->swr, planes, room, (const uint8_t**)frame->extended_data, n);
        if (got < 0) {
            fail("libswresample cannot convert the audio");
            return -1;
        }
        return feed(s, s->converted, (uint32_t)got);
    }
    if (s->channels == 2 && av_sample_fmt_is_planar((enum AVSampleFormat)frame->format)) {
        /* Left and right planes into L, R pairs. */
        const size_t b = s->sampleBytes;
        int i;
        if (reserve(s, (size_t)n * 2 * b) < 0) return -1;
        for (i = 0; i < n; ++i) {
            memcpy(s->converted + (2 * (size_t)i) * b, frame->extended_data[0] + (size_t)i * b, b);
            memcpy(s->converted + (2 * (size_t)i + 1) * b, frame->extended_data[1] + (size_t)i * b, b);
        }
        return feed(s, s->converted, (uint32_t)n);
    }
    return feed(s, frame->extended_data[0], (uint32_t)n);
}

int soundFlush(Sound* s) {
    uint64_t wanted;
    int calls = 0;
    if (!s->started || s->callFrames == 0) return 0;
    if (s->swr) { /* what libswresample still holds */
        int room = swr_get_out_samples(s->swr, 0), got;
        uint8_t* planes[1];
        if (room > 0 && reserve(s, (size_t)room * s->channels * s->sampleBytes) == 0) {
            planes[0] = s->converted;
            got = swr_convert(s->swr, planes, room, NULL, 0);
            if (got > 0 && feed(s, s->converted, (uint32_t)got) < 0) return -1;
        }
    }
    /* No flush call: calls of silence until round(fed * out / in) frames
     * have come out, the rest dropped. */
    wanted = (s->fedFrames * s->outRate * 2 + s->inRate) / (2 * (uint64_t)s->inRate);
    while (s->producedFrames < wanted && calls++ < 100) {
        const uint32_t frameBytes = s->channels * s->sampleBytes;
        memset(s->pending + (size_t)s->pendingFrames * frameBytes, 0,
               (size_t)(s->callFrames - s->pendingFrames) * frameBytes);
        if (call(s, wanted - s->producedFrames) < 0) return -1;
    }
    return 0;
}

int soundRestart(Sound* s) {
    s->pendingFrames = 0;
    s->fedFrames = s->producedFrames = 0;
    s->started = 0;
    if (s->swr) swr_init(s->swr);
    /* A call of another size sets the converter up afresh, dropping what it
     * holds; the next call of the usual size sets it up again. */
    if (s->callFrames > 1 && s->inRate != s->outRate) {
        AudioFrame in = {s->inFormat, s->pending, (s->callFrames / 2) * s->channels * s->sampleBytes,
                         modeOf(s->channels), s->inRate};
        AudioFrame out = {AUDIO_FORMAT_S16, s->out, s->outCapacity, modeOf(s->outChannels), s->outRate};
        int32_t r;
        memset(s->pending, 0, (size_t)s->callFrames * s->channels * s->sampleBytes);
        r = Vantrel_PCMResample(s->vantrel, &in, &out);
        if (r != RESULT_OK && r != RESULT_NEED_MORE_INPUT) {
            fail("Vantrel_PCMResample %u Hz to %u Hz: %s (%d)", s->inRate, s->outRate, resultName(r), (int)r);
            return -1;
        }
    }
    return 0;
}

double soundEndTime(const Sound* s) { return s->origin + (double)s->producedFrames / s->outRate; }

void soundFree(Sound* s) {
    swr_free(&s->swr);
    av_freep(&s->pending);
    av_freep(&s->converted);
    av_freep(&s->out);
}
