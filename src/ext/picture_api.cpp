#include "ext/ext_engine.h"
#include "ext/ext_export.h"

// Placeholders until each operation lands: every call is refused.

VANTREL_EXT_API void vantrel_picture_init(VantrelPicture* picture, uint32_t format, uint32_t width, uint32_t height) {
    if (!picture) return;
    *picture = VantrelPicture{};
    picture->structSize = sizeof(VantrelPicture);
    picture->format = format;
    picture->width = width;
    picture->height = height;
    picture->matrix = VANTREL_MATRIX_UNSPECIFIED;
    picture->range = VANTREL_RANGE_LIMITED;
}

VANTREL_EXT_API int32_t vantrel_picture_size(uint32_t, uint32_t, uint32_t, size_t*) { return RESULT_UNSUPPORTED; }

VANTREL_EXT_API int32_t vantrel_picture_fill(VantrelPicture*, uint32_t, uint32_t, uint32_t, void*, size_t) {
    return RESULT_UNSUPPORTED;
}

VANTREL_EXT_API int32_t vantrel_picture_crop(const VantrelPicture*, uint32_t, uint32_t, uint32_t, uint32_t,
                                             VantrelPicture*) {
    return RESULT_UNSUPPORTED;
}

VANTREL_EXT_API int32_t vantrel_convert(VantrelEngine*, const VantrelPicture*, const VantrelPicture*) {
    return RESULT_UNSUPPORTED;
}

VANTREL_EXT_API int32_t vantrel_rotate(VantrelEngine*, const VantrelPicture*, const VantrelPicture*, uint32_t) {
    return RESULT_UNSUPPORTED;
}

VANTREL_EXT_API int32_t vantrel_repack(VantrelEngine*, const VantrelPicture*, const VantrelPicture*) {
    return RESULT_UNSUPPORTED;
}
