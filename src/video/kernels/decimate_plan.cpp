#include "video/kernels/decimate_plan.h"

#include <algorithm>
#include <cstring>

#include "video/kernels/decimate_kernels.h"
#include "video/kernels/decimate_plan_rows.h"

namespace vantrel {

namespace {

// GCC's and clang's generic vectors: the compiler's own instructions for
// sixteen bytes at a time on every target.
typedef uint8_t Bytes __attribute__((vector_size(16)));

}  // namespace

DecimatePlan planDecimateRow(DecimatePlanStorage* storage, int32_t columns, int32_t stepFixed, int32_t halfStep) {
    DecimatePlan plan{stepFixed, halfStep, 0, 0, 1, 0, 0, storage->first, storage->offsets, storage->masks};
    if (columns < 16 || stepFixed < 0 || halfStep < 0) return plan;
    // Positions in 64 bits, as the rule has them.  A chunk's last output
    // reads at most (1023 + 15 * stepFixed) >> 10 columns past its first.
    const int64_t step = stepFixed;
    const int64_t span = ((1023 + 15 * step) >> 10) + 1;
    if (span > 16 * 8) return plan;
    plan.windows = static_cast<int32_t>((span + 15) / 16);
    // The loads of a chunk reach halfStep + 16 * windows bytes past its
    // first column; the last chunk that fits starts there before the row's
    // end.  Its sixteen outputs still lie in its windows: the last reads at
    // most the row's last byte less halfStep, and the first at least span - 1
    // bytes before it.
    const int64_t rowLength = ((step * (columns - 1)) >> 10) + halfStep + 1;
    const int64_t lastFirst = rowLength - halfStep - 16 * int64_t(plan.windows);
    if (lastFirst < 0) return plan;
    // As many chunks as the storage holds shuffles for.
    const int32_t windows = plan.windows;
    const int32_t room = std::min<int32_t>(DecimatePlanStorage::kChunks,
                                           int32_t(DecimatePlanStorage::kMaskBytes / (16 * size_t(windows))));
    uint8_t* const masks = storage->masks;
    // k * stepFixed for the outputs of a chunk: below 2^17 at the widest
    // planned step, so each offset is found in 32 bits from the chunk's
    // first position's fraction.
    uint32_t multiples[16];
    for (uint32_t k = 0; k < 16; ++k) multiples[k] = k * static_cast<uint32_t>(stepFixed);
    auto planChunk = [&](int32_t c, int64_t j) {
        const int64_t position = step * j;
        const int64_t first = std::min(position >> 10, lastFirst);
        storage->first[c] = static_cast<uint32_t>(first);
        const uint32_t fraction = static_cast<uint32_t>(position & 1023);
        const uint32_t lead = static_cast<uint32_t>((position >> 10) - first);
        Bytes offsets;
        for (int k = 0; k < 16; ++k) offsets[k] = static_cast<uint8_t>(lead + ((fraction + multiples[k]) >> 10));
        std::memcpy(storage->offsets + 16 * size_t(c), &offsets, 16);
        for (int32_t w = 0; w < windows; ++w) {
            // Offsets of this window, all others to 0x80.
            const Bytes inWindow = offsets - static_cast<uint8_t>(16 * w);
            const Bytes inside = reinterpret_cast<Bytes>(inWindow < 16);
            const Bytes m = (inWindow & inside) | (0x80 & ~inside);
            std::memcpy(masks + 16 * (size_t(c) * size_t(windows) + size_t(w)), &m, 16);
        }
    };
    int32_t c = 0;
    for (; c < room && 16 * (c + 1) <= columns; ++c) planChunk(c, 16 * int64_t(c));
    if (c < room && 16 * c < columns && 16 * (c + 1) > columns) {
        planChunk(c, columns - 16);
        plan.lastChunk = 1;
    }
    plan.chunks = c;
    if (((16 * step) & 1023) == 0) {
        plan.advance = static_cast<uint32_t>((16 * step) >> 10);
        while (plan.repeats < c && storage->first[plan.repeats] == plan.advance * uint32_t(plan.repeats))
            ++plan.repeats;
    }
    return plan;
}

const DecimatePlan& DecimatePlanCache::plan(int32_t columns, int32_t stepFixed, int32_t halfStep) {
    for (int32_t i : {last_, 1 - last_}) {
        const Entry& e = entries_[i];
        if (e.columns == columns && e.stepFixed == stepFixed && e.halfStep == halfStep) {
            last_ = i;
            return e.plan;
        }
    }
    last_ = 1 - last_;
    Entry& e = entries_[last_];
    e.plan = planDecimateRow(&e.storage, columns, stepFixed, halfStep);
    e.columns = columns;
    e.stepFixed = stepFixed;
    e.halfStep = halfStep;
    return e.plan;
}

void decimateColumns_c(uint8_t* dst, const uint8_t* srcRow, int32_t from, int32_t columns, int32_t stepFixed,
                       int32_t halfStep) {
    for (int32_t j = from; j < columns; ++j) {
        const size_t x = static_cast<size_t>((int64_t(stepFixed) * j) >> 10);
        dst[j] = static_cast<uint8_t>((srcRow[x] + srcRow[x + halfStep] + 1) >> 1);
    }
}

void decimateRowPlan_c(uint8_t* dst, const uint8_t* srcRow, int32_t columns, const DecimatePlan& plan) {
    decimateRow_c(dst, srcRow, columns, plan.stepFixed, plan.halfStep);
}

void decimatePlane_c(const DecimateRows& rows, const DecimatePlan& plan) {
    if (decimateStepHasRow(plan.stepFixed, plan.halfStep))
        decimatePlaneFixed_c(rows, plan);
    else
        decimatePlaneByRow(rows, plan, decimateRowPlan_c);
}

}  // namespace vantrel
