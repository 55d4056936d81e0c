#include "video/kernels/rgb_kernels.h"

#include <array>
#include <cstddef>
#include <cstring>

namespace vantrel {

namespace {

// Colour sums 74 * (Y - 16) + chroma term lie in -17696..34069 (the blue
// one is the widest; int32 needs no saturation), so shifted sums in
// -277..532.  Adding 277 * 64 makes every sum non-negative and moves each
// shifted sum by exactly 277, so the floor division becomes a plain
// unsigned shift, and a table over 0..809 does the limit to 0..255 in one
// load.
constexpr int32_t kSumBias = 277 * 64;
constexpr size_t kLimitTableSize = ((34069 + kSumBias) >> kRgbShift) + 1;  // 810

constexpr std::array<uint8_t, kLimitTableSize> makeLimitTable() {
    std::array<uint8_t, kLimitTableSize> table{};
    for (size_t i = 0; i < kLimitTableSize; ++i) {
        const int32_t shifted = static_cast<int32_t>(i) - (kSumBias >> kRgbShift);
        table[i] = static_cast<uint8_t>(shifted < 0 ? 0 : shifted > 255 ? 255 : shifted);
    }
    return table;
}

constexpr std::array<uint8_t, kLimitTableSize> kLimitTable = makeLimitTable();

// Per 2 x 2 block, with the luma offset (-74 * 16) and the bias folded in:
// blue 32..32927, green 6765..26400, red 3488..29498.
struct ChromaTerms {
    uint32_t blue, green, red;
};

inline ChromaTerms chromaTerms(uint8_t u, uint8_t v) {
    const int32_t cu = int32_t(u) - kRgbChromaOffset;
    const int32_t cv = int32_t(v) - kRgbChromaOffset;
    const int32_t folded = kSumBias - kRgbLumaGain * kRgbLumaOffset;
    return {static_cast<uint32_t>(kRgbUToBlue * cu + folded),
            static_cast<uint32_t>(kRgbUToGreen * cu + kRgbVToGreen * cv + folded),
            static_cast<uint32_t>(kRgbVToRed * cv + folded)};
}

inline uint32_t limitToByte(uint32_t biasedSum) { return kLimitTable[biasedSum >> kRgbShift]; }

// One 32-bit store per pixel, whose bytes in memory are blue, green, red,
// green.
inline void storePixel(uint8_t* p, uint8_t luma, const ChromaTerms& t) {
    const uint32_t yTerm = kRgbLumaGain * uint32_t(luma);  // 0..18870
    const uint32_t blue = limitToByte(yTerm + t.blue);
    const uint32_t green = limitToByte(yTerm + t.green);
    const uint32_t red = limitToByte(yTerm + t.red);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    const uint32_t word = blue << 24 | green << 16 | red << 8 | green;
#else
    const uint32_t word = blue | red << 16 | green * 0x01000100u;  // green in bytes 1 and 3
#endif
    std::memcpy(p, &word, sizeof word);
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
