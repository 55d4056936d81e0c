#pragma once

#include <cstdint>

namespace vantrel {

// One row of the fast downscaler: dst[j] = (S[x] + S[x + halfStep] + 1) >> 1
// with x = (stepFixed * j) >> 10.
using DecimateRowFn = void (*)(uint8_t* dst, const uint8_t* srcRow, int32_t columns, int32_t stepFixed,
                               int32_t halfStep);

void decimateRow_c(uint8_t* dst, const uint8_t* srcRow, int32_t columns, int32_t stepFixed, int32_t halfStep);

#if defined(__i386__) || defined(__x86_64__)
void decimateRow_sse2(uint8_t* dst, const uint8_t* srcRow, int32_t columns, int32_t stepFixed,
                      int32_t halfStep);
void decimateRow_avx2(uint8_t* dst, const uint8_t* srcRow, int32_t columns, int32_t stepFixed,
                      int32_t halfStep);
#endif

}  // namespace vantrel
