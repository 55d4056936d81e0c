/*
 * Describes the picture formats in one table and derives plane sizes, validity and address ranges
 * from it. formatInfo finds a format's row, planeGeometry turns that row and a size into one
 * plane's dimensions, and both validation and the overlap test build on the result.
 * validatePicture has to succeed before planeSpan or picturesOverlap is called, because they use
 * the format lookup and the address arithmetic without checks of their own.
 */
#include "ext/picture.h"

#include <climits>

namespace vantrel {

namespace {

// Values follow FormatInfo's member order. The shifts 1, 0 of I422, for example, halve the chroma
// width and keep its full height.
constexpr FormatInfo kFormats[] = {
    {VANTREL_FORMAT_I420, 3, 1, 1, 1, true, false, false},   {VANTREL_FORMAT_YV12, 3, 1, 1, 1, true, false, true},
    {VANTREL_FORMAT_NV12, 2, 1, 1, 1, true, true, false},    {VANTREL_FORMAT_NV21, 2, 1, 1, 1, true, true, true},
    {VANTREL_FORMAT_I422, 3, 1, 0, 1, true, false, false},   {VANTREL_FORMAT_I444, 3, 0, 0, 1, true, false, false},
    {VANTREL_FORMAT_BGRA, 1, 0, 0, 4, false, false, false},  {VANTREL_FORMAT_RGBA, 1, 0, 0, 4, false, false, false},
    {VANTREL_FORMAT_ARGB, 1, 0, 0, 4, false, false, false},  {VANTREL_FORMAT_ABGR, 1, 0, 0, 4, false, false, false},
    {VANTREL_FORMAT_RGB24, 1, 0, 0, 3, false, false, false}, {VANTREL_FORMAT_BGR24, 1, 0, 0, 3, false, false, false},
};

// effectiveMatrix must agree with this list: a code accepted here without a case there is
// converted as BT.601, which is how 5 is handled.
bool knownMatrix(uint32_t m) {
    return m == VANTREL_MATRIX_BT709 || m == VANTREL_MATRIX_UNSPECIFIED || m == 5 || m == VANTREL_MATRIX_BT601 ||
           m == VANTREL_MATRIX_BT2020_NCL;
}

}  // namespace

const FormatInfo* formatInfo(uint32_t format) {
    for (const FormatInfo& f : kFormats)
        if (f.format == format) return &f;
    return nullptr;
}

uint32_t planeCount(uint32_t format) {
    const FormatInfo* f = formatInfo(format);
    return f ? f->planeCount : 0;
}

uint32_t chromaWidth(const FormatInfo& info, uint32_t width) {
    // Adding 2^shift - 1 rounds up: width 5 with shift 1 gives 6 >> 1 = 3, while shift 0 adds
    // nothing and keeps 5.
    return (width + (1u << info.chromaShiftX) - 1) >> info.chromaShiftX;
}

uint32_t chromaHeight(const FormatInfo& info, uint32_t height) {
    return (height + (1u << info.chromaShiftY) - 1) >> info.chromaShiftY;
}

PlaneGeometry planeGeometry(const FormatInfo& info, uint32_t width, uint32_t height, uint32_t plane) {
    // Sides are at most 16384: bytes per row stay below 2^17.
    if (plane == 0) return {width, height, width * info.bytesPerPixel};
    // A 5 x 3 NV12 picture has a chroma plane of 3 pairs by 2 rows, 6 bytes a row; I420 has two
    // planes of 3 bytes a row.
    const uint32_t w = chromaWidth(info, width), h = chromaHeight(info, height);
    return {w, h, info.interleavedChroma ? 2 * w : w};
}

int32_t validatePicture(const VantrelPicture* picture, PictureRole) {
    if (!picture || picture->structSize != sizeof(VantrelPicture)) return RESULT_INVALID_PARAM;
    const FormatInfo* info = formatInfo(picture->format);
    if (!info) return RESULT_UNSUPPORTED;
    // Limiting the sides before the plane loop keeps planeGeometry's 32-bit products from
    // wrapping.
    if (picture->width < 1 || picture->width > PICTURE_MAX_SIDE || picture->height < 1 ||
        picture->height > PICTURE_MAX_SIDE)
        return RESULT_INVALID_PARAM;
    if (info->yuv && (!knownMatrix(picture->matrix) || picture->range > VANTREL_RANGE_FULL)) return RESULT_UNSUPPORTED;
    for (uint32_t p = 0; p < info->planeCount; ++p) {
        const PlaneGeometry g = planeGeometry(*info, picture->width, picture->height, p);
        const ptrdiff_t stride = picture->stride[p];
        if (!picture->plane[p]) return RESULT_INVALID_PARAM;
        // |stride| in unsigned arithmetic: -PTRDIFF_MIN has no ptrdiff_t.
        const uint64_t magnitude = stride < 0 ? uint64_t(0) - uint64_t(int64_t(stride)) : uint64_t(stride);
        if (magnitude < g.bytesPerRow) return RESULT_INVALID_PARAM;
        // The rows must lie inside the address space, so that every row
        // pointer is an offset of plane that ptrdiff_t holds: height x
        // |stride| at most PTRDIFF_MAX, then (height - 1) x |stride| +
        // bytesPerRow within the addresses on the stride's side (all in 64
        // bits, which hold these products on every target).
        const uint64_t maxOffset = uint64_t(PTRDIFF_MAX);
        // Dividing avoids a product that could overflow. g.height is never 0 here, as the sides
        // are at least 1 and chroma sides round up.
        if (magnitude > maxOffset / g.height) return RESULT_INVALID_PARAM;
        // Distance from the start of the first row to the start of the last; 0 for a plane of one
        // row.
        const uint64_t reach = uint64_t(g.height - 1) * magnitude;
        const uint64_t address = uint64_t(reinterpret_cast<uintptr_t>(picture->plane[p]));
        const uint64_t top = uint64_t(UINTPTR_MAX);
        if (stride >= 0) {
            if (reach + g.bytesPerRow > top - address) return RESULT_INVALID_PARAM;
        } else {
            // With a negative stride the plane pointer is the highest row: later rows go down by
            // reach, while the first row still extends upward by its own bytes.
            if (reach > address || g.bytesPerRow > top - address) return RESULT_INVALID_PARAM;
        }
    }
    return RESULT_OK;
}

PlaneSpan planeSpan(const VantrelPicture& picture, const FormatInfo& info, uint32_t plane) {
    const PlaneGeometry g = planeGeometry(info, picture.width, picture.height, plane);
    const uintptr_t first = reinterpret_cast<uintptr_t>(picture.plane[plane]);
    const ptrdiff_t stride = picture.stride[plane];
    // Negating as unsigned gives the magnitude without signed overflow. For stride -64 and 3 rows
    // reach is 128, so the span runs from first - 128 to the end of the first row.
    const uintptr_t reach =
        uintptr_t(g.height - 1) * (stride < 0 ? uintptr_t(0) - uintptr_t(stride) : uintptr_t(stride));
    if (stride >= 0) return {first, first + reach + g.bytesPerRow};
    return {first - reach, first + g.bytesPerRow};
}

bool picturesOverlap(const VantrelPicture& a, const VantrelPicture& b) {
    const FormatInfo* fa = formatInfo(a.format);
    const FormatInfo* fb = formatInfo(b.format);
    for (uint32_t i = 0; i < fa->planeCount; ++i) {
        const PlaneSpan sa = planeSpan(a, *fa, i);
        for (uint32_t j = 0; j < fb->planeCount; ++j) {
            const PlaneSpan sb = planeSpan(b, *fb, j);
            // Ends are exclusive, so planes that merely touch do not overlap. Bytes between rows
            // count as part of a span, so two windows side by side in one buffer do overlap.
            if (sa.begin < sb.end && sb.begin < sa.end) return true;
        }
    }
    return false;
}

uint32_t effectiveMatrix(const VantrelPicture& picture) {
    switch (picture.matrix) {
    case VANTREL_MATRIX_BT709: return VANTREL_MATRIX_BT709;
    case VANTREL_MATRIX_BT2020_NCL: return VANTREL_MATRIX_BT2020_NCL;
    // So 720 x 576 resolves to BT.601, and 720 x 577 to BT.709.
    case VANTREL_MATRIX_UNSPECIFIED:
        // What players assume of untagged video: HD is BT.709.
        return picture.width >= 1280 || picture.height > 576 ? VANTREL_MATRIX_BT709 : VANTREL_MATRIX_BT601;
    default: return VANTREL_MATRIX_BT601;
    }
}

}  // namespace vantrel
