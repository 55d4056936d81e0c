// The AVX2 and AVX-512 RGB rows' constants, in a file of their own so that
// the kernels' compiler sees only their addresses (see rgb_kernels.h).
#include "video/kernels/rgb_kernels.h"

#if defined(__i386__) || defined(__x86_64__)

namespace vantrel {

namespace {

constexpr RgbWords splat(int value) {
    RgbWords w{};
    for (int16_t& x : w.v) x = static_cast<int16_t>(value);
    return w;
}

// Word w of the chroma pairs: U pair w / 8 + 4 (w % 4) for w % 8 < 4, else
// the same V pair (index 32 up picks from V).
constexpr RgbWords chromaPairOrder() {
    RgbWords w{};
    for (int i = 0; i < 32; ++i) w.v[i] = static_cast<int16_t>((i % 8 < 4 ? 0 : 32) + i / 8 + 4 * (i % 4));
    return w;
}

// Dword d of the 4 x 4 transpose: lane j gathers dword j of every lane.
constexpr RgbDwords transposeOrder() {
    RgbDwords d{};
    for (int i = 0; i < 16; ++i) d.v[i] = i / 4 + 4 * (i % 4);
    return d;
}

constexpr int kLumaOffsetSum = kRgbLumaGain * kRgbLumaOffset;

constexpr RgbWords16 splat16(int value) {
    RgbWords16 w{};
    for (int16_t& x : w.v) x = static_cast<int16_t>(value);
    return w;
}

// From 16 bytes in both lanes, lane 0 takes pixels 0..3 and 8..11 as
// zero-extended words and lane 1 pixels 4..7 and 12..15: the unpacks that
// build the stores then stay inside their lanes and give pixels 0..7 and
// 8..15 of the 16 in order.
constexpr RgbBytes32 lumaWords() {
    RgbBytes32 b{};
    for (int i = 0; i < 32; ++i) {
        const int lane = i / 16, word = i % 16 / 2;
        b.v[i] = static_cast<uint8_t>(i % 2 ? 0x80 : 8 * (word / 4) + word % 4 + 4 * lane);
    }
    return b;
}

// The chroma samples of lumaWords' pixels, once each: lane 0 takes
// samples 0, 1, 4, 5, 8, 9, 12, 13 and lane 1 the pairs between, so that
// each lane's unpack with itself doubles the samples of one half's pixels.
constexpr RgbBytes32 chromaWords() {
    RgbBytes32 b{};
    for (int i = 0; i < 32; ++i) {
        const int lane = i / 16, word = i % 16 / 2;
        b.v[i] = static_cast<uint8_t>(i % 2 ? 0x80 : 4 * (word / 2) + word % 2 + 2 * lane);
    }
    return b;
}

}  // namespace

// 129 * U wraps past 32767, but back into range with its offset.
// clang-format 14 reads "-kRgbUToBlue * kRgbChromaOffset" as a pointer type.
// clang-format off
extern constexpr RgbAvx512Constants kRgbAvx512Constants = {
    splat(kRgbUToBlue),
    splat(kRgbUToGreen),
    splat(kRgbVToGreen),
    splat(kRgbVToRed),
    splat(-kRgbUToBlue * kRgbChromaOffset - kLumaOffsetSum),
    splat(-(kRgbUToGreen + kRgbVToGreen) * kRgbChromaOffset - kLumaOffsetSum),
    splat(-kRgbVToRed * kRgbChromaOffset - kLumaOffsetSum),
    splat(kRgbLumaGain),
    splat(kRgbLumaGain << 8),
    chromaPairOrder(),
    transposeOrder(),
};

extern constexpr RgbAvx2Constants kRgbAvx2Constants = {
    splat16(kRgbUToBlue),
    splat16(kRgbUToGreen),
    splat16(kRgbVToGreen),
    splat16(kRgbVToRed),
    splat16(-kRgbUToBlue * kRgbChromaOffset - kLumaOffsetSum),
    splat16(-(kRgbUToGreen + kRgbVToGreen) * kRgbChromaOffset - kLumaOffsetSum),
    splat16(-kRgbVToRed * kRgbChromaOffset - kLumaOffsetSum),
    splat16(kRgbLumaGain),
    splat16(1 << (16 - kRgbShift)),
    lumaWords(),
    chromaWords(),
};
// clang-format on

}  // namespace vantrel

#endif
