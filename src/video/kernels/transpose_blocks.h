#pragma once

// The walk of a SIMD transpose over a plane, for any instruction set: tiles
// of 128 rows by 128 bytes, each block by block, so that the lines of the
// source and of the destination a tile touches are used whole while they
// are in cache (a third faster than whole strips at 1080p); the right and
// bottom rests go to the reference.

#include <cstddef>
#include <cstdint>

#include "video/kernels/picture_kernels.h"

namespace vantrel {

// Block: rows, cols, bytes (of an element) and
// run(dst, dstStride, src, srcStride), which transposes one block.
template <typename Block>
inline void transposeBlocks(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride, uint32_t width,
                            uint32_t height, TransposePlane* rest) {
    constexpr uint32_t rows = Block::rows, cols = Block::cols, bytes = Block::bytes;
    constexpr uint32_t bandRows = 128, tileCols = 128 / bytes;
    static_assert(bandRows % rows == 0 && tileCols % cols == 0, "tiles of whole blocks");
    const uint32_t fullRows = height / rows * rows, fullCols = width / cols * cols;
    for (uint32_t y0 = 0; y0 < fullRows; y0 += bandRows) {
        const uint32_t y1 = fullRows - y0 < bandRows ? fullRows : y0 + bandRows;
        for (uint32_t x0 = 0; x0 < fullCols; x0 += tileCols) {
            const uint32_t x1 = fullCols - x0 < tileCols ? fullCols : x0 + tileCols;
            for (uint32_t y = y0; y < y1; y += rows) {
                const uint8_t* strip = src + ptrdiff_t(y) * srcStride;
                uint8_t* column = dst + size_t(y) * bytes;
                for (uint32_t x = x0; x < x1; x += cols)
                    Block::run(column + ptrdiff_t(x) * dstStride, dstStride, strip + size_t(x) * bytes, srcStride);
            }
        }
        if (fullCols < width)
            rest(dst + ptrdiff_t(fullCols) * dstStride + size_t(y0) * bytes, dstStride,
                 src + ptrdiff_t(y0) * srcStride + size_t(fullCols) * bytes, srcStride, width - fullCols, y1 - y0);
    }
    if (fullRows < height)
        rest(dst + size_t(fullRows) * bytes, dstStride, src + ptrdiff_t(fullRows) * srcStride, srcStride, width,
             height - fullRows);
}

}  // namespace vantrel
