// Stereo split and merge eight frames a step; the rest as the reference.
#if defined(__aarch64__)

#include <arm_neon.h>

#include <cstddef>

#include "audio/kernels/stereo_kernels.h"

namespace vantrel {

void splitStereo_neon(const int16_t* in, int16_t* left, int16_t* right, uint32_t frames) {
    uint32_t i = 0;
    for (; i + 8 <= frames; i += 8) {
        // The structured load deinterleaves the pairs.
        const int16x8x2_t pairs = vld2q_s16(in + 2 * size_t(i));
        vst1q_s16(left + i, pairs.val[0]);
        vst1q_s16(right + i, pairs.val[1]);
    }
    splitStereo_c(in + 2 * size_t(i), left + i, right + i, frames - i);
}

void mergeStereo_neon(const int16_t* left, const int16_t* right, uint8_t* out, uint32_t frames) {
    uint32_t k = 0;
    for (; k + 8 <= frames; k += 8) {
        const int16x8_t l = vld1q_s16(left + k), r = vld1q_s16(right + k);
        // Byte stores: out may sit at an odd address.
        vst1q_u8(out + 4 * size_t(k), vreinterpretq_u8_s16(vzip1q_s16(l, r)));
        vst1q_u8(out + 4 * size_t(k) + 16, vreinterpretq_u8_s16(vzip2q_s16(l, r)));
    }
    mergeStereo_c(left + k, right + k, out + 4 * size_t(k), frames - k);
}

}  // namespace vantrel

#endif
