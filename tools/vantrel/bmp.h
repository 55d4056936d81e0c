// Windows bitmap output, straight from the library's 32-bit pixels: their
// rows come bottom-up and each pixel is blue, green, red and a copy of green,
// which a BITMAPINFOHEADER with a positive height and 32 bits a pixel
// describes.  The header says BI_BITFIELDS with red, green and blue masks and
// no alpha: under plain BI_RGB common readers (ffmpeg, browsers) take the
// fourth byte for alpha, and the copy of green would make pixels with little
// green transparent.
#ifndef VANTREL_TOOL_BMP_H
#define VANTREL_TOOL_BMP_H

#include <cstdint>

#include "output_file.h"

namespace tool {

// `pixels` holds `height` rows of `stride` bytes, bottom row first; the
// first width * 4 bytes of each row are written.
void writeBmp(OutputFile& out, uint32_t width, uint32_t height, const uint8_t* pixels, uint32_t stride);

}  // namespace tool

#endif
