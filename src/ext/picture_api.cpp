/*
 * Holds the C entry points that describe, lay out and crop pictures and that convert, rotate and
 * repack them. The records only point at pixel memory that the caller owns. Each of the three
 * operations validates engine, source and destination first, then checks formats, sizes and
 * overlap, and only then calls the routine that writes pixels. That order matters, because the
 * later checks rely on known formats and bounded sizes.
 */
#include <cstring>

#include "ext/ext_engine.h"
#include "ext/ext_export.h"
#include "ext/picture.h"
#include "ext/picture_ops.h"

using namespace vantrel;

namespace {

// Bytes of a tight picture, or 0 for a format or size out of range.
size_t tightSize(const FormatInfo& info, uint32_t width, uint32_t height) {
    // For I420 at 5 x 3 this adds 15 luma bytes and two chroma planes of 3 x 2, 27 in all.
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
    // Left unspecified, the matrix is chosen from the picture's size at conversion.
    picture->matrix = VANTREL_MATRIX_UNSPECIFIED;
    picture->range = VANTREL_RANGE_LIMITED;
}

VANTREL_EXT_API int32_t vantrel_picture_size(uint32_t format, uint32_t width, uint32_t height, size_t* bytes) {
    if (!bytes) return RESULT_INVALID_PARAM;
    const FormatInfo* info = formatInfo(format);
    if (!info) return RESULT_UNSUPPORTED;
    // Must come before tightSize, whose arithmetic relies on sides within the limit.
    if (!validSize(width, height)) return RESULT_INVALID_PARAM;
    *bytes = tightSize(*info, width, height);
    return RESULT_OK;
}

VANTREL_EXT_API int32_t vantrel_picture_fill(VantrelPicture* picture, uint32_t format, uint32_t width, uint32_t height,
                                             void* buffer, size_t bufferSize) {
    if (!picture || !buffer) return RESULT_INVALID_PARAM;
    const FormatInfo* info = formatInfo(format);
    if (!info) return RESULT_UNSUPPORTED;
    if (!validSize(width, height)) return RESULT_INVALID_PARAM;
    if (bufferSize < tightSize(*info, width, height)) return RESULT_BUFFER_TOO_SMALL;
    // Built in a local record and copied out at the end, so a failed call leaves the caller's
    // picture untouched.
    VantrelPicture p;
    vantrel_picture_init(&p, format, width, height);
    uint8_t* at = static_cast<uint8_t*>(buffer);
    for (uint32_t i = 0; i < info->planeCount; ++i) {
        const PlaneGeometry g = planeGeometry(*info, width, height, i);
        // Planes follow one another in index order without padding: I420 at 4 x 4 puts them at
        // offsets 0, 16 and 20. For YV12 the second plane is therefore V.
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
    // Subtracting avoids the wrap that x + width could cause, and testing x first keeps the
    // difference from going below zero. An x equal to the picture's width leaves no room and
    // fails, since width is at least 1.
    if (width < 1 || height < 1 || x > picture->width || width > picture->width - x || y > picture->height ||
        height > picture->height - y)
        return RESULT_INVALID_PARAM;
    // The lookup cannot be null here, because validatePicture has already refused unknown formats.
    const FormatInfo& info = *formatInfo(picture->format);
    // The chroma planes must start on a sample of their own.
    if ((x & ((1u << info.chromaShiftX) - 1)) || (y & ((1u << info.chromaShiftY) - 1))) return RESULT_UNSUPPORTED;
    // The copy carries over the strides, matrix and range; only the size and plane pointers
    // change, so the window shares the picture's pixels.
    VantrelPicture w = *picture;  // window may be picture itself
    w.width = width;
    w.height = height;
    for (uint32_t i = 0; i < info.planeCount; ++i) {
        const uint32_t column = i == 0 ? x : x >> info.chromaShiftX;
        const uint32_t row = i == 0 ? y : y >> info.chromaShiftY;
        // With NV12 and x = 6, y = 4, luma moves 4 rows and 6 bytes; chroma moves 2 rows and 3
        // pairs, again 6 bytes.
        const uint32_t sampleBytes = i == 0 ? info.bytesPerPixel : info.interleavedChroma ? 2 : 1;
        w.plane[i] = planeRow(picture->plane[i], picture->stride[i], row) + size_t(column) * sampleBytes;
    }
    *window = w;
    return RESULT_OK;
}

namespace {

// The checks every picture operation makes first, in order: the engine,
// the source, the destination.
int32_t validatePair(const VantrelEngine* engine, const VantrelPicture* src, const VantrelPicture* dst) {
    if (!engine) return RESULT_INVALID_PARAM;
    int32_t r = validatePicture(src, PictureRole::Source);
    if (r != RESULT_OK) return r;
    return validatePicture(dst, PictureRole::Destination);
}

// True for every YUV format, including NV12 and NV21 with their interleaved chroma.
bool planar(uint32_t format) {
    const FormatInfo* f = formatInfo(format);
    return f && f->yuv;
}

bool is420(uint32_t format) {
    const FormatInfo* f = formatInfo(format);
    // The vertical shift tells 4:2:0 from I422 and I444, where it is 0.
    return f && f->yuv && f->chromaShiftY == 1;
}

}  // namespace

VANTREL_EXT_API int32_t vantrel_convert(VantrelEngine* engine, const VantrelPicture* src, const VantrelPicture* dst) {
    int32_t r = validatePair(engine, src, dst);
    if (r != RESULT_OK) return r;
    // Conversion goes one way only, from YUV to packed RGB.
    if (!planar(src->format) || planar(dst->format)) return RESULT_UNSUPPORTED;
    if (src->width != dst->width || src->height != dst->height) return RESULT_INVALID_PARAM;
    // Source rows are still being read while the destination is written, so working in place is
    // refused.
    if (picturesOverlap(*src, *dst)) return RESULT_INVALID_PARAM;
    convertPicture(engine->pictureKernels, *src, *dst);
    return RESULT_OK;
}

VANTREL_EXT_API int32_t vantrel_rotate(VantrelEngine* engine, const VantrelPicture* src, const VantrelPicture* dst,
                                       uint32_t transform) {
    int32_t r = validatePair(engine, src, dst);
    if (r != RESULT_OK) return r;
    if (transform > (VANTREL_MIRROR | VANTREL_ROTATE_270)) return RESULT_INVALID_PARAM;
    // The low bit is set for the 90 and 270 degree turns, mirrored or not; these swap the sides.
    const bool quarter = (transform & 1) != 0;
    // I422 turned a quarter would be 4:4:0: it becomes I420 (docs/api.md).
    const uint32_t expected =
        quarter && src->format == VANTREL_FORMAT_I422 ? uint32_t(VANTREL_FORMAT_I420) : src->format;
    if (dst->format != expected) return RESULT_UNSUPPORTED;
    // A 640 x 480 source needs a 480 x 640 destination for a quarter turn, and 640 x 480
    // otherwise.
    if (dst->width != (quarter ? src->height : src->width) || dst->height != (quarter ? src->width : src->height))
        return RESULT_INVALID_PARAM;
    if (picturesOverlap(*src, *dst)) return RESULT_INVALID_PARAM;
    rotatePicture(engine->pictureKernels, *src, *dst, transform);
    return RESULT_OK;
}

VANTREL_EXT_API int32_t vantrel_repack(VantrelEngine* engine, const VantrelPicture* src, const VantrelPicture* dst) {
    int32_t r = validatePair(engine, src, dst);
    if (r != RESULT_OK) return r;
    // Any YUV source is accepted, even one already in the destination's format, which is then
    // simply copied; I422 and I444 chroma is averaged down.
    if (!planar(src->format) || !is420(dst->format)) return RESULT_UNSUPPORTED;
    if (src->width != dst->width || src->height != dst->height) return RESULT_INVALID_PARAM;
    if (picturesOverlap(*src, *dst)) return RESULT_INVALID_PARAM;
    repackPicture(engine->pictureKernels, *src, *dst);
    return RESULT_OK;
}
