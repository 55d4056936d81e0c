/*
 * Builds the 66-byte header in memory, 14 for the file, 40 for the info block and 12 for the
 * colour masks, then writes it and the pixels in order to an OutputFile. A 320x240 picture has
 * 1280-byte rows and 307200 bytes of pixels, so the size field holds 307266.
 */
#include "bmp.h"

#include "common.h"

namespace tool {

void writeBmp(OutputFile& out, uint32_t width, uint32_t height, const uint8_t* pixels, uint32_t stride) {
    constexpr uint32_t kFileHeader = 14, kInfoHeader = 40, kMasks = 12;
    const uint32_t rowBytes = width * 4;  // a multiple of 4: no row padding
    const uint32_t imageBytes = rowBytes * height;
    constexpr uint32_t kPixelOffset = kFileHeader + kInfoHeader + kMasks;
    uint8_t h[kPixelOffset] = {};
    h[0] = 'B';
    h[1] = 'M';
    put32(h + 2, kPixelOffset + imageBytes);
    put32(h + 10, kPixelOffset);
    uint8_t* info = h + kFileHeader;
    put32(info + 0, kInfoHeader);
    put32(info + 4, width);
    put32(info + 8, height);  // positive: bottom-up
    put16(info + 12, 1);      // planes
    put16(info + 14, 32);     // bits per pixel
    put32(info + 16, 3);      // BI_BITFIELDS
    put32(info + 20, imageBytes);
    put32(info + 24, 2835);  // 72 dpi
    put32(info + 28, 2835);
    put32(info + 40, 0x00FF0000);  // red, green, blue; no alpha mask
    put32(info + 44, 0x0000FF00);
    put32(info + 48, 0x000000FF);
    out.write(h, sizeof h);
    // Rows that lie back to back go out in one write; otherwise the bytes past rowBytes in each
    // row are skipped.
    if (stride == rowBytes) {
        out.write(pixels, imageBytes);
        return;
    }
    for (uint32_t r = 0; r < height; ++r) out.write(pixels + static_cast<size_t>(r) * stride, rowBytes);
}

}  // namespace tool
