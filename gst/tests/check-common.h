/* Helpers of the plugin's check suites: frames with random bytes, the
 * library called directly on them, visible bytes compared plane by plane,
 * and a skip for operations the extended library of this build lacks. */
#ifndef VANTREL_GST_CHECK_COMMON_H
#define VANTREL_GST_CHECK_COMMON_H

#include <gst/check/gstcheck.h>
#include <gst/check/gstharness.h>
#include <gst/video/video.h>
#include <string.h>

#include "vantrel-gst.h"

/* An operation the library reports as unsupported is skipped, with a line
 * that says so (ctest reads "SKIP" as a skip only from the whole run). */
#define SKIP_UNLESS(available, what)                                                                         \
    do {                                                                                                     \
        if (!(available)) {                                                                                  \
            g_print("SKIP %s: %s is not available in this build of the extended library\n", __func__, what); \
            return;                                                                                          \
        }                                                                                                    \
    } while (0)

static inline guint32 rng_next(guint32* state) {
    *state ^= *state << 13;
    *state ^= *state >> 17;
    *state ^= *state << 5;
    return *state;
}

/* A buffer of info's layout filled with pseudo-random bytes. */
static inline GstBuffer* random_buffer(const GstVideoInfo* info, guint32 seed) {
    GstBuffer* buf = gst_buffer_new_allocate(NULL, GST_VIDEO_INFO_SIZE(info), NULL);
    GstMapInfo map;
    gst_buffer_map(buf, &map, GST_MAP_WRITE);
    guint32 state = seed | 1;
    for (gsize i = 0; i < map.size; i++) map.data[i] = (guint8)(rng_next(&state) >> 11);
    gst_buffer_unmap(buf, &map);
    return buf;
}

/* The same pixels in planes with stride padding and a GstVideoMeta. */
static inline GstBuffer* padded_copy(GstBuffer* tight, const GstVideoInfo* info, guint pad) {
    GstVideoInfo padded = *info;
    gsize offset = 64;  // the first plane not at the buffer's start either
    for (guint i = 0; i < GST_VIDEO_INFO_N_PLANES(info); i++) {
        gint comp[GST_VIDEO_MAX_COMPONENTS];
        gst_video_format_info_component(info->finfo, i, comp);
        padded.stride[i] = info->stride[i] + (gint)pad;
        padded.offset[i] = offset;
        offset += (gsize)padded.stride[i] * GST_VIDEO_INFO_COMP_HEIGHT(info, comp[0]) + 32;
    }
    GstBuffer* buf = gst_buffer_new_allocate(NULL, offset, NULL);
    gst_buffer_memset(buf, 0, 0xA5, offset);
    gst_buffer_add_video_meta_full(buf, GST_VIDEO_FRAME_FLAG_NONE, GST_VIDEO_INFO_FORMAT(info), info->width,
                                   info->height, GST_VIDEO_INFO_N_PLANES(info), padded.offset, padded.stride);
    GstVideoFrame src, dst;
    fail_unless(gst_video_frame_map(&src, (GstVideoInfo*)info, tight, GST_MAP_READ));
    fail_unless(gst_video_frame_map(&dst, &padded, buf, GST_MAP_WRITE));
    fail_unless(gst_video_frame_copy(&dst, &src));
    gst_video_frame_unmap(&dst);
    gst_video_frame_unmap(&src);
    return buf;
}

/* The visible bytes of two frames of the same format and size. */
static inline gboolean frames_equal(GstBuffer* a, const GstVideoInfo* ia, GstBuffer* b, const GstVideoInfo* ib) {
    GstVideoFrame fa, fb;
    fail_unless(gst_video_frame_map(&fa, (GstVideoInfo*)ia, a, GST_MAP_READ));
    fail_unless(gst_video_frame_map(&fb, (GstVideoInfo*)ib, b, GST_MAP_READ));
    gboolean equal = TRUE;
    for (guint p = 0; p < GST_VIDEO_FRAME_N_PLANES(&fa) && equal; p++) {
        gint comp[GST_VIDEO_MAX_COMPONENTS];
        gst_video_format_info_component(fa.info.finfo, p, comp);
        guint rows = GST_VIDEO_FRAME_COMP_HEIGHT(&fa, comp[0]);
        guint bytes = GST_VIDEO_FRAME_COMP_WIDTH(&fa, comp[0]) * GST_VIDEO_FRAME_COMP_PSTRIDE(&fa, comp[0]);
        const guint8* pa = GST_VIDEO_FRAME_PLANE_DATA(&fa, p);
        const guint8* pb = GST_VIDEO_FRAME_PLANE_DATA(&fb, p);
        for (guint y = 0; y < rows && equal; y++)
            equal = memcmp(pa + (gsize)y * GST_VIDEO_FRAME_PLANE_STRIDE(&fa, p),
                           pb + (gsize)y * GST_VIDEO_FRAME_PLANE_STRIDE(&fb, p), bytes) == 0;
    }
    gst_video_frame_unmap(&fb);
    gst_video_frame_unmap(&fa);
    return equal;
}

static inline void info_from_string(GstVideoInfo* info, const gchar* caps_str) {
    GstCaps* caps = gst_caps_from_string(caps_str);
    fail_unless(caps != NULL, "bad caps %s", caps_str);
    fail_unless(gst_video_info_from_caps(info, caps), "no video info for %s", caps_str);
    gst_caps_unref(caps);
}

/* The negotiated caps the harness's sink pad holds. */
static inline GstCaps* harness_sink_caps(GstHarness* h) { return gst_pad_get_current_caps(h->sinkpad); }

#endif
