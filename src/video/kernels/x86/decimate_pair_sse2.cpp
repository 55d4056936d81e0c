// SSE2 pair rows of the fast downscaler: steps 2 and 4; step 1.5 needs a
// byte shuffle and keeps the reference.
#if defined(__i386__) || defined(__x86_64__)

#include "video/kernels/decimate_kernels.h"
#include "video/kernels/decimate_pair_kernels.h"
#include "video/kernels/x86/decimate_pair_x86.h"

namespace vantrel {

void decimatePairRow_sse2(uint8_t* dst, const uint8_t* src, int32_t columns, int32_t stepFixed, int32_t halfStep) {
    int32_t j = 0;
    size_t read = 0;
    if (kDecimateHalfStep.is(stepFixed, halfStep)) {
        j = pairHalf128(dst, src, columns);
        read = 4 * static_cast<size_t>(j);
    } else if (kDecimateQuarterStep.is(stepFixed, halfStep)) {
        j = pairQuarter128(dst, src, columns);
        read = 8 * static_cast<size_t>(j);
    }
    decimatePairRow_c(dst + 2 * static_cast<size_t>(j), src + read, columns - j, stepFixed, halfStep);
}

}  // namespace vantrel

#endif
