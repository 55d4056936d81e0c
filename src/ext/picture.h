#pragma once

#include <cstddef>
#include <cstdint>

#include "vantrel_ext.h"

namespace vantrel {

// The largest width and height of a picture.  16384 x 16384 x 4 bytes is
// 1 GiB: every plane's size and every offset fits in 32-bit size_t.
constexpr uint32_t PICTURE_MAX_SIDE = 16384;

// What a format is made of.
struct FormatInfo {
    uint32_t format;
    uint32_t planeCount;     // 1 (packed RGB), 2 (NV12, NV21) or 3
    uint32_t chromaShiftX;   // log2 of the horizontal chroma subsampling
    uint32_t chromaShiftY;   // log2 of the vertical chroma subsampling
    uint32_t bytesPerPixel;  // packed RGB: bytes of one pixel; YUV: 1
    bool yuv;
    bool interleavedChroma;  // NV12, NV21: plane 1 holds sample pairs
    bool vFirst;             // YV12 (plane 1 is V), NV21 (pairs are V, U)
};

// The format's description, or null for a code that is none.
const FormatInfo* formatInfo(uint32_t format);

// One plane of a picture: samples of a row, rows, and the bytes one row
// occupies (pairs count twice in NV12's chroma plane).
struct PlaneGeometry {
    uint32_t width;
    uint32_t height;
    uint32_t bytesPerRow;
};

uint32_t planeCount(uint32_t format);  // 0 for an unknown code
// Chroma sides: ceil(side / 2) where subsampled, so odd sides keep their
// last column and row.
uint32_t chromaWidth(const FormatInfo& info, uint32_t width);
uint32_t chromaHeight(const FormatInfo& info, uint32_t height);
// Plane `plane` (< info.planeCount) of a width x height picture.
PlaneGeometry planeGeometry(const FormatInfo& info, uint32_t width, uint32_t height, uint32_t plane);

// How a picture is used; a destination is written.
enum class PictureRole { Source, Destination };

// Checks every field of a picture before anything reads or writes its
// planes, in this order: null record or structSize other than
// sizeof(VantrelPicture) -> RESULT_INVALID_PARAM; unknown format ->
// RESULT_UNSUPPORTED; width or height outside 1..PICTURE_MAX_SIDE ->
// RESULT_INVALID_PARAM; for YUV formats a matrix or range code that is
// none -> RESULT_UNSUPPORTED; then, plane by plane, a null pointer, a
// |stride| below the plane's bytes per row, or a plane whose rows would
// run past the ends of the address space -> RESULT_INVALID_PARAM.
int32_t validatePicture(const VantrelPicture* picture, PictureRole role);

// The bytes a plane's declared rows span: from the lowest to one past the
// highest address, for overlap checks.  Valid pictures only.
struct PlaneSpan {
    uintptr_t begin, end;
};
PlaneSpan planeSpan(const VantrelPicture& picture, const FormatInfo& info, uint32_t plane);

// Whether any plane of a overlaps any plane of b (valid pictures).
bool picturesOverlap(const VantrelPicture& a, const VantrelPicture& b);

// The first byte of row `row` of a plane: pointer steps of the signed
// stride, computed in ptrdiff_t (validation keeps the span in range).
inline uint8_t* planeRow(uint8_t* plane, ptrdiff_t stride, uint32_t row) {
    return plane + static_cast<ptrdiff_t>(row) * stride;
}

// The matrix a picture is converted with: UNSPECIFIED resolved from the
// size (BT.709 for width >= 1280 or height > 576, else BT.601), 5 read as
// BT.601.  Valid YUV pictures only.
uint32_t effectiveMatrix(const VantrelPicture& picture);

}  // namespace vantrel
