// Stereo split and merge, one frame at a time: the reference.
#include <cstring>

#include "audio/kernels/stereo_kernels.h"

namespace vantrel {

void splitStereo_c(const int16_t* in, int16_t* left, int16_t* right, uint32_t frames) {
    for (uint32_t i = 0; i < frames; ++i) {
        left[i] = in[2 * size_t(i)];
        right[i] = in[2 * size_t(i) + 1];
    }
}

void mergeStereo_c(const int16_t* left, const int16_t* right, uint8_t* out, uint32_t frames) {
    for (uint32_t k = 0; k < frames; ++k) {
        std::memcpy(out + 4 * size_t(k), left + k, 2);
        std::memcpy(out + 4 * size_t(k) + 2, right + k, 2);
    }
}

}  // namespace vantrel
