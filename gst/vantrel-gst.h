/* Shared by the elements of the vantrel GStreamer plugin: the formats the
 * extended API reads and writes, and pictures over mapped frames. */
#ifndef VANTREL_GST_H
#define VANTREL_GST_H

#include <gst/gst.h>
#include <gst/video/video.h>

#include "vantrel_ext.h"

G_BEGIN_DECLS

/* The planar formats the scaler and the converter read, in caps order. */
#define VANTREL_GST_YUV_FORMATS "{ I420, YV12, NV12, NV21, Y42B, Y444 }"
/* The packed layouts the converter writes: the x variants are the same bytes
 * with an alpha of 255 in the padding byte. */
#define VANTREL_GST_RGB_FORMATS "{ BGRx, BGRA, RGBx, RGBA, xRGB, ARGB, xBGR, ABGR, RGB, BGR }"

/* Raw video caps at the library's sizes; progressive only (fields would be
 * scaled as one picture). */
#define VANTREL_GST_VIDEO_CAPS(formats)                           \
    "video/x-raw, format = (string) " formats                     \
    ", width = (int) [ 1, 16384 ], height = (int) [ 1, 16384 ], " \
    "framerate = (fraction) [ 0/1, 2147483647/1 ], interlace-mode = (string) progressive"

/* VANTREL_FORMAT_* of a GStreamer format, 0 when the library has none. */
guint32 vantrel_gst_format(GstVideoFormat format);

/* VANTREL_MATRIX_* and VANTREL_RANGE_* of a colorimetry; FALSE for a matrix
 * the library does not convert with (FCC, SMPTE 240M, RGB). */
gboolean vantrel_gst_colorimetry(const GstVideoColorimetry* colorimetry, guint32* matrix, guint32* range);

/* A picture over the planes of a mapped frame: GstVideoMeta strides and
 * offsets as the frame carries them, rows top-down. */
void vantrel_gst_picture(VantrelPicture* picture, const GstVideoFrame* frame, guint32 format);

/* The window a crop takes, its offset made even where chroma is
 * subsampled (the window grows by the pixel it gains, within the frame). */
void vantrel_gst_even_window(guint32 format, guint width, guint height, guint* x, guint* y, guint* w, guint* h);

G_END_DECLS

#endif /* VANTREL_GST_H */
