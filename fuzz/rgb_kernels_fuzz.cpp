// Random row pairs through the scalar reference and every row-pair kernel
// this processor runs; any difference in the bytes aborts.  Every buffer is
// its own heap block of the exact size, so the sanitizer sees any access
// past a row.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/cpu.h"
#include "support/kernel_variants.h"
#include "video/kernels/rgb_kernels.h"
#include "video/kernels/video_kernels.h"

namespace {

// Input bytes in order: a chroma count (two bytes, below 1024), then the
// row bytes, repeated cyclically when the input is short.
std::vector<uint8_t> take(const uint8_t* data, size_t size, size_t& at, size_t n) {
    std::vector<uint8_t> out(n);
    for (size_t i = 0; i < n; ++i) out[i] = size ? data[(at + i) % size] : 0;
    at += n;
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint32_t chroma = (uint32_t(data[0]) | uint32_t(data[1]) << 8) % 1024;
    size_t at = 2;
    const uint8_t* rest = data + 2;
    const size_t restSize = size - 2;
    const std::vector<uint8_t> upperLuma = take(rest, restSize, at, 2 * chroma);
    const std::vector<uint8_t> lowerLuma = take(rest, restSize, at, 2 * chroma);
    const std::vector<uint8_t> u = take(rest, restSize, at, chroma);
    const std::vector<uint8_t> v = take(rest, restSize, at, chroma);

    std::vector<uint8_t> wantUpper(8 * chroma), wantLower(8 * chroma);
    vantrel::convertRowPairToRgb32_c(wantUpper.data(), wantLower.data(), upperLuma.data(), lowerLuma.data(), u.data(),
                                     v.data(), chroma);
    static const std::vector<vantrel::VideoKernelVariant> variants =
        vantrel::runnableVariants(vantrel::VIDEO_KERNEL_LEVELS, "rgb kernels");
    for (const vantrel::VideoKernelVariant& variant : variants) {
        if (!variant.adds.convertRowPairToRgb32) continue;  // a level below has it
        std::vector<uint8_t> upper(8 * chroma, 0xA5), lower(8 * chroma, 0x5A);
        variant.kernels.convertRowPairToRgb32(upper.data(), lower.data(), upperLuma.data(), lowerLuma.data(), u.data(),
                                              v.data(), chroma);
        if (upper != wantUpper || lower != wantLower) {
            std::fprintf(stderr, "rgb kernels: %s differs from the reference, chroma count %u\n", variant.name, chroma);
            std::abort();
        }
    }
    return 0;
}
