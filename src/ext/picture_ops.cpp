#include "ext/picture_ops.h"

#include <cstring>

namespace vantrel {

namespace {

// Chroma rows of at most 8192 samples live on the stack, so no operation
// allocates.
constexpr uint32_t kMaxChroma = PICTURE_MAX_SIDE / 2;

const uint8_t* uPlaneOf(const VantrelPicture& p, const FormatInfo& f) { return p.plane[f.vFirst ? 2 : 1]; }
const uint8_t* vPlaneOf(const VantrelPicture& p, const FormatInfo& f) { return p.plane[f.vFirst ? 1 : 2]; }
ptrdiff_t uStrideOf(const VantrelPicture& p, const FormatInfo& f) { return p.stride[f.vFirst ? 2 : 1]; }
ptrdiff_t vStrideOf(const VantrelPicture& p, const FormatInfo& f) { return p.stride[f.vFirst ? 1 : 2]; }

const uint8_t* rowOf(const uint8_t* plane, ptrdiff_t stride, uint32_t row) {
    return plane + static_cast<ptrdiff_t>(row) * stride;
}

// The chroma rows of 4:2:0 row i of a picture of any planar format, as the
// repack rule gives them: 4:2:0 rows as they are, NV pairs split, I422 the
// mean of rows 2i and 2i + 1, I444 the mean of the 2 x 2 block; a last odd
// row or column is counted twice, so the mean is of what the sample covers.
// Returns pointers into the picture or into u and v.
void chroma420Row(const PictureKernels& k, const VantrelPicture& p, const FormatInfo& f, uint32_t i, uint8_t* u,
                  uint8_t* v, const uint8_t** uOut, const uint8_t** vOut) {
    const uint32_t cw = (p.width + 1) / 2;
    if (f.chromaShiftY) {
        if (f.interleavedChroma) {
            const uint8_t* pairs = rowOf(p.plane[1], p.stride[1], i);
            if (f.vFirst)
                k.splitPairs(v, u, pairs, cw);
            else
                k.splitPairs(u, v, pairs, cw);
            *uOut = u, *vOut = v;
        } else {
            *uOut = rowOf(uPlaneOf(p, f), uStrideOf(p, f), i);
            *vOut = rowOf(vPlaneOf(p, f), vStrideOf(p, f), i);
        }
        return;
    }
    const uint32_t r0 = 2 * i, r1 = 2 * i + 1 < p.height ? 2 * i + 1 : 2 * i;
    for (int c = 0; c < 2; ++c) {
        const uint8_t* plane = c == 0 ? uPlaneOf(p, f) : vPlaneOf(p, f);
        const ptrdiff_t stride = c == 0 ? uStrideOf(p, f) : vStrideOf(p, f);
        const uint8_t* a = rowOf(plane, stride, r0);
        const uint8_t* b = rowOf(plane, stride, r1);
        uint8_t* out = c == 0 ? u : v;
        if (f.chromaShiftX)
            k.meanRows(out, a, b, cw);
        else
            k.meanBlocks(out, a, b, p.width);
    }
    *uOut = u, *vOut = v;
}

// The kernels of a sample size; 24-bit pixels have only the references.
TransposePlane* transposeOf(const PictureKernels& k, uint32_t bytes) {
    return bytes == 1   ? k.transposePlane1
           : bytes == 2 ? k.transposePlane2
           : bytes == 3 ? transposePlane3_c
                        : k.transposePlane4;
}
ReverseRow* reverseOf(const PictureKernels& k, uint32_t bytes) {
    return bytes == 1 ? k.reverseRow1 : bytes == 2 ? k.reverseRow2 : bytes == 3 ? reverseRow3_c : k.reverseRow4;
}

// Turns a quarter (90 or 270 degrees, either mirrored) the bw x bh block at
// (x0, y0) of a w x h plane, its first sample at block: source (x, y) goes
// to row x or w - 1 - x, column y or h - 1 - y of dst.  A reversed column
// is a transpose of the block's rows read bottom up, a reversed row one
// written bottom up.
void turnBlock(TransposePlane* transpose, uint8_t* dst, ptrdiff_t dstStride, const uint8_t* block,
               ptrdiff_t blockStride, uint32_t x0, uint32_t y0, uint32_t bw, uint32_t bh, uint32_t w, uint32_t h,
               uint32_t transform, uint32_t bytes) {
    const bool mirror = (transform & VANTREL_MIRROR) != 0;
    const bool ninety = (transform & 3) == VANTREL_ROTATE_90;
    const bool upRows = !ninety != mirror;  // the block's x0 lands on the last of its rows
    const uint32_t column = ninety ? h - y0 - bh : y0;
    const uint32_t row = upRows ? w - 1 - x0 : x0;
    const uint8_t* from = ninety ? rowOf(block, blockStride, bh - 1) : block;
    transpose(planeRow(dst, dstStride, row) + size_t(column) * bytes, upRows ? -dstStride : dstStride, from,
              ninety ? -blockStride : blockStride, bw, bh);
}

// A w x h plane of `bytes`-byte samples turned into dst: a half turn or a
// mirror as rows reversed (or copied to the opposite row), a quarter turn
// as one transpose.
void turnPlane(const PictureKernels& k, uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride,
               uint32_t w, uint32_t h, uint32_t transform, uint32_t bytes) {
    const uint32_t turn = transform & 3;
    if (turn == VANTREL_ROTATE_90 || turn == VANTREL_ROTATE_270) {
        turnBlock(transposeOf(k, bytes), dst, dstStride, src, srcStride, 0, 0, w, h, w, h, transform, bytes);
        return;
    }
    const bool mirror = (transform & VANTREL_MIRROR) != 0;
    const bool reversed = (turn == VANTREL_ROTATE_180) != mirror;
    ReverseRow* reverse = reverseOf(k, bytes);
    for (uint32_t r = 0; r < h; ++r) {
        uint8_t* out = planeRow(dst, dstStride, turn == VANTREL_ROTATE_180 ? h - 1 - r : r);
        if (reversed)
            reverse(out, rowOf(src, srcStride, r), w);
        else
            std::memcpy(out, rowOf(src, srcStride, r), size_t(w) * bytes);
    }
}

// I422 turned a quarter to I420: the chroma of src's I420 repack (the mean
// of each pair of rows, the last odd row alone), made in blocks of up to
// 16 x 1024 samples on the stack and each turned into place.
void turnI422Chroma(const PictureKernels& k, const VantrelPicture& src, const VantrelPicture& dst, uint32_t transform) {
    constexpr uint32_t kRows = 16, kCols = 1024;
    alignas(64) uint8_t block[kRows * kCols];
    const uint32_t cw = (src.width + 1) / 2, ch = (src.height + 1) / 2;
    for (uint32_t p = 1; p <= 2; ++p) {
        for (uint32_t i0 = 0; i0 < ch; i0 += kRows) {
            const uint32_t rows = ch - i0 < kRows ? ch - i0 : kRows;
            for (uint32_t j0 = 0; j0 < cw; j0 += kCols) {
                const uint32_t cols = cw - j0 < kCols ? cw - j0 : kCols;
                for (uint32_t r = 0; r < rows; ++r) {
                    const uint32_t r0 = 2 * (i0 + r), r1 = r0 + 1 < src.height ? r0 + 1 : r0;
                    k.meanRows(block + r * kCols, rowOf(src.plane[p], src.stride[p], r0) + j0,
                               rowOf(src.plane[p], src.stride[p], r1) + j0, cols);
                }
                turnBlock(k.transposePlane1, dst.plane[p], dst.stride[p], block, kCols, j0, i0, cols, rows, cw, ch,
                          transform, 1);
            }
        }
    }
}

// The rows of a bottom-up target run backwards in memory, and the
// processor's prefetch learns each one anew: the start of the next row is
// asked for ahead (no effect on the bytes).
void prefetchStart(const uint8_t* row) {
    __builtin_prefetch(row, 1);
    __builtin_prefetch(row + 64, 1);
}

}  // namespace

const YuvToRgbMatrix& yuvToRgbMatrix(const VantrelPicture& picture) {
    const bool full = picture.range == VANTREL_RANGE_FULL;
    switch (effectiveMatrix(picture)) {
    case VANTREL_MATRIX_BT709: return full ? YUV_BT709_FULL : YUV_BT709_LIMITED;
    case VANTREL_MATRIX_BT2020_NCL: return full ? YUV_BT2020_FULL : YUV_BT2020_LIMITED;
    default: return full ? YUV_BT601_FULL : YUV_BT601_LIMITED;
    }
}

void convertPicture(const PictureKernels& k, const VantrelPicture& src, const VantrelPicture& dst) {
    const FormatInfo& f = *formatInfo(src.format);
    const YuvToRgbMatrix& m = yuvToRgbMatrix(src);
    const uint32_t layout = dst.format - VANTREL_FORMAT_BGRA;
    ConvertRowToRgb* convertRow = f.chromaShiftX ? k.convertRowHalf : k.convertRowFull;
    const uint32_t cw = chromaWidth(f, src.width);
    alignas(64) uint8_t split[2][kMaxChroma];
    uint32_t splitRow = UINT32_MAX;
    const uint8_t *u = nullptr, *v = nullptr;
    const bool backwards = dst.stride[0] < 0;
    uint32_t r = 0;
    if (f.chromaShiftY && !f.interleavedChroma) {
        // 4:2:0 planar: the two rows of each chroma row at once.
        for (; r + 2 <= src.height; r += 2) {
            if (backwards && r + 3 < src.height) {
                prefetchStart(planeRow(dst.plane[0], dst.stride[0], r + 2));
                prefetchStart(planeRow(dst.plane[0], dst.stride[0], r + 3));
            }
            k.convertRowPairHalf(planeRow(dst.plane[0], dst.stride[0], r), planeRow(dst.plane[0], dst.stride[0], r + 1),
                                 rowOf(src.plane[0], src.stride[0], r), rowOf(src.plane[0], src.stride[0], r + 1),
                                 rowOf(uPlaneOf(src, f), uStrideOf(src, f), r / 2),
                                 rowOf(vPlaneOf(src, f), vStrideOf(src, f), r / 2), src.width, m, layout);
        }
    }
    for (; r < src.height; ++r) {
        const uint32_t cr = r >> f.chromaShiftY;
        const uint8_t* luma = rowOf(src.plane[0], src.stride[0], r);
        uint8_t* target = planeRow(dst.plane[0], dst.stride[0], r);
        if (backwards && r + 1 < src.height) prefetchStart(planeRow(dst.plane[0], dst.stride[0], r + 1));
        if (f.interleavedChroma && !f.vFirst) {  // NV12: the pairs as they are
            k.convertRowPairs(target, luma, rowOf(src.plane[1], src.stride[1], cr), src.width, m, layout);
            continue;
        }
        if (f.interleavedChroma) {
            if (cr != splitRow) {
                k.splitPairs(split[0], split[1], rowOf(src.plane[1], src.stride[1], cr), cw);
                splitRow = cr;
            }
            u = split[f.vFirst ? 1 : 0];
            v = split[f.vFirst ? 0 : 1];
        } else {
            u = rowOf(uPlaneOf(src, f), uStrideOf(src, f), cr);
            v = rowOf(vPlaneOf(src, f), vStrideOf(src, f), cr);
        }
        convertRow(target, luma, u, v, src.width, m, layout);
    }
}

void rotatePicture(const PictureKernels& k, const VantrelPicture& src, const VantrelPicture& dst, uint32_t transform) {
    const FormatInfo& f = *formatInfo(src.format);
    const FormatInfo& g = *formatInfo(dst.format);
    // Luma (or the one packed plane) first.
    turnPlane(k, dst.plane[0], dst.stride[0], src.plane[0], src.stride[0], src.width, src.height, transform,
              f.bytesPerPixel);
    if (f.planeCount == 1) return;
    if (f.format != g.format) {
        turnI422Chroma(k, src, dst, transform);
        return;
    }
    const PlaneGeometry c = planeGeometry(f, src.width, src.height, 1);
    const uint32_t sampleBytes = f.interleavedChroma ? 2 : 1;
    for (uint32_t p = 1; p < f.planeCount; ++p)
        turnPlane(k, dst.plane[p], dst.stride[p], src.plane[p], src.stride[p], c.width, c.height, transform,
                  sampleBytes);
}

void repackPicture(const PictureKernels& k, const VantrelPicture& src, const VantrelPicture& dst) {
    const FormatInfo& f = *formatInfo(src.format);
    const FormatInfo& g = *formatInfo(dst.format);
    if (src.stride[0] == ptrdiff_t(src.width) && dst.stride[0] == src.stride[0])  // tight: one copy
        std::memcpy(dst.plane[0], src.plane[0], size_t(src.width) * src.height);
    else
        for (uint32_t r = 0; r < src.height; ++r)
            std::memcpy(planeRow(dst.plane[0], dst.stride[0], r), rowOf(src.plane[0], src.stride[0], r), src.width);
    const uint32_t cw = (src.width + 1) / 2, ch = (src.height + 1) / 2;
    if (!f.chromaShiftY && !g.interleavedChroma) {
        // I422 or I444 to planes: the means plane by plane, straight into dst.
        for (int c = 0; c < 2; ++c) {
            const uint8_t* plane = c == 0 ? uPlaneOf(src, f) : vPlaneOf(src, f);
            const ptrdiff_t stride = c == 0 ? uStrideOf(src, f) : vStrideOf(src, f);
            const uint32_t p = (c == 0) != g.vFirst ? 1 : 2;
            for (uint32_t i = 0; i < ch; ++i) {
                const uint8_t* a = rowOf(plane, stride, 2 * i);
                const uint8_t* b = rowOf(plane, stride, 2 * i + 1 < src.height ? 2 * i + 1 : 2 * i);
                uint8_t* out = planeRow(dst.plane[p], dst.stride[p], i);
                if (f.chromaShiftX)
                    k.meanRows(out, a, b, cw);
                else
                    k.meanBlocks(out, a, b, src.width);
            }
        }
        return;
    }
    alignas(64) uint8_t u[kMaxChroma], v[kMaxChroma];
    for (uint32_t i = 0; i < ch; ++i) {
        const uint8_t *uRow, *vRow;
        if (g.interleavedChroma) {
            uint8_t* pairs = planeRow(dst.plane[1], dst.stride[1], i);
            if (f.interleavedChroma && f.vFirst == g.vFirst) {  // the pairs as they are
                std::memcpy(pairs, rowOf(src.plane[1], src.stride[1], i), size_t(cw) * 2);
                continue;
            }
            chroma420Row(k, src, f, i, u, v, &uRow, &vRow);
            if (g.vFirst)
                k.mergePairs(pairs, vRow, uRow, cw);
            else
                k.mergePairs(pairs, uRow, vRow, cw);
        } else {
            // Split or mean straight into dst's rows; 4:2:0 planes' rows copied.
            uint8_t* uOut = planeRow(dst.plane[g.vFirst ? 2 : 1], dst.stride[g.vFirst ? 2 : 1], i);
            uint8_t* vOut = planeRow(dst.plane[g.vFirst ? 1 : 2], dst.stride[g.vFirst ? 1 : 2], i);
            chroma420Row(k, src, f, i, uOut, vOut, &uRow, &vRow);
            if (uRow != uOut) std::memcpy(uOut, uRow, cw);
            if (vRow != vOut) std::memcpy(vOut, vRow, cw);
        }
    }
}

}  // namespace vantrel
