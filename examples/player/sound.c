/* The audio steps: the decoder's samples as interleaved S16, S32 or F32 (a
 * host's job) in the device's channels and SDL's order of them, then the
 * extended library's audio stream to the device's rate, in calls of
 * whatever the decoder gave. */
#include "player.h"

static const char* formatName(uint32_t f) {
    return f == AUDIO_FORMAT_S16 ? "S16" : f == AUDIO_FORMAT_S32 ? "S32" : "F32";
}

static const char* qualityName(uint32_t q) {
    return q == VANTREL_QUALITY_COMPATIBLE ? "compatible" : q == VANTREL_QUALITY_INTERPOLATED ? "interpolated" : "high";
}

/* SDL's orders above two channels (SDL_audio.h), each speaker named: a
 * decoder's layout is matched by its speakers, never by its count. */
#define FL AV_CHAN_FRONT_LEFT
#define FR AV_CHAN_FRONT_RIGHT
#define FC AV_CHAN_FRONT_CENTER
#define LFE AV_CHAN_LOW_FREQUENCY
#define BL AV_CHAN_BACK_LEFT
#define BR AV_CHAN_BACK_RIGHT
#define BC AV_CHAN_BACK_CENTER
#define SL AV_CHAN_SIDE_LEFT
#define SR AV_CHAN_SIDE_RIGHT
static const SurroundLayout surroundLayouts[] = {
    {"2.1", 3, {FL, FR, LFE}},
    {"quad", 4, {FL, FR, BL, BR}},
    {"quad with LFE", 5, {FL, FR, LFE, BL, BR}},
    {"5.1", 6, {FL, FR, FC, LFE, BL, BR}},
    /* SDL's six channels end in the side pair or the back pair. */
    {"5.1(side)", 6, {FL, FR, FC, LFE, SL, SR}},
    {"6.1", 7, {FL, FR, FC, LFE, BC, SL, SR}},
    {"7.1", 8, {FL, FR, FC, LFE, BL, BR, SL, SR}},
};

/* Where each slot's speaker lies in `layout`: 0 when one is missing. */
static int slotsOf(const SurroundLayout* surround, const AVChannelLayout* layout, int map[8]) {
    uint32_t k;
    if (layout->order == AV_CHANNEL_ORDER_UNSPEC || layout->nb_channels != (int)surround->channels) return 0;
    for (k = 0; k < surround->channels; ++k)
        if ((map[k] = av_channel_layout_index_from_channel(layout, surround->slot[k])) < 0) return 0;
    return 1;
}

const SurroundLayout* surroundLayoutOf(const AVChannelLayout* layout) {
    size_t i;
    int map[8];
    for (i = 0; i < sizeof surroundLayouts / sizeof *surroundLayouts; ++i)
        if (slotsOf(&surroundLayouts[i], layout, map)) return &surroundLayouts[i];
    return NULL;
}

uint32_t surroundWaveMask(const SurroundLayout* layout) {
    /* SPEAKER_FRONT_LEFT and so on; each of SDL's orders is ascending in
     * them, the order a WAVE_FORMAT_EXTENSIBLE file's channels take. */
    uint32_t mask = 0, k;
    for (k = 0; k < layout->channels; ++k) {
        switch (layout->slot[k]) {
        case FL: mask |= 0x1; break;
        case FR: mask |= 0x2; break;
        case FC: mask |= 0x4; break;
        case LFE: mask |= 0x8; break;
        case BL: mask |= 0x10; break;
        case BR: mask |= 0x20; break;
        case BC: mask |= 0x100; break;
        case SL: mask |= 0x200; break;
        case SR: mask |= 0x400; break;
        default: break;
        }
    }
    return mask;
}

static const char* channelsName(uint32_t channels, const SurroundLayout* surround) {
    return surround ? surround->name : channels == 2 ? "stereo" : "mono";
}

/* The most input frames one call takes; longer decoder frames are split. */
#define CALL_FRAMES 4096u

static int plan(Sound* s, const AVFrame* frame) {
    const enum AVSampleFormat decoded = (enum AVSampleFormat)frame->format;
    const enum AVSampleFormat packed = av_get_packed_sample_fmt(decoded);
    const int channels = frame->ch_layout.nb_channels;
    enum AVSampleFormat target;
    int remix;
    char layout[64] = "?";
    av_channel_layout_describe(&frame->ch_layout, layout, sizeof layout);
    if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) /* FFmpeg says "1 channels" */
        snprintf(layout, sizeof layout, "%d channel%s", channels, channels == 1 ? "" : "s");
    s->decodedFormat = frame->format;
    s->decodedRate = frame->sample_rate;
    s->decodedChannels = channels;
    av_channel_layout_uninit(&s->decodedLayout);
    if (av_channel_layout_copy(&s->decodedLayout, &frame->ch_layout) < 0) return -1;
    switch (packed) {
    case AV_SAMPLE_FMT_U8:
    case AV_SAMPLE_FMT_S16: s->inFormat = AUDIO_FORMAT_S16, target = AV_SAMPLE_FMT_S16; break;
    case AV_SAMPLE_FMT_S32:
    case AV_SAMPLE_FMT_S64: s->inFormat = AUDIO_FORMAT_S32, target = AV_SAMPLE_FMT_S32; break;
    default: s->inFormat = AUDIO_FORMAT_F32, target = AV_SAMPLE_FMT_FLT; break;
    }
    /* A device above two channels takes the decoder's layout as it is, in
     * SDL's order; any other layout is remixed to the device's by
     * libswresample.  A mono or stereo device gets more than two channels
     * downmixed to stereo. */
    remix = s->surround ? surroundLayoutOf(&frame->ch_layout) != s->surround : channels > 2;
    s->channels = s->surround ? s->surround->channels : channels >= 2 ? 2 : 1;
    s->sampleBytes = (uint32_t)av_get_bytes_per_sample(target);
    /* The stream takes 8000 to 192000 Hz: other rates are brought into
     * that range by the host first. */
    s->inRate = frame->sample_rate < 8000 ? 8000 : frame->sample_rate > 192000 ? 192000 : (uint32_t)frame->sample_rate;
    swr_free(&s->swr);
    {
        AVChannelLayout out, in;
        int r = 0;
        uint32_t k;
        if (s->surround && remix) {
            uint64_t mask = 0;
            for (k = 0; k < s->surround->channels; ++k) mask |= 1ull << s->surround->slot[k];
            r = av_channel_layout_from_mask(&out, mask);
        } else if (s->surround) {
            r = av_channel_layout_copy(&out, &frame->ch_layout); /* the same speakers: no remix */
        } else {
            av_channel_layout_default(&out, (int)s->channels);
        }
        if (r < 0 || av_channel_layout_copy(&in, &frame->ch_layout) < 0) return -1;
        if (remix || packed != target || s->inRate != (uint32_t)frame->sample_rate) {
            r = swr_alloc_set_opts2(&s->swr, &out, target, (int)s->inRate, &in, decoded, frame->sample_rate, 0, NULL);
            if (r < 0 || swr_init(s->swr) < 0) {
                av_channel_layout_uninit(&in);
                av_channel_layout_uninit(&out);
                fail("libswresample cannot convert %s %s audio", av_get_sample_fmt_name(decoded), layout);
                return -1;
            }
        }
        /* Slot k of SDL's order from the host samples' channel map[k]: what
         * libswresample gives, or the decoder's own. */
        s->arranging = 0;
        for (k = 0; k < s->channels; ++k) s->map[k] = (int)k;
        if (s->surround) slotsOf(s->surround, s->swr ? &out : &in, s->map);
        for (k = 0; k < s->channels; ++k) s->arranging |= s->map[k] != (int)k;
        av_channel_layout_uninit(&in);
        av_channel_layout_uninit(&out);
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
    say("audio: %d Hz %s %s, %s %s %s%s; vantrel_audio_stream (%s) to %u Hz S16 %s, latency %u frames",
        frame->sample_rate, layout, av_get_sample_fmt_name(decoded),
        s->swr                             ? "converted by libswresample to"
        : av_sample_fmt_is_planar(decoded) ? "interleaved by the player as"
                                           : "passed as",
        formatName(s->inFormat), channelsName(s->channels, s->surround), s->arranging ? " in SDL's order" : "",
        qualityName(s->quality), s->outRate, channelsName(s->outChannels, s->surround), s->latencyFrames);
    if (s->swr && (remix || s->inRate != (uint32_t)frame->sample_rate))
        say("audio: libswresample %s%s%s%u Hz first",
            !remix        ? ""
            : s->surround ? "remixes to the device's "
                          : "downmixes to stereo",
            remix && s->surround ? s->surround->name : "", remix ? " at " : "resamples to ", s->inRate);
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

static int reserve(uint8_t** buffer, size_t* capacity, size_t bytes) {
    if (*capacity >= bytes) return 0;
    av_freep(buffer);
    *buffer = av_malloc(bytes);
    *capacity = *buffer ? bytes : 0;
    return *buffer ? 0 : -1;
}

/* Interleaved frames in the stream's order, slot k from channel map[k]:
 * of one plane a channel (planar), or of packed frames.  NULL when out of
 * memory. */
static const uint8_t* arrange(Sound* s, const uint8_t* const* data, int planar, uint32_t frames) {
    const size_t b = s->sampleBytes, channels = s->channels;
    uint8_t* to;
    size_t i, k;
    if (reserve(&s->arranged, &s->arrangedCapacity, frames * channels * b) < 0) return NULL;
    to = s->arranged;
    for (i = 0; i < frames; ++i)
        for (k = 0; k < channels; ++k, to += b)
            memcpy(to, planar ? data[s->map[k]] + i * b : data[0] + (i * channels + (size_t)s->map[k]) * b, b);
    return s->arranged;
}

/* The host's samples, packed in their own order, into the stream. */
static int feedPacked(Sound* s, const uint8_t* samples, uint32_t frames) {
    if (s->arranging && frames > 0 && !(samples = arrange(s, &samples, 0, frames))) {
        fail("out of memory");
        return -1;
    }
    return feed(s, samples, frames);
}

int soundTake(Sound* s, const AVFrame* frame, double time) {
    const int n = frame->nb_samples;
    if (frame->format != s->decodedFormat || frame->sample_rate != s->decodedRate ||
        av_channel_layout_compare(&frame->ch_layout, &s->decodedLayout) != 0) {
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
        if (reserve(&s->converted, &s->convertedCapacity, (size_t)room * s->channels * s->sampleBytes) < 0) return -1;
        planes[0] = s->converted;
        got = swr_convert(s->swr, planes, room, (const uint8_t**)frame->extended_data, n);
        if (got < 0) {
            fail("libswresample cannot convert the audio");
            return -1;
        }
        return feedPacked(s, s->converted, (uint32_t)got);
    }
    if (s->channels > 1 && av_sample_fmt_is_planar((enum AVSampleFormat)frame->format)) {
        /* One plane a channel into frames of SDL's order. */
        const uint8_t* samples = arrange(s, (const uint8_t* const*)frame->extended_data, 1, (uint32_t)n);
        if (!samples) {
            fail("out of memory");
            return -1;
        }
        return feed(s, samples, (uint32_t)n);
    }
    return feedPacked(s, frame->extended_data[0], (uint32_t)n);
}

int soundFlush(Sound* s) {
    uint32_t written = 0;
    int32_t r;
    double start;
    if (!s->started || !s->stream) return 0;
    if (s->swr) { /* what libswresample still holds */
        int room = swr_get_out_samples(s->swr, 0), got;
        uint8_t* planes[1];
        if (room > 0 &&
            reserve(&s->converted, &s->convertedCapacity, (size_t)room * s->channels * s->sampleBytes) == 0) {
            planes[0] = s->converted;
            got = swr_convert(s->swr, planes, room, NULL, 0);
            if (got > 0 && feedPacked(s, s->converted, (uint32_t)got) < 0) return -1;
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
    av_freep(&s->arranged);
    av_freep(&s->out);
    av_freep(&s->mapped);
    av_channel_layout_uninit(&s->decodedLayout);
}
