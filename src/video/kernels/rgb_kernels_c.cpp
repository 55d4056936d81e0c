#include "video/kernels/rgb_kernels.h"

namespace vantrel {

// Placeholder until the colour conversion lands.
void convertRowPairToRgb32_c(uint8_t*, uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*,
                             const uint8_t*, uint32_t) {}

}  // namespace vantrel
