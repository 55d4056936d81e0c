/*
 * Scales one row of two-channel byte pairs, averaging source pairs per channel with halves rounded
 * up, or copying them at step 1.5.
 */
#include "video/kernels/decimate_kernels.h"
#include "video/kernels/decimate_pair_kernels.h"

namespace vantrel {

// Steps 2 and 1.5 without the position sum.
void decimatePairRow_c(uint8_t* dst, const uint8_t* src, int32_t columns, int32_t stepFixed, int32_t halfStep) {
    if (kDecimateHalfStep.is(stepFixed, halfStep)) {
        for (int32_t j = 0; j < columns; ++j) {
            const uint8_t* s = src + 4 * static_cast<size_t>(j);
            dst[2 * j] = static_cast<uint8_t>((s[0] + s[2] + 1) >> 1);
            dst[2 * j + 1] = static_cast<uint8_t>((s[1] + s[3] + 1) >> 1);
        }
        return;
    }
    if (kDecimateTwoThirdsStep.is(stepFixed, halfStep)) {
        for (int32_t j = 0; j < columns; ++j) {
            // Pairs 0, 1, 3, 4, 6, 7 and so on: j = 3 gives 1 * 3 + 1 = 4.
            const uint8_t* s = src + 2 * (static_cast<size_t>(j) / 2 * 3 + (j & 1));
            dst[2 * j] = s[0];
            dst[2 * j + 1] = s[1];
        }
        return;
    }
    // halfStep counts pairs, h bytes; at 0 both samples coincide and (2v + 1) >> 1 gives v back.
    const size_t h = 2 * static_cast<size_t>(halfStep);
    // 64 bits, since at stepFixed 4096 the sum reaches 2^31 by column 2^19.
    int64_t position = 0;
    for (int32_t j = 0; j < columns; ++j) {
        const uint8_t* s = src + 2 * static_cast<size_t>(position >> 10);
        dst[2 * j] = static_cast<uint8_t>((s[0] + s[h] + 1) >> 1);
        dst[2 * j + 1] = static_cast<uint8_t>((s[1] + s[h + 1] + 1) >> 1);
        position += stepFixed;
    }
}

}  // namespace vantrel
