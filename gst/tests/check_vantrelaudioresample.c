/* vantrelaudioresample: its stream against the library's audio stream fed
 * the same samples, any piece sizes, perfect timestamps, drain, DISCONT,
 * FLUSH, latency, passthrough, rate changes from either side and state
 * changes.  The DISCONT, reuse, shutdown and live-switch cases are those of
 * gst-plugins-base's audioresample suite, adapted (docs/gstreamer.md). */
#include <gst/audio/audio.h>

#include "check-common.h"

// One resampling set-up. The element under test and the library stream it is compared with are
// both configured from it, so they cannot drift apart.
typedef struct {
    const gchar* in_format;
    const gchar* out_format;
    gint channels, in_rate, out_rate;
    guint32 quality;
} StreamCase;

// Names other than S16LE and S32LE are taken as F32LE; sample_bytes likewise gives 4 bytes for
// them. A new format in a case table may need both extended.
static guint32 library_format(const gchar* format) {
    return g_str_equal(format, "S16LE")   ? AUDIO_FORMAT_S16
           : g_str_equal(format, "S32LE") ? AUDIO_FORMAT_S32
                                          : AUDIO_FORMAT_F32;
}

static gsize sample_bytes(const gchar* format) { return g_str_equal(format, "S16LE") ? 2 : 4; }

// Finds out by trying: a build without the audio stream fails to create one. stream starts as NULL
// because it is handed to the free call whatever the result.
static gboolean audio_available(void) {
    VantrelAudioConfig config;
    VantrelAudioStream* stream = NULL;
    vantrel_audio_config_init(&config, 44100, 48000, 2);
    int32_t r = vantrel_audio_stream_new(&config, &stream);
    vantrel_audio_stream_free(stream);
    return r == RESULT_OK;
}

// The channel mask is written out because caps with more than two channels need one. The caller
// frees the string.
static gchar* caps_string(const gchar* format, gint rate, gint channels) {
    return g_strdup_printf(
        "audio/x-raw,format=%s,rate=%d,channels=%d,layout=interleaved,channel-mask=(bitmask)0x%" G_GINT64_MODIFIER "x",
        format, rate, channels, gst_audio_channel_get_fallback_mask(channels));
}

/* frames of noise in format: the full range of the integers, [-1, 1] for
 * floats. */
static GBytes* noise(const gchar* format, gint channels, guint frames, guint32 seed) {
    gsize n = (gsize)frames * channels, bytes = n * sample_bytes(format);
    guint8* data = g_malloc(bytes);
    // A zero state would stay zero in rng_next, so the lowest bit is forced on. As a result seeds
    // 2 and 3 give the same noise.
    guint32 state = seed | 1;
    for (gsize i = 0; i < n; i++) {
        guint32 r = rng_next(&state);
        if (g_str_equal(format, "S16LE")) {
            gint16 v = (gint16)(r >> 16);
            memcpy(data + i * 2, &v, 2);
        } else if (g_str_equal(format, "S32LE")) {
            memcpy(data + i * 4, &r, 4);
        } else {
            // Dividing by 2^31 maps -2147483648 to -1.0; the largest positive value rounds up to
            // 1.0 when narrowed to a float.
            gfloat v = (gfloat)((gint32)r / 2147483648.0);
            memcpy(data + i * 4, &v, 4);
        }
    }
    return g_bytes_new_take(data, bytes);
}

/* The library's stream of the whole input, flushed. */
static GByteArray* expected_stream(const StreamCase* c, GBytes* input) {
    // Computes the reference: one stream takes the whole input in a single process call, and the
    // flush adds the samples it held back. The element must produce the same bytes however its
    // input is cut.
    VantrelAudioConfig config;
    VantrelAudioStream* stream = NULL;
    vantrel_audio_config_init(&config, c->in_rate, c->out_rate, c->channels);
    config.inputFormat = library_format(c->in_format);
    config.outputFormat = library_format(c->out_format);
    config.quality = c->quality;
    fail_unless_equals_int(vantrel_audio_stream_new(&config, &stream), RESULT_OK);
    gsize in_bpf = sample_bytes(c->in_format) * c->channels, out_bpf = sample_bytes(c->out_format) * c->channels;
    guint frames = (guint)(g_bytes_get_size(input) / in_bpf);
    uint32_t cap = 0, tail = 0, n = 0, m = 0;
    vantrel_audio_stream_max_output(stream, frames, &cap);
    // Zero new frames asks for the room that a flush can need. The buffer is sized for both parts
    // and cut to the frames really written, n + m, at the end.
    vantrel_audio_stream_max_output(stream, 0, &tail);
    GByteArray* out = g_byte_array_sized_new((cap + tail) * out_bpf);
    g_byte_array_set_size(out, (cap + tail) * out_bpf);
    fail_unless_equals_int(
        vantrel_audio_stream_process(stream, g_bytes_get_data(input, NULL), frames, out->data, cap, &n), RESULT_OK);
    // Written directly behind the n frames from process, so the two parts join without a gap.
    fail_unless_equals_int(vantrel_audio_stream_flush(stream, out->data + n * out_bpf, tail, &m), RESULT_OK);
    g_byte_array_set_size(out, (n + m) * out_bpf);
    vantrel_audio_stream_free(stream);
    return out;
}

static GstHarness* resample_harness(const StreamCase* c) {
    GstHarness* h = gst_harness_new("vantrelaudioresample");
    g_object_set(h->element, "quality", c->quality, NULL);
    gchar* in = caps_string(c->in_format, c->in_rate, c->channels);
    gchar* out = caps_string(c->out_format, c->out_rate, c->channels);
    gst_harness_set_src_caps_str(h, in);
    gst_harness_set_sink_caps_str(h, out);
    g_free(in);
    g_free(out);
    return h;
}

/* Pushes input from time start in pieces of the given sizes (cycled), with
 * timestamps and offsets of a perfect stream; DISCONT on the first. */
static void push_pieces(GstHarness* h, const StreamCase* c, GBytes* input, const guint* pieces, guint n_pieces,
                        GstClockTime start) {
    gsize bpf = sample_bytes(c->in_format) * c->channels;
    guint frames = (guint)(g_bytes_get_size(input) / bpf), done = 0;
    for (guint k = 0; done < frames; k++) {
        // The last piece is cut to what remains: 10000 frames in pieces of 4096 go out as 4096,
        // 4096 and 1808.
        guint n = MIN(pieces[k % n_pieces], frames - done);
        GstBuffer* buf = gst_buffer_new_memdup((const guint8*)g_bytes_get_data(input, NULL) + done * bpf, n * bpf);
        GST_BUFFER_PTS(buf) = start + gst_util_uint64_scale_int_round(done, GST_SECOND, c->in_rate);
        // The duration is the difference of two rounded times, so that pieces meet exactly. At
        // 44100 Hz frame 1 begins at 22676 ns and frame 2 at 45351 ns, which makes frame 1 last
        // 22675 ns.
        GST_BUFFER_DURATION(buf) =
            start + gst_util_uint64_scale_int_round(done + n, GST_SECOND, c->in_rate) - GST_BUFFER_PTS(buf);
        GST_BUFFER_OFFSET(buf) = done;
        GST_BUFFER_OFFSET_END(buf) = done + n;
        if (k == 0) GST_BUFFER_FLAG_SET(buf, GST_BUFFER_FLAG_DISCONT);
        fail_unless_equals_int(gst_harness_push(h, buf), GST_FLOW_OK);
        done += n;
    }
}

// Takes what is queued without waiting. The array owns the buffers and releases them when it is
// freed.
static GPtrArray* pull_all(GstHarness* h) {
    GPtrArray* bufs = g_ptr_array_new_with_free_func((GDestroyNotify)gst_buffer_unref);
    GstBuffer* buf;
    while ((buf = gst_harness_try_pull(h)) != NULL) g_ptr_array_add(bufs, buf);
    return bufs;
}

/* bufs[from, to) checked as one perfect stream from start: timestamps from
 * the frame count, contiguous offsets, DISCONT on the first only.  Returns
 * the samples. */
static GByteArray* check_perfect(GPtrArray* bufs, guint from, guint to, const StreamCase* c, GstClockTime start) {
    gsize bpf = sample_bytes(c->out_format) * c->channels;
    GByteArray* all = g_byte_array_new();
    // Offsets count from time zero at the output rate: a start of 3 s at 48000 Hz gives 144000.
    guint64 frames = 0, offset0 = gst_util_uint64_scale_int_round(start, c->out_rate, GST_SECOND);
    for (guint i = from; i < to; i++) {
        GstBuffer* buf = g_ptr_array_index(bufs, i);
        gsize size = gst_buffer_get_size(buf);
        fail_unless(size > 0 && size % bpf == 0);
        guint64 n = size / bpf;
        // Times are worked out from the running frame total and not by adding durations, so an
        // error of a single nanosecond in one buffer shows and rounding does not build up.
        GstClockTime ts = start + gst_util_uint64_scale_int_round(frames, GST_SECOND, c->out_rate);
        GstClockTime end = start + gst_util_uint64_scale_int_round(frames + n, GST_SECOND, c->out_rate);
        fail_unless_equals_uint64(GST_BUFFER_PTS(buf), ts);
        fail_unless_equals_uint64(GST_BUFFER_DURATION(buf), end - ts);
        fail_unless_equals_uint64(GST_BUFFER_OFFSET(buf), offset0 + frames);
        fail_unless_equals_uint64(GST_BUFFER_OFFSET_END(buf), offset0 + frames + n);
        // A DISCONT in mid-stream fails just as a missing one at the start does; callers that cut
        // the output at DISCONT rely on that mark.
        fail_unless(!!GST_BUFFER_IS_DISCONT(buf) == (i == from), "DISCONT at frame %" G_GUINT64_FORMAT, frames);
        GstMapInfo map;
        gst_buffer_map(buf, &map, GST_MAP_READ);
        g_byte_array_append(all, map.data, map.size);
        gst_buffer_unmap(buf, &map);
        frames += n;
    }
    return all;
}

// For tests that expect a single stream; those with several cut the buffers at DISCONT and call
// check_perfect on the parts.
static GByteArray* pull_perfect(GstHarness* h, const StreamCase* c, GstClockTime start) {
    GPtrArray* bufs = pull_all(h);
    GByteArray* all = check_perfect(bufs, 0, bufs->len, c, start);
    g_ptr_array_unref(bufs);
    return all;
}

static gboolean same_bytes(const GByteArray* a, const GByteArray* b) {
    return a->len == b->len && memcmp(a->data, b->data, a->len) == 0;
}

static const guint equal_pieces[] = {4096};
// One frame alone, two uneven sizes and a large one, cycled, so that stream state has to carry
// over between calls of very different length.
static const guint odd_pieces[] = {1, 37, 997, 4096};

/* Every input and output format, 1 to 8 channels, rates from 8 to 192 kHz
 * both ways, every quality: the library's samples, the exact length (the
 * compatible quality has its own, see docs/api.md), a perfect stream, and
 * the same in odd pieces as in equal ones. */
GST_START_TEST(test_stream_bytes) {
    SKIP_UNLESS(audio_available(), "the audio stream");
    static const StreamCase cases[] = {
        {"S16LE", "S16LE", 2, 44100, 48000, VANTREL_QUALITY_HIGH},
        {"S16LE", "F32LE", 1, 48000, 44100, VANTREL_QUALITY_HIGH},
        {"S32LE", "S16LE", 6, 8000, 192000, VANTREL_QUALITY_INTERPOLATED},
        {"F32LE", "F32LE", 8, 192000, 8000, VANTREL_QUALITY_INTERPOLATED},
        {"F32LE", "S16LE", 2, 22050, 48000, VANTREL_QUALITY_COMPATIBLE},
        {"S16LE", "S16LE", 3, 32000, 16000, VANTREL_QUALITY_HIGH},
        {"S32LE", "F32LE", 2, 96000, 44100, VANTREL_QUALITY_HIGH},
    };
    for (guint i = 0; i < G_N_ELEMENTS(cases); i++) {
        const StreamCase* c = &cases[i];
        // A tenth of a second and a bit: 4533 frames at 44100 Hz, which must become 4533 * 48000 /
        // 44100 = 4933.88, rounded to 4934 frames at 48000 Hz.
        guint frames = (guint)c->in_rate / 10 + 123;
        GBytes* input = noise(c->in_format, c->channels, frames, i + 1);
        GByteArray* expected = expected_stream(c, input);
        gsize out_bpf = sample_bytes(c->out_format) * c->channels;
        if (c->quality != VANTREL_QUALITY_COMPATIBLE)
            fail_unless_equals_uint64(expected->len / out_bpf,
                                      gst_util_uint64_scale_int_round(frames, c->out_rate, c->in_rate));
        // The same input twice, in equal and in odd pieces; both must match the one reference,
        // which shows that the cutting has no influence.
        for (int odd = 0; odd < 2; odd++) {
            GstHarness* h = resample_harness(c);
            // A start other than zero shows that output times and offsets follow the input's
            // timestamps.
            GstClockTime start = 3 * GST_SECOND;
            push_pieces(h, c, input, odd ? odd_pieces : equal_pieces, odd ? 4 : 1, start);
            // End of stream makes the element drain the samples still held back; without it the
            // output could fall short of the reference.
            fail_unless(gst_harness_push_event(h, gst_event_new_eos()));
            GByteArray* got = pull_perfect(h, c, start);
            fail_unless(same_bytes(got, expected), "case %u, %s pieces: %u bytes, the library %u", i,
                        odd ? "odd" : "equal", got->len, expected->len);
            g_byte_array_unref(got);
            gst_harness_teardown(h);
        }
        g_byte_array_unref(expected);
        g_bytes_unref(input);
    }
}
GST_END_TEST;

/* audioresample's timestamp drift case: five seconds in uneven pieces;
 * the last output ends exactly where the exact length puts it. */
GST_START_TEST(test_timestamp_drift) {
    SKIP_UNLESS(audio_available(), "the audio stream");
    static const guint pieces[] = {1001, 4410, 17, 2999, 640};
    StreamCase c = {"S16LE", "S16LE", 2, 44100, 48000, VANTREL_QUALITY_HIGH};
    GstHarness* h = resample_harness(&c);
    GBytes* input = noise("S16LE", 2, 5 * 44100, 12);
    // 220500 frames in pieces whose pattern repeats after 9067 frames, so the boundaries rarely
    // fall on round times.
    push_pieces(h, &c, input, pieces, G_N_ELEMENTS(pieces), GST_SECOND);
    fail_unless(gst_harness_push_event(h, gst_event_new_eos()));
    GPtrArray* bufs = pull_all(h);
    GByteArray* got = check_perfect(bufs, 0, bufs->len, &c, GST_SECOND);
    // Five seconds at 48000 Hz, 4 bytes per frame of two 16-bit channels: 960000 bytes.
    fail_unless_equals_int(got->len, 5 * 48000 * 4);
    GstBuffer* last = g_ptr_array_index(bufs, bufs->len - 1);
    // A start at 1 s plus five seconds of sound. An accumulated rounding error would show here as
    // a different end.
    fail_unless_equals_uint64(GST_BUFFER_PTS(last) + GST_BUFFER_DURATION(last), 6 * GST_SECOND);
    g_byte_array_unref(got);
    g_ptr_array_unref(bufs);
    g_bytes_unref(input);
    gst_harness_teardown(h);
}
GST_END_TEST;

/* audioresample's discont case: buffers 5000 frames long with a gap before
 * each and DISCONT set; every one starts a new stream at its own time, the
 * previous one drained first. */
GST_START_TEST(test_discont_stream) {
    SKIP_UNLESS(audio_available(), "the audio stream");
    static const gint rates[][2] = {{48000, 24000}, {48000, 12000}, {12000, 24000}, {12000, 48000},
                                    {44100, 8000},  {8000, 44100},  {12345, 54321}};
    // Simple ratios up and down, then harder ones: 12345 to 54321 reduces just to 4115 to 18107.
    for (guint r = 0; r < G_N_ELEMENTS(rates); r++) {
        StreamCase c = {"S16LE", "S16LE", 2, rates[r][0], rates[r][1], VANTREL_QUALITY_HIGH};
        GstHarness* h = resample_harness(&c);
        GBytes* input = noise("S16LE", 2, 5000, r + 5);
        GByteArray* expected = expected_stream(&c, input);
        for (guint j = 0; j < 5; j++) {
            // The five buffers share the bytes of input, each holding its own reference, so each
            // stream must yield the same expected samples.
            GstBuffer* buf = gst_buffer_new_wrapped_bytes(input);
            // 5000 frames last at most 0.625 s, at 8000 Hz, so starts 2 s apart leave a gap each
            // time.
            GST_BUFFER_PTS(buf) = j * 2 * GST_SECOND;  // a gap before each
            GST_BUFFER_DURATION(buf) = gst_util_uint64_scale_int(5000, GST_SECOND, c.in_rate);
            GST_BUFFER_FLAG_SET(buf, GST_BUFFER_FLAG_DISCONT);
            fail_unless_equals_int(gst_harness_push(h, buf), GST_FLOW_OK);
        }
        fail_unless(gst_harness_push_event(h, gst_event_new_eos()));
        GPtrArray* bufs = pull_all(h);
        guint from = 0, streams = 0;
        // Cuts the output into streams. i goes one past the last buffer to close the final group,
        // and the bounds test ahead of the DISCONT test keeps that last step from reading beyond
        // the array.
        for (guint i = 1; i <= bufs->len; i++) {
            if (i < bufs->len && !GST_BUFFER_IS_DISCONT((GstBuffer*)g_ptr_array_index(bufs, i))) continue;
            GByteArray* got = check_perfect(bufs, from, i, &c, streams * 2 * GST_SECOND);
            fail_unless(same_bytes(got, expected), "%d -> %d, stream %u", c.in_rate, c.out_rate, streams);
            g_byte_array_unref(got);
            streams++;
            from = i;
        }
        fail_unless_equals_int(streams, 5);
        g_ptr_array_unref(bufs);
        gst_harness_teardown(h);
        g_byte_array_unref(expected);
        g_bytes_unref(input);
    }
}
GST_END_TEST;

/* A flush forgets the stream: what follows is a new one, from its own
 * time, the same samples as a fresh element's. */
GST_START_TEST(test_flush) {
    SKIP_UNLESS(audio_available(), "the audio stream");
    StreamCase c = {"S16LE", "S16LE", 2, 44100, 48000, VANTREL_QUALITY_HIGH};
    GstHarness* h = resample_harness(&c);
    GBytes* first = noise("S16LE", 2, 10000, 1);
    GBytes* second = noise("S16LE", 2, 9000, 2);
    push_pieces(h, &c, first, equal_pieces, 1, 0);
    // Output already produced is thrown away; what matters is the part of the first stream still
    // held inside the element.
    g_ptr_array_unref(pull_all(h));
    fail_unless(gst_harness_push_event(h, gst_event_new_flush_start()));
    fail_unless(gst_harness_push_event(h, gst_event_new_flush_stop(TRUE)));
    GstSegment segment;
    gst_segment_init(&segment, GST_FORMAT_TIME);
    // A flush also clears the segment, so a new one has to precede the next buffers.
    fail_unless(gst_harness_push_event(h, gst_event_new_segment(&segment)));
    push_pieces(h, &c, second, equal_pieces, 1, 5 * GST_SECOND);
    fail_unless(gst_harness_push_event(h, gst_event_new_eos()));
    // Any sample left over from the first input would change the bytes or the length, and a
    // remembered position would break the times counted from 5 s.
    GByteArray* got = pull_perfect(h, &c, 5 * GST_SECOND);
    GByteArray* expected = expected_stream(&c, second);
    fail_unless(same_bytes(got, expected));
    g_byte_array_unref(got);
    g_byte_array_unref(expected);
    g_bytes_unref(first);
    g_bytes_unref(second);
    gst_harness_teardown(h);
}
GST_END_TEST;

/* The latency query: upstream's plus the frames the stream holds back. */
GST_START_TEST(test_latency) {
    SKIP_UNLESS(audio_available(), "the audio stream");
    static const StreamCase cases[] = {
        {"S16LE", "S16LE", 2, 44100, 48000, VANTREL_QUALITY_HIGH},
        {"F32LE", "F32LE", 1, 48000, 8000, VANTREL_QUALITY_INTERPOLATED},
        {"S16LE", "S16LE", 2, 8000, 96000, VANTREL_QUALITY_COMPATIBLE},
    };
    for (guint i = 0; i < G_N_ELEMENTS(cases); i++) {
        const StreamCase* c = &cases[i];
        GstHarness* h = resample_harness(c);
        // A non-zero upstream share shows that the element adds to it and does not replace it.
        gst_harness_set_upstream_latency(h, 10 * GST_MSECOND);
        GBytes* input = noise(c->in_format, c->channels, 1000, 3);
        // Data goes in before the query so that the formats are negotiated and the element's
        // stream is running.
        push_pieces(h, c, input, equal_pieces, 1, 0);
        VantrelAudioConfig config;
        VantrelAudioStream* stream = NULL;
        vantrel_audio_config_init(&config, c->in_rate, c->out_rate, c->channels);
        config.inputFormat = library_format(c->in_format);
        config.outputFormat = library_format(c->out_format);
        config.quality = c->quality;
        fail_unless_equals_int(vantrel_audio_stream_new(&config, &stream), RESULT_OK);
        uint32_t frames = 0;
        vantrel_audio_stream_latency(stream, &frames);
        vantrel_audio_stream_free(stream);
        // The library counts latency in output frames, so it is converted at the output rate: 48
        // frames at 48000 Hz would add 1 ms and make 11 ms.
        GstClockTime want = 10 * GST_MSECOND + gst_util_uint64_scale_int_round(frames, GST_SECOND, c->out_rate);
        fail_unless_equals_uint64(gst_harness_query_latency(h), want);
        g_bytes_unref(input);
        gst_harness_teardown(h);
    }
}
GST_END_TEST;

/* audioresample's passthrough and preference cases: equal caps pass the
 * buffers themselves, and a downstream that takes any rate gets the
 * input's. */
GST_START_TEST(test_passthrough) {
    static const gchar* const formats[] = {"S16LE", "F32LE"};
    for (guint f = 0; f < G_N_ELEMENTS(formats); f++) {
        // First both sides name the same caps, then downstream accepts any raw audio and the
        // element has to choose the input's own rate and format.
        for (int any = 0; any < 2; any++) {
            GstHarness* h = gst_harness_new("vantrelaudioresample");
            gchar* caps = caps_string(formats[f], 44100, 2);
            gst_harness_set_src_caps_str(h, caps);
            gst_harness_set_sink_caps_str(h, any ? "audio/x-raw" : caps);
            GBytes* samples = noise(formats[f], 2, 441, 4);
            GstBuffer* in = gst_buffer_new_wrapped_bytes(samples);
            g_bytes_unref(samples);
            GST_BUFFER_PTS(in) = 0;
            // The push gives away one reference. Keeping another holds the buffer alive, so the
            // address compared below cannot belong to a new one.
            fail_unless_equals_int(gst_harness_push(h, gst_buffer_ref(in)), GST_FLOW_OK);
            GstBuffer* out = gst_harness_pull(h);
            fail_unless(out == in, "%s: not passed through", caps);
            gst_buffer_unref(out);
            gst_buffer_unref(in);
            g_free(caps);
            gst_harness_teardown(h);
        }
    }
}
GST_END_TEST;

/* What the stream does not take is refused at negotiation. */
GST_START_TEST(test_negotiation_refused) {
    // One unsupported property per row: nine channels, an input rate of 4000, an output rate of
    // 384000, unsigned 8-bit samples, planar layout, and S32LE as output, although
    // test_stream_bytes uses S32LE as input.
    static const gchar* const cases[][2] = {
        {"audio/x-raw,format=S16LE,rate=44100,channels=9,layout=interleaved", "audio/x-raw,rate=48000"},
        {"audio/x-raw,format=S16LE,rate=4000,channels=2,layout=interleaved", "audio/x-raw,rate=48000"},
        {"audio/x-raw,format=S16LE,rate=44100,channels=2,layout=interleaved", "audio/x-raw,rate=384000"},
        {"audio/x-raw,format=U8,rate=44100,channels=2,layout=interleaved", "audio/x-raw,rate=48000"},
        {"audio/x-raw,format=S16LE,rate=44100,channels=2,layout=non-interleaved", "audio/x-raw,rate=48000"},
        {"audio/x-raw,format=S16LE,rate=44100,channels=2,layout=interleaved", "audio/x-raw,format=S32LE,rate=48000"},
    };
    for (guint i = 0; i < G_N_ELEMENTS(cases); i++) {
        GstHarness* h = gst_harness_new("vantrelaudioresample");
        gst_harness_set_src_caps_str(h, cases[i][0]);
        gst_harness_set_sink_caps_str(h, cases[i][1]);
        // The refusal surfaces as the result of the first push; what the 64 bytes contain does not
        // matter.
        fail_unless_equals_int(gst_harness_push(h, gst_buffer_new_allocate(NULL, 64, NULL)), GST_FLOW_NOT_NEGOTIATED);
        gst_harness_teardown(h);
    }
}
GST_END_TEST;

/* A second's samples at each of several rates: a second at the output
 * rate each (the old rate's tail drained before the new caps), every part
 * from its own time. */
static void check_seconds(GstHarness* h, const StreamCase* c, guint seconds, const gint* out_rates) {
    // Cuts the output at DISCONT as test_discont_stream does, but with one output rate per part.
    // push_second sets DISCONT on second 0 alone, so the later marks must come from the element
    // when a rate changes.
    GPtrArray* bufs = pull_all(h);
    guint from = 0, part = 0;
    for (guint i = 1; i <= bufs->len; i++) {
        if (i < bufs->len && !GST_BUFFER_IS_DISCONT((GstBuffer*)g_ptr_array_index(bufs, i))) continue;
        StreamCase pc = *c;
        pc.out_rate = out_rates[part];
        GByteArray* got = check_perfect(bufs, from, i, &pc, part * GST_SECOND);
        // One second of 16-bit stereo: 48000 Hz makes 192000 bytes, 40000 Hz makes 160000. A tail
        // lost at the switch would leave the part short.
        fail_unless_equals_int(got->len, out_rates[part] * 4);
        g_byte_array_unref(got);
        part++;
        from = i;
    }
    fail_unless_equals_int(part, seconds);
    g_ptr_array_unref(bufs);
}

// Sends one whole second of stereo at the given rate. The times continue from the previous second,
// while the offsets are restated at the new rate: second 1 at 40000 Hz covers 40000 to 80000.
static void push_second(GstHarness* h, gint rate, guint second) {
    GBytes* samples = noise("S16LE", 2, rate, second + 1);
    GstBuffer* buf = gst_buffer_new_wrapped_bytes(samples);
    g_bytes_unref(samples);
    GST_BUFFER_PTS(buf) = second * GST_SECOND;
    GST_BUFFER_DURATION(buf) = GST_SECOND;
    GST_BUFFER_OFFSET(buf) = (guint64)second * rate;
    GST_BUFFER_OFFSET_END(buf) = (guint64)(second + 1) * rate;
    if (second == 0) GST_BUFFER_FLAG_SET(buf, GST_BUFFER_FLAG_DISCONT);
    fail_unless_equals_int(gst_harness_push(h, buf), GST_FLOW_OK);
}

/* audioresample's live switch: the input's rate changes (48 kHz passed
 * through, then 40 and 50 kHz resampled to 48 kHz). */
GST_START_TEST(test_live_switch) {
    SKIP_UNLESS(audio_available(), "the audio stream");
    StreamCase c = {"S16LE", "S16LE", 2, 48000, 48000, VANTREL_QUALITY_HIGH};
    GstHarness* h = gst_harness_new("vantrelaudioresample");
    gst_harness_set_sink_caps_str(h, "audio/x-raw,rate=48000");
    static const gint in_rates[] = {48000, 40000, 50000}, out_rates[] = {48000, 48000, 48000};
    // New caps precede the data they describe, so the element has to drain the old stream when
    // they arrive, before its input rate changes.
    for (guint s = 0; s < 3; s++) {
        gchar* caps = caps_string("S16LE", in_rates[s], 2);
        gst_harness_set_src_caps_str(h, caps);
        g_free(caps);
        push_second(h, in_rates[s], s);
    }
    fail_unless(gst_harness_push_event(h, gst_event_new_eos()));
    check_seconds(h, &c, 3, out_rates);
    gst_harness_teardown(h);
}
GST_END_TEST;

/* audioresample's downstream live switch: downstream asks for 40 kHz and
 * then 50 kHz (RECONFIGURE) while 48 kHz comes in. */
GST_START_TEST(test_live_switch_downstream) {
    SKIP_UNLESS(audio_available(), "the audio stream");
    StreamCase c = {"S16LE", "S16LE", 2, 48000, 48000, VANTREL_QUALITY_HIGH};
    GstHarness* h = gst_harness_new("vantrelaudioresample");
    gchar* caps = caps_string("S16LE", 48000, 2);
    gst_harness_set_src_caps_str(h, caps);
    g_free(caps);
    static const gint out_rates[] = {48000, 40000, 50000};
    for (guint s = 0; s < 3; s++) {
        gchar* sink = g_strdup_printf("audio/x-raw,rate=%d", out_rates[s]);
        gst_harness_set_sink_caps_str(h, sink);
        g_free(sink);
        // Sent upstream from the sink pad, this makes the element ask again for downstream's caps
        // before the next buffer is handled; the input caps stay unchanged.
        gst_pad_push_event(h->sinkpad, gst_event_new_reconfigure());
        push_second(h, 48000, s);
    }
    fail_unless(gst_harness_push_event(h, gst_event_new_eos()));
    check_seconds(h, &c, 3, out_rates);
    gst_harness_teardown(h);
}
GST_END_TEST;

/* audioresample's reuse case: back to NULL and PLAYING, nothing of the
 * first stream comes out with the second. */
GST_START_TEST(test_reuse) {
    SKIP_UNLESS(audio_available(), "the audio stream");
    StreamCase c = {"S16LE", "S16LE", 1, 9343, 48000, VANTREL_QUALITY_HIGH};
    GstHarness* h = resample_harness(&c);
    GBytes* input = noise("S16LE", 1, 9343, 6);
    GByteArray* expected = expected_stream(&c, input);
    for (int round = 0; round < 2; round++) {
        push_pieces(h, &c, input, equal_pieces, 1, 0);
        fail_unless(gst_harness_push_event(h, gst_event_new_eos()));
        GByteArray* got = pull_perfect(h, &c, 0);
        fail_unless(same_bytes(got, expected), "round %d", round);
        g_byte_array_unref(got);
        // Going to NULL stops the element and drops its stream; the second round must then equal a
        // first run.
        fail_unless_equals_int(gst_element_set_state(h->element, GST_STATE_NULL), GST_STATE_CHANGE_SUCCESS);
        fail_unless_equals_int(gst_element_set_state(h->element, GST_STATE_PLAYING), GST_STATE_CHANGE_SUCCESS);
        GstSegment segment;
        gst_segment_init(&segment, GST_FORMAT_TIME);
        // The pads lost their stored events in NULL, so stream-start and caps are sent again
        // before more data.
        gst_harness_push_event(h, gst_event_new_stream_start("again"));
        gchar* in = caps_string("S16LE", 9343, 1);
        gst_harness_set_src_caps_str(h, in);
        g_free(in);
    }
    g_byte_array_unref(expected);
    g_bytes_unref(input);
    gst_harness_teardown(h);
}
GST_END_TEST;

/* audioresample's shutdown case: a running pipeline to PAUSED, PLAYING and
 * NULL, again and again. */
GST_START_TEST(test_shutdown) {
    GstElement* pipeline = gst_parse_launch(
        "audiotestsrc is-live=false ! audio/x-raw,rate=11025 ! vantrelaudioresample ! audio/x-raw,rate=48000 ! "
        "fakesink sync=false",
        NULL);
    fail_unless(pipeline != NULL);
    for (int i = 0; i < 20; i++) {
        gst_element_set_state(pipeline, GST_STATE_PAUSED);
        // Waits without limit until the pipeline has prerolled, so data has passed through the
        // element before it is set playing.
        gst_element_get_state(pipeline, NULL, NULL, GST_CLOCK_TIME_NONE);
        gst_element_set_state(pipeline, GST_STATE_PLAYING);
        // A brief moment of playing, so that the change to NULL tends to meet a busy streaming
        // thread.
        g_usleep(100);
        gst_element_set_state(pipeline, GST_STATE_NULL);
    }
    gst_object_unref(pipeline);
}
GST_END_TEST;

static Suite* vantrelaudioresample_suite(void) {
    Suite* s = suite_create("vantrelaudioresample");
    TCase* tc = tcase_create("general");
    suite_add_tcase(s, tc);
    // In seconds, for each test. It also ends test_shutdown if a state change hangs, as that test
    // asserts nothing about the results.
    tcase_set_timeout(tc, 300);
    tcase_add_test(tc, test_stream_bytes);
    tcase_add_test(tc, test_discont_stream);
    tcase_add_test(tc, test_timestamp_drift);
    tcase_add_test(tc, test_flush);
    tcase_add_test(tc, test_latency);
    tcase_add_test(tc, test_passthrough);
    tcase_add_test(tc, test_negotiation_refused);
    tcase_add_test(tc, test_live_switch);
    tcase_add_test(tc, test_live_switch_downstream);
    tcase_add_test(tc, test_reuse);
    tcase_add_test(tc, test_shutdown);
    return s;
}

GST_CHECK_MAIN(vantrelaudioresample);
