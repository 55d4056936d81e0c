#pragma once

#include <cstdint>

namespace vantrel {

// The high-quality stream filter for one pair of rates: a polyphase table
// of phaseCount rows, each rowLength taps (a multiple of 16) in two 16-bit
// parts, hi and lo, of a coefficient C = 2^s hi + lo in Q(14 + s), lo in
// -2^(s-1) .. 2^(s-1) - 1, s = loShift (7, or 6 for rows of 1024 taps and
// more).  Row k is the filter at k / phaseCount of an input sample past the
// window index of its output; tap t multiplies the sample t - half samples
// from it.  Every row's coefficients sum to exactly 2^(14 + s), and the
// filter's value H + ((L + 2^(s-1)) >> s) is Q14.
struct StreamFilterPlan {
    uint32_t half;        // taps reach half samples either side; the row starts half before
    uint32_t rowLength;   // taps per row, 2 * half + 1 rounded up to 16
    uint32_t phaseCount;  // rows: the reduced output rate, or fewer where that table is too large
    uint32_t loShift;
};

// Coefficient slots a table may hold (rows x rowLength): 128 K, 512 KB.
constexpr uint32_t STREAM_FILTER_CAPACITY = 1u << 17;
// Cut-off at 0.955 of the lower Nyquist frequency: ROLLOFF_NUM / ROLLOFF_DEN.
constexpr uint32_t STREAM_ROLLOFF_NUM = 191;
constexpr uint32_t STREAM_ROLLOFF_DEN = 200;

// The plan for input and output rates reduced by their gcd (num = in / g,
// den = out / g); false when no table fits (not for rates 8000 .. 192000).
bool planStreamFilter(uint32_t num, uint32_t den, StreamFilterPlan* plan);
// Fills hi and lo (phaseCount * rowLength entries each) by the rule of
// docs/api.md; false when a row's sums could leave 32 bits (never for the
// rates the streams accept; tested at the extremes).
bool buildStreamFilter(uint32_t num, uint32_t den, const StreamFilterPlan& plan, int16_t* hi, int16_t* lo);

}  // namespace vantrel
