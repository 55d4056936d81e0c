// The scalar references of the rotations' and repacks' kernels; the SIMD
// forms hand them their edges.
#include <cstring>

#include "video/kernels/picture_kernels.h"

namespace vantrel {

namespace {

// The source is width by height, so the target has width rows of height elements. A negative
// srcStride with src at the last row turns the transpose into a clockwise quarter turn. The two
// pictures must not overlap, since targets are written while sources are still to be read.
template <size_t bytes>
void transpose(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride, uint32_t width,
               uint32_t height) {
    for (uint32_t j = 0; j < width; ++j) {
        // The cast keeps the product signed, which a negative stride needs where ptrdiff_t is only
        // 32 bits wide.
        uint8_t* out = dst + ptrdiff_t(j) * dstStride;
        for (uint32_t i = 0; i < height; ++i)
            std::memcpy(out + i * bytes, src + ptrdiff_t(i) * srcStride + j * bytes, bytes);
    }
}

// Whole elements move, so the bytes inside a pixel keep their order: with three 3-byte pixels,
// target pixel 0 comes from source byte 6. It cannot run in place, as the first half would be
// overwritten before it is read. A count of 0 never reaches the subtraction.
template <size_t bytes>
void reverse(uint8_t* dst, const uint8_t* src, uint32_t count) {
    for (uint32_t j = 0; j < count; ++j)
        std::memcpy(dst + size_t(j) * bytes, src + size_t(count - 1 - j) * bytes, bytes);
}

}  // namespace

void transposePlane1_c(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride, uint32_t width,
                       uint32_t height) {
    transpose<1>(dst, dstStride, src, srcStride, width, height);
}

void transposePlane2_c(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride, uint32_t width,
                       uint32_t height) {
    transpose<2>(dst, dstStride, src, srcStride, width, height);
}

void transposePlane4_c(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride, uint32_t width,
                       uint32_t height) {
    transpose<4>(dst, dstStride, src, srcStride, width, height);
}

void transposePlane3_c(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride, uint32_t width,
                       uint32_t height) {
    transpose<3>(dst, dstStride, src, srcStride, width, height);
}

void reverseRow1_c(uint8_t* dst, const uint8_t* src, uint32_t count) { reverse<1>(dst, src, count); }
void reverseRow2_c(uint8_t* dst, const uint8_t* src, uint32_t count) { reverse<2>(dst, src, count); }
void reverseRow3_c(uint8_t* dst, const uint8_t* src, uint32_t count) { reverse<3>(dst, src, count); }
void reverseRow4_c(uint8_t* dst, const uint8_t* src, uint32_t count) { reverse<4>(dst, src, count); }

void meanRows_c(uint8_t* out, const uint8_t* a, const uint8_t* b, uint32_t count) {
    // The sum is formed in int, so 255 + 255 + 1 does not wrap; 1 and 2 give 2.
    for (uint32_t j = 0; j < count; ++j) out[j] = static_cast<uint8_t>((a[j] + b[j] + 1) >> 1);
}

void meanBlocks_c(uint8_t* out, const uint8_t* a, const uint8_t* b, uint32_t width) {
    for (uint32_t j = 0; j < (width + 1) / 2; ++j) {
        // At width 5 the last block has x0 = x1 = 4, which makes it the rounded mean of that
        // column's two samples.
        const uint32_t x0 = 2 * j, x1 = 2 * j + 1 < width ? 2 * j + 1 : 2 * j;
        out[j] = static_cast<uint8_t>((a[x0] + a[x1] + b[x0] + b[x1] + 2) >> 2);
    }
}

}  // namespace vantrel
