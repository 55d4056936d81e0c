/* vantrelconvert: vantrel_convert as a GstVideoFilter, planar YUV to packed
 * RGB with the matrix and range of the input's colorimetry, top-down.  A
 * YUV format passes through when downstream takes it. */
#include "gstvantrelconvert.h"

#include "vantrel-gst.h"

GST_DEBUG_CATEGORY_STATIC(vantrel_convert_debug);
#define GST_CAT_DEFAULT vantrel_convert_debug

// set_info translates the negotiated caps into the library codes kept here, and transform_frame
// applies them to each frame. The engine lives from start to stop, across any number of caps
// changes.
struct _GstVantrelConvert {
    GstVideoFilter parent;
    VantrelEngine* engine;
    // matrix and range are filled only when a real conversion is negotiated; a passthrough
    // negotiation leaves the earlier values in place, unused.
    guint32 in_format, out_format, matrix, range;
};

G_DEFINE_TYPE(GstVantrelConvert, gst_vantrel_convert, GST_TYPE_VIDEO_FILTER);

static GstStaticPadTemplate sink_template = GST_STATIC_PAD_TEMPLATE(
    "sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS(VANTREL_GST_VIDEO_CAPS(VANTREL_GST_YUV_FORMATS)));
static GstStaticPadTemplate src_template = GST_STATIC_PAD_TEMPLATE(
    "src", GST_PAD_SRC, GST_PAD_ALWAYS,
    GST_STATIC_CAPS(
        VANTREL_GST_VIDEO_CAPS(VANTREL_GST_RGB_FORMATS) ";" VANTREL_GST_VIDEO_CAPS(VANTREL_GST_YUV_FORMATS)));

// Replaces the structure's format with a list parsed from text. If parsing fails the structure
// keeps its old format.
static void set_formats(GstStructure* s, const gchar* formats) {
    GValue list = G_VALUE_INIT;
    g_value_init(&list, GST_TYPE_LIST);
    if (!gst_value_deserialize(&list, formats)) {
        g_value_unset(&list);
        return;
    }
    // The structure takes over the list's contents, so there is no unset on this path.
    gst_structure_take_value(s, "format", &list);
}

// TRUE only for a single, known YUV format. A list or a missing format gives FALSE, and
// transform_caps then treats the structure as one that can be converted.
static gboolean is_yuv_structure(const GstStructure* s) {
    const gchar* format = gst_structure_get_string(s, "format");
    if (!format) return FALSE;  // a list: a template's or a query's
    GstVideoFormat f = gst_video_format_from_string(format);
    return f != GST_VIDEO_FORMAT_UNKNOWN && GST_VIDEO_FORMAT_INFO_IS_YUV(gst_video_format_get_info(f));
}

// Builds the caps of the other pad, structure by structure. From the sink each one gives itself
// and then an RGB variant; from the source a YUV one gives only itself, and any other gives the
// YUV formats. Size, frame rate and caps features are carried over.
static GstCaps* gst_vantrel_convert_transform_caps(GstBaseTransform* trans, GstPadDirection direction, GstCaps* caps,
                                                   GstCaps* filter) {
    GstCaps* result = gst_caps_new_empty();
    for (guint i = 0; i < gst_caps_get_size(caps); i++) {
        GstStructure* s = gst_caps_get_structure(caps, i);
        GstCapsFeatures* f = gst_caps_get_features(caps, i);
        gboolean yuv = is_yuv_structure(s);
        /* The same caps first, so that passthrough wins where it can; a
         * YUV format downstream is that format upstream, nothing else. */
        if (direction == GST_PAD_SINK || yuv)
            gst_caps_append_structure_full(result, gst_structure_copy(s), gst_caps_features_copy(f));
        // YUV output can only come from passthrough, so no converted alternative is offered
        // upstream for it.
        if (direction == GST_PAD_SRC && yuv) continue;
        // s still belongs to caps, so the changes are made on a copy, which the append below takes
        // over.
        GstStructure* other = gst_structure_copy(s);
        set_formats(other, direction == GST_PAD_SINK ? VANTREL_GST_RGB_FORMATS : VANTREL_GST_YUV_FORMATS);
        /* RGB has no matrix or chroma siting; the YUV side's colours are
         * its own. */
        gst_structure_remove_fields(other, "colorimetry", "chroma-site", NULL);
        gst_caps_append_structure_full(result, other, gst_caps_features_copy(f));
    }
    if (filter) {
        // With the filter first, the result follows the filter's order of preference.
        GstCaps* tmp = gst_caps_intersect_full(filter, result, GST_CAPS_INTERSECT_FIRST);
        gst_caps_unref(result);
        result = tmp;
    }
    GST_DEBUG_OBJECT(trans, "%" GST_PTR_FORMAT " -> %" GST_PTR_FORMAT, caps, result);
    return result;
}

// Decides between passthrough, conversion and refusal for a pair of caps. Returning FALSE fails
// the negotiation, so no frame reaches transform_frame with a pair the library has no codes for.
static gboolean gst_vantrel_convert_set_info(GstVideoFilter* filter, GstCaps* incaps, GstVideoInfo* in_info,
                                             GstCaps* outcaps, GstVideoInfo* out_info) {
    GstVantrelConvert* self = GST_VANTREL_CONVERT(filter);
    // The converter does not scale, so both sides must have the same size.
    if (in_info->width != out_info->width || in_info->height != out_info->height) return FALSE;
    self->in_format = vantrel_gst_format(GST_VIDEO_INFO_FORMAT(in_info));
    self->out_format = vantrel_gst_format(GST_VIDEO_INFO_FORMAT(out_info));
    if (GST_VIDEO_INFO_FORMAT(in_info) == GST_VIDEO_INFO_FORMAT(out_info)) {
        /* The same format is the same frames or nothing. */
        gboolean same = gst_video_info_is_equal(in_info, out_info);
        gst_base_transform_set_passthrough(GST_BASE_TRANSFORM(filter), same);
        return same;
    }
    // Passthrough may still be on from earlier caps and would send YUV frames out under RGB caps.
    gst_base_transform_set_passthrough(GST_BASE_TRANSFORM(filter), FALSE);
    // A code of 0 means the library has no such format. The second test relies on the packed RGB
    // codes starting at VANTREL_FORMAT_BGRA, so it turns away any output numbered below it.
    if (self->in_format == 0 || self->out_format < VANTREL_FORMAT_BGRA) return FALSE;
    // Matrix and range come from the input side, as the YUV samples are what they describe. A
    // colorimetry without a match refuses the caps, so no frame is converted with guessed colours.
    if (!vantrel_gst_colorimetry(&in_info->colorimetry, &self->matrix, &self->range)) {
        GST_WARNING_OBJECT(self, "no conversion for the matrix of %" GST_PTR_FORMAT, incaps);
        return FALSE;
    }
    GST_DEBUG_OBJECT(self, "matrix %u range %u", self->matrix, self->range);
    return TRUE;
}

// Creates the engine before any caps arrive; a failure here stops the element from starting.
static gboolean gst_vantrel_convert_start(GstBaseTransform* trans) {
    GstVantrelConvert* self = GST_VANTREL_CONVERT(trans);
    self->engine = vantrel_engine_new();
    if (!self->engine) {
        GST_ELEMENT_ERROR(self, RESOURCE, FAILED, ("Out of memory"), ("vantrel_engine_new failed"));
        return FALSE;
    }
    return TRUE;
}

static gboolean gst_vantrel_convert_stop(GstBaseTransform* trans) {
    GstVantrelConvert* self = GST_VANTREL_CONVERT(trans);
    vantrel_engine_free(self->engine);
    // Cleared so that no freed engine stays reachable; start makes a new one.
    self->engine = NULL;
    return TRUE;
}

// Returning TRUE has the base class copy the meta to the output buffer. Kinds other than the crop
// are left to the parent's rules.
static gboolean gst_vantrel_convert_transform_meta(GstBaseTransform* trans, GstBuffer* outbuf, GstMeta* meta,
                                                   GstBuffer* inbuf) {
    /* The picture keeps its geometry: a crop upstream asked for still
     * applies to the RGB frame. */
    if (meta->info->api == GST_VIDEO_CROP_META_API_TYPE) return TRUE;
    return GST_BASE_TRANSFORM_CLASS(gst_vantrel_convert_parent_class)->transform_meta(trans, outbuf, meta, inbuf);
}

// Describes both mapped frames to the library and converts in one call. Passthrough buffers do not
// come here, so the stored codes always belong to a YUV to RGB pair.
static GstFlowReturn gst_vantrel_convert_transform_frame(GstVideoFilter* filter, GstVideoFrame* in_frame,
                                                         GstVideoFrame* out_frame) {
    GstVantrelConvert* self = GST_VANTREL_CONVERT(filter);
    VantrelPicture src, dst;
    vantrel_gst_picture(&src, in_frame, self->in_format);
    // Set after the picture has been filled in, and on the source only: they say how to read the
    // YUV samples, and RGB has no such choice.
    src.matrix = self->matrix;
    src.range = self->range;
    vantrel_gst_picture(&dst, out_frame, self->out_format);
    int32_t r = vantrel_convert(self->engine, &src, &dst);
    if (r != RESULT_OK) {
        GST_ELEMENT_ERROR(self, STREAM, FAILED, ("Conversion failed: %s", vantrel_result_name(r)),
                          ("vantrel_convert %ux%u: %s", src.width, src.height, vantrel_result_name(r)));
        return GST_FLOW_ERROR;
    }
    return GST_FLOW_OK;
}

static void gst_vantrel_convert_class_init(GstVantrelConvertClass* klass) {
    GstElementClass* element_class = GST_ELEMENT_CLASS(klass);
    GstBaseTransformClass* trans_class = GST_BASE_TRANSFORM_CLASS(klass);
    GstVideoFilterClass* filter_class = GST_VIDEO_FILTER_CLASS(klass);

    gst_element_class_set_static_metadata(element_class, "Vantrel colour converter", "Filter/Converter/Video",
                                          "Converts planar YUV to packed RGB with the matrix and range of the "
                                          "input's colorimetry (BT.601, BT.709, BT.2020; limited or full): the same "
                                          "bytes on every processor",
                                          "Vantrel developers");
    gst_element_class_add_static_pad_template(element_class, &sink_template);
    gst_element_class_add_static_pad_template(element_class, &src_template);

    trans_class->transform_caps = gst_vantrel_convert_transform_caps;
    trans_class->start = gst_vantrel_convert_start;
    trans_class->stop = gst_vantrel_convert_stop;
    trans_class->transform_meta = gst_vantrel_convert_transform_meta;
    // GstVideoFilter parses the caps and maps the frames itself, so these two hooks get ready
    // GstVideoInfo and GstVideoFrame values.
    filter_class->set_info = gst_vantrel_convert_set_info;
    filter_class->transform_frame = gst_vantrel_convert_transform_frame;

    GST_DEBUG_CATEGORY_INIT(vantrel_convert_debug, "vantrelconvert", 0, "Vantrel colour converter");
}

// GObject zero-fills the instance, so engine is NULL and the codes are 0 until start and set_info
// run.
static void gst_vantrel_convert_init(GstVantrelConvert* self) { (void)self; }
