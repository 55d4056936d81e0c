// The audio stream's kernels as their rules state them, and the choice
// from their ladder.
#include <cstddef>
#include <cstring>

#include "audio/kernels/stream_kernels.h"

namespace vantrel {

// Each tap names its own window start and row, so outputs may share a row or read overlapping
// windows. loShift must be at least 1, since the rounding constant shifts by loShift - 1.
void streamFilter_c(const int16_t* window, const int16_t* hi, const int16_t* lo, uint32_t rowLength, uint32_t loShift,
                    const StreamTap* taps, uint32_t count, int32_t* out) {
    const int32_t round = 1 << (loShift - 1);
    for (uint32_t k = 0; k < count; ++k) {
        const int16_t* x = window + taps[k].start;
        const int16_t* h = hi + size_t(taps[k].row) * rowLength;
        const int16_t* l = lo + size_t(taps[k].row) * rowLength;
        int32_t sumHi = 0, sumLo = 0;
        for (uint32_t t = 0; t < rowLength; ++t) {
            sumHi += h[t] * x[t];
            sumLo += l[t] * x[t];
        }
        // The low sum is rounded once, after the whole row, with halves going up: at loShift 3 a
        // sumLo of 12 adds 2 and -12 adds -1.
        out[k] = sumHi + ((sumLo + round) >> loShift);
    }
}

void streamSplit_c(const int16_t* in, uint32_t channels, uint32_t frames, int16_t* const* dst) {
    for (uint32_t c = 0; c < channels; ++c) {
        int16_t* d = dst[c];
        for (uint32_t k = 0; k < frames; ++k) d[k] = in[size_t(k) * channels + c];
    }
}

void streamMerge16_c(const int16_t* const* src, uint32_t channels, uint32_t frames, uint8_t* out) {
    // Byte copies let out sit at an odd address. With two channels, sample 1 of frame 3 lands at
    // byte 2 * (3 * 2 + 1) = 14.
    for (uint32_t k = 0; k < frames; ++k)
        for (uint32_t c = 0; c < channels; ++c) std::memcpy(out + 2 * (size_t(k) * channels + c), src[c] + k, 2);
}

void streamFinish16_c(const int32_t* values, uint32_t count, uint8_t* out) {
    for (uint32_t k = 0; k < count; ++k) {
        const int32_t v = (values[k] + 8192) >> 14;
        // The limit must come before the narrowing cast: a value of 2^29 rounds to 32768, which
        // would otherwise wrap to -32768.
        const int16_t s = static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
        std::memcpy(out + 2 * size_t(k), &s, 2);
    }
}

void streamWingFilter_c(const int16_t* window, const int16_t* rows, uint32_t rowLength, int32_t gain,
                        const StreamTap* taps, uint32_t count, int16_t* out) {
    for (uint32_t k = 0; k < count; ++k) {
        const int16_t* x = window + taps[k].start;
        const int16_t* c = rows + size_t(taps[k].row) * rowLength;
        int32_t sum = 0;
        // Rounding each product matters to the result: two products of 4096 give 0 + 0, while
        // rounding their sum of 8192 would give 1.
        for (uint32_t t = 0; t < rowLength; ++t) sum += (c[t] * x[t] + 8192) >> 14;
        out[k] = streamWingFinish(sum, gain);
    }
}

StreamKernels selectStreamKernels(uint32_t cpuFlags) { return chooseKernels(STREAM_KERNEL_LEVELS, cpuFlags).kernels; }

// Makes the same choice as selectStreamKernels, so a report names the levels a stream with these
// flags really runs.
KernelChoice<StreamKernels> describeStreamKernels(uint32_t cpuFlags) {
    return chooseKernels(STREAM_KERNEL_LEVELS, cpuFlags);
}

}  // namespace vantrel
