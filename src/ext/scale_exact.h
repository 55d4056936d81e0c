#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "video/kernels/exact_scale_kernels.h"

namespace vantrel {

// The exact scaler's weights: fixed point with kExactWeightBits fraction
// bits, those of every output sample summing to exactly 1 << 14.
constexpr int32_t kExactWeightBits = 14;
constexpr int32_t kExactWeightOne = 1 << kExactWeightBits;

// One direction, n source samples to N outputs: output i takes samples
// first[i] .. first[i] + taps - 1 with weights[i * stride + k] (stride is
// taps, or for the horizontal pass exactTapStride(taps) with zeros after
// the taps).  Every window lies inside 0 .. n - 1.
struct ExactDirection {
    int32_t taps;
    int32_t stride;
    int32_t* first;
    int16_t* weights;
};

// The widest window of any output of n -> N (1 <= n, N <= 16384).
int32_t exactTapCount(int32_t n, int32_t N);

// Work bytes buildExactDirection needs for a direction of this tap count.
inline size_t exactBuildWorkBytes(int32_t taps) { return static_cast<size_t>(taps) * 20; }

// Fills d (its first and weights arrays allocated by the caller for N and
// N * stride entries; taps and stride set) by the rule in docs/api.md:
// the tent's raw weights in integers, normalised to 1 << 14 by largest
// remainders.  work: exactBuildWorkBytes(d->taps) bytes, 8-byte aligned.
void buildExactDirection(int32_t n, int32_t N, ExactDirection* d, void* work);

// A vertical direction's output rows in bands of one or two that share
// source rows: band b (fields[4b .. 4b + 3] = first, taps, outputs, bytes)
// reads rows first .. first + taps - 1 with weights[2b * capacity ..] for its
// first output and [(2b + 1) * capacity ..] for its second, each 0 outside
// that output's window.  Two outputs share a band where their joint window
// needs no more row pairs than one does and not both have byte weights;
// bytes: a band of one output whose weights are byte weights
// (exactByteWeights).
struct ExactBands {
    int32_t count;
    int32_t capacity;
    int32_t* fields;
    int16_t* weights;
};
constexpr int32_t kExactBandFields = 4;
inline int32_t exactBandCapacity(int32_t taps) { return std::max(taps, std::min(2 * taps, 32)); }
inline size_t exactBandFieldBytes(int32_t N) { return static_cast<size_t>(N) * kExactBandFields * sizeof(int32_t); }
inline size_t exactBandWeightBytes(int32_t N, int32_t taps) {
    return static_cast<size_t>(N) * 2 * exactBandCapacity(taps) * sizeof(int16_t);
}

// Fills bands (fields and weights of the sizes above, capacity set) for the
// N outputs of d and sets bands->count.
void buildExactBands(const ExactDirection& d, int32_t N, ExactBands* bands);

// The lane plan of a horizontal direction of stride 2 or 4 (none above):
// base entries and table bytes for count outputs.
inline int32_t exactLaneBlocks(int32_t count, int32_t stride) { return stride <= 4 ? count / 8 : 0; }
inline size_t exactLaneBaseBytes(int32_t count, int32_t stride) {
    return static_cast<size_t>(exactLaneBlocks(count, stride)) * 2 * sizeof(int32_t);
}
inline size_t exactLaneTableBytes(int32_t count, int32_t stride) {
    return static_cast<size_t>(exactLaneBlocks(count, stride)) * (stride / 2) * exactLaneRecordBytes(16);
}

// Fills base and table (of the sizes above) with the plan of the direction's
// first count outputs and returns it: windows of 8 samples where every
// group's taps lie within 8 samples from its first, else of 16 (if wide)
// where they lie within 16, else a plan of no blocks.
ExactLanePlan buildExactLanes(const ExactDirection& d, int32_t count, bool wide, int32_t* base, uint8_t* table);

// Whether d, of n samples, gives every output j the 2:1 reduction's weights,
// 2048 * (1, 3, 3, 1) on samples 2j - 1 .. 2j + 2 clamped to 0 .. n - 1 (as
// the tent of n -> n / 2 does for even n): the passes of ExactHalf.
bool exactHalving(const ExactDirection& d, int32_t n, int32_t N);

// One plane of the exact scaler; channels 2 for NV12's interleaved pairs.
struct ExactPlane {
    const uint8_t* src;
    ptrdiff_t srcStride;
    int32_t srcWidth, srcHeight;  // samples (pairs for two channels)
    uint8_t* dst;
    ptrdiff_t dstStride;
    int32_t dstWidth, dstHeight;
    int32_t channels;
};

// Rows the passes work in: inter and inter2 hold srcWidth * channels
// samples and then 16 zeros (the lane plans' windows reach 15 samples past
// their first); a and b (two channels only) srcWidth samples and 16 zeros
// each; oa and ob dstWidth bytes each; rows one pointer per band
// tap (capacity).
struct ExactRows {
    int16_t* inter;
    int16_t* inter2;
    int16_t* a;
    int16_t* b;
    uint8_t* oa;
    uint8_t* ob;
    const uint8_t** rows;
};

// Scales a plane, band by band: the vertical pass into inter (and inter2),
// the horizontal one into the destination rows (the first lanes.blocks * 8
// outputs through the lane plan); or, half (both directions exactHalving),
// four rows at a time through kernels.half (halfPairs for two channels).  Writes the destination's
// declared rows and nothing else.
void runExactPlane(const ExactScaleKernels& kernels, const ExactPlane& plane, const ExactBands& vertical,
                   const ExactDirection& horizontal, const ExactLanePlan& lanes, bool half, const ExactRows& work);

}  // namespace vantrel
