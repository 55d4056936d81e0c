#include "video/kernels/rgb_kernels.h"

#include <cstring>

namespace vantrel {

namespace {

// One colour sum, 74 * (Y - 16) plus the chroma term, in -17696..34069:
// shifted right by 6 (an arithmetic shift, so it floors) and limited to
// 0..255.
inline uint32_t colour(int32_t sum) {
    const int32_t shifted = sum >> kRgbShift;
    return static_cast<uint32_t>(shifted < 0 ? 0 : shifted > 255 ? 255 : shifted);
}

// The bytes blue, green, red, green of one pixel.
inline void storePixel(uint8_t* p, uint8_t luma, uint8_t u, uint8_t v) {
    const int32_t y = kRgbLumaGain * (int32_t(luma) - kRgbLumaOffset);
    const int32_t cu = int32_t(u) - kRgbChromaOffset, cv = int32_t(v) - kRgbChromaOffset;
    const uint8_t pixel[4] = {
        static_cast<uint8_t>(colour(y + kRgbUToBlue * cu)),
        static_cast<uint8_t>(colour(y + kRgbUToGreen * cu + kRgbVToGreen * cv)),
        static_cast<uint8_t>(colour(y + kRgbVToRed * cv)),
        static_cast<uint8_t>(colour(y + kRgbUToGreen * cu + kRgbVToGreen * cv)),
    };
    std::memcpy(p, pixel, 4);
}

}  // namespace

void convertRowPairToRgb32_c(uint8_t* upperTarget, uint8_t* lowerTarget, const uint8_t* upperLuma,
                             const uint8_t* lowerLuma, const uint8_t* uRow, const uint8_t* vRow, uint32_t chromaCount) {
    // One chroma sample colours a 2 x 2 block.
    for (uint32_t j = 0; j < chromaCount; ++j) {
        for (uint32_t k = 0; k < 2; ++k) {
            storePixel(upperTarget + 8 * j + 4 * k, upperLuma[2 * j + k], uRow[j], vRow[j]);
            storePixel(lowerTarget + 8 * j + 4 * k, lowerLuma[2 * j + k], uRow[j], vRow[j]);
        }
    }
}

}  // namespace vantrel
