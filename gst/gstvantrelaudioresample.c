/* vantrelaudioresample: a Vantrel audio stream as a GstBaseTransform.  The
 * stream takes calls of any size and gives the same samples, so buffers go
 * in as they come; the output is a perfect stream, timed by its own sample
 * count from the first input timestamp after each discontinuity. */
#include "gstvantrelaudioresample.h"

#include <gst/audio/audio.h>

#include "vantrel_ext.h"

GST_DEBUG_CATEGORY_STATIC(vantrel_audio_resample_debug);
#define GST_CAT_DEFAULT vantrel_audio_resample_debug

#define DEFAULT_QUALITY GST_VANTREL_AUDIO_QUALITY_HIGH

// Property ids start at 1, because GObject reserves id 0.
enum { PROP_0, PROP_QUALITY };

// set_caps builds the stream, each input buffer passes through generate_output into transform, and
// stamp times what comes out. drain ends a stream by pushing its tail at a discontinuity, at new
// caps or at EOS, and the next buffer then sets a new origin.
struct _GstVantrelAudioResample {
    GstBaseTransform parent;
    GstVantrelAudioQuality quality; /* under the object lock */
    // NULL before the first caps, in passthrough and after stop; the methods test it to tell
    // whether there is anything to resample or drain.
    VantrelAudioStream* stream;
    // The formats of the current stream. drain sizes and times its tail from out, so these may
    // change only after the old stream has been drained.
    GstAudioInfo in, out;
    /* Output timing: frames written since the input time t0 (the first
     * timestamp after a start, flush or discontinuity). */
    GstClockTime t0;
    // The position of t0 counted in output frames, or 0 when the first buffer has no timestamp.
    guint64 offset0;
    // in_frames predicts the next input timestamp in is_discont; out_frames is the position from
    // which stamp times the next output. They count at different rates and are not
    // interchangeable.
    guint64 in_frames, out_frames;
    // started is set by the first buffer of a stream, which also fixes t0 and offset0; discont
    // stays set until stamp has flagged an output buffer.
    gboolean started, discont;
};

G_DEFINE_TYPE(GstVantrelAudioResample, gst_vantrel_audio_resample, GST_TYPE_BASE_TRANSFORM);

// Registers the enumeration on the first call and returns the same GType afterwards. The table is
// static because GObject keeps a pointer to it, and the all-zero entry ends it.
GType gst_vantrel_audio_quality_get_type(void) {
    static GType type = 0;
    static const GEnumValue values[] = {
        {GST_VANTREL_AUDIO_QUALITY_COMPATIBLE,
         "The seven exports' converter (its time step is rounded: the rate drifts slightly)", "compatible"},
        {GST_VANTREL_AUDIO_QUALITY_INTERPOLATED, "Interpolated-coefficient filter, stepped exactly in time",
         "interpolated"},
        {GST_VANTREL_AUDIO_QUALITY_HIGH, "High-quality filter, stepped exactly in time", "high"},
        {0, NULL, NULL}};
    // Only one thread gets TRUE here while type is still 0; others wait until g_once_init_leave
    // stores the non-zero type, so the name is registered once.
    if (g_once_init_enter(&type)) {
        GType t = g_enum_register_static("GstVantrelAudioQuality", values);
        g_once_init_leave(&type, t);
    }
    return type;
}

// S32LE is taken on input only: the source caps leave it out, and set_caps refuses any output but
// S16 and F32. The ranges here are repeated in transform_caps and must change together with it.
#define SINK_CAPS                                                                                              \
    "audio/x-raw, format = (string) { S16LE, S32LE, F32LE }, rate = (int) [ 8000, 192000 ], channels = (int) " \
    "[ 1, 8 ], layout = (string) interleaved"
#define SRC_CAPS                                                                                        \
    "audio/x-raw, format = (string) { S16LE, F32LE }, rate = (int) [ 8000, 192000 ], channels = (int) " \
    "[ 1, 8 ], layout = (string) interleaved"

static GstStaticPadTemplate sink_template =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS(SINK_CAPS));
static GstStaticPadTemplate src_template =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS(SRC_CAPS));

// Maps a GStreamer sample format to the library's code. 0 means no counterpart, which set_caps
// turns into a refusal of the caps.
static guint32 library_format(GstAudioFormat format) {
    switch (format) {
    case GST_AUDIO_FORMAT_S16LE: return AUDIO_FORMAT_S16;
    case GST_AUDIO_FORMAT_S32LE: return AUDIO_FORMAT_S32;
    case GST_AUDIO_FORMAT_F32LE: return AUDIO_FORMAT_F32;
    default: return 0;
    }
}

// Forgets the time origin and both counters, so that the next input buffer sets a new origin and
// the next output buffer carries DISCONT. The library stream itself is not touched: callers flush,
// reset or free it separately.
static void reset_timing(GstVantrelAudioResample* self) {
    self->t0 = GST_CLOCK_TIME_NONE;
    self->offset0 = 0;
    self->in_frames = self->out_frames = 0;
    self->started = FALSE;
    self->discont = TRUE;
}

/* Timestamps, offsets and the DISCONT flag of the next n output frames. */
static void stamp(GstVantrelAudioResample* self, GstBuffer* buf, guint n) {
    // Positions are counted in output frames, so the output rate converts them to time. n must be
    // the number of frames really written, since the count advances by it at the end.
    gint rate = GST_AUDIO_INFO_RATE(&self->out);
    guint64 start = self->out_frames, end = start + n;
    if (GST_CLOCK_TIME_IS_VALID(self->t0)) {
        // Each time is worked out from the total count, not by adding up durations, so rounding
        // errors do not build up. At 44100 Hz, 1024 frames end at 23219955 ns and 2048 at 46439909
        // ns.
        GstClockTime ts = self->t0 + gst_util_uint64_scale_int_round(start, GST_SECOND, rate);
        GST_BUFFER_PTS(buf) = ts;
        // The duration is the rounded end minus the rounded start, so each buffer ends exactly
        // where the next begins. In the 44100 Hz case the first lasts 23219955 ns and the second
        // 23219954 ns.
        GST_BUFFER_DURATION(buf) = self->t0 + gst_util_uint64_scale_int_round(end, GST_SECOND, rate) - ts;
    } else {
        // Without an input timestamp there is no origin to count from; the offsets below are still
        // set, counting from 0.
        GST_BUFFER_PTS(buf) = GST_BUFFER_DURATION(buf) = GST_CLOCK_TIME_NONE;
    }
    GST_BUFFER_DTS(buf) = GST_CLOCK_TIME_NONE;
    GST_BUFFER_OFFSET(buf) = self->offset0 + start;
    GST_BUFFER_OFFSET_END(buf) = self->offset0 + end;
    // Only the first buffer after a reset is flagged. The flag is cleared explicitly on the
    // others, whatever the buffer carried before.
    if (self->discont) {
        GST_BUFFER_FLAG_SET(buf, GST_BUFFER_FLAG_DISCONT);
        self->discont = FALSE;
    } else {
        GST_BUFFER_FLAG_UNSET(buf, GST_BUFFER_FLAG_DISCONT);
    }
    self->out_frames = end;
}

/* Pushes the stream's tail (its flush also starts a new stream). */
static GstFlowReturn drain(GstVantrelAudioResample* self) {
    // Nothing can be held back without a stream or before any input frame has gone in, so there is
    // no tail to push.
    if (!self->stream || !self->started || self->in_frames == 0) return GST_FLOW_OK;
    uint32_t capacity = 0, n = 0;
    // With no new input, the bound is the room to give the flush for what the stream still holds.
    vantrel_audio_stream_max_output(self->stream, 0, &capacity);
    gsize bpf = GST_AUDIO_INFO_BPF(&self->out);
    GstBuffer* buf = gst_buffer_new_allocate(NULL, (gsize)capacity * bpf, NULL);
    GstMapInfo map;
    gst_buffer_map(buf, &map, GST_MAP_WRITE);
    int32_t r = vantrel_audio_stream_flush(self->stream, map.data, capacity, &n);
    gst_buffer_unmap(buf, &map);
    GstFlowReturn ret = GST_FLOW_OK;
    if (r != RESULT_OK) {
        GST_ELEMENT_ERROR(self, STREAM, FAILED, ("Resampler flush failed: %s", vantrel_result_name(r)), (NULL));
        gst_buffer_unref(buf);
        ret = GST_FLOW_ERROR;
    } else if (n == 0) {
        gst_buffer_unref(buf);
    } else {
        // The buffer was allocated for the upper bound; it is cut to the frames really written.
        gst_buffer_set_size(buf, (gsize)n * bpf);
        // Stamping has to come before reset_timing below, as the tail continues the old stream's
        // origin and frame count.
        stamp(self, buf, n);
        GST_LOG_OBJECT(self, "drained %u frames", n);
        // The push takes ownership of the buffer whatever it returns, so this branch does not
        // unref it as the other two do.
        ret = gst_pad_push(GST_BASE_TRANSFORM_SRC_PAD(self), buf);
    }
    // Done on the error path too: the next input buffer starts afresh, and its output is marked
    // DISCONT.
    reset_timing(self);
    return ret;
}

// Clearing the pointer matters as much as freeing: transform, drain, the size and latency code all
// take a non-NULL stream as usable.
static void free_stream(GstVantrelAudioResample* self) {
    vantrel_audio_stream_free(self->stream);
    self->stream = NULL;
}

// Each structure is copied with its rate widened to the full range and its format replaced by what
// the other pad can take. Channels and layout stay as they are, since the element neither mixes
// nor rearranges channels.
static GstCaps* gst_vantrel_audio_resample_transform_caps(GstBaseTransform* trans, GstPadDirection direction,
                                                          GstCaps* caps, GstCaps* filter) {
    GstCaps* result = gst_caps_new_empty();
    GValue formats = G_VALUE_INIT;
    g_value_init(&formats, GST_TYPE_LIST);
    // Going from sink to source the list has no S32LE, because the source pad cannot produce it;
    // going upstream all three input formats are offered.
    gst_value_deserialize(&formats, direction == GST_PAD_SINK ? "{ S16LE, F32LE }" : "{ S16LE, S32LE, F32LE }");
    for (guint i = 0; i < gst_caps_get_size(caps); i++) {
        GstStructure* s = gst_structure_copy(gst_caps_get_structure(caps, i));
        // A fixed rate of 44100, for example, becomes 8000 to 192000, as any supported rate can be
        // turned into any other.
        gst_structure_set(s, "rate", GST_TYPE_INT_RANGE, 8000, 192000, NULL);
        gst_structure_set_value(s, "format", &formats);
        gst_caps_append_structure_full(result, s, gst_caps_features_copy(gst_caps_get_features(caps, i)));
    }
    g_value_unset(&formats);
    if (filter) {
        // The filter comes first in the intersection, so the result follows the peer's order of
        // preference.
        GstCaps* tmp = gst_caps_intersect_full(filter, result, GST_CAPS_INTERSECT_FIRST);
        gst_caps_unref(result);
        result = tmp;
    }
    GST_DEBUG_OBJECT(trans, "%" GST_PTR_FORMAT " -> %" GST_PTR_FORMAT, caps, result);
    return result;
}

// Picks one concrete format from what the other side allows, keeping as close to the known side as
// possible so that no needless conversion happens.
static GstCaps* gst_vantrel_audio_resample_fixate_caps(GstBaseTransform* trans, GstPadDirection direction,
                                                       GstCaps* caps, GstCaps* othercaps) {
    (void)trans;
    // Takes over othercaps and keeps only its first structure, the one the fields below are
    // fixated in.
    othercaps = gst_caps_truncate(gst_caps_make_writable(othercaps));
    GstStructure* in = gst_caps_get_structure(caps, 0);
    GstStructure* out = gst_caps_get_structure(othercaps, 0);
    gint rate;
    /* The input's rate where downstream allows it, and its format where
     * this side has it (S32 becomes S16). */
    if (gst_structure_get_int(in, "rate", &rate)) gst_structure_fixate_field_nearest_int(out, "rate", rate);
    const gchar* format = gst_structure_get_string(in, "format");
    // An S32LE input steers the output to S16LE, while F32LE stays F32LE. Towards upstream the
    // source format is used unchanged, since the sink accepts both source formats.
    if (format && direction == GST_PAD_SINK && g_strcmp0(format, "F32LE") != 0) format = "S16LE";
    if (format) gst_structure_fixate_field_string(out, "format", format);
    // Settles whatever is still a range or list, such as the format when the known side names no
    // single one.
    return gst_caps_fixate(othercaps);
}

// Replaces the stream for new caps: check them, push the old tail, free the old stream, then build
// the new one unless the caps are equal. The checks come first, so that refused caps leave the
// running stream and its timing alone.
static gboolean gst_vantrel_audio_resample_set_caps(GstBaseTransform* trans, GstCaps* incaps, GstCaps* outcaps) {
    GstVantrelAudioResample* self = GST_VANTREL_AUDIO_RESAMPLE(trans);
    GstAudioInfo in, out;
    if (!gst_audio_info_from_caps(&in, incaps) || !gst_audio_info_from_caps(&out, outcaps)) return FALSE;
    // The stream is configured with a single channel count for both sides, so a change of channels
    // cannot be negotiated.
    if (GST_AUDIO_INFO_CHANNELS(&in) != GST_AUDIO_INFO_CHANNELS(&out)) return FALSE;
    guint32 in_format = library_format(GST_AUDIO_INFO_FORMAT(&in));
    guint32 out_format = library_format(GST_AUDIO_INFO_FORMAT(&out));
    if (!in_format || (out_format != AUDIO_FORMAT_S16 && out_format != AUDIO_FORMAT_F32)) return FALSE;

    /* The old stream's tail goes out under the old caps: the source pad
     * takes the new ones after this returns. */
    drain(self);
    free_stream(self);
    self->in = in;
    self->out = out;
    // drain returns early without resetting when it has nothing to flush, so the timing is cleared
    // here in any case.
    reset_timing(self);
    gboolean passthrough = gst_caps_is_equal(incaps, outcaps);
    gst_base_transform_set_passthrough(trans, passthrough);
    // Equal caps need no stream. It stays NULL, and generate_output then leaves the buffers to the
    // base class.
    if (passthrough) return TRUE;

    VantrelAudioConfig config;
    vantrel_audio_config_init(&config, GST_AUDIO_INFO_RATE(&in), GST_AUDIO_INFO_RATE(&out),
                              GST_AUDIO_INFO_CHANNELS(&in));
    config.inputFormat = in_format;
    config.outputFormat = out_format;
    // An application thread may set the property while caps are negotiated; the value is copied
    // once under the lock and kept for the life of this stream.
    GST_OBJECT_LOCK(self);
    config.quality = (uint32_t)self->quality;
    GST_OBJECT_UNLOCK(self);
    int32_t r = vantrel_audio_stream_new(&config, &self->stream);
    if (r != RESULT_OK) {
        GST_ELEMENT_ERROR(self, CORE, NEGOTIATION, ("No resampler for these caps: %s", vantrel_result_name(r)),
                          ("%" GST_PTR_FORMAT " -> %" GST_PTR_FORMAT, incaps, outcaps));
        return FALSE;
    }
    GST_DEBUG_OBJECT(self, "%d Hz -> %d Hz, %d channels, quality %u", GST_AUDIO_INFO_RATE(&in),
                     GST_AUDIO_INFO_RATE(&out), GST_AUDIO_INFO_CHANNELS(&in), config.quality);
    /* The latency follows the rates. */
    gst_element_post_message(GST_ELEMENT(self), gst_message_new_latency(GST_OBJECT(self)));
    return TRUE;
}

// Turns a buffer size on one pad into a size on the other. For input with a stream the library
// gives its own upper bound; otherwise the result is an estimate with a margin. At 44100 to 48000
// Hz, 1024 frames give 1115 after rounding up, then 1371 with the margin.
static gboolean gst_vantrel_audio_resample_transform_size(GstBaseTransform* trans, GstPadDirection direction,
                                                          GstCaps* caps, gsize size, GstCaps* othercaps,
                                                          gsize* othersize) {
    GstVantrelAudioResample* self = GST_VANTREL_AUDIO_RESAMPLE(trans);
    GstAudioInfo info, other;
    if (!gst_audio_info_from_caps(&info, caps) || !gst_audio_info_from_caps(&other, othercaps)) return FALSE;
    guint64 frames = size / GST_AUDIO_INFO_BPF(&info);
    if (direction == GST_PAD_SINK && self->stream) {
        uint32_t n = 0;
        // The library counts frames in 32 bits, so a larger count is refused before the cast could
        // cut it short.
        if (frames > G_MAXUINT32 || vantrel_audio_stream_max_output(self->stream, (uint32_t)frames, &n) != RESULT_OK)
            return FALSE;
        *othersize = (gsize)n * GST_AUDIO_INFO_BPF(&other);
    } else {
        /* Without a stream (or upstream): the rate ratio, rounded up, and
         * the filter's hold-back on either side. */
        frames = gst_util_uint64_scale_int_ceil(frames, GST_AUDIO_INFO_RATE(&other), GST_AUDIO_INFO_RATE(&info));
        *othersize = (gsize)(frames + 256) * GST_AUDIO_INFO_BPF(&other);
    }
    return TRUE;
}

// The unit is one frame, a sample for every channel: 4 bytes for stereo S16, 8 for stereo F32.
static gboolean gst_vantrel_audio_resample_get_unit_size(GstBaseTransform* trans, GstCaps* caps, gsize* size) {
    (void)trans;
    GstAudioInfo info;
    if (!gst_audio_info_from_caps(&info, caps)) return FALSE;
    *size = GST_AUDIO_INFO_BPF(&info);
    return TRUE;
}

/* A buffer that does not start where the stream's input ends (beyond one
 * input frame) or says so begins a new stream. */
static gboolean is_discont(GstVantrelAudioResample* self, GstBuffer* inbuf) {
    // The first buffer of a stream has no predecessor to compare with, even if it carries DISCONT
    // itself.
    if (!self->started) return FALSE;
    if (GST_BUFFER_IS_DISCONT(inbuf)) return TRUE;
    GstClockTime ts = GST_BUFFER_PTS(inbuf);
    // Without a timestamp here or at the stream's start the position cannot be checked, so only
    // the DISCONT flag can begin a new stream.
    if (!GST_CLOCK_TIME_IS_VALID(ts) || !GST_CLOCK_TIME_IS_VALID(self->t0)) return FALSE;
    gint rate = GST_AUDIO_INFO_RATE(&self->in);
    // The time at which the input so far ends: from t0 = 0 at 48000 Hz, 1024 frames put the next
    // buffer at 21333333 ns.
    GstClockTime expected = self->t0 + gst_util_uint64_scale_int_round(self->in_frames, GST_SECOND, rate);
    GstClockTimeDiff delta = GST_CLOCK_DIFF(expected, ts);
    // One frame's length, rounded up, is tolerated in either direction, which absorbs rounded
    // timestamps. At 48000 Hz that is 20834 ns, so a gap or overlap of 20834 ns passes and 20835
    // ns does not.
    return ABS(delta) > (GstClockTimeDiff)((GST_SECOND + rate - 1) / rate);
}

// Feeds one input buffer to the stream and cuts outbuf to the frames that came out.
// generate_output calls it directly with an output buffer sized by the library's bound.
static GstFlowReturn gst_vantrel_audio_resample_transform(GstBaseTransform* trans, GstBuffer* inbuf,
                                                          GstBuffer* outbuf) {
    GstVantrelAudioResample* self = GST_VANTREL_AUDIO_RESAMPLE(trans);
    if (!self->stream) return GST_FLOW_NOT_NEGOTIATED;
    if (is_discont(self, inbuf)) {
        GST_DEBUG_OBJECT(self, "discontinuity at %" GST_TIME_FORMAT, GST_TIME_ARGS(GST_BUFFER_PTS(inbuf)));
        // The old tail must leave before this buffer goes in, or the filter would blend samples
        // from both sides of the gap. A failed push ends here, with this buffer unprocessed.
        GstFlowReturn ret = drain(self);
        if (ret != GST_FLOW_OK) return ret;
    }
    // Also reached straight after a drain, which cleared started, so the buffer that broke the old
    // stream gives the new one its origin.
    if (!self->started) {
        self->started = TRUE;
        self->t0 = GST_BUFFER_PTS(inbuf);
        // Converts the start time to output frames: a first timestamp of 2 s at 48000 Hz gives
        // offset 96000.
        self->offset0 = GST_CLOCK_TIME_IS_VALID(self->t0)
                            ? gst_util_uint64_scale_int_round(self->t0, GST_AUDIO_INFO_RATE(&self->out), GST_SECOND)
                            : 0;
    }

    GstMapInfo in, out;
    if (!gst_buffer_map(inbuf, &in, GST_MAP_READ)) return GST_FLOW_ERROR;
    if (!gst_buffer_map(outbuf, &out, GST_MAP_WRITE)) {
        gst_buffer_unmap(inbuf, &in);
        return GST_FLOW_ERROR;
    }
    uint32_t frames = (uint32_t)(in.size / GST_AUDIO_INFO_BPF(&self->in));
    uint32_t capacity = (uint32_t)(out.size / GST_AUDIO_INFO_BPF(&self->out)), n = 0;
    int32_t r = vantrel_audio_stream_process(self->stream, in.data, frames, out.data, capacity, &n);
    gst_buffer_unmap(outbuf, &out);
    gst_buffer_unmap(inbuf, &in);
    if (r != RESULT_OK) {
        GST_ELEMENT_ERROR(self, STREAM, FAILED, ("Resampling failed: %s", vantrel_result_name(r)),
                          ("%u frames in, room for %u", frames, capacity));
        return GST_FLOW_ERROR;
    }
    // Counted only after the library has taken the frames, as is_discont derives the next expected
    // timestamp from this sum.
    self->in_frames += frames;
    gst_buffer_set_size(outbuf, (gsize)n * GST_AUDIO_INFO_BPF(&self->out));
    // Returning before stamp leaves a pending DISCONT for the first buffer that really holds
    // frames.
    if (n == 0) return GST_BASE_TRANSFORM_FLOW_DROPPED;  // the filter's look-ahead is still filling
    stamp(self, outbuf, n);
    return GST_FLOW_OK;
}

/* Output of our own making: a call that gives no frame yet (the filter's
 * look-ahead filling) is no dropped buffer, and the stream stays perfect
 * without the DISCONT the base class would mark after one. */
static GstFlowReturn gst_vantrel_audio_resample_generate_output(GstBaseTransform* trans, GstBuffer** outbuf) {
    GstVantrelAudioResample* self = GST_VANTREL_AUDIO_RESAMPLE(trans);
    // In passthrough the base class's own handling of the queued buffer is right.
    if (gst_base_transform_is_passthrough(trans) || !self->stream)
        return GST_BASE_TRANSFORM_CLASS(gst_vantrel_audio_resample_parent_class)->generate_output(trans, outbuf);
    *outbuf = NULL;
    // Takes ownership of the buffer the base class queued. The base class calls again after each
    // output, and the cleared pointer makes that next call return no buffer, which ends its loop.
    GstBuffer* inbuf = trans->queued_buf;
    trans->queued_buf = NULL;
    if (!inbuf) return GST_FLOW_OK;
    guint64 frames = gst_buffer_get_size(inbuf) / GST_AUDIO_INFO_BPF(&self->in);
    uint32_t capacity = 0;
    if (frames > G_MAXUINT32 ||
        vantrel_audio_stream_max_output(self->stream, (uint32_t)frames, &capacity) != RESULT_OK) {
        gst_buffer_unref(inbuf);
        GST_ELEMENT_ERROR(self, STREAM, FAILED, ("Input buffer too large"), (NULL));
        return GST_FLOW_ERROR;
    }
    // At least one frame is allocated, so that a bound of 0 does not lead to an empty buffer.
    GstBuffer* out = gst_buffer_new_allocate(NULL, MAX((gsize)capacity, 1) * GST_AUDIO_INFO_BPF(&self->out), NULL);
    GstFlowReturn ret = gst_vantrel_audio_resample_transform(trans, inbuf, out);
    gst_buffer_unref(inbuf);
    if (ret == GST_FLOW_OK) {
        *outbuf = out;
    } else {
        // The output passes to the caller only on success. A dropped result is turned into OK with
        // no buffer, so upstream sees normal flow while the filter fills.
        gst_buffer_unref(out);
        if (ret == GST_BASE_TRANSFORM_FLOW_DROPPED) ret = GST_FLOW_OK;
    }
    return ret;
}

static gboolean gst_vantrel_audio_resample_sink_event(GstBaseTransform* trans, GstEvent* event) {
    GstVantrelAudioResample* self = GST_VANTREL_AUDIO_RESAMPLE(trans);
    switch (GST_EVENT_TYPE(event)) {
    // The tail has to be pushed before the parent forwards EOS, because nothing may follow EOS
    // downstream.
    case GST_EVENT_EOS: drain(self); break;
    case GST_EVENT_FLUSH_STOP:
        // A flush throws data away, so the held samples are discarded here, not drained.
        if (self->stream) vantrel_audio_stream_reset(self->stream);
        reset_timing(self);
        break;
    default: break;
    }
    return GST_BASE_TRANSFORM_CLASS(gst_vantrel_audio_resample_parent_class)->sink_event(trans, event);
}

// Adds the stream's own delay to the upstream latency; every other query goes to the base class.
static gboolean gst_vantrel_audio_resample_query(GstBaseTransform* trans, GstPadDirection direction, GstQuery* query) {
    GstVantrelAudioResample* self = GST_VANTREL_AUDIO_RESAMPLE(trans);
    if (direction == GST_PAD_SRC && GST_QUERY_TYPE(query) == GST_QUERY_LATENCY) {
        // Upstream fills in its figures first; without them there is nothing to add to, and the
        // query fails.
        if (!gst_pad_peer_query(GST_BASE_TRANSFORM_SINK_PAD(trans), query)) return FALSE;
        gboolean live;
        GstClockTime min, max;
        gst_query_parse_latency(query, &live, &min, &max);
        uint32_t frames = 0;
        GstClockTime own = 0;
        GST_OBJECT_LOCK(self);
        if (self->stream && vantrel_audio_stream_latency(self->stream, &frames) == RESULT_OK)
            own = gst_util_uint64_scale_int_round(frames, GST_SECOND, GST_AUDIO_INFO_RATE(&self->out));
        GST_OBJECT_UNLOCK(self);
        GST_DEBUG_OBJECT(self, "latency %u frames, %" GST_TIME_FORMAT, frames, GST_TIME_ARGS(own));
        min += own;
        // A maximum of GST_CLOCK_TIME_NONE means no limit and must stay that value; adding to it
        // would wrap round to a small number.
        if (GST_CLOCK_TIME_IS_VALID(max)) max += own;
        gst_query_set_latency(query, live, min, max);
        return TRUE;
    }
    return GST_BASE_TRANSFORM_CLASS(gst_vantrel_audio_resample_parent_class)->query(trans, direction, query);
}

// Only the timing is prepared here; the stream needs the rates and formats and so waits for
// set_caps.
static gboolean gst_vantrel_audio_resample_start(GstBaseTransform* trans) {
    reset_timing(GST_VANTREL_AUDIO_RESAMPLE(trans));
    return TRUE;
}

static gboolean gst_vantrel_audio_resample_stop(GstBaseTransform* trans) {
    GstVantrelAudioResample* self = GST_VANTREL_AUDIO_RESAMPLE(trans);
    // The latency query reads the stream under the same lock, so stop cannot free it in the middle
    // of that read.
    GST_OBJECT_LOCK(self);
    free_stream(self);
    GST_OBJECT_UNLOCK(self);
    return TRUE;
}

static void gst_vantrel_audio_resample_set_property(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
    GstVantrelAudioResample* self = GST_VANTREL_AUDIO_RESAMPLE(object);
    switch (id) {
    case PROP_QUALITY:
        GST_OBJECT_LOCK(self);
        // Only stored: set_caps reads it when it next builds a stream, and a running stream keeps
        // the quality it was made with.
        self->quality = g_value_get_enum(value);
        GST_OBJECT_UNLOCK(self);
        break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    }
}

static void gst_vantrel_audio_resample_get_property(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
    GstVantrelAudioResample* self = GST_VANTREL_AUDIO_RESAMPLE(object);
    switch (id) {
    case PROP_QUALITY:
        GST_OBJECT_LOCK(self);
        g_value_set_enum(value, self->quality);
        GST_OBJECT_UNLOCK(self);
        break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    }
}

static void gst_vantrel_audio_resample_class_init(GstVantrelAudioResampleClass* klass) {
    GObjectClass* gobject_class = G_OBJECT_CLASS(klass);
    GstElementClass* element_class = GST_ELEMENT_CLASS(klass);
    GstBaseTransformClass* trans_class = GST_BASE_TRANSFORM_CLASS(klass);

    gobject_class->set_property = gst_vantrel_audio_resample_set_property;
    gobject_class->get_property = gst_vantrel_audio_resample_get_property;
    g_object_class_install_property(
        gobject_class, PROP_QUALITY,
        g_param_spec_enum("quality", "Quality",
                          "Converter quality; takes effect when the stream next starts (caps or READY)",
                          GST_TYPE_VANTREL_AUDIO_QUALITY, DEFAULT_QUALITY,
                          G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_MUTABLE_READY));

    gst_element_class_set_static_metadata(element_class, "Vantrel audio resampler", "Filter/Converter/Audio",
                                          "Resamples interleaved S16, S32 or F32 audio to S16 or F32 with Vantrel's "
                                          "audio stream: the same samples for any buffer sizes, on every processor",
                                          "Vantrel developers");
    gst_element_class_add_static_pad_template(element_class, &sink_template);
    gst_element_class_add_static_pad_template(element_class, &src_template);

    trans_class->transform_caps = gst_vantrel_audio_resample_transform_caps;
    trans_class->fixate_caps = gst_vantrel_audio_resample_fixate_caps;
    trans_class->set_caps = gst_vantrel_audio_resample_set_caps;
    trans_class->transform_size = gst_vantrel_audio_resample_transform_size;
    trans_class->get_unit_size = gst_vantrel_audio_resample_get_unit_size;
    trans_class->transform = gst_vantrel_audio_resample_transform;
    // Replaces the base class's allocate-and-transform step, which is why transform is called from
    // there and not by the base class while a stream exists.
    trans_class->generate_output = gst_vantrel_audio_resample_generate_output;
    trans_class->sink_event = gst_vantrel_audio_resample_sink_event;
    trans_class->query = gst_vantrel_audio_resample_query;
    trans_class->start = gst_vantrel_audio_resample_start;
    trans_class->stop = gst_vantrel_audio_resample_stop;
    // Lets the base class choose passthrough by itself when both caps are equal, in line with the
    // test in set_caps.
    trans_class->passthrough_on_same_caps = TRUE;

    gst_type_mark_as_plugin_api(GST_TYPE_VANTREL_AUDIO_QUALITY, 0);
    GST_DEBUG_CATEGORY_INIT(vantrel_audio_resample_debug, "vantrelaudioresample", 0, "Vantrel audio resampler");
}

static void gst_vantrel_audio_resample_init(GstVantrelAudioResample* self) {
    // The same constant is the default in the property's spec, so the advertised default and the
    // initial value agree.
    self->quality = DEFAULT_QUALITY;
    reset_timing(self);
}
