#pragma once

// The general scaler's filter: the tent kernel, the tables of taps and
// weights it builds for one direction, and the memory those take.

#include <cstdint>

namespace vantrel {

// One direction of one plane: compacted taps and weights (tapCount per
// output sample), the positions kept, and the raw tables before compaction.
// Every array lives in the engine's scratch buffer.
struct FilterTable {
    int32_t* taps;
    float* weights;
    int32_t* kept;
    int32_t* rawTaps;
    float* rawWeights;
};

// x rounded up to a multiple of 128.
constexpr uint64_t roundUp128(uint64_t x) { return (x + 127) & ~uint64_t(127); }

// Each of taps, weights, rawTaps and rawWeights: 9m entries of 4 bytes,
// for largest dimension m; kept: m entries.  A direction from n to N needs
// N * span <= 2n + 3N <= 5m of them.
constexpr uint64_t filterTableRegionBytes(uint64_t m) { return roundUp128(36 * m); }
constexpr uint64_t filterKeptRegionBytes(uint64_t m) { return roundUp128(4 * m); }

// 1 - |x| inside (-1, 1), else 0.
float triangleKernel(float x);

// Divides count weights by their sum, summed in ascending order.
void normalizeWeights(float* weights, int32_t count);

// Builds the tent filter from inLength to outLength samples; returns tapCount.
// table's regions must hold the sizes computeScratchSize allows for.
int32_t buildFilter(int32_t inLength, int32_t outLength, const FilterTable& table);

// The five table regions for largest dimension m (the first regions of the
// layout above), for tables over plain memory.
FilterTable layoutScratch(uint8_t* scratch, int32_t m);

// Whether the tables of a direction from inLength to outLength fit their
// regions for largest dimension m.
bool filterFits(int32_t inLength, int32_t outLength, int32_t m);

// Entries per output sample a direction's raw table takes: the most its
// compacted table can keep.
int32_t filterSpan(int32_t inLength, int32_t outLength);

}  // namespace vantrel
