#pragma once

#include <cstddef>
#include <cstdint>

namespace vantrel {

// The columns one row of the fast downscaler reads, worked out once per
// plane: they depend only on the step and the output's index, never on the
// row.  Outputs go in chunks of sixteen; chunk c writes outputs 16 c to
// 16 c + 15 and reads them at source column first[c] plus an offset below
// 16 * windows (and that plus halfStep).  A vector row gathers each chunk
// from `windows` loads of sixteen bytes at first[c] + 16 w (and as many at
// halfStep further on, for the second sample), each through its byte
// shuffle (a row without one reads offsets[16 c + k]): the offset less 16 w for the outputs read from that window, 0x80
// (pshufb's and tbl's zero) for the others, at masks + 16 (c * windows +
// w).  first[c] is the chunk's first column read, or less
// where that would take the loads past the last byte the rule reads: every
// load stays inside the row.  When the row does not end on a chunk, one
// more chunk (index `chunks`) writes its last sixteen outputs, over some the
// chunk before wrote with the same bytes.  Outputs without a chunk (from
// 16 * chunks, or none with the last chunk) follow the rule one at a time.
struct DecimatePlan {
    int32_t stepFixed, halfStep;
    int32_t chunks;     // chunks of sixteen outputs from output 0
    int32_t lastChunk;  // 1 when one more chunk ends the row
    int32_t windows;    // sixteen-byte loads per chunk and sample, 1 to 8
    // Steps whose 16 * stepFixed is a multiple of 1024 (3, 4, 2.5, 1.25, ...)
    // read every chunk alike: the leading `repeats` chunks have chunk 0's
    // shuffles and start `advance` columns after the one before.
    int32_t repeats;
    uint32_t advance;
    const uint32_t* first;
    const uint8_t* offsets;
    const uint8_t* masks;
};

// Room for a plan, on the stack of the caller: rows wider than it holds
// have the rest of their outputs follow the rule one at a time.
struct DecimatePlanStorage {
    static constexpr int32_t kChunks = 512;
    static constexpr size_t kMaskBytes = 8192;
    uint32_t first[kChunks];
    alignas(64) uint8_t offsets[16 * kChunks];
    alignas(64) uint8_t masks[kMaskBytes];
};

// The plan of rows of `columns` outputs at this step, in `storage`.
DecimatePlan planDecimateRow(DecimatePlanStorage* storage, int32_t columns, int32_t stepFixed, int32_t halfStep);

// Plans kept from call to call, keyed by the rows they were made for: an
// engine's own, so that frames of one geometry plan their luma rows and
// their chroma rows once, not every plane of every frame.  Used by one
// thread at a time, as the engine that owns it.
class DecimatePlanCache {
public:
    DecimatePlanCache() = default;
    DecimatePlanCache(const DecimatePlanCache&) = delete;
    DecimatePlanCache& operator=(const DecimatePlanCache&) = delete;

    // The plan of rows of `columns` outputs at this step: a kept one, or a
    // new one in place of the one used longest ago.
    const DecimatePlan& plan(int32_t columns, int32_t stepFixed, int32_t halfStep);

private:
    struct Entry {
        int32_t columns = 0, stepFixed = 0, halfStep = 0;  // no plan: rows have a column or more
        DecimatePlan plan{};
        DecimatePlanStorage storage;
    };
    Entry entries_[2];
    int32_t last_ = 0;  // the entry used last
};

// Outputs from `from` to columns - 1 of a row, by the rule.
void decimateColumns_c(uint8_t* dst, const uint8_t* srcRow, int32_t from, int32_t columns, int32_t stepFixed,
                       int32_t halfStep);

}  // namespace vantrel
