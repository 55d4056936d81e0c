// AVX2 pair rows of the fast downscaler: step 2 at 256 bits, steps 4 and
// 1.5 as SSSE3 does them (VEX-encoded).
#if defined(__i386__) || defined(__x86_64__)

#include <immintrin.h>

#include "video/kernels/decimate_kernels.h"
#include "video/kernels/decimate_pair_kernels.h"
#include "video/kernels/x86/decimate_pair_x86.h"

namespace vantrel {

namespace {

// Sixteen outputs from 64 bytes as pairHalf128 makes eight; the pack works
// within lanes, the permute puts its quarters back in order.
int32_t pairHalf256(uint8_t* dst, const uint8_t* src, int32_t columns) {
    const __m256i low = _mm256_set1_epi32(0xFFFF);
    int32_t j = 0;
    for (; j + 16 <= columns; j += 16) {
        const uint8_t* s = src + 4 * static_cast<size_t>(j);
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 32));
        const __m256i ma = _mm256_and_si256(_mm256_avg_epu8(a, _mm256_srli_epi32(a, 16)), low);
        const __m256i mb = _mm256_and_si256(_mm256_avg_epu8(b, _mm256_srli_epi32(b, 16)), low);
        const __m256i out = _mm256_permute4x64_epi64(_mm256_packus_epi32(ma, mb), _MM_SHUFFLE(3, 1, 2, 0));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 2 * static_cast<size_t>(j)), out);
    }
    return j + pairHalf128(dst + 2 * static_cast<size_t>(j), src + 4 * static_cast<size_t>(j), columns - j);
}

}  // namespace

void decimatePairRow_avx2(uint8_t* dst, const uint8_t* src, int32_t columns, int32_t stepFixed, int32_t halfStep) {
    int32_t j = 0;
    size_t read = 0;
    if (kDecimateHalfStep.is(stepFixed, halfStep)) {
        j = pairHalf256(dst, src, columns);
        read = 4 * static_cast<size_t>(j);
    } else if (kDecimateQuarterStep.is(stepFixed, halfStep)) {
        j = pairQuarter128(dst, src, columns);
        read = 8 * static_cast<size_t>(j);
    } else if (kDecimateTwoThirdsStep.is(stepFixed, halfStep)) {
        j = pairTwoThirds128(dst, src, columns);
        read = 3 * static_cast<size_t>(j);
    }
    decimatePairRow_c(dst + 2 * static_cast<size_t>(j), src + read, columns - j, stepFixed, halfStep);
}

}  // namespace vantrel

#endif
