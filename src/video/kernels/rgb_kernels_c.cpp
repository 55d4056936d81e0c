#include "video/kernels/rgb_kernels.h"

namespace vantrel {

namespace {

// The shift below must be arithmetic (floor division by 64); every
// compiler this library is built with does so for negative values.
static_assert((-65 >> kRgbShift) == -2, "signed right shift must be arithmetic");

struct ChromaTerms {
    int32_t blue, green, red;
};

// Per 2 x 2 block: blue -16512..16383, red -13056..12954,
// green -9779..9856.
inline ChromaTerms chromaTerms(uint8_t u, uint8_t v) {
    const int32_t cu = int32_t(u) - kRgbChromaOffset;
    const int32_t cv = int32_t(v) - kRgbChromaOffset;
    return {kRgbUToBlue * cu, kRgbUToGreen * cu + kRgbVToGreen * cv, kRgbVToRed * cv};
}

// Sums lie in -17696..34069 (blue the widest; int32 needs no saturation),
// so after the shift -277..532 before the limit to a byte.
inline uint8_t limitToByte(int32_t sum) {
    const int32_t value = sum >> kRgbShift;
    return static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
}

inline void storePixel(uint8_t* p, uint8_t luma, const ChromaTerms& t) {
    const int32_t yTerm = kRgbLumaGain * (int32_t(luma) - kRgbLumaOffset);  // -1184..17686
    const uint8_t green = limitToByte(yTerm + t.green);
    p[0] = limitToByte(yTerm + t.blue);
    p[1] = green;
    p[2] = limitToByte(yTerm + t.red);
    p[3] = green;
}

}  // namespace

void convertRowPairToRgb32_c(uint8_t* upperTarget, uint8_t* lowerTarget, const uint8_t* upperLuma,
                             const uint8_t* lowerLuma, const uint8_t* uRow, const uint8_t* vRow,
                             uint32_t chromaCount) {
    for (uint32_t j = 0; j < chromaCount; ++j) {
        const ChromaTerms t = chromaTerms(uRow[j], vRow[j]);
        storePixel(upperTarget, upperLuma[0], t);
        storePixel(upperTarget + 4, upperLuma[1], t);
        storePixel(lowerTarget, lowerLuma[0], t);
        storePixel(lowerTarget + 4, lowerLuma[1], t);
        upperTarget += 8;
        lowerTarget += 8;
        upperLuma += 2;
        lowerLuma += 2;
    }
}

}  // namespace vantrel
