/* vantrelconvert: its bytes against vantrel_convert called directly for
 * every planar format, RGB layout, matrix and range, tight and padded
 * strides; the colorimetry used; passthrough; refusals; state changes. */
#include "check-common.h"

// Each conversion test builds its input from a seed, works out the wanted picture through
// expected_convert, then pushes the same buffer through a GstHarness around the element and
// compares the frames. Matrix and range reach expected_convert from the test tables and not from
// the parsed caps, so a wrong reading of the caps by the element shows up as a difference. Tests
// that need real conversion first ask convert_available; passthrough and refusal run without
// asking, as they expect no converted frame. The tests share only the two format tables, and each
// frees its own harness and buffers.
static const gchar* const yuv_formats[] = {"I420", "YV12", "NV12", "NV21", "Y42B", "Y444"};
static const gchar* const rgb_formats[] = {"BGRx", "BGRA", "RGBx", "RGBA", "xRGB",
                                           "ARGB", "xBGR", "ABGR", "RGB",  "BGR"};

// Finds out by trying: one 2x2 conversion on stack buffers, where only the result code counts. The
// sizes are exact: I420 needs 4 luma bytes plus 1 and 1 for chroma, 6 in all, and BGRA needs 2 * 2
// * 4 = 16.
static gboolean convert_available(void) {
    guint8 src[6] = {0}, dst[16] = {0};
    VantrelPicture a, b;
    vantrel_picture_fill(&a, VANTREL_FORMAT_I420, 2, 2, src, sizeof src);
    vantrel_picture_fill(&b, VANTREL_FORMAT_BGRA, 2, 2, dst, sizeof dst);
    VantrelEngine* engine = vantrel_engine_new();
    int32_t r = vantrel_convert(engine, &a, &b);
    vantrel_engine_free(engine);
    return r == RESULT_OK;
}

// Converts through the library alone, on the same plane layout the element would see, and returns
// a new buffer the caller must unref. The input is only mapped for reading and stays the caller's,
// so this has to run before the buffer is pushed into a harness.
static GstBuffer* expected_convert(GstBuffer* in, const GstVideoInfo* in_info, const GstVideoInfo* out_info,
                                   guint32 matrix, guint32 range) {
    GstBuffer* out = gst_buffer_new_allocate(NULL, GST_VIDEO_INFO_SIZE(out_info), NULL);
    GstVideoFrame fi, fo;
    // The cast drops const only because gst_video_frame_map takes a non-const info.
    fail_unless(gst_video_frame_map(&fi, (GstVideoInfo*)in_info, in, GST_MAP_READ));
    fail_unless(gst_video_frame_map(&fo, (GstVideoInfo*)out_info, out, GST_MAP_WRITE));
    VantrelPicture src, dst;
    vantrel_gst_picture(&src, &fi, vantrel_gst_format(GST_VIDEO_INFO_FORMAT(in_info)));
    // Set after vantrel_gst_picture has filled the picture, so the caller's matrix and range are
    // the ones used.
    src.matrix = matrix;
    src.range = range;
    vantrel_gst_picture(&dst, &fo, vantrel_gst_format(GST_VIDEO_INFO_FORMAT(out_info)));
    VantrelEngine* engine = vantrel_engine_new();
    fail_unless_equals_int(vantrel_convert(engine, &src, &dst), RESULT_OK);
    vantrel_engine_free(engine);
    // Both frames are unmapped before the return, so the caller gets a buffer it can map again for
    // the comparison.
    gst_video_frame_unmap(&fo);
    gst_video_frame_unmap(&fi);
    return out;
}

/* The x layouts' padding byte is the library's 255 too, but GStreamer
 * calls it undefined: compared as the A layouts. */
static GstHarness* convert_harness(const gchar* in, const gchar* out) {
    // The src caps describe what is fed into the element, the sink caps what downstream accepts;
    // the element has to negotiate between the two.
    GstHarness* h = gst_harness_new("vantrelconvert");
    gst_harness_set_src_caps_str(h, in);
    gst_harness_set_sink_caps_str(h, out);
    return h;
}

/* Every pair, odd and even sizes, each matrix and range as the caps name
 * them; padded input strides give the same bytes. */
GST_START_TEST(test_convert_bytes) {
    SKIP_UNLESS(convert_available(), "vantrel_convert");
    static const struct {
        const gchar* colorimetry;
        guint32 matrix, range;
    } colours[] = {
        {"bt601", VANTREL_MATRIX_BT601, VANTREL_RANGE_LIMITED},
        {"bt709", VANTREL_MATRIX_BT709, VANTREL_RANGE_LIMITED},
        {"bt2020", VANTREL_MATRIX_BT2020_NCL, VANTREL_RANGE_LIMITED},
        {"1:4:0:0", VANTREL_MATRIX_BT601, VANTREL_RANGE_FULL},  // JPEG's full range
        {"1:3:5:1", VANTREL_MATRIX_BT709, VANTREL_RANGE_FULL},
        {"1:6:0:0", VANTREL_MATRIX_BT2020_NCL, VANTREL_RANGE_FULL},
    };
    // 33x17 has no whole number of 2x2 chroma blocks, so it exercises the last column and row. The
    // index sum alternates the size with each colour: I420 to BGRx takes 64x48 for bt601 and 33x17
    // for bt709. Every format pair thus meets both sizes, three colours each, while one exact
    // combination sees a single size.
    static const gint sizes[][2] = {{64, 48}, {33, 17}};
    guint32 seed = 1;
    for (guint y = 0; y < G_N_ELEMENTS(yuv_formats); y++) {
        for (guint r = 0; r < G_N_ELEMENTS(rgb_formats); r++) {
            for (guint c = 0; c < G_N_ELEMENTS(colours); c++) {
                const gint* size = sizes[(y + r + c) % 2];
                gchar* in = g_strdup_printf("video/x-raw,format=%s,width=%d,height=%d,framerate=30/1,colorimetry=%s",
                                            yuv_formats[y], size[0], size[1], colours[c].colorimetry);
                gchar* out = g_strdup_printf("video/x-raw,format=%s,width=%d,height=%d,framerate=30/1", rgb_formats[r],
                                             size[0], size[1]);
                GstVideoInfo in_info, out_info;
                info_from_string(&in_info, in);
                info_from_string(&out_info, out);
                GstHarness* h = convert_harness(in, out);
                GstBuffer* buf = random_buffer(&in_info, seed++);
                GstBuffer* expected = expected_convert(buf, &in_info, &out_info, colours[c].matrix, colours[c].range);
                // Copied before the first push, because gst_harness_push takes ownership of buf
                // and it must not be touched afterwards.
                GstBuffer* padded = padded_copy(buf, &in_info, 24);
                fail_unless_equals_int(gst_harness_push(h, buf), GST_FLOW_OK);
                fail_unless_equals_int(gst_harness_push(h, padded), GST_FLOW_OK);
                // Buffers come out in the order they were pushed: k = 0 is the tight input, k = 1
                // the padded one. Both are held against the same expected frame.
                for (int k = 0; k < 2; k++) {
                    GstBuffer* got = gst_harness_pull(h);
                    fail_unless(frames_equal(got, &out_info, expected, &out_info), "%s -> %s, %s input", in, out,
                                k ? "padded" : "tight");
                    gst_buffer_unref(got);
                }
                gst_buffer_unref(expected);
                gst_harness_teardown(h);
                g_free(in);
                g_free(out);
            }
        }
    }
}
GST_END_TEST;

/* The matrix comes from the caps: one frame as BT.601 and as BT.709 gives
 * two different pictures, each the library's; a caps without colorimetry
 * takes GStreamer's guess from the size. */
GST_START_TEST(test_colorimetry_used) {
    SKIP_UNLESS(convert_available(), "vantrel_convert");
    // The first two rows differ only in colorimetry. The last two name none: 640x480 has to come
    // out as BT.601 and 1280x720 as BT.709.
    static const struct {
        const gchar* caps;
        guint32 matrix;
    } cases[] = {
        {"video/x-raw,format=I420,width=64,height=48,framerate=30/1,colorimetry=bt601", VANTREL_MATRIX_BT601},
        {"video/x-raw,format=I420,width=64,height=48,framerate=30/1,colorimetry=bt709", VANTREL_MATRIX_BT709},
        {"video/x-raw,format=I420,width=640,height=480,framerate=30/1", VANTREL_MATRIX_BT601},
        {"video/x-raw,format=I420,width=1280,height=720,framerate=30/1", VANTREL_MATRIX_BT709},
    };
    GstBuffer* outputs[2] = {NULL, NULL};
    for (guint i = 0; i < G_N_ELEMENTS(cases); i++) {
        GstVideoInfo in_info, out_info;
        info_from_string(&in_info, cases[i].caps);
        gchar* out =
            g_strdup_printf("video/x-raw,format=BGRA,width=%d,height=%d,framerate=30/1", in_info.width, in_info.height);
        info_from_string(&out_info, out);
        GstHarness* h = convert_harness(cases[i].caps, out);
        // The fixed seed gives the first two cases, which share size and format, the same samples,
        // so the matrix is all that can set their outputs apart.
        GstBuffer* buf = random_buffer(&in_info, 77);
        GstBuffer* expected = expected_convert(buf, &in_info, &out_info, cases[i].matrix, VANTREL_RANGE_LIMITED);
        fail_unless_equals_int(gst_harness_push(h, buf), GST_FLOW_OK);
        GstBuffer* got = gst_harness_pull(h);
        fail_unless(frames_equal(got, &out_info, expected, &out_info), "%s", cases[i].caps);
        // The first two outputs are kept, with their references, for the comparison after the
        // loop; the others are released here.
        if (i < 2)
            outputs[i] = got;
        else
            gst_buffer_unref(got);
        gst_buffer_unref(expected);
        gst_harness_teardown(h);
        g_free(out);
    }
    GstVideoInfo info;
    info_from_string(&info, "video/x-raw,format=BGRA,width=64,height=48");
    // Guards the checks above: if both matrices gave equal bytes for this frame, matching the
    // expected picture would not show which matrix was used.
    fail_if(frames_equal(outputs[0], &info, outputs[1], &info), "BT.601 and BT.709 gave the same bytes");
    gst_buffer_unref(outputs[0]);
    gst_buffer_unref(outputs[1]);
}
GST_END_TEST;

/* Downstream taking the input's format (or anything): passthrough. */
GST_START_TEST(test_passthrough) {
    for (guint y = 0; y < G_N_ELEMENTS(yuv_formats); y++) {
        // With any set, downstream leaves the format open, so the element could also convert; it
        // is expected to prefer handing the input on.
        for (int any = 0; any < 2; any++) {
            gchar* in = g_strdup_printf("video/x-raw,format=%s,width=64,height=48,framerate=30/1", yuv_formats[y]);
            GstVideoInfo info;
            info_from_string(&info, in);
            GstHarness* h = convert_harness(in, any ? "video/x-raw" : in);
            GstBuffer* buf = random_buffer(&info, 5);
            // The extra reference keeps buf alive after the push. Without it the buffer could be
            // freed and its address reused, and the pointer comparison below would mean nothing.
            fail_unless_equals_int(gst_harness_push(h, gst_buffer_ref(buf)), GST_FLOW_OK);
            GstBuffer* got = gst_harness_pull(h);
            // Compares pointers, not bytes: a faithful copy would fail here. The pulled reference
            // and the kept one are both dropped afterwards.
            fail_unless(got == buf, "%s: not passed through", in);
            gst_buffer_unref(got);
            gst_buffer_unref(buf);
            gst_harness_teardown(h);
            g_free(in);
        }
    }
}
GST_END_TEST;

/* What it does not convert is refused at negotiation: a matrix it has not
 * (SMPTE 240M), RGB in, another size, YUV to another YUV format. */
GST_START_TEST(test_negotiation_refused) {
    // Each row is the input caps, then what downstream accepts. The last row asks for RGB16, an
    // RGB layout outside rgb_formats.
    static const gchar* const cases[][2] = {
        {"video/x-raw,format=I420,width=64,height=48,framerate=30/1,colorimetry=smpte240m", "video/x-raw,format=BGRx"},
        {"video/x-raw,format=BGRx,width=64,height=48,framerate=30/1", "video/x-raw,format=RGBx"},
        {"video/x-raw,format=I420,width=64,height=48,framerate=30/1", "video/x-raw,format=BGRx,width=32"},
        {"video/x-raw,format=I420,width=64,height=48,framerate=30/1", "video/x-raw,format=NV12"},
        {"video/x-raw,format=I420,width=64,height=48,framerate=30/1", "video/x-raw,format=RGB16"},
    };
    for (guint i = 0; i < G_N_ELEMENTS(cases); i++) {
        GstHarness* h = convert_harness(cases[i][0], cases[i][1]);
        // The refusal surfaces as the flow return of the first push, so there is nothing to pull.
        // 64 * 48 * 4 = 12288 bytes is a full BGRx frame and more than the 4608 of I420, so a
        // short buffer cannot be the cause.
        GstFlowReturn ret = gst_harness_push(h, gst_buffer_new_allocate(NULL, 64 * 48 * 4, NULL));
        fail_unless(ret == GST_FLOW_NOT_NEGOTIATED, "case %u: %s", i, gst_flow_get_name(ret));
        gst_harness_teardown(h);
    }
}
GST_END_TEST;

/* A crop upstream attached still names the same window of the RGB frame. */
GST_START_TEST(test_crop_meta_carried) {
    SKIP_UNLESS(convert_available(), "vantrel_convert");
    const gchar* in = "video/x-raw,format=NV12,width=64,height=48,framerate=30/1";
    GstVideoInfo info;
    info_from_string(&info, in);
    GstHarness* h = convert_harness(in, "video/x-raw,format=RGBA");
    GstBuffer* buf = random_buffer(&info, 8);
    GstVideoCropMeta* meta = gst_buffer_add_video_crop_meta(buf);
    // The window lies inside the 64x48 frame (2 + 40 = 42, 4 + 30 = 34) and differs from the full
    // frame in all four fields, so a default meta would not pass.
    meta->x = 2;
    meta->y = 4;
    meta->width = 40;
    meta->height = 30;
    fail_unless_equals_int(gst_harness_push(h, buf), GST_FLOW_OK);
    GstBuffer* got = gst_harness_pull(h);
    // The meta belongs to the buffer, so it is checked before got is released.
    GstVideoCropMeta* out = gst_buffer_get_video_crop_meta(got);
    fail_unless(out && out->x == 2 && out->y == 4 && out->width == 40 && out->height == 30);
    gst_buffer_unref(got);
    gst_harness_teardown(h);
}
GST_END_TEST;

/* PLAYING and back to NULL again and again, then one run to EOS. */
GST_START_TEST(test_state_changes) {
    GstElement* pipeline = gst_parse_launch(
        "videotestsrc num-buffers=20 ! video/x-raw,format=Y42B,width=320,height=240 ! vantrelconvert ! "
        "video/x-raw,format=BGR ! fakesink sync=false",
        NULL);
    fail_unless(pipeline != NULL);
    for (int i = 0; i < 10; i++) {
        gst_element_set_state(pipeline, GST_STATE_PLAYING);
        // Waits without limit for the state change to settle. The result is ignored, so the loop
        // does not depend on conversion being available.
        gst_element_get_state(pipeline, NULL, NULL, GST_CLOCK_TIME_NONE);
        // 100 microseconds is short enough that going to NULL can catch frames still flowing.
        g_usleep(100);
        gst_element_set_state(pipeline, GST_STATE_NULL);
    }
    // A plain condition in place of SKIP_UNLESS, so the state cycling above runs either way.
    if (convert_available()) {
        gst_element_set_state(pipeline, GST_STATE_PLAYING);
        // ERROR is in the filter so that a failing pipeline ends the wait at once; waiting for EOS
        // alone would block until the test timeout.
        GstMessage* msg = gst_bus_timed_pop_filtered(GST_ELEMENT_BUS(pipeline), GST_CLOCK_TIME_NONE,
                                                     GST_MESSAGE_EOS | GST_MESSAGE_ERROR);
        fail_unless_equals_int(GST_MESSAGE_TYPE(msg), GST_MESSAGE_EOS);
        gst_message_unref(msg);
        // An element must be back in NULL before its last reference is dropped.
        gst_element_set_state(pipeline, GST_STATE_NULL);
    }
    gst_object_unref(pipeline);
}
GST_END_TEST;

static Suite* vantrelconvert_suite(void) {
    Suite* s = suite_create("vantrelconvert");
    TCase* tc = tcase_create("general");
    suite_add_tcase(s, tc);
    // In seconds, for each test. test_convert_bytes needs the room: 6 * 10 * 6 = 360 harnesses
    // with two frames each.
    tcase_set_timeout(tc, 300);
    tcase_add_test(tc, test_convert_bytes);
    tcase_add_test(tc, test_colorimetry_used);
    tcase_add_test(tc, test_passthrough);
    tcase_add_test(tc, test_negotiation_refused);
    tcase_add_test(tc, test_crop_meta_carried);
    tcase_add_test(tc, test_state_changes);
    return s;
}

// Expands to a main that calls vantrelconvert_suite, so the name here and the function's prefix
// must match.
GST_CHECK_MAIN(vantrelconvert);
