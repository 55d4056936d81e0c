// NEON pair rows of the fast downscaler: the pairs as 16-bit lanes, sorted
// by a structure load, urhadd for the means.
#if defined(__aarch64__)

#include <arm_neon.h>

#include <cstddef>

#include "video/kernels/decimate_kernels.h"
#include "video/kernels/decimate_pair_kernels.h"

namespace vantrel {

void decimatePairRow_neon(uint8_t* dst, const uint8_t* src, int32_t columns, int32_t stepFixed, int32_t halfStep) {
    int32_t j = 0;
    size_t read = 0;
    if (kDecimateHalfStep.is(stepFixed, halfStep)) {
        // Eight outputs from 32 bytes, all read.
        for (; j + 8 <= columns; j += 8) {
            const uint16x8x2_t p = vld2q_u16(reinterpret_cast<const uint16_t*>(src + 4 * static_cast<size_t>(j)));
            vst1q_u8(dst + 2 * static_cast<size_t>(j),
                     vrhaddq_u8(vreinterpretq_u8_u16(p.val[0]), vreinterpretq_u8_u16(p.val[1])));
        }
        read = 4 * static_cast<size_t>(j);
    } else if (kDecimateQuarterStep.is(stepFixed, halfStep)) {
        // Eight outputs from 64 bytes, the last pair unread: only with a
        // column after the group.
        for (; j + 9 <= columns; j += 8) {
            const uint16x8x4_t p = vld4q_u16(reinterpret_cast<const uint16_t*>(src + 8 * static_cast<size_t>(j)));
            vst1q_u8(dst + 2 * static_cast<size_t>(j),
                     vrhaddq_u8(vreinterpretq_u8_u16(p.val[0]), vreinterpretq_u8_u16(p.val[2])));
        }
        read = 8 * static_cast<size_t>(j);
    } else if (kDecimateTwoThirdsStep.is(stepFixed, halfStep)) {
        // Sixteen outputs from 48 bytes, the last pair unread: likewise.
        for (; j + 17 <= columns; j += 16) {
            const uint16x8x3_t p = vld3q_u16(reinterpret_cast<const uint16_t*>(src + 3 * static_cast<size_t>(j)));
            const uint16x8x2_t kept = {{p.val[0], p.val[1]}};
            vst2q_u16(reinterpret_cast<uint16_t*>(dst + 2 * static_cast<size_t>(j)), kept);
        }
        read = 3 * static_cast<size_t>(j);
    }
    decimatePairRow_c(dst + 2 * static_cast<size_t>(j), src + read, columns - j, stepFixed, halfStep);
}

}  // namespace vantrel

#endif
