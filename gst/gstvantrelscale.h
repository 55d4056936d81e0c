/*
 * Declares the scaling element's type and the enumeration behind its "method" property.
 */
#ifndef GST_VANTREL_SCALE_H
#define GST_VANTREL_SCALE_H

#include <gst/video/gstvideofilter.h>

G_BEGIN_DECLS

typedef enum {
    /* transform_frame hands these numbers to vantrel_scale unchanged, so they must match the
       library's. */
    GST_VANTREL_SCALE_METHOD_EXACT = 0,
    GST_VANTREL_SCALE_METHOD_FAST = 1,
    GST_VANTREL_SCALE_METHOD_AUTO = 2
} GstVantrelScaleMethod;

#define GST_TYPE_VANTREL_SCALE_METHOD (gst_vantrel_scale_method_get_type())
GType gst_vantrel_scale_method_get_type(void);

#define GST_TYPE_VANTREL_SCALE (gst_vantrel_scale_get_type())
G_DECLARE_FINAL_TYPE(GstVantrelScale, gst_vantrel_scale, GST, VANTREL_SCALE, GstVideoFilter)

G_END_DECLS

#endif
