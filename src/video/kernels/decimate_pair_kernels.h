#pragma once

#include <cstddef>
#include <cstdint>

namespace vantrel {

// Rows of the fast downscaler for interleaved pairs (NV12/NV21 chroma): each
// channel by the rule of decimate_kernels.h with the pair as the sample,
//   dst[2j + c] = (S[2x + c] + S[2(x + halfStep) + c] + 1) >> 1,  x = (stepFixed * j) >> 10
// and at step 1.5 (1536, 0) the pairs 3k and 3k + 1 as they are.  The
// variants take steps 2, 1.5 and 4 in vectors and give any other step to the
// reference.  None reads a byte before the row's first pair or after the
// last byte the rule reads.
using DecimatePairRow = void(uint8_t* dst, const uint8_t* srcRow, int32_t columns, int32_t stepFixed, int32_t halfStep);
using DecimatePairRowFn = DecimatePairRow*;

DecimatePairRow decimatePairRow_c;
#if defined(__i386__) || defined(__x86_64__)
DecimatePairRow decimatePairRow_sse2, decimatePairRow_ssse3, decimatePairRow_avx2;
#elif defined(__aarch64__)
DecimatePairRow decimatePairRow_neon;
#endif

}  // namespace vantrel
