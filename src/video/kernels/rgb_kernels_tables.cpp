// The AVX-512 RGB rows' constants, in a file of their own so that the
// kernel's compiler sees only their addresses (see rgb_kernels.h).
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
// clang-format on

}  // namespace vantrel

#endif
