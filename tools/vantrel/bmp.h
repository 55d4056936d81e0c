// Windows bitmap output, straight from the library's 32-bit pixels: their
// rows come bottom-up and each pixel is blue, green, red and a fourth byte,
// which is what a BITMAPINFOHEADER with a positive height, 32 bits a pixel
// and BI_RGB describes (BI_RGB readers ignore the fourth byte).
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
