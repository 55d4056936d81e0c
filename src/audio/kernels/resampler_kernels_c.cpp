// The converter's filter as the rule states it: one output at a time, each
// wing walked through the table, every term rounded on its own.  The
// reference every other variant must match bit for bit.
#include <cstring>

#include "audio/kernels/resampler_kernels.h"

namespace vantrel {
namespace {

int16_t saturate16(int32_t v) { return static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v)); }

// One side of the filter from window[start] by dir; phase in Q15.
int32_t wing(const ResamplerState& s, uint32_t start, uint32_t phase, int dir) {
    const uint32_t stop = dir < 0 ? s.wingLength : s.wingLength - 1;
    const int16_t* x = s.window + start;
    int32_t sum = 0;
    // Upsampling walks whole entries, 256 per sample; downsampling walks
    // 1/128 entries, filterStep per sample (the stretched filter).
    const uint32_t step = s.downsampling ? s.filterStep : 32768u;
    uint32_t pos = s.downsampling ? (phase * s.filterStep) >> 15 : (phase >> 7) << 7;
    const uint32_t fraction = s.downsampling ? 0 : (phase & 127);
    // The centre sample belongs to the left wing.
    if (dir > 0 && phase == 0) pos = step;
    while ((pos >> 7) < stop) {
        const uint32_t h = pos >> 7;
        int32_t c = s.coefficients[h];
        if (s.interpolateCoefficients) {
            const uint32_t frac = s.downsampling ? (pos & 127) : fraction;
            // |delta| < 2^15, frac < 2^7: c stays between two entries.
            c += (s.coefficientDeltas[h] * static_cast<int32_t>(frac)) >> 7;
        }
        // |c * x| <= 32767 * 32768 < 2^30: the rounded term fits easily.
        sum += (c * *x + 8192) >> 14;
        pos += step;
        x += dir;
    }
    return sum;
}

int16_t outputSample(const ResamplerState& s, uint32_t time) {
    const uint32_t i = time >> 15;
    const uint32_t p = time & 32767;
    if (s.linear) {
        // Both products together stay within 32768 * 32768 = 2^30.
        const int32_t v =
            (s.window[i] * static_cast<int32_t>(32768 - p) + s.window[i + 1] * static_cast<int32_t>(p) + 16384) >> 15;
        return saturate16(v);
    }
    const uint32_t q = (32768 - p) & 32767;
    int32_t v = (wing(s, i, p, -1) + wing(s, i + 1, q, +1)) >> 2;
    // |v| < 2^17 and gain <= 12471 < 2^14: the product fits in 31 bits.
    v = v * static_cast<int32_t>(s.gain & 0xFFFF);
    return saturate16((v + 4096) >> 13);
}

}  // namespace

uint32_t resamplerFilter_c(ResamplerState* state, const ResamplerPhaseTable*, int16_t* out) {
    ResamplerState& s = *state;
    uint32_t time = s.time;
    const uint32_t end = time + s.blockTime;
    uint32_t count = 0;
    while (time < end) {
        const int16_t sample = outputSample(s, time);
        std::memcpy(out + count++, &sample, 2);  // the host's buffer may be odd
        time += s.timeStep;
    }
    s.time = time;
    return count;
}

ResamplerFilterFn planResamplerFilter_c(const ResamplerState&, const ResamplerPhaseTable&) { return resamplerFilter_c; }

void moveSamples_c(int16_t* dst, const int16_t* src, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) dst[i] = src[i];
}

}  // namespace vantrel
