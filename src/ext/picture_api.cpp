#include <cstring>

#include "ext/ext_engine.h"
#include "ext/ext_export.h"
#include "ext/picture.h"

using namespace vantrel;

namespace {

// Bytes of a tight picture, or 0 for a format or size out of range.
size_t tightSize(const FormatInfo& info, uint32_t width, uint32_t height) {
    size_t bytes = 0;
    for (uint32_t p = 0; p < info.planeCount; ++p) {
        const PlaneGeometry g = planeGeometry(info, width, height, p);
        // At most 2^16 bytes a row and 2^14 rows: 2^30 in all, within any size_t.
        bytes += size_t(g.bytesPerRow) * g.height;
    }
    return bytes;
}

bool validSize(uint32_t width, uint32_t height) {
    return width >= 1 && width <= PICTURE_MAX_SIDE && height >= 1 && height <= PICTURE_MAX_SIDE;
}

}  // namespace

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

VANTREL_EXT_API int32_t vantrel_picture_size(uint32_t format, uint32_t width, uint32_t height, size_t* bytes) {
    if (!bytes) return RESULT_INVALID_PARAM;
    const FormatInfo* info = formatInfo(format);
    if (!info) return RESULT_UNSUPPORTED;
    if (!validSize(width, height)) return RESULT_INVALID_PARAM;
    *bytes = tightSize(*info, width, height);
    return RESULT_OK;
}

VANTREL_EXT_API int32_t vantrel_picture_fill(VantrelPicture* picture, uint32_t format, uint32_t width,
                                             uint32_t height, void* buffer, size_t bufferSize) {
    if (!picture || !buffer) return RESULT_INVALID_PARAM;
    const FormatInfo* info = formatInfo(format);
    if (!info) return RESULT_UNSUPPORTED;
    if (!validSize(width, height)) return RESULT_INVALID_PARAM;
    if (bufferSize < tightSize(*info, width, height)) return RESULT_BUFFER_TOO_SMALL;
    VantrelPicture p;
    vantrel_picture_init(&p, format, width, height);
    uint8_t* at = static_cast<uint8_t*>(buffer);
    for (uint32_t i = 0; i < info->planeCount; ++i) {
        const PlaneGeometry g = planeGeometry(*info, width, height, i);
        p.plane[i] = at;
        p.stride[i] = ptrdiff_t(g.bytesPerRow);
        at += size_t(g.bytesPerRow) * g.height;
    }
    *picture = p;
    return RESULT_OK;
}

VANTREL_EXT_API int32_t vantrel_picture_crop(const VantrelPicture* picture, uint32_t x, uint32_t y, uint32_t width,
                                             uint32_t height, VantrelPicture* window) {
    if (!window) return RESULT_INVALID_PARAM;
    const int32_t r = validatePicture(picture, PictureRole::Source);
    if (r != RESULT_OK) return r;
    if (width < 1 || height < 1 || x > picture->width || width > picture->width - x || y > picture->height ||
        height > picture->height - y)
        return RESULT_INVALID_PARAM;
    const FormatInfo& info = *formatInfo(picture->format);
    // The chroma planes must start on a sample of their own.
    if ((x & ((1u << info.chromaShiftX) - 1)) || (y & ((1u << info.chromaShiftY) - 1))) return RESULT_UNSUPPORTED;
    VantrelPicture w = *picture;  // window may be picture itself
    w.width = width;
    w.height = height;
    for (uint32_t i = 0; i < info.planeCount; ++i) {
        const uint32_t column = i == 0 ? x : x >> info.chromaShiftX;
        const uint32_t row = i == 0 ? y : y >> info.chromaShiftY;
        const uint32_t sampleBytes = i == 0 ? info.bytesPerPixel : info.interleavedChroma ? 2 : 1;
        w.plane[i] = planeRow(picture->plane[i], picture->stride[i], row) + size_t(column) * sampleBytes;
    }
    *window = w;
    return RESULT_OK;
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
