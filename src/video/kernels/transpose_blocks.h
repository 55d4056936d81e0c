#pragma once

// The walk of a SIMD transpose over a plane, for any instruction set: strips
// of Block::rows source rows, each Block::cols elements at a time; the right
// and bottom rests go to the reference.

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
    uint32_t y = 0;
    for (; y + rows <= height; y += rows) {
        const uint8_t* strip = src + ptrdiff_t(y) * srcStride;
        uint8_t* column = dst + size_t(y) * bytes;
        uint32_t x = 0;
        for (; x + cols <= width; x += cols)
            Block::run(column + ptrdiff_t(x) * dstStride, dstStride, strip + size_t(x) * bytes, srcStride);
        if (x < width)
            rest(column + ptrdiff_t(x) * dstStride, dstStride, strip + size_t(x) * bytes, srcStride, width - x, rows);
    }
    if (y < height)
        rest(dst + size_t(y) * bytes, dstStride, src + ptrdiff_t(y) * srcStride, srcStride, width, height - y);
}

}  // namespace vantrel
