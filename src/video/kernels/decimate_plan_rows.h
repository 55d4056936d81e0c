#pragma once

#include <cstdint>

#include "video/kernels/decimate_plan.h"

namespace vantrel {
namespace {

// The any-step row of one instruction set, written once: the plan's chunk
// loop for its window count and pair flag, then the rule for the columns no
// chunk covered.  Chunks::run<W, Pair> is that set's loop; a switch rather
// than a table of pointers, so each case's loop is inlined, one call fewer
// per row.  In an unnamed namespace: each kernel file instantiates its own.
template <typename Chunks>
void decimateRowByPlan(uint8_t* dst, const uint8_t* srcRow, int32_t columns, const DecimatePlan& plan) {
    if (plan.chunks + plan.lastChunk > 0) {
        switch (plan.windows * 2 + (plan.halfStep ? 1 : 0)) {
#define VANTREL_DECIMATE_CASE(w)                                                   \
    case 2 * w: Chunks::template run<w, false>(dst, srcRow, columns, plan); break; \
    case 2 * w + 1: Chunks::template run<w, true>(dst, srcRow, columns, plan); break;
            VANTREL_DECIMATE_CASE(1)
            VANTREL_DECIMATE_CASE(2)
            VANTREL_DECIMATE_CASE(3)
            VANTREL_DECIMATE_CASE(4)
            VANTREL_DECIMATE_CASE(5)
            VANTREL_DECIMATE_CASE(6)
            VANTREL_DECIMATE_CASE(7)
            VANTREL_DECIMATE_CASE(8)
#undef VANTREL_DECIMATE_CASE
        }
    }
    const int32_t done = plan.lastChunk ? columns : 16 * plan.chunks;
    if (done < columns) decimateColumns_c(dst, srcRow, done, columns, plan.stepFixed, plan.halfStep);
}

}  // namespace
}  // namespace vantrel
