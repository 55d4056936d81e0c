/* The audio steps: the decoder's samples as interleaved S16, S32 or F32 in
 * one or two channels (a host's job), then the extended library's audio
 * stream to the device's rate, in calls of whatever the decoder gave. */
#include "player.h"

#include <libavutil/channel_layout.h>

static const char* formatName(uint32_t f) {
    return f == AUDIO_FORMAT_S16 ? "S16" : f == AUDIO_FORMAT_S32 ? "S32" : "F32";
}

static const char* qualityName(uint32_t q) {
    return q == VANTREL_QUALITY_COMPATIBLE ? "compatible" : q == VANTREL_QUALITY_INTERPOLATED ? "interpolated" : "high";
}

/* The most input frames one call takes; longer decoder frames are split. */
#define CALL_FRAMES 4096u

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
    /* The stream takes 8000 to 192000 Hz: other rates are brought into
     * that range by the host first. */
    s->inRate = frame->sample_rate < 8000 ? 8000 : frame->sample_rate > 192000 ? 192000 : (uint32_t)frame->sample_rate;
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
    vantrel_audio_stream_free(s->stream);
    s->stream = NULL;
    {
        VantrelAudioConfig config;
        int32_t r;
        vantrel_audio_config_init(&config, s->inRate, s->outRate, s->channels);
        config.inputFormat = s->inFormat;
        config.quality = s->quality;
        r = vantrel_audio_stream_new(&config, &s->stream);
        if (r == RESULT_OK) r = vantrel_audio_stream_max_output(s->stream, CALL_FRAMES, &s->outCapacity);
        if (r == RESULT_OK) r = vantrel_audio_stream_latency(s->stream, &s->latencyFrames);
        if (r != RESULT_OK) {
            fail("vantrel_audio_stream %u Hz to %u Hz: %s (%d)", s->inRate, s->outRate, resultName(r), (int)r);
            return -1;
        }
    }
    av_freep(&s->out);
    av_freep(&s->mapped);
    s->out = av_malloc((size_t)s->outCapacity * s->channels * 2);
    s->mapped = av_malloc((size_t)s->outCapacity * s->outChannels * 2);
    if (!s->out || !s->mapped) {
        fail("out of memory");
        return -1;
    }
    say("audio: %d Hz %s %s, %s %s %s; vantrel_audio_stream (%s) to %u Hz S16 %s, latency %u frames",
        frame->sample_rate, layout, av_get_sample_fmt_name(decoded),
        s->swr                             ? "converted by libswresample to"
        : av_sample_fmt_is_planar(decoded) ? "interleaved by the player as"
                                           : "passed as",
        formatName(s->inFormat), s->channels == 2 ? "stereo" : "mono", qualityName(s->quality), s->outRate,
        s->outChannels == 2 ? "stereo" : "mono", s->latencyFrames);
    if (s->swr && (channels > 2 || s->inRate != (uint32_t)frame->sample_rate))
        say("audio: libswresample %s%s%u Hz first", channels > 2 ? "downmixes to stereo" : "",
            channels > 2 ? " at " : "resamples to ", s->inRate);
    return 0;
}

/* The stream's output to the device's channels: a mono stream duplicated,
 * a stereo one's left kept (the stream's channels can change mid-file, the
 * device's cannot). */
static void deliver(Sound* s, uint32_t frames) {
    const int16_t* from = s->out;
    uint32_t i;
    if (frames == 0) return;
    if (s->channels != s->outChannels) {
        for (i = 0; i < frames; ++i) {
            if (s->outChannels == 2)
                s->mapped[2 * i] = s->mapped[2 * i + 1] = s->out[i];
            else
                s->mapped[i] = s->out[2 * i];
        }
        from = s->mapped;
    }
    s->deliver(s->opaque, from, frames);
    s->producedFrames += frames;
}

/* Interleaved samples into the stream, in calls of at most CALL_FRAMES:
 * each writes every frame it can. */
static int feed(Sound* s, const uint8_t* samples, uint32_t frames) {
    const uint32_t frameBytes = s->channels * s->sampleBytes;
    s->fedFrames += frames;
    while (frames > 0) {
        const uint32_t n = frames < CALL_FRAMES ? frames : CALL_FRAMES;
        const double start = nowSeconds();
        uint32_t written = 0;
        const int32_t r = vantrel_audio_stream_process(s->stream, samples, n, s->out, s->outCapacity, &written);
        s->librarySeconds += nowSeconds() - start;
        if (r != RESULT_OK) {
            fail("vantrel_audio_stream_process %u Hz to %u Hz: %s (%d)", s->inRate, s->outRate, resultName(r), (int)r);
            return -1;
        }
        deliver(s, written);
        samples += (size_t)n * frameBytes;
        frames -= n;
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
    uint32_t written = 0;
    int32_t r;
    double start;
    if (!s->started || !s->stream) return 0;
    if (s->swr) { /* what libswresample still holds */
        int room = swr_get_out_samples(s->swr, 0), got;
        uint8_t* planes[1];
        if (room > 0 && reserve(s, (size_t)room * s->channels * s->sampleBytes) == 0) {
            planes[0] = s->converted;
            got = swr_convert(s->swr, planes, room, NULL, 0);
            if (got > 0 && feed(s, s->converted, (uint32_t)got) < 0) return -1;
        }
    }
    /* The stream's tail: round(fed * out / in) frames in all. */
    start = nowSeconds();
    r = vantrel_audio_stream_flush(s->stream, s->out, s->outCapacity, &written);
    s->librarySeconds += nowSeconds() - start;
    if (r != RESULT_OK) {
        fail("vantrel_audio_stream_flush %u Hz to %u Hz: %s (%d)", s->inRate, s->outRate, resultName(r), (int)r);
        return -1;
    }
    deliver(s, written);
    return 0;
}

int soundRestart(Sound* s) {
    s->fedFrames = s->producedFrames = 0;
    s->started = 0;
    if (s->swr) swr_init(s->swr);
    /* After a seek the stream forgets what it holds. */
    if (s->stream && vantrel_audio_stream_reset(s->stream) != RESULT_OK) {
        fail("vantrel_audio_stream_reset failed");
        return -1;
    }
    return 0;
}

double soundEndTime(const Sound* s) { return s->origin + (double)s->producedFrames / s->outRate; }

double soundHeldTime(const Sound* s) { return s->stream ? (double)s->latencyFrames / s->outRate : 0; }

void soundFree(Sound* s) {
    vantrel_audio_stream_free(s->stream);
    s->stream = NULL;
    swr_free(&s->swr);
    av_freep(&s->converted);
    av_freep(&s->out);
    av_freep(&s->mapped);
}
