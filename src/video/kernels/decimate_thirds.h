#pragma once

#include <cstddef>
#include <cstdint>

#include "video/kernels/decimate_plan.h"

namespace vantrel {
namespace {

// Steps 4/3 and 8/3 as the 10-bit step truncates them (1365 and 2730): three
// outputs, a group, advance 4095 or 8190 / 1024 columns, a column or two
// short of 4 or 8 every 1024 groups.  Within a group the outputs sit at
// floor((f + r * step) / 1024) for r = 0, 1, 2 from the group's first
// column, f its position's fraction, which falls by that shortfall from
// group to group: the pattern holds over stretches of some 341 (170) groups
// and shifts where f crosses a threshold.  A row of these steps runs a
// vector body over whole windows of sixteen source bytes (four groups of
// 4/3, two of 8/3) within a stretch, the rule over the groups where the
// pattern shifts and at the row's end.
template <int32_t kStep>
struct ThirdsStep {
    static constexpr int32_t kGroupBytes = (3 * kStep + 1023) >> 10;   // 4 or 8
    static constexpr int32_t kDrift = 1024 * kGroupBytes - 3 * kStep;  // 1 or 2
    static constexpr int32_t kWindowGroups = 16 / kGroupBytes;         // 4 or 2
    static constexpr int32_t kWindowOutputs = 3 * kWindowGroups;       // 12 or 6
    static constexpr int32_t kFirstThreshold = 1024 - (kStep & 1023);
    static constexpr int32_t kSecondThreshold = 1024 - ((2 * kStep) & 1023);
    static constexpr int32_t kHigh = kFirstThreshold > kSecondThreshold ? kFirstThreshold : kSecondThreshold;
    static constexpr int32_t kLow = kFirstThreshold > kSecondThreshold ? kSecondThreshold : kFirstThreshold;
    // The stretches: pattern p holds for f from kLower[p] up to the next
    // pattern's.  Pattern 3 is a window that starts at f = 0 (the row's
    // first, and one every 1024 groups), a group a column short, then
    // pattern 0's: the rule's own offsets from there.
    static constexpr int32_t kLower[3] = {kHigh, kLow, kDrift};
    static constexpr int kPatterns = 4, kStart = 3;
    // A window's byte offsets for pattern p, output i (of kWindowOutputs).
    static constexpr int32_t offset(int p, int i) {
        return p == kStart ? (i * kStep) >> 10 : (i / 3) * kGroupBytes + ((kLower[p] + (i % 3) * kStep) >> 10);
    }
};

// Byte shuffles (pshufb's, tbl's) of the three patterns, n bytes each:
// output i of a window from byte offset(p, i), placed from byte `at`, and
// when secondAt is not negative again from there, plus secondAdd; -128
// (either's zero) elsewhere.  Made when compiled.
template <int32_t kStep, int kBytes>
struct ThirdsShuffles {
    alignas(32) int8_t bytes[ThirdsStep<kStep>::kPatterns][kBytes];
};
template <int32_t kStep, int kBytes>
constexpr ThirdsShuffles<kStep, kBytes> thirdsShuffles(int at, int secondAt, int secondAdd) {
    using S = ThirdsStep<kStep>;
    ThirdsShuffles<kStep, kBytes> t{};
    for (int p = 0; p < S::kPatterns; ++p) {
        for (int i = 0; i < kBytes; ++i) t.bytes[p][i] = -128;
        for (int i = 0; i < S::kWindowOutputs; ++i) {
            t.bytes[p][at + i] = static_cast<int8_t>(S::offset(p, i));
            if (secondAt >= 0) t.bytes[p][secondAt + i] = static_cast<int8_t>(S::offset(p, i) + secondAdd);
        }
    }
    return t;
}

// The row at step kStep (halfStep kHalf) with body(dst, src, pattern,
// windows): the outputs of `windows` whole windows of that pattern (one of
// pattern kStart), window w reading bytes 16 w to 16 w + 15 of src
// (halfStep's sample included), writing those outputs and nothing after.
// The rule for every other output: where a stretch ends inside a window,
// and the row's last outputs when no window fits before its end.
template <int32_t kStep, int32_t kHalf, typename Body>
inline void decimateThirdsRow(uint8_t* dst, const uint8_t* srcRow, int32_t columns, const uint8_t* nextRow, Body body) {
    using S = ThirdsStep<kStep>;
    if (columns < 1) return;
    const int64_t readEnd = ((static_cast<int64_t>(kStep) * (columns - 1)) >> 10) + kHalf + 1;
    int32_t j = 0;
    while (j + S::kWindowOutputs <= columns) {
        const int64_t position = static_cast<int64_t>(kStep) * j;  // j a multiple of 3
        const int64_t x = position >> 10;
        const int32_t f = static_cast<int32_t>(position & 1023);
        const int64_t fitOutputs = (columns - j) / S::kWindowOutputs, fitReads = (readEnd - x) / 16;
        const int64_t fit = fitOutputs < fitReads ? fitOutputs : fitReads;
        int pattern = S::kStart;
        int64_t windows = 1;
        int32_t groups = S::kWindowGroups;
        if (f >= S::kDrift) {
            // Groups left in this stretch, this one included.
            pattern = f >= S::kHigh ? 0 : f >= S::kLow ? 1 : 2;
            groups = (f - S::kLower[pattern]) / S::kDrift + 1;
            windows = groups / S::kWindowGroups;
        }
        if (windows > fit) windows = fit;
        if (windows > 0) {
            for (int64_t b = 0; b < 16 * windows; b += 64) __builtin_prefetch(nextRow + x + b, 0, 0);
            body(dst + j, srcRow + x, pattern, static_cast<int32_t>(windows));
            j += static_cast<int32_t>(windows) * S::kWindowOutputs;
        } else {
            const int64_t to = static_cast<int64_t>(j) + 3 * static_cast<int64_t>(groups);
            const int32_t end = to < columns ? static_cast<int32_t>(to) : columns;
            decimateColumns_c(dst, srcRow, j, end, kStep, kHalf);
            j = end;
        }
    }
    if (j < columns) decimateColumns_c(dst, srcRow, j, columns, kStep, kHalf);
}

}  // namespace
}  // namespace vantrel
