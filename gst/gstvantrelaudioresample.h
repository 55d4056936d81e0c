/*
 * Declares the resampler element's type and its quality enumeration, whose registered GType backs
 * the quality property.
 */
#ifndef GST_VANTREL_AUDIO_RESAMPLE_H
#define GST_VANTREL_AUDIO_RESAMPLE_H

#include <gst/base/gstbasetransform.h>

G_BEGIN_DECLS

typedef enum {
    /* set_caps casts these values straight into the library's config.quality, so the numbers must
       not be changed on their own. */
    GST_VANTREL_AUDIO_QUALITY_COMPATIBLE = 0,
    GST_VANTREL_AUDIO_QUALITY_INTERPOLATED = 1,
    GST_VANTREL_AUDIO_QUALITY_HIGH = 2
} GstVantrelAudioQuality;

#define GST_TYPE_VANTREL_AUDIO_QUALITY (gst_vantrel_audio_quality_get_type())
GType gst_vantrel_audio_quality_get_type(void);

#define GST_TYPE_VANTREL_AUDIO_RESAMPLE (gst_vantrel_audio_resample_get_type())
G_DECLARE_FINAL_TYPE(GstVantrelAudioResample, gst_vantrel_audio_resample, GST, VANTREL_AUDIO_RESAMPLE, GstBaseTransform)

G_END_DECLS

#endif
