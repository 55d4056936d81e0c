#pragma once

#include <array>
#include <cstdint>

// The colour arithmetic written out once more, independently of the
// kernels: exact floor division instead of a shift, int arithmetic, no
// folding of offsets.
namespace rgb_pixel {

inline int floorDiv64(int x) { return x >= 0 ? x / 64 : -((-x + 63) / 64); }
inline uint8_t limit(int x) { return static_cast<uint8_t>(x < 0 ? 0 : x > 255 ? 255 : x); }

// Bytes blue, green, red, green of one pixel.
inline std::array<uint8_t, 4> expected(int y, int u, int v) {
    const int yTerm = 74 * (y - 16);
    const uint8_t blue = limit(floorDiv64(yTerm + 129 * (u - 128)));
    const uint8_t green = limit(floorDiv64(yTerm - 25 * (u - 128) - 52 * (v - 128)));
    const uint8_t red = limit(floorDiv64(yTerm + 102 * (v - 128)));
    return {blue, green, red, green};
}

}  // namespace rgb_pixel
