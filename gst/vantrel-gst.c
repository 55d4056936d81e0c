/*
 * Translates GStreamer's formats, colorimetry and mapped frames into the library's terms, and fits
 * crop windows to chroma subsampling. A format code from the first function feeds both the picture
 * and the window functions. Nothing here allocates or keeps state.
 */
#include "vantrel-gst.h"

guint32 vantrel_gst_format(GstVideoFormat format) {
    switch (format) {
    case GST_VIDEO_FORMAT_I420: return VANTREL_FORMAT_I420;
    case GST_VIDEO_FORMAT_YV12: return VANTREL_FORMAT_YV12;
    case GST_VIDEO_FORMAT_NV12: return VANTREL_FORMAT_NV12;
    case GST_VIDEO_FORMAT_NV21: return VANTREL_FORMAT_NV21;
    case GST_VIDEO_FORMAT_Y42B: return VANTREL_FORMAT_I422;
    case GST_VIDEO_FORMAT_Y444: return VANTREL_FORMAT_I444;
    /* Padding-byte formats share the code of their alpha twin, as the byte order is the same. */
    case GST_VIDEO_FORMAT_BGRx:
    case GST_VIDEO_FORMAT_BGRA: return VANTREL_FORMAT_BGRA;
    case GST_VIDEO_FORMAT_RGBx:
    case GST_VIDEO_FORMAT_RGBA: return VANTREL_FORMAT_RGBA;
    case GST_VIDEO_FORMAT_xRGB:
    case GST_VIDEO_FORMAT_ARGB: return VANTREL_FORMAT_ARGB;
    case GST_VIDEO_FORMAT_xBGR:
    case GST_VIDEO_FORMAT_ABGR: return VANTREL_FORMAT_ABGR;
    case GST_VIDEO_FORMAT_RGB: return VANTREL_FORMAT_RGB24;
    case GST_VIDEO_FORMAT_BGR: return VANTREL_FORMAT_BGR24;
    default: return 0;
    }
}

/* On FALSE neither output is written. Any range other than 0-255, unknown included, counts as
   limited. */
gboolean vantrel_gst_colorimetry(const GstVideoColorimetry* colorimetry, guint32* matrix, guint32* range) {
    switch (colorimetry->matrix) {
    case GST_VIDEO_COLOR_MATRIX_BT601: *matrix = VANTREL_MATRIX_BT601; break;
    case GST_VIDEO_COLOR_MATRIX_BT709: *matrix = VANTREL_MATRIX_BT709; break;
    case GST_VIDEO_COLOR_MATRIX_BT2020: *matrix = VANTREL_MATRIX_BT2020_NCL; break;
    case GST_VIDEO_COLOR_MATRIX_UNKNOWN: *matrix = VANTREL_MATRIX_UNSPECIFIED; break;
    default: return FALSE;
    }
    *range = colorimetry->range == GST_VIDEO_COLOR_RANGE_0_255 ? VANTREL_RANGE_FULL : VANTREL_RANGE_LIMITED;
    return TRUE;
}

/* The picture borrows the frame's planes, so it is valid only while the frame stays mapped. */
void vantrel_gst_picture(VantrelPicture* picture, const GstVideoFrame* frame, guint32 format) {
    vantrel_picture_init(picture, format, GST_VIDEO_FRAME_WIDTH(frame), GST_VIDEO_FRAME_HEIGHT(frame));
    /* GStreamer's plane order is the library's: YV12's second plane is V,
     * NV21's is the VU pairs. */
    for (guint i = 0; i < GST_VIDEO_FRAME_N_PLANES(frame) && i < 4; i++) {
        picture->plane[i] = (uint8_t*)GST_VIDEO_FRAME_PLANE_DATA(frame, i);
        picture->stride[i] = GST_VIDEO_FRAME_PLANE_STRIDE(frame, i);
    }
}

/* The frame must be at least 1x1, or width - 1 wraps around. A zero w or h means up to the frame's
   edge. */
void vantrel_gst_even_window(guint32 format, guint width, guint height, guint* x, guint* y, guint* w, guint* h) {
    gboolean even_x = format != VANTREL_FORMAT_I444;
    gboolean even_y = format != VANTREL_FORMAT_I444 && format != VANTREL_FORMAT_I422;
    if (*x >= width) *x = width - 1;
    if (*y >= height) *y = height - 1;
    if (*w == 0 || *w > width - *x) *w = width - *x;
    if (*h == 0 || *h > height - *y) *h = height - *y;
    /* Growing by the pixel stepped back keeps the right edge: x 3, w 316 becomes x 2, w 317, both
       ending at 319. */
    if (even_x && (*x & 1)) {
        *x -= 1;
        *w += 1;
    }
    if (even_y && (*y & 1)) {
        *y -= 1;
        *h += 1;
    }
}
