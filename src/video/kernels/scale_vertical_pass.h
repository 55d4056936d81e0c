// The vertical pass's driver, shared by every variant: each instantiates it
// with its own inner loops, called directly (through pointers they cost the
// native pass 5-8%).
#pragma once

#include <cstddef>
#include <cstdint>

#include "video/kernels/scale_kernels.h"

namespace vantrel {

// The variants without integer rows.
static inline bool noIntegerRow(const uint8_t*, int32_t, uint8_t*, int32_t, const int32_t*, const float*, int32_t) {
    return false;
}

// filterVertical through a variant's inner loops; Integer, where a variant
// has one, takes the rows it can do exactly in integers first.
template <VerticalRowDirect* Direct, VerticalRowCached* Cached, ConvertRowToFloat* Convert,
          VerticalRowInteger* Integer = noIntegerRow>
inline void verticalPass(const uint8_t* srcPlane, int32_t srcStride, uint8_t* intermediate, int32_t srcWidth,
                         int32_t dstHeight, const int32_t* taps, const float* weights, int32_t tapCount, void* work) {
    // Every column of an output row shares the taps and weights.  A source
    // row serves several output rows, so it is converted to floats once into
    // slot (row mod slots) of the work area; rows whose taps would share a
    // slot, and single-tap tables, read the bytes directly.
    float* cache = static_cast<float*>(work);
    int32_t slotRow[kVerticalCachedRows];
    for (int32_t& r : slotRow) r = -1;
    const float* rows[kVerticalCachedRows];
    int32_t liveTaps[kVerticalCachedRows];
    float liveWeights[kVerticalCachedRows];
    const bool useCache = tapCount >= 2 && tapCount <= kVerticalCachedRows;
    // As few slots as hold the widest row's taps: fewer float rows stay in
    // the first-level cache, and no row then needs the check for taps that
    // share a slot.
    int32_t widest = 0;
    for (int32_t r = 0; useCache && r < dstHeight; ++r) {
        const int32_t* rowTaps = taps + static_cast<size_t>(r) * tapCount;
        int32_t lo = rowTaps[0], hi = rowTaps[0];
        for (int32_t k = 1; k < tapCount; ++k) {
            lo = rowTaps[k] < lo ? rowTaps[k] : lo;
            hi = rowTaps[k] > hi ? rowTaps[k] : hi;
        }
        widest = hi - lo + 1 > widest ? hi - lo + 1 : widest;
    }
    int32_t slots = 2;
    while (slots < widest && slots < kVerticalCachedRows) slots *= 2;
    const int32_t slotMask = slots - 1;  // taps are row indices, never negative
    const bool checkSlots = widest > slots;
    for (int32_t r = 0; r < dstHeight; ++r) {
        const int32_t* rowTaps = taps + static_cast<size_t>(r) * tapCount;
        const float* rowWeights = weights + static_cast<size_t>(r) * tapCount;
        uint8_t* out = intermediate + static_cast<size_t>(r) * srcWidth;
        if (!useCache) {
            Direct(srcPlane, srcStride, out, srcWidth, rowTaps, rowWeights, tapCount);
            continue;
        }
        if (Integer(srcPlane, srcStride, out, srcWidth, rowTaps, rowWeights, tapCount)) continue;
        // A zero weight adds +0 (weights are never negative and samples
        // finite), which leaves every sum as it was: skipping it changes no
        // byte.  Reductions have many, as compaction keeps a position that
        // any output row weights.  Without branches: which are zero follows
        // no pattern the predictor learns.
        int32_t liveCount = 0;
        for (int32_t k = 0; k < tapCount; ++k) {
            liveTaps[liveCount] = rowTaps[k];
            liveWeights[liveCount] = rowWeights[k];
            liveCount += rowWeights[k] != 0.0f;
        }
        if (liveCount == 0) {
            liveTaps[0] = rowTaps[0];
            liveWeights[0] = rowWeights[0];
            liveCount = 1;
        }
        bool cached = true;
        for (int32_t k = 0; checkSlots && cached && k < liveCount; ++k)
            for (int32_t j = 0; j < k; ++j)
                if (liveTaps[j] != liveTaps[k] && ((liveTaps[j] ^ liveTaps[k]) & slotMask) == 0) cached = false;
        if (!cached) {
            Direct(srcPlane, srcStride, out, srcWidth, liveTaps, liveWeights, liveCount);
            continue;
        }
        for (int32_t k = 0; k < liveCount; ++k) {
            const int32_t t = liveTaps[k], slot = t & slotMask;
            float* row = cache + static_cast<size_t>(slot) * srcWidth;
            if (slotRow[slot] != t) {
                Convert(row, srcPlane + static_cast<size_t>(t) * srcStride, srcWidth);
                slotRow[slot] = t;
            }
            rows[k] = row;
        }
        Cached(rows, out, srcWidth, liveWeights, liveCount);
    }
}

}  // namespace vantrel
