/* vantrelscale: its bytes against vantrel_scale called directly, strides,
 * crops, negotiation as videoscale negotiates, passthrough, colorimetry,
 * renegotiation, metas and state changes.  The size and negotiation cases
 * are those of gst-plugins-base's videoscale suite that fit these formats
 * (docs/gstreamer.md has the table). */
#include <gst/video/gstvideopool.h>

#include "check-common.h"

/* The byte, passthrough and padded-output tests loop over these six names, which are the same
   formats, in the same order, as VANTREL_GST_YUV_FORMATS. */
static const gchar* const formats[] = {"I420", "YV12", "NV12", "NV21", "Y42B", "Y444"};
/* The names passed to method_value; a name added here without a branch there would silently run as
   exact. */
static const gchar* const methods[] = {"exact", "fast", "auto"};

/* Probes the library with a real call: a 2x2 I420 picture (4 + 1 + 1 = 6 bytes) scaled to 4x4 (16
   + 4 + 4 = 24 bytes). Tests that compare scaled bytes skip when this is FALSE, while the
   negotiation tests still run, because caps are settled before a frame is scaled. */
static gboolean scale_available(void) {
    guint8 src[6] = {0}, dst[24] = {0};
    VantrelPicture a, b;
    vantrel_picture_fill(&a, VANTREL_FORMAT_I420, 2, 2, src, sizeof src);
    vantrel_picture_fill(&b, VANTREL_FORMAT_I420, 4, 4, dst, sizeof dst);
    VantrelEngine* engine = vantrel_engine_new();
    int32_t r = vantrel_scale(engine, &a, &b, VANTREL_SCALE_EXACT);
    vantrel_engine_free(engine);
    return r == RESULT_OK;
}

/* Any name other than "fast" or "auto" falls through to exact, so a misspelt name is not reported. */
static guint32 method_value(const gchar* method) {
    return g_str_equal(method, "fast")   ? VANTREL_SCALE_FAST
           : g_str_equal(method, "auto") ? VANTREL_SCALE_AUTO
                                         : VANTREL_SCALE_EXACT;
}

/* What the library makes of the window (x, y, w, h) of in at out's size. */
static GstBuffer* expected_scale(GstBuffer* in, const GstVideoInfo* in_info, const GstVideoInfo* out_info,
                                 guint32 method, guint x, guint y, guint w, guint h) {
    /* The caller owns the returned buffer and must unref it; the input is only mapped for reading
       and keeps its owner. */
    GstBuffer* out = gst_buffer_new_allocate(NULL, GST_VIDEO_INFO_SIZE(out_info), NULL);
    GstVideoFrame fi, fo;
    fail_unless(gst_video_frame_map(&fi, (GstVideoInfo*)in_info, in, GST_MAP_READ));
    fail_unless(gst_video_frame_map(&fo, (GstVideoInfo*)out_info, out, GST_MAP_WRITE));
    /* The format is taken from the input alone and used for both pictures, so in_info and out_info
       must name the same format. */
    guint32 format = vantrel_gst_format(GST_VIDEO_INFO_FORMAT(in_info));
    VantrelPicture src, window, dst;
    vantrel_gst_picture(&src, &fi, format);
    vantrel_gst_picture(&dst, &fo, format);
    /* The window must lie inside the input and start where the format's chroma allows it. Callers
       therefore pass offsets that are already even for subsampled formats, as
       vantrel_gst_even_window would make them. */
    fail_unless_equals_int(vantrel_picture_crop(&src, x, y, w, h, &window), RESULT_OK);
    VantrelEngine* engine = vantrel_engine_new();
    fail_unless_equals_int(vantrel_scale(engine, &window, &dst, method), RESULT_OK);
    vantrel_engine_free(engine);
    /* Both pictures point into the mapped frames, so the frames may be unmapped only once the
       scale call has returned. */
    gst_video_frame_unmap(&fo);
    gst_video_frame_unmap(&fi);
    return out;
}

/* Builds a harness with the method set before any caps arrive, so the first negotiation already
   sees it. Tests that need another property, or their own query function on the sink pad, build
   the harness by hand instead. */
static GstHarness* scale_harness(const gchar* method, const gchar* in_caps, const gchar* out_caps) {
    GstHarness* h = gst_harness_new("vantrelscale");
    g_object_set(h->element, "method", method_value(method), NULL);
    gst_harness_set_src_caps_str(h, in_caps);
    gst_harness_set_sink_caps_str(h, out_caps);
    return h;
}

/* videoscale's sizes (its 1x1, 111x30, 641x481, 320x1 and 1x240 cases
 * included: the library scales any size), every planar format and method,
 * tight and padded input strides. */
GST_START_TEST(test_scale_bytes) {
    SKIP_UNLESS(scale_available(), "vantrel_scale");
    static const gint sizes[][4] = {{640, 480, 320, 240}, {320, 240, 640, 480}, {640, 480, 1, 1},
                                    {1, 1, 640, 480},     {641, 481, 111, 30},  {111, 30, 641, 481},
                                    {641, 481, 30, 111},  {30, 111, 641, 481},  {640, 480, 320, 1},
                                    {320, 1, 640, 480},   {640, 480, 1, 240},   {1, 240, 640, 480}};
    /* The seed grows with every harness, so each combination of format, size and method gets its
       own picture and a frame left over from an earlier one would not match. */
    guint32 seed = 1;
    for (guint f = 0; f < G_N_ELEMENTS(formats); f++) {
        for (guint s = 0; s < G_N_ELEMENTS(sizes); s++) {
            gchar* in_caps = g_strdup_printf("video/x-raw,format=%s,width=%d,height=%d,framerate=30/1", formats[f],
                                             sizes[s][0], sizes[s][1]);
            gchar* out_caps = g_strdup_printf("video/x-raw,format=%s,width=%d,height=%d,framerate=30/1", formats[f],
                                              sizes[s][2], sizes[s][3]);
            GstVideoInfo in_info, out_info;
            info_from_string(&in_info, in_caps);
            info_from_string(&out_info, out_caps);
            /* 6 formats, 12 sizes and 3 methods make 216 harnesses, each fed two frames. */
            for (guint m = 0; m < G_N_ELEMENTS(methods); m++) {
                GstHarness* h = scale_harness(methods[m], in_caps, out_caps);
                GstBuffer* in = random_buffer(&in_info, seed++);
                /* The reference result and the padded copy are both made before the first push,
                   because gst_harness_push takes over the reference to the input buffer. */
                GstBuffer* expected = expected_scale(in, &in_info, &out_info, method_value(methods[m]), 0, 0,
                                                     in_info.width, in_info.height);
                GstBuffer* padded = padded_copy(in, &in_info, 40);
                fail_unless_equals_int(gst_harness_push(h, in), GST_FLOW_OK);
                fail_unless_equals_int(gst_harness_push(h, padded), GST_FLOW_OK);
                /* Buffers come out in the order they were pushed: k = 0 is the tight frame and k =
                   1 the padded one. Both must equal the same reference, so the input stride may
                   not influence a single output pixel. */
                for (int k = 0; k < 2; k++) {
                    GstBuffer* out = gst_harness_pull(h);
                    fail_unless(frames_equal(out, &out_info, expected, &out_info), "%s %s -> %s, %s input", methods[m],
                                in_caps, out_caps, k ? "padded" : "tight");
                    gst_buffer_unref(out);
                }
                gst_buffer_unref(expected);
                gst_harness_teardown(h);
            }
            g_free(in_caps);
            g_free(out_caps);
        }
    }
}
GST_END_TEST;

/* Equal caps: the same buffer comes out, in every method. */
GST_START_TEST(test_passthrough) {
    /* There is no skip here: with equal caps the buffer has to come through whether or not
       scale_available() holds. */
    for (guint m = 0; m < G_N_ELEMENTS(methods); m++) {
        for (guint f = 0; f < G_N_ELEMENTS(formats); f++) {
            gchar* caps = g_strdup_printf("video/x-raw,format=%s,width=320,height=240,framerate=25/1", formats[f]);
            GstVideoInfo info;
            info_from_string(&info, caps);
            GstHarness* h = scale_harness(methods[m], caps, caps);
            GstBuffer* in = random_buffer(&info, 7);
            /* Pushing an extra reference keeps the buffer alive for the pointer comparison below.
               Without it the test could compare against a freed address that a new buffer has
               reused. */
            fail_unless_equals_int(gst_harness_push(h, gst_buffer_ref(in)), GST_FLOW_OK);
            GstBuffer* out = gst_harness_pull(h);
            fail_unless(out == in, "%s %s: not passed through", methods[m], formats[f]);
            fail_unless(gst_base_transform_is_passthrough(GST_BASE_TRANSFORM(h->element)));
            gst_buffer_unref(out);
            gst_buffer_unref(in);
            gst_harness_teardown(h);
            g_free(caps);
        }
    }
}
GST_END_TEST;

/* videoscale's negotiation cases in I420: the display aspect kept through
 * the size or the pixel aspect, whichever downstream leaves open. */
GST_START_TEST(test_negotiation) {
    /* Each row gives the input caps, the downstream caps and the size and pixel aspect that must
       result. With square pixels demanded the size gives way: 1920x2560 is 3:4, so a height of
       2048 leaves a width of 2048 * 3 / 4 = 1536. With the aspect open the width stays 1920 and
       the pixels become (3/4) / (1920/2048) = 4/5. When downstream fixes both, as in 200x200 at
       1/2, its values stand and the display aspect changes. */
    static const struct {
        const gchar *in, *out;
        gint w, h, par_n, par_d;
    } cases[] = {
        {"width=720,height=576,pixel-aspect-ratio=16/15", "width=768,height=576", 768, 576, 1, 1},
        {"width=320,height=240", "width=640,height=320", 640, 320, 2, 3},
        {"width=320,height=240", "width=640,height=320,pixel-aspect-ratio=[0/1,1/1]", 640, 320, 2, 3},
        {"width=1920,height=2560,pixel-aspect-ratio=1/1", "width=[1,2048],height=[1,2048],pixel-aspect-ratio=1/1", 1536,
         2048, 1, 1},
        {"width=1920,height=2560,pixel-aspect-ratio=1/1", "width=[1,2048],height=[1,2048]", 1920, 2048, 4, 5},
        {"width=1920,height=2560", "width=[1,2048],height=[1,2048]", 1920, 2048, 4, 5},
        {"width=1920,height=2560", "width=1200,height=[1,2048],pixel-aspect-ratio=1/1", 1200, 1600, 1, 1},
        {"width=320,height=240,pixel-aspect-ratio=1/1", "width=200,height=200,pixel-aspect-ratio=1/2", 200, 200, 1, 2},
        {"width=854,height=480", "width=[2,512,2],height=[2,512,2],pixel-aspect-ratio=1/1", 512, 288, 1, 1},
    };
    /* Results are rounded to what the caps permit: in the last row, 854x480 limited to a width of
       512 would need a height of 512 * 480 / 854 = 287.8, and the even step of 2 makes it 288. */
    for (guint i = 0; i < G_N_ELEMENTS(cases); i++) {
        gchar* in = g_strdup_printf("video/x-raw,format=I420,framerate=30/1,%s", cases[i].in);
        gchar* out = g_strdup_printf("video/x-raw,format=I420,framerate=30/1,%s", cases[i].out);
        GstVideoInfo info;
        info_from_string(&info, in);
        GstHarness* h = scale_harness("exact", in, out);
        GstBuffer* buf = random_buffer(&info, i + 1);
        /* The result is kept rather than checked at once, so that the negotiated caps are compared
           even when the scaling itself is refused. */
        GstFlowReturn ret = gst_harness_push(h, buf);
        GstCaps* caps = harness_sink_caps(h);
        fail_unless(caps != NULL, "case %u: not negotiated", i);
        GstStructure* s = gst_caps_get_structure(caps, 0);
        /* The pixel aspect starts at 1/1 because caps may omit the field, and
           gst_structure_get_fraction leaves its outputs untouched when the field is absent. A
           missing width or height stays 0 and fails the comparison. */
        gint w = 0, hh = 0, par_n = 1, par_d = 1;
        gst_structure_get_int(s, "width", &w);
        gst_structure_get_int(s, "height", &hh);
        gst_structure_get_fraction(s, "pixel-aspect-ratio", &par_n, &par_d);
        fail_unless(w == cases[i].w && hh == cases[i].h && par_n == cases[i].par_n && par_d == cases[i].par_d,
                    "case %u: %s -> %s gave %dx%d %d/%d", i, in, out, w, hh, par_n, par_d);
        /* Without the library the frame is refused, after negotiation. */
        fail_unless(ret == GST_FLOW_OK || !scale_available());
        gst_caps_unref(caps);
        gst_harness_teardown(h);
        g_free(in);
        g_free(out);
    }
}
GST_END_TEST;

/* Formats it does not scale, a format change, sizes beyond the library's
 * and interlaced video are refused. */
GST_START_TEST(test_negotiation_refused) {
    /* The first three rows fail on a packed format, on I420 to NV12, and on a width of 32768,
       twice the 16384 limit in VANTREL_GST_VIDEO_CAPS. The input caps of those rows are otherwise
       ordinary, so each has a single reason for refusal. */
    static const gchar* const cases[][2] = {
        {"video/x-raw,format=BGRx,width=64,height=48,framerate=30/1", "video/x-raw,format=BGRx,width=32,height=24"},
        {"video/x-raw,format=I420,width=64,height=48,framerate=30/1", "video/x-raw,format=NV12,width=32,height=24"},
        {"video/x-raw,format=I420,width=64,height=48,framerate=30/1", "video/x-raw,format=I420,width=32768"},
        /* Fields are not scaled as one picture (videoscale's alternate case
         * refused as every interlaced one). */
        {"video/x-raw,format=I420,width=64,height=48,framerate=30/1,interlace-mode=interleaved",
         "video/x-raw,format=I420,width=32,height=24"},
        {"video/x-raw(format:Interlaced),format=I420,width=64,height=24,framerate=30/1,interlace-mode=alternate",
         "video/x-raw(format:Interlaced),format=I420,width=32,height=24"},
    };
    for (guint i = 0; i < G_N_ELEMENTS(cases); i++) {
        GstHarness* h = scale_harness("exact", cases[i][0], cases[i][1]);
        /* 64 * 48 * 4 = 12288 bytes is a full BGRx frame and more than any I420 row needs, so the
           refusal cannot come from a short buffer. The contents are never looked at and stay
           uninitialised. */
        GstBuffer* buf = gst_buffer_new_allocate(NULL, 64 * 48 * 4, NULL);
        fail_unless_equals_int(gst_harness_push(h, buf), GST_FLOW_NOT_NEGOTIATED);
        gst_harness_teardown(h);
    }
}
GST_END_TEST;

/* Both sides share the input's colorimetry, the one it states or the one
 * its size implies; without that 640x480 -> 1280x720 would mix BT.601 and
 * BT.709. */
GST_START_TEST(test_colorimetry_carried) {
    /* The first string is spliced into the input caps with its own trailing comma, so that a row
       can also leave the field out; the second is what must arrive downstream. */
    static const gchar* const cases[][2] = {
        {"colorimetry=bt709,", "bt709"},
        {"colorimetry=bt601,", "bt601"},
        {"colorimetry=bt2020,", "bt2020"},
        {"", "bt601"},
    };
    for (guint i = 0; i < G_N_ELEMENTS(cases); i++) {
        gchar* in = g_strdup_printf("video/x-raw,format=I420,%swidth=640,height=480,framerate=30/1", cases[i][0]);
        GstVideoInfo info;
        info_from_string(&info, in);
        GstHarness* h = scale_harness("exact", in, "video/x-raw,format=I420,width=1280,height=720");
        /* The flow result is not checked because only the caps matter here, and they are settled
           before the frame is scaled. The test therefore needs no skip. */
        gst_harness_push(h, random_buffer(&info, 3));
        GstCaps* caps = harness_sink_caps(h);
        fail_unless(caps != NULL);
        const gchar* colorimetry = gst_structure_get_string(gst_caps_get_structure(caps, 0), "colorimetry");
        GstVideoColorimetry got, want;
        /* Colorimetries are compared in parsed form, since the same one may be written as a name
           or as four numbers. The string belongs to the caps, which must outlive the failure
           message. */
        fail_unless(colorimetry && gst_video_colorimetry_from_string(&got, colorimetry));
        gst_video_colorimetry_from_string(&want, cases[i][1]);
        fail_unless(gst_video_colorimetry_is_equal(&got, &want), "%s gave %s", in, colorimetry);
        gst_caps_unref(caps);
        gst_harness_teardown(h);
        g_free(in);
    }
}
GST_END_TEST;

/* The crop properties: the window's size downstream, its bytes scaled
 * from pointer offsets; an odd offset of 4:2:0 takes one pixel more. */
GST_START_TEST(test_crop_properties) {
    SKIP_UNLESS(scale_available(), "vantrel_scale");
    /* The properties are followed by the window the scaler should read. For NV12 with left 3,
       right 1, top 5 and bottom 0, the plain window is 316x235 at (3, 5); both offsets move back
       by one, giving 317x236 at (2, 4). Y444 has full chroma and keeps its window, and Y42B halves
       chroma only across, so just its x changes. */
    static const struct {
        const gchar* format;
        gint left, right, top, bottom;
        guint x, y, w, h;
    } cases[] = {
        {"I420", 16, 32, 8, 24, 16, 8, 272, 208},
        {"NV12", 3, 1, 5, 0, 2, 4, 317, 236},
        {"Y444", 3, 1, 5, 0, 3, 5, 316, 235},
        {"Y42B", 3, 0, 5, 0, 2, 5, 318, 235},
    };
    for (guint i = 0; i < G_N_ELEMENTS(cases); i++) {
        gchar* in = g_strdup_printf("video/x-raw,format=%s,width=320,height=240,framerate=30/1", cases[i].format);
        GstVideoInfo in_info, out_info;
        info_from_string(&in_info, in);
        /* The method is left at its default and the result is compared with VANTREL_SCALE_EXACT,
           so the default must yield the exact bytes. No sink caps are set either, which leaves the
           output size to the crop properties. */
        GstHarness* h = gst_harness_new("vantrelscale");
        g_object_set(h->element, "left", cases[i].left, "right", cases[i].right, "top", cases[i].top, "bottom",
                     cases[i].bottom, NULL);
        gst_harness_set_src_caps_str(h, in);
        GstBuffer* buf = random_buffer(&in_info, i + 11);
        /* The input is pushed with an extra reference because the expected picture can only be
           made afterwards, once the output size is known from the negotiated caps. */
        fail_unless_equals_int(gst_harness_push(h, gst_buffer_ref(buf)), GST_FLOW_OK);
        GstCaps* caps = harness_sink_caps(h);
        fail_unless(gst_video_info_from_caps(&out_info, caps));
        gst_caps_unref(caps);
        /* The size the properties ask for; the window may be a pixel wider. */
        fail_unless_equals_int(out_info.width, 320 - cases[i].left - cases[i].right);
        fail_unless_equals_int(out_info.height, 240 - cases[i].top - cases[i].bottom);
        GstBuffer* expected = expected_scale(buf, &in_info, &out_info, VANTREL_SCALE_EXACT, cases[i].x, cases[i].y,
                                             cases[i].w, cases[i].h);
        GstBuffer* out = gst_harness_pull(h);
        fail_unless(frames_equal(out, &out_info, expected, &out_info), "%s crop", cases[i].format);
        gst_buffer_unref(out);
        gst_buffer_unref(expected);
        gst_buffer_unref(buf);
        gst_harness_teardown(h);
        g_free(in);
    }
}
GST_END_TEST;

/* A GstVideoCropMeta from upstream: the window it names is what is scaled,
 * and the meta is proposed in the allocation query. */
GST_START_TEST(test_crop_meta) {
    SKIP_UNLESS(scale_available(), "vantrel_scale");
    const gchar* in = "video/x-raw,format=I420,width=320,height=256,framerate=30/1";
    const gchar* out = "video/x-raw,format=I420,width=160,height=120";
    GstVideoInfo in_info, out_info;
    info_from_string(&in_info, in);
    info_from_string(&out_info, out);
    GstHarness* h = scale_harness("exact", in, out);
    GstBuffer* buf = random_buffer(&in_info, 5);
    /* The meta belongs to the buffer, so its fields must be filled in before the push gives the
       buffer away. The window drops 8 rows at the top and 8 at the bottom of the 256; 8 is even,
       so it needs no widening for I420. */
    GstVideoCropMeta* meta = gst_buffer_add_video_crop_meta(buf);
    meta->x = 0;
    meta->y = 8;
    meta->width = 320;
    meta->height = 240;
    GstBuffer* expected = expected_scale(buf, &in_info, &out_info, VANTREL_SCALE_EXACT, 0, 8, 320, 240);
    fail_unless_equals_int(gst_harness_push(h, buf), GST_FLOW_OK);
    GstBuffer* res = gst_harness_pull(h);
    fail_unless(frames_equal(res, &out_info, expected, &out_info));
    /* A crop meta left on the output would make a downstream element crop the scaled picture a
       second time, with coordinates of the old size. */
    fail_unless(gst_buffer_get_video_crop_meta(res) == NULL, "the crop was applied, its meta must not follow");
    gst_buffer_unref(res);
    gst_buffer_unref(expected);

    GstCaps* caps = gst_caps_from_string(in);
    GstQuery* query = gst_query_new_allocation(caps, TRUE);
    /* The query goes from the harness's source pad to the element's sink pad, the way an upstream
       element would ask before it chooses to send uncropped buffers with a meta. */
    fail_unless(gst_pad_peer_query(h->srcpad, query));
    fail_unless(gst_query_find_allocation_meta(query, GST_VIDEO_CROP_META_API_TYPE, NULL));
    gst_query_unref(query);
    gst_caps_unref(caps);
    gst_harness_teardown(h);
}
GST_END_TEST;

/* The harness's sink pad, but its allocation answer a video pool whose
 * planes are padded on every side, with GstVideoMeta. */
static GstPadQueryFunction harness_query;

/* Answers only the allocation query and hands every other query, caps queries among them, to the
   harness's own function, so negotiation works as usual. */
static gboolean padded_pool_query(GstPad* pad, GstObject* parent, GstQuery* query) {
    if (GST_QUERY_TYPE(query) != GST_QUERY_ALLOCATION) return harness_query(pad, parent, query);
    GstCaps* caps;
    /* The caps from the query are borrowed and are not unreffed here. */
    gst_query_parse_allocation(query, &caps, NULL);
    GstVideoInfo info;
    fail_unless(gst_video_info_from_caps(&info, caps));
    GstBufferPool* pool = gst_video_buffer_pool_new();
    GstStructure* config = gst_buffer_pool_get_config(pool);
    GstVideoAlignment align;
    gst_video_alignment_reset(&align);
    /* For 200-pixel rows the luma stride becomes 18 + 200 + 46 = 264 and the first visible byte
       lies at 6 * 264 + 18 = 1602. The paddings are even, so they halve exactly for subsampled
       chroma. */
    align.padding_top = 6;
    align.padding_left = 18;
    align.padding_right = 46;
    align.padding_bottom = 4;
    /* Recomputes strides, offsets and size for the padding, and must run before the size is used
       in the pool config and in the query; the tight size would be too small for the padded
       planes. */
    gst_video_info_align(&info, &align);
    gst_buffer_pool_config_set_params(config, caps, GST_VIDEO_INFO_SIZE(&info), 2, 0);
    /* The video pool applies an alignment only when the video meta option is set as well, so both
       options are needed. */
    gst_buffer_pool_config_add_option(config, GST_BUFFER_POOL_OPTION_VIDEO_META);
    gst_buffer_pool_config_add_option(config, GST_BUFFER_POOL_OPTION_VIDEO_ALIGNMENT);
    gst_buffer_pool_config_set_video_alignment(config, &align);
    /* gst_buffer_pool_set_config takes ownership of the config, which must not be touched
       afterwards. */
    fail_unless(gst_buffer_pool_set_config(pool, config));
    gst_query_add_allocation_pool(query, pool, GST_VIDEO_INFO_SIZE(&info), 2, 0);
    /* Tells the element that downstream understands GstVideoMeta, without which padded planes
       could not be described to it. */
    gst_query_add_allocation_meta(query, GST_VIDEO_META_API_TYPE, NULL);
    /* The query holds its own reference to the pool, so the local one is dropped here. */
    gst_object_unref(pool);
    return TRUE;
}

/* Output into downstream's padded planes (its pool, GstVideoMeta): the
 * library's picture at those strides and offsets. */
GST_START_TEST(test_padded_output) {
    SKIP_UNLESS(scale_available(), "vantrel_scale");
    for (guint f = 0; f < G_N_ELEMENTS(formats); f++) {
        gchar* in = g_strdup_printf("video/x-raw,format=%s,width=321,height=243,framerate=30/1", formats[f]);
        gchar* out = g_strdup_printf("video/x-raw,format=%s,width=200,height=150,framerate=30/1", formats[f]);
        GstVideoInfo in_info, out_info;
        info_from_string(&in_info, in);
        info_from_string(&out_info, out);
        /* scale_harness does not fit here: it sets the caps at once, and the query function has to
           be in place before negotiation asks for a pool. */
        GstHarness* h = gst_harness_new("vantrelscale");
        harness_query = GST_PAD_QUERYFUNC(h->sinkpad);
        gst_pad_set_query_function(h->sinkpad, padded_pool_query);
        gst_harness_set_src_caps_str(h, in);
        gst_harness_set_sink_caps_str(h, out);
        GstBuffer* buf = random_buffer(&in_info, f + 21);
        GstBuffer* expected = expected_scale(buf, &in_info, &out_info, VANTREL_SCALE_EXACT, 0, 0, 321, 243);
        fail_unless_equals_int(gst_harness_push(h, buf), GST_FLOW_OK);
        GstBuffer* got = gst_harness_pull(h);
        GstVideoMeta* meta = gst_buffer_get_video_meta(got);
        /* A tight luma row of 200 pixels has a stride of 200, so a larger one proves that the
           buffer came from the padded pool. Without this check the test could pass without
           touching padded planes. */
        fail_unless(meta != NULL && meta->stride[0] > 200, "%s: no padded output", formats[f]);
        /* The caps describe only the tight layout, so the strides, offsets and size of the real
           buffer are copied over it before comparing. The expected buffer is tight and keeps
           out_info. */
        GstVideoInfo got_info = out_info;
        for (guint p = 0; p < meta->n_planes; p++) {
            got_info.stride[p] = meta->stride[p];
            got_info.offset[p] = meta->offset[p];
        }
        got_info.size = gst_buffer_get_size(got);
        fail_unless(frames_equal(got, &got_info, expected, &out_info), "%s into padded planes", formats[f]);
        gst_buffer_unref(got);
        gst_buffer_unref(expected);
        gst_harness_teardown(h);
        g_free(in);
        g_free(out);
    }
}
GST_END_TEST;

/* Downstream asks for another size (a RECONFIGURE): the next frame comes at
 * that size, with its bytes. */
GST_START_TEST(test_renegotiation) {
    SKIP_UNLESS(scale_available(), "vantrel_scale");
    const gchar* in = "video/x-raw,format=NV12,width=320,height=240,framerate=30/1";
    GstVideoInfo in_info, out_info;
    info_from_string(&in_info, in);
    GstHarness* h = scale_harness("exact", in, "video/x-raw,format=NV12,width=160,height=120");
    fail_unless_equals_int(gst_harness_push(h, random_buffer(&in_info, 1)), GST_FLOW_OK);
    /* The first frame is pulled and dropped so that the next pull returns the frame made after the
       change. */
    gst_buffer_unref(gst_harness_pull(h));
    gst_harness_set_sink_caps_str(h, "video/x-raw,format=NV12,width=400,height=300");
    /* The event travels upstream from the harness's sink pad into the element, which then
       negotiates again before it handles the next buffer. */
    fail_unless(gst_pad_push_event(h->sinkpad, gst_event_new_reconfigure()));
    GstBuffer* buf = random_buffer(&in_info, 2);
    info_from_string(&out_info, "video/x-raw,format=NV12,width=400,height=300,framerate=30/1");
    /* Computed before the push, which takes the buffer; the full 320x240 input is the window, as
       no crop is set. */
    GstBuffer* expected = expected_scale(buf, &in_info, &out_info, VANTREL_SCALE_EXACT, 0, 0, 320, 240);
    fail_unless_equals_int(gst_harness_push(h, buf), GST_FLOW_OK);
    GstBuffer* out = gst_harness_pull(h);
    GstCaps* caps = harness_sink_caps(h);
    GstVideoInfo got;
    fail_unless(gst_video_info_from_caps(&got, caps));
    fail_unless_equals_int(got.width, 400);
    fail_unless_equals_int(got.height, 300);
    fail_unless(frames_equal(out, &out_info, expected, &out_info));
    gst_caps_unref(caps);
    gst_buffer_unref(out);
    gst_buffer_unref(expected);
    gst_harness_teardown(h);
}
GST_END_TEST;

/* videoscale's meta case: a region of interest follows the new size; a
 * meta without tags is copied. */
GST_START_TEST(test_transform_meta) {
    SKIP_UNLESS(scale_available(), "vantrel_scale");
    const gchar* in = "video/x-raw,format=I420,width=8,height=8,framerate=30/1";
    GstVideoInfo info;
    info_from_string(&info, in);
    GstHarness* h = scale_harness("exact", in, "video/x-raw,format=I420,width=4,height=4");
    GstBuffer* buf = random_buffer(&info, 9);
    /* The region is the lower half of the 8x8 frame. At 4x4 every value is halved, so (0, 4, 8, 4)
       must arrive as (0, 2, 4, 2). */
    gst_buffer_add_video_region_of_interest_meta(buf, "face", 0, 4, 8, 4);
    GstCaps* reference = gst_caps_new_empty_simple("timestamp/x-test");
    /* The meta takes its own reference to these caps, so the local one can be released right after
       it is added. */
    gst_buffer_add_reference_timestamp_meta(buf, reference, 42, 0);
    gst_caps_unref(reference);
    fail_unless_equals_int(gst_harness_push(h, buf), GST_FLOW_OK);
    GstBuffer* out = gst_harness_pull(h);
    GstVideoRegionOfInterestMeta* roi = gst_buffer_get_video_region_of_interest_meta_id(out, 0);
    fail_unless(roi != NULL);
    fail_unless(roi->x == 0 && roi->y == 2 && roi->w == 4 && roi->h == 2, "roi %u,%u %ux%u", roi->x, roi->y, roi->w,
                roi->h);
    fail_unless(gst_buffer_get_reference_timestamp_meta(out, NULL) != NULL);
    gst_buffer_unref(out);
    gst_harness_teardown(h);
}
GST_END_TEST;

/* videoscale's shutdown and basetransform cases: a running pipeline set
 * PLAYING and back to NULL again and again, then one run to EOS at a pixel
 * aspect of 12/11. */
GST_START_TEST(test_state_changes) {
    GError* error = NULL;
    /* Only the size is fixed downstream. Halving both sides keeps the display aspect with 12/11
       unchanged: 352 * 12 / 11 = 384 to 288 and 176 * 12 / 11 = 192 to 144 are both 4:3. */
    GstElement* pipeline = gst_parse_launch(
        "videotestsrc num-buffers=30 ! video/x-raw,format=I420,width=352,height=288,pixel-aspect-ratio=12/11 ! "
        "vantrelscale ! video/x-raw,width=176,height=144 ! fakesink sync=false",
        &error);
    fail_unless(pipeline != NULL, "%s", error ? error->message : "");
    /* The pipeline is torn down 100 microseconds after get_state returns, when frames may still be
       in flight. State results are ignored, so this loop also runs where vantrel_scale is
       unavailable. */
    for (int i = 0; i < 10; i++) {
        gst_element_set_state(pipeline, GST_STATE_PLAYING);
        gst_element_get_state(pipeline, NULL, NULL, GST_CLOCK_TIME_NONE);
        g_usleep(100);
        gst_element_set_state(pipeline, GST_STATE_NULL);
    }
    if (scale_available()) {
        gst_element_set_state(pipeline, GST_STATE_PLAYING);
        /* Waiting for an error as well as EOS makes a failed run end at once instead of hanging
           until the test timeout. Going to NULL flushed the bus, so the message belongs to this
           last run. */
        GstMessage* msg = gst_bus_timed_pop_filtered(GST_ELEMENT_BUS(pipeline), GST_CLOCK_TIME_NONE,
                                                     GST_MESSAGE_EOS | GST_MESSAGE_ERROR);
        fail_unless_equals_int(GST_MESSAGE_TYPE(msg), GST_MESSAGE_EOS);
        gst_message_unref(msg);
        /* An element must be back in NULL before its last reference is dropped. */
        gst_element_set_state(pipeline, GST_STATE_NULL);
    }
    gst_object_unref(pipeline);
}
GST_END_TEST;

static Suite* vantrelscale_suite(void) {
    Suite* s = suite_create("vantrelscale");
    TCase* tc = tcase_create("general");
    suite_add_tcase(s, tc);
    /* The limit is in seconds and applies to each test; it is raised for the long loop of
       test_scale_bytes, whose frames reach 641x481. */
    tcase_set_timeout(tc, 300);
    tcase_add_test(tc, test_scale_bytes);
    tcase_add_test(tc, test_padded_output);
    tcase_add_test(tc, test_passthrough);
    tcase_add_test(tc, test_negotiation);
    tcase_add_test(tc, test_negotiation_refused);
    tcase_add_test(tc, test_colorimetry_carried);
    tcase_add_test(tc, test_crop_properties);
    tcase_add_test(tc, test_crop_meta);
    tcase_add_test(tc, test_renegotiation);
    tcase_add_test(tc, test_transform_meta);
    tcase_add_test(tc, test_state_changes);
    return s;
}

/* The macro builds the name of the function it calls by adding _suite to its argument, so the two
   must be renamed together. */
GST_CHECK_MAIN(vantrelscale);
