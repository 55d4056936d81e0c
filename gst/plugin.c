/* The vantrel plugin: the extended API's picture and audio operations as
 * GStreamer elements.  None autoplugs (rank none): a pipeline asks for them
 * by name. */
#include <gst/gst.h>

#define PACKAGE "vantrel"

#include "gstvantrelaudioresample.h"
#include "gstvantrelconvert.h"
#include "gstvantrelscale.h"

static gboolean plugin_init(GstPlugin* plugin) {
    return gst_element_register(plugin, "vantrelscale", GST_RANK_NONE, GST_TYPE_VANTREL_SCALE) &&
           gst_element_register(plugin, "vantrelconvert", GST_RANK_NONE, GST_TYPE_VANTREL_CONVERT) &&
           gst_element_register(plugin, "vantrelaudioresample", GST_RANK_NONE, GST_TYPE_VANTREL_AUDIO_RESAMPLE);
}

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, vantrel,
                  "Exact video scaling, colour conversion and audio resampling with the Vantrel library", plugin_init,
                  VANTREL_GST_VERSION, "Proprietary", "Vantrel", "Unknown package origin")
