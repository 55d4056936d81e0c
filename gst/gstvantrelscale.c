/* vantrelscale: vantrel_scale as a GstVideoFilter.  Crops (properties and
 * GstVideoCropMeta) by pointer offsets into the input frame, so a window is
 * scaled straight from the decoder's buffer. */
#include "gstvantrelscale.h"

#include "vantrel-gst.h"

GST_DEBUG_CATEGORY_STATIC(vantrel_scale_debug);
#define GST_CAT_DEFAULT vantrel_scale_debug

#define MAX_SIDE 16384

enum { PROP_0, PROP_METHOD, PROP_LEFT, PROP_RIGHT, PROP_TOP, PROP_BOTTOM };

/* Per-element state. The engine lives from start to stop, the format is set at each negotiation,
   and the properties may change from another thread while frames flow, which is why readers copy
   them out under the lock. */
struct _GstVantrelScale {
    GstVideoFilter parent;
    VantrelEngine* engine;
    /* The library's code for the negotiated video format, stored by set_info and read for each
       frame. Zero means there is no such code, and set_info then refuses the caps. */
    guint32 format;
    /* Properties, under the object lock. */
    GstVantrelScaleMethod method;
    /* Pixels cut from each edge, 0 to G_MAXINT by their param specs. Nothing checks them against
       the frame size when they are set; transform_frame clamps instead, so that at least one pixel
       remains. */
    gint left, right, top, bottom;
};

G_DEFINE_TYPE(GstVantrelScale, gst_vantrel_scale, GST_TYPE_VIDEO_FILTER);

GType gst_vantrel_scale_method_get_type(void) {
    static GType type = 0;
    static const GEnumValue values[] = {
        {GST_VANTREL_SCALE_METHOD_EXACT, "Tent filter, antialiased, weights summing to exactly one", "exact"},
        {GST_VANTREL_SCALE_METHOD_FAST, "Two-sample averages for same-aspect reductions, else exact", "fast"},
        {GST_VANTREL_SCALE_METHOD_AUTO, "What the library's YUV resampler chooses, else exact", "auto"},
        {0, NULL, NULL}};
    if (g_once_init_enter(&type)) {
        GType t = g_enum_register_static("GstVantrelScaleMethod", values);
        g_once_init_leave(&type, t);
    }
    return type;
}

#define CAPS_STR VANTREL_GST_VIDEO_CAPS(VANTREL_GST_YUV_FORMATS)

static GstStaticPadTemplate sink_template =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS(CAPS_STR));
static GstStaticPadTemplate src_template =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS(CAPS_STR));

/* Runs in whatever thread sets the property, possibly while frames flow. Crop values lead to a
   renegotiation, while the method is read afresh by transform_frame and so applies from the next
   frame it scales. */
static void gst_vantrel_scale_set_property(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
    GstVantrelScale* self = GST_VANTREL_SCALE(object);
    gboolean geometry = TRUE;
    GST_OBJECT_LOCK(self);
    switch (id) {
    case PROP_METHOD:
        self->method = g_value_get_enum(value);
        geometry = FALSE;
        break;
    case PROP_LEFT: self->left = g_value_get_int(value); break;
    case PROP_RIGHT: self->right = g_value_get_int(value); break;
    case PROP_TOP: self->top = g_value_get_int(value); break;
    case PROP_BOTTOM: self->bottom = g_value_get_int(value); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec); geometry = FALSE;
    }
    GST_OBJECT_UNLOCK(self);
    /* A new crop changes the output size downstream sees. */
    if (geometry) gst_base_transform_reconfigure_src(GST_BASE_TRANSFORM(self));
}

static void gst_vantrel_scale_get_property(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
    GstVantrelScale* self = GST_VANTREL_SCALE(object);
    GST_OBJECT_LOCK(self);
    switch (id) {
    case PROP_METHOD: g_value_set_enum(value, self->method); break;
    case PROP_LEFT: g_value_set_int(value, self->left); break;
    case PROP_RIGHT: g_value_set_int(value, self->right); break;
    case PROP_TOP: g_value_set_int(value, self->top); break;
    case PROP_BOTTOM: g_value_set_int(value, self->bottom); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    }
    GST_OBJECT_UNLOCK(self);
}

static gboolean has_crop(GstVantrelScale* self) {
    GST_OBJECT_LOCK(self);
    gboolean crop = self->left || self->right || self->top || self->bottom;
    GST_OBJECT_UNLOCK(self);
    return crop;
}

/* Answers what the other pad could carry for the given caps. Scaling may go up or down, so the
   relation is the same both ways and direction is ignored. The crop plays no part here; it enters
   when fixate_caps picks a size. */
static GstCaps* gst_vantrel_scale_transform_caps(GstBaseTransform* trans, GstPadDirection direction, GstCaps* caps,
                                                 GstCaps* filter) {
    (void)trans;
    (void)direction;
    GstCaps* result = gst_caps_new_empty();
    for (guint i = 0; i < gst_caps_get_size(caps); i++) {
        GstStructure* s = gst_caps_get_structure(caps, i);
        GstCapsFeatures* f = gst_caps_get_features(caps, i);
        /* The result holds structures already widened, so entries that differ just in size
           collapse: once 640x480 has become any size, 1280x720 of the same format and rate adds
           nothing. The first entry has nothing to be compared with. */
        if (i > 0 && gst_caps_is_subset_structure_full(result, s, f)) continue;
        /* caps still owns s, so the widening is done on a copy, which the append below takes over. */
        s = gst_structure_copy(s);
        /* Any size, the format, rate and colorimetry as they are. */
        gst_structure_set(s, "width", GST_TYPE_INT_RANGE, 1, MAX_SIDE, "height", GST_TYPE_INT_RANGE, 1, MAX_SIDE, NULL);
        /* Set even when the input names no pixel aspect, so that fixate_geometry is free to choose
           one that keeps the picture's shape. */
        gst_structure_set(s, "pixel-aspect-ratio", GST_TYPE_FRACTION_RANGE, 1, G_MAXINT, G_MAXINT, 1, NULL);
        gst_caps_append_structure_full(result, s, gst_caps_features_copy(f));
    }
    if (filter) {
        GstCaps* tmp = gst_caps_intersect_full(filter, result, GST_CAPS_INTERSECT_FIRST);
        gst_caps_unref(result);
        result = tmp;
    }
    GST_DEBUG_OBJECT(trans, "%" GST_PTR_FORMAT " -> %" GST_PTR_FORMAT, caps, result);
    return result;
}

/* The nearest integer a field accepts to want, without changing s. */
static gint nearest_int(GstStructure* s, const gchar* field, gint want) {
    /* Fixating overwrites the field, hence the throwaway copy. For a wish of 1000, a range of 1 to
       16384 gives 1000 and a list of 640 and 1280 gives 1280; a wish of 20000 gives 16384 in that
       range. An absent field leaves got at want. */
    GstStructure* probe = gst_structure_copy(s);
    gint got = want;
    gst_structure_fixate_field_nearest_int(probe, field, want);
    gst_structure_get_int(probe, field, &got);
    gst_structure_free(probe);
    return got;
}

/* Sets the pixel aspect that shows w x h at the display aspect dar when
 * out allows exactly that one; FALSE leaves out as it was. */
static gboolean try_par(GstStructure* out, gint dar_n, gint dar_d, gint w, gint h) {
    gint n, d, got_n = 0, got_d = 0;
    /* Pixel aspect = display aspect * h / w. For 16/9 shown by 720x576 that is 9216/6480, reduced
       to 64/45. An integer overflow in the multiplication ends the attempt. */
    if (!gst_util_fraction_multiply(dar_n, dar_d, h, w, &n, &d)) return FALSE;
    GstStructure* probe = gst_structure_copy(out);
    gst_structure_fixate_field_nearest_fraction(probe, "pixel-aspect-ratio", n, d);
    gst_structure_get_fraction(probe, "pixel-aspect-ratio", &got_n, &got_d);
    gst_structure_free(probe);
    /* The probe holds the nearest aspect that out permits, which equals the wanted one exactly
       when that one is permitted. */
    if (gst_util_fraction_compare(n, d, got_n, got_d) != 0) return FALSE;
    gst_structure_set(out, "pixel-aspect-ratio", GST_TYPE_FRACTION, n, d, NULL);
    return TRUE;
}

/* How far w x h at pixel aspect par_n/par_d is from the display aspect. */
static gdouble dar_error(gint w, gint h, gint par_n, gint par_d, gint dar_n, gint dar_d) {
    return ABS((gdouble)w * par_n / ((gdouble)h * par_d) - (gdouble)dar_n / dar_d);
}

/* As videoscale does: the display aspect kept, through the pixel aspect
 * when the size is fixed or the input's size is allowed, else through the
 * size, taking the closest aspect when none is exact. */
static void fixate_geometry(GstStructure* out, gint from_w, gint from_h, gint from_par_n, gint from_par_d) {
    gint dar_n, dar_d, w = 0, h = 0;
    /* The display aspect is the size ratio times the pixel aspect: 1440x1080 with 4/3 pixels is
       shown as 16/9. If the multiplication overflows, the pixels are taken as square. */
    if (!gst_util_fraction_multiply(from_w, from_h, from_par_n, from_par_d, &dar_n, &dar_d)) {
        dar_n = from_w;
        dar_d = from_h;
    }
    gboolean w_fixed = gst_structure_get_int(out, "width", &w) && w > 0;
    gboolean h_fixed = gst_structure_get_int(out, "height", &h) && h > 0;
    const GValue* par_value = gst_structure_get_value(out, "pixel-aspect-ratio");
    /* A missing pixel aspect counts as fixed, because there is no set of values to choose from; it
       is read as 1/1 further down. */
    gboolean par_fixed = par_value == NULL || gst_value_is_fixed(par_value);

    /* With the size settled, the pixel aspect is the one thing left to adjust: the exact value if
       permitted, else the nearest. If it is fixed too, the picture is stretched to the given size. */
    if (w_fixed && h_fixed) {
        if (!par_fixed && !try_par(out, dar_n, dar_d, w, h)) {
            gint n, d;
            if (gst_util_fraction_multiply(dar_n, dar_d, h, w, &n, &d))
                gst_structure_fixate_field_nearest_fraction(out, "pixel-aspect-ratio", n, d);
        }
        return;
    }
    if (!par_fixed) {
        /* The input's size where it is allowed, the pixel aspect following. */
        gint tw = w_fixed ? w : nearest_int(out, "width", from_w);
        gint th = h_fixed ? h : nearest_int(out, "height", from_h);
        /* Keeping a dimension and bending the pixel aspect is preferred to computing a size. With
           720x576 input at 64/45 and a width fixed at 1280, the height stays 576 and the aspect
           becomes 4/5. */
        if (try_par(out, dar_n, dar_d, tw, th)) {
            gst_structure_set(out, "width", G_TYPE_INT, tw, "height", G_TYPE_INT, th, NULL);
            return;
        }
        gst_structure_fixate_field_nearest_fraction(out, "pixel-aspect-ratio", from_par_n, from_par_d);
    }
    gint par_n = 1, par_d = 1;
    gst_structure_get_fraction(out, "pixel-aspect-ratio", &par_n, &par_d);
    /* width / height = dar / par */
    gint ratio_n, ratio_d;
    if (!gst_util_fraction_multiply(dar_n, dar_d, par_d, par_n, &ratio_n, &ratio_d)) {
        ratio_n = dar_n;
        ratio_d = dar_d;
    }
    /* A height of 480 for 16/9 in square pixels asks for a width of 853.33, rounded to 853, and
       then takes the nearest width allowed. */
    if (h_fixed) {
        gst_structure_fixate_field_nearest_int(out, "width",
                                               (gint)gst_util_uint64_scale_int_round(h, ratio_n, ratio_d));
        return;
    }
    /* The inverse ratio: a width of 1000 asks for 562.5 rows, rounded up to 563. */
    if (w_fixed) {
        gst_structure_fixate_field_nearest_int(out, "height",
                                               (gint)gst_util_uint64_scale_int_round(w, ratio_d, ratio_n));
        return;
    }
    /* Neither: from the height kept (or its nearest), then from the width. */
    gint ah = nearest_int(out, "height", from_h);
    /* Take 1920x1080 in square pixels with the width limited to 1280. Starting from the height
       gives 1280x1080, starting from the width gives 1280x720, and the second wins because its
       error is zero. */
    gint aw = nearest_int(out, "width", (gint)gst_util_uint64_scale_int_round(ah, ratio_n, ratio_d));
    gint bw = nearest_int(out, "width", from_w);
    gint bh = nearest_int(out, "height", (gint)gst_util_uint64_scale_int_round(bw, ratio_d, ratio_n));
    gdouble ea = dar_error(aw, ah, par_n, par_d, dar_n, dar_d), eb = dar_error(bw, bh, par_n, par_d, dar_n, dar_d);
    if (ea <= eb)
        gst_structure_set(out, "width", G_TYPE_INT, aw, "height", G_TYPE_INT, ah, NULL);
    else
        gst_structure_set(out, "width", G_TYPE_INT, bw, "height", G_TYPE_INT, bh, NULL);
}

/* Turns the candidates for the other pad into one exact format. It takes over othercaps and
   returns the caps that replace them. Geometry comes first, then colours, and gst_caps_fixate
   settles whatever is still open, so it must run last. */
static GstCaps* gst_vantrel_scale_fixate_caps(GstBaseTransform* trans, GstPadDirection direction, GstCaps* caps,
                                              GstCaps* othercaps) {
    GstVantrelScale* self = GST_VANTREL_SCALE(trans);
    othercaps = gst_caps_truncate(gst_caps_make_writable(othercaps));
    GstStructure* in = gst_caps_get_structure(caps, 0);
    GstStructure* out = gst_caps_get_structure(othercaps, 0);
    gint from_w = 0, from_h = 0, from_par_n = 1, from_par_d = 1;
    if (gst_structure_get_int(in, "width", &from_w) && gst_structure_get_int(in, "height", &from_h) && from_w > 0 &&
        from_h > 0) {
        gst_structure_get_fraction(in, "pixel-aspect-ratio", &from_par_n, &from_par_d);
        if (direction == GST_PAD_SINK) {
            /* The cropped window is what is displayed. */
            GST_OBJECT_LOCK(self);
            gint cw = from_w - self->left - self->right, ch = from_h - self->top - self->bottom;
            GST_OBJECT_UNLOCK(self);
            /* A crop larger than the frame still counts as one pixel, as in transform_frame: 100
               pixels with 60 off each side gives -20, taken as 1. */
            from_w = MAX(cw, 1);
            from_h = MAX(ch, 1);
        }
        fixate_geometry(out, from_w, from_h, from_par_n, from_par_d);
    }
    /* The same colours on both sides: without the field, each side would
     * guess its own from its size (BT.601 for SD, BT.709 for HD). */
    if (direction == GST_PAD_SINK) {
        const GValue* v = gst_structure_get_value(out, "colorimetry");
        if (v == NULL || !gst_value_is_fixed(v)) {
            GstVideoInfo info;
            if (gst_video_info_from_caps(&info, caps)) {
                gchar* colorimetry = gst_video_colorimetry_to_string(&info.colorimetry);
                if (colorimetry) {
                    GstStructure* probe = gst_structure_copy(out);
                    gst_structure_set(probe, "colorimetry", G_TYPE_STRING, colorimetry, NULL);
                    /* An open field, such as a list, receives the input's colorimetry when the
                       list contains it; otherwise the choice stays with gst_caps_fixate. The probe
                       carries the candidate, so out is untouched until the test has passed. */
                    if (v == NULL || gst_structure_can_intersect(probe, out))
                        gst_structure_set(out, "colorimetry", G_TYPE_STRING, colorimetry, NULL);
                    gst_structure_free(probe);
                    g_free(colorimetry);
                }
            }
        }
        const gchar* site = gst_structure_get_string(in, "chroma-site");
        if (site && !gst_structure_has_field(out, "chroma-site"))
            gst_structure_set(out, "chroma-site", G_TYPE_STRING, site, NULL);
    }
    othercaps = gst_caps_fixate(othercaps);
    GST_DEBUG_OBJECT(trans, "fixated to %" GST_PTR_FORMAT, othercaps);
    return othercaps;
}

static gboolean gst_vantrel_scale_set_info(GstVideoFilter* filter, GstCaps* incaps, GstVideoInfo* in_info,
                                           GstCaps* outcaps, GstVideoInfo* out_info) {
    GstVantrelScale* self = GST_VANTREL_SCALE(filter);
    if (GST_VIDEO_INFO_FORMAT(in_info) != GST_VIDEO_INFO_FORMAT(out_info)) return FALSE;
    self->format = vantrel_gst_format(GST_VIDEO_INFO_FORMAT(in_info));
    if (self->format == 0) return FALSE;
    /* The colours are the input's on both sides (the caps may spell them
     * differently: "bt601" against the guess for an SD size). */
    GstVideoInfo same = *out_info;
    same.colorimetry = in_info->colorimetry;
    same.chroma_site = in_info->chroma_site;
    /* Equal infos mean there is nothing to scale, but a crop must still reach transform_frame,
       which is not called in passthrough. */
    gboolean passthrough = gst_video_info_is_equal(in_info, &same) && !has_crop(self);
    gst_base_transform_set_passthrough(GST_BASE_TRANSFORM(filter), passthrough);
    GST_DEBUG_OBJECT(self, "%dx%d -> %dx%d%s", in_info->width, in_info->height, out_info->width, out_info->height,
                     passthrough ? " (passthrough)" : "");
    return TRUE;
}

static gboolean gst_vantrel_scale_start(GstBaseTransform* trans) {
    GstVantrelScale* self = GST_VANTREL_SCALE(trans);
    self->engine = vantrel_engine_new();
    if (!self->engine) {
        GST_ELEMENT_ERROR(self, RESOURCE, FAILED, ("Out of memory"), ("vantrel_engine_new failed"));
        return FALSE;
    }
    return TRUE;
}

static gboolean gst_vantrel_scale_stop(GstBaseTransform* trans) {
    GstVantrelScale* self = GST_VANTREL_SCALE(trans);
    vantrel_engine_free(self->engine);
    self->engine = NULL;
    return TRUE;
}

/* Tells upstream that it may attach crop metadata rather than copy the window out. That holds when
   frames are scaled here; in passthrough the buffers go on downstream, so the promise is not this
   element's to make. */
static gboolean gst_vantrel_scale_propose_allocation(GstBaseTransform* trans, GstQuery* decide_query, GstQuery* query) {
    if (!GST_BASE_TRANSFORM_CLASS(gst_vantrel_scale_parent_class)->propose_allocation(trans, decide_query, query))
        return FALSE;
    /* A crop upstream is a pointer offset here: no need for it to copy. */
    if (!gst_base_transform_is_passthrough(trans))
        gst_query_add_allocation_meta(query, GST_VIDEO_CROP_META_API_TYPE, NULL);
    return TRUE;
}

/* Decides per metadata item whether the base class copies it to the output: TRUE asks for the
   copy, FALSE means it is dropped or has been dealt with here. */
static gboolean gst_vantrel_scale_transform_meta(GstBaseTransform* trans, GstBuffer* outbuf, GstMeta* meta,
                                                 GstBuffer* inbuf) {
    GstVideoFilter* filter = GST_VIDEO_FILTER(trans);
    GType api = meta->info->api;
    /* The layout and the crop are this frame's own, consumed here. */
    if (api == GST_VIDEO_META_API_TYPE || api == GST_VIDEO_CROP_META_API_TYPE) return FALSE;
    /* Metadata with no tags, or with the video tag alone, does not depend on size or layout and is
       copied unchanged. Further tags mean a dependence that needs handling. */
    const gchar* const* tags = gst_meta_api_type_get_tags(api);
    if (!tags || !tags[0] || (!tags[1] && gst_meta_api_type_has_tag(api, g_quark_from_string(GST_META_TAG_VIDEO_STR))))
        return TRUE;
    /* Regions and the like follow the new size. */
    if (gst_meta_api_type_has_tag(api, g_quark_from_string(GST_META_TAG_VIDEO_SIZE_STR)) &&
        meta->info->transform_func) {
        GstVideoMetaTransform transform = {&filter->in_info, &filter->out_info};
        meta->info->transform_func(outbuf, meta, inbuf, gst_video_meta_transform_scale_get_quark(), &transform);
    }
    /* What the function above has written must not be copied again, and metadata with other
       dependencies is left behind. */
    return FALSE;
}

/* Narrows the input in two steps, first to upstream's crop metadata and then by the properties,
   and scales the resulting window onto the whole output frame. */
static GstFlowReturn gst_vantrel_scale_transform_frame(GstVideoFilter* filter, GstVideoFrame* in_frame,
                                                       GstVideoFrame* out_frame) {
    GstVantrelScale* self = GST_VANTREL_SCALE(filter);
    VantrelPicture src, window, dst;
    vantrel_gst_picture(&src, in_frame, self->format);
    vantrel_gst_picture(&dst, out_frame, self->format);

    guint x = 0, y = 0, w = src.width, h = src.height;
    GstVideoCropMeta* meta = gst_buffer_get_video_crop_meta(in_frame->buffer);
    if (meta && meta->width > 0 && meta->height > 0) {
        x = meta->x;
        y = meta->y;
        w = meta->width;
        h = meta->height;
        vantrel_gst_even_window(self->format, src.width, src.height, &x, &y, &w, &h);
    }
    GST_OBJECT_LOCK(self);
    /* Copied out together, so one frame sees a consistent set and the lock is free during scaling.
       As unsigned values, left + right is at most 4294967294 and does not wrap. */
    guint left = (guint)self->left, right = (guint)self->right, top = (guint)self->top, bottom = (guint)self->bottom;
    guint32 method = (guint32)self->method;
    GST_OBJECT_UNLOCK(self);
    /* The properties crop inside what upstream's meta leaves. */
    guint cx = x + MIN(left, w - 1), cy = y + MIN(top, h - 1);
    guint cw = w > left + right ? w - left - right : 1, ch = h > top + bottom ? h - top - bottom : 1;
    /* Run again because the property crop may have moved the edges to odd positions after the
       first call. */
    vantrel_gst_even_window(self->format, src.width, src.height, &cx, &cy, &cw, &ch);

    int32_t r = vantrel_picture_crop(&src, cx, cy, cw, ch, &window);
    if (r == RESULT_OK) r = vantrel_scale(self->engine, &window, &dst, method);
    if (r != RESULT_OK) {
        GST_ELEMENT_ERROR(self, STREAM, FAILED, ("Scaling failed: %s", vantrel_result_name(r)),
                          ("vantrel_scale %ux%u -> %ux%u: %s", cw, ch, dst.width, dst.height, vantrel_result_name(r)));
        return GST_FLOW_ERROR;
    }
    return GST_FLOW_OK;
}

static void gst_vantrel_scale_class_init(GstVantrelScaleClass* klass) {
    GObjectClass* gobject_class = G_OBJECT_CLASS(klass);
    GstElementClass* element_class = GST_ELEMENT_CLASS(klass);
    GstBaseTransformClass* trans_class = GST_BASE_TRANSFORM_CLASS(klass);
    GstVideoFilterClass* filter_class = GST_VIDEO_FILTER_CLASS(klass);

    gobject_class->set_property = gst_vantrel_scale_set_property;
    gobject_class->get_property = gst_vantrel_scale_get_property;
    GParamFlags flags = G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_MUTABLE_PLAYING;
    g_object_class_install_property(
        gobject_class, PROP_METHOD,
        g_param_spec_enum("method", "Method", "Scaling method", GST_TYPE_VANTREL_SCALE_METHOD,
                          GST_VANTREL_SCALE_METHOD_EXACT, flags));
    g_object_class_install_property(gobject_class, PROP_LEFT,
                                    g_param_spec_int("left", "Left",
                                                     "Pixels to crop at the left (made even for "
                                                     "subsampled chroma by taking one pixel more)",
                                                     0, G_MAXINT, 0, flags));
    g_object_class_install_property(
        gobject_class, PROP_RIGHT,
        g_param_spec_int("right", "Right", "Pixels to crop at the right", 0, G_MAXINT, 0, flags));
    g_object_class_install_property(gobject_class, PROP_TOP,
                                    g_param_spec_int("top", "Top",
                                                     "Pixels to crop at the top (made even for 4:2:0 "
                                                     "by taking one row more)",
                                                     0, G_MAXINT, 0, flags));
    g_object_class_install_property(
        gobject_class, PROP_BOTTOM,
        g_param_spec_int("bottom", "Bottom", "Pixels to crop at the bottom", 0, G_MAXINT, 0, flags));

    gst_element_class_set_static_metadata(
        element_class, "Vantrel video scaler", "Filter/Converter/Video/Scaler",
        "Crops and scales planar YUV video with Vantrel's exact tent filter: the same bytes on every processor",
        "Vantrel developers");
    gst_element_class_add_static_pad_template(element_class, &sink_template);
    gst_element_class_add_static_pad_template(element_class, &src_template);

    trans_class->transform_caps = gst_vantrel_scale_transform_caps;
    trans_class->fixate_caps = gst_vantrel_scale_fixate_caps;
    trans_class->start = gst_vantrel_scale_start;
    trans_class->stop = gst_vantrel_scale_stop;
    trans_class->propose_allocation = gst_vantrel_scale_propose_allocation;
    trans_class->transform_meta = gst_vantrel_scale_transform_meta;
    filter_class->set_info = gst_vantrel_scale_set_info;
    filter_class->transform_frame = gst_vantrel_scale_transform_frame;

    gst_type_mark_as_plugin_api(GST_TYPE_VANTREL_SCALE_METHOD, 0);
    GST_DEBUG_CATEGORY_INIT(vantrel_scale_debug, "vantrelscale", 0, "Vantrel video scaler");
}

/* Instance memory starts zeroed, so the crops are 0 and the engine NULL; the method repeats the
   default given in class_init. */
static void gst_vantrel_scale_init(GstVantrelScale* self) { self->method = GST_VANTREL_SCALE_METHOD_EXACT; }
