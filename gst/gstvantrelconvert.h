/*
 * Declares the conversion element's GObject type, a final subclass of GstVideoFilter, for the
 * plugin to register.
 */
#ifndef GST_VANTREL_CONVERT_H
#define GST_VANTREL_CONVERT_H

#include <gst/video/gstvideofilter.h>

G_BEGIN_DECLS

#define GST_TYPE_VANTREL_CONVERT (gst_vantrel_convert_get_type())
G_DECLARE_FINAL_TYPE(GstVantrelConvert, gst_vantrel_convert, GST, VANTREL_CONVERT, GstVideoFilter)

G_END_DECLS

#endif
