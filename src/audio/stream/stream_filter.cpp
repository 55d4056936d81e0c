#include "audio/stream/stream_filter.h"

#include <cstddef>

#include "audio/stream/stream_prototype.h"

namespace vantrel {
namespace {

// Floor of a / b for b > 0, a of either sign.
int64_t floorDiv(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

}  // namespace

bool planStreamFilter(uint32_t num, uint32_t den, StreamFilterPlan* plan) {
    if (num == 0 || den == 0) return false;
    // The filter in input samples is s h(s x), s = rolloff * min(1, den / num):
    // its prototype's 32 crossings a side reach 32 / s samples.
    const uint64_t m = num < den ? num : den;
    const uint64_t reachNum = uint64_t(STREAM_PROTOTYPE_CROSSINGS) * STREAM_ROLLOFF_DEN * num;
    const uint64_t reachDen = uint64_t(STREAM_ROLLOFF_NUM) * m;
    const uint64_t half = (reachNum + reachDen - 1) / reachDen;
    const uint64_t rowLength = (2 * half + 1 + 15) / 16 * 16;
    // Below 2048 taps the lo sums stay within 32 bits: |lo x| <= 2^20.
    if (rowLength >= 2048) return false;
    uint64_t phases = den;
    if (phases * rowLength > STREAM_FILTER_CAPACITY) phases = STREAM_FILTER_CAPACITY / rowLength;
    plan->half = static_cast<uint32_t>(half);
    plan->rowLength = static_cast<uint32_t>(rowLength);
    plan->phaseCount = static_cast<uint32_t>(phases);
    // |lo x| <= 2^(s - 1) * 2^15 and rowLength of them stay within 32 bits.
    plan->loShift = rowLength < 1024 ? 7 : 6;
    return true;
}

bool buildStreamFilter(uint32_t num, uint32_t den, const StreamFilterPlan& plan, int16_t* hi, int16_t* lo) {
    const uint32_t P = plan.phaseCount, T = plan.rowLength, s = plan.loShift;
    const int64_t half = plan.half;
    const uint64_t m = num < den ? num : den;
    // Prototype position of tap t in row k: u = |t - half - k / P| * s * 256,
    // s = 191 m / (200 num), as the fraction A / B.  |(t - half) P - k| <=
    // T P <= 2^17, so A < 2^17 * 191 * 192000 * 256 < 2^51; B < 2^43.
    const uint64_t B = uint64_t(P) * STREAM_ROLLOFF_DEN * num;
    const uint64_t end = uint64_t(STREAM_PROTOTYPE_CROSSINGS) * STREAM_PROTOTYPE_POINTS;
    auto value = [&](uint32_t k, uint32_t t) -> int64_t {
        const int64_t d = (int64_t(t) - half) * P - k;
        const uint64_t A = uint64_t(d < 0 ? -d : d) * STREAM_ROLLOFF_NUM * m * STREAM_PROTOTYPE_POINTS;
        const uint64_t idx = A / B;
        if (idx >= end) return 0;
        // Linear between entries, the fraction in Q16: (A mod B) << 16 <
        // 2^59; |difference| < 2^24, times 2^16 < 2^40.  |value| <= 2^30.
        const uint64_t f = ((A % B) << 16) / B;
        const int64_t a = STREAM_PROTOTYPE[idx], b = STREAM_PROTOTYPE[idx + 1];
        return a + floorDiv((b - a) * int64_t(f), 65536);
    };
    // Each coefficient split into its two parts; false when hi would leave
    // 16 bits (never: |c| stays below 2^(14 + s)).
    const int64_t most = (int64_t(1) << (15 + s)) - (int64_t(1) << s) - 1;
    auto store = [&](size_t i, int64_t c) {
        if (c > most || c < -most) return false;
        const int64_t h = floorDiv(c + (int64_t(1) << (s - 1)), int64_t(1) << s);
        hi[i] = static_cast<int16_t>(h);
        lo[i] = static_cast<int16_t>(c - h * (int64_t(1) << s));
        return true;
    };
    // Rows are computed twice over (the sum, then the coefficients) rather
    // than kept: no large arrays on the host thread's stack.
    for (uint32_t k = 0; k < P; ++k) {
        int64_t sum = 0;
        for (uint32_t t = 0; t < T; ++t) sum += value(k, t);
        if (sum <= 0) return false;
        // Q(14 + s), rounded half up: floor((2^(15 + s) v + sum) / (2 sum));
        // |2^(15 + s) v| <= 2^52.
        int64_t total = 0, largestValue = 0;
        uint32_t largest = 0;
        const size_t row = size_t(k) * T;
        for (uint32_t t = 0; t < T; ++t) {
            const int64_t c = floorDiv(value(k, t) * (int64_t(1) << (15 + s)) + sum, 2 * sum);
            total += c;
            if (t == 0 || c > largestValue) largest = t, largestValue = c;
            if (!store(row + t, c)) return false;
        }
        // What rounding left over goes to the largest tap: the row sums to
        // 2^(14 + s), so a constant passes unchanged.
        if (!store(row + largest, largestValue + (int64_t(1) << (14 + s)) - total)) return false;
        int64_t absHi = 0;
        for (uint32_t t = 0; t < T; ++t) absHi += hi[row + t] < 0 ? -hi[row + t] : hi[row + t];
        // |H| <= absHi * 32768 and |(L + 2^(s-1)) >> s| <= T * 2^14: their
        // sum, the filter's value, must stay below 2^31 (about 1.2 * 2^30 for
        // these rows: a sinc's taps sum to about 2.2 in magnitude).
        if (absHi * 32768 + int64_t(T) * 16384 + 1 >= (int64_t(1) << 31)) return false;
    }
    return true;
}

}  // namespace vantrel
