#pragma once

// What the converter's kernels read and write: its state, the phase table
// built for one configuration, and the kernels' own types.  The converter
// (audio/resampler.h) builds on these; no kernel reaches up into it.

#include <cstdint>

namespace vantrel {

// The converter's state, at the start of its block.  Q15: 32768 is one input
// sample.
struct ResamplerState {
    int16_t* staging;
    int16_t* window;
    uint32_t stagedCount;
    uint32_t windowFill;
    uint32_t windowLength;  // sampleCount + 2 * reach
    uint32_t linear;
    uint32_t interpolateCoefficients;
    const int16_t* coefficients;
    const int16_t* coefficientDeltas;
    uint32_t gain;  // Q13
    uint32_t wingLength;
    uint32_t sampleCount;
    uint32_t timeStep;    // Q15 input samples per output sample
    uint32_t filterStep;  // 1/128 table entries per input sample
    uint32_t reach;
    uint32_t blockTime;  // sampleCount * 32768
    uint32_t time;       // Q15 position of the next output in the window
    uint32_t downsampling;
};

constexpr uint32_t RESAMPLER_STATE_BYTES = 96;
static_assert(sizeof(ResamplerState) <= RESAMPLER_STATE_BYTES, "state record fits its slot");

// The filter table rearranged for one configuration: for every phase a row
// of rowLength coefficients that multiply the window samples from
// i - (leftTaps - 1) onwards, zeros where the rule takes no term.  Built at
// set-up; the fast kernels read it, the reference kernel does not.
struct ResamplerPhaseTable {
    static constexpr uint32_t kCapacity = 12800;
    uint32_t usable;
    uint32_t keyCount;   // filterStep / 128: table entries per input sample
    uint32_t rowLength;  // a multiple of 16
    uint32_t leftTaps;
    alignas(32) int16_t coefficients[kCapacity];
    // The same rows for a rounding high multiply, (a * x + 16384) >> 15 in
    // one instruction (pmulhrsw): with s = (c >= 16384) and a = 2c - 32768s,
    // every term (c * x + 8192) >> 14 is exactly that product plus s * x.
    // terms holds a, wholes s, in the rows' layout; s is 1 only within the
    // wholeGroups groups of 16 taps from group wholeFirst.  Apart, each is a
    // multiply's operand as it stands, with no step to split them.
    uint32_t wholeFirst;
    uint32_t wholeGroups;
    // Bit g set: the products of group g, over every row and lane, sum with
    // those of the other groups set within 16 bits (|product| <= |a|).
    uint32_t foldMask;
    alignas(32) int16_t terms[kCapacity];
    alignas(32) int16_t wholes[kCapacity];
};

// Computes every output of one run from state's window and time register,
// stores them at out, leaves time past the last one and returns the count.
// The reference reads the wing tables by the rule; the others read the
// phase table, which must be usable.
using ResamplerFilter = uint32_t(ResamplerState* state, const ResamplerPhaseTable* table, int16_t* out);
using ResamplerFilterFn = ResamplerFilter*;

// The filter loop of a configuration, chosen once at its set-up from its
// state and its usable phase table, as the video planners choose rows.
using PlanResamplerFilter = ResamplerFilterFn(const ResamplerState& state, const ResamplerPhaseTable& table);

// The converter's sample moves: count samples from src to dst, front to
// back, where dst lies below src or the two do not overlap.
using MoveSamples = void(int16_t* dst, const int16_t* src, uint32_t count);

ResamplerFilter resamplerFilter_c;
PlanResamplerFilter planResamplerFilter_c;  // the reference, for any table
MoveSamples moveSamples_c;
#if defined(__i386__) || defined(__x86_64__)
PlanResamplerFilter planResamplerFilter_sse2, planResamplerFilter_avx2;
MoveSamples moveSamples_sse2, moveSamples_avx2;
#if defined(__i386__)
// The 48000 to 8000 loop of 32-bit x86, its row held in registers: rows of
// 80 taps whose groups 0, 1, 3 and 4 fold, group 2 holding the
// coefficients of 16384 or more, every output on the same phase.
ResamplerFilter resamplerFilterFolded80_avx2;
#endif
#elif defined(__aarch64__)
PlanResamplerFilter planResamplerFilter_neon;
#endif

// The helpers below are static: each kernel's file compiles its own copy
// with its own instruction set, so no copy built for one set can stand in
// for another's at link time.

// Outputs of one run: ceil(blockTime / step).  The set-up keeps
// blockTime + step below 2^32, so 32-bit x86 divides in one instruction
// rather than through the 64-bit helper; the wide division is kept for a
// state that does not.
static inline uint32_t outputsPerRun(uint32_t blockTime, uint32_t step) {
    const uint32_t end = blockTime + step - 1;
    if (end >= blockTime) return end / step;
    return static_cast<uint32_t>((uint64_t(blockTime) + step - 1) / step);
}

// Where a run of the phase-table kernels starts: the window sample under
// tap 0 of the row for the output at window index 0 (each output at index i
// reads from base + i), the time register, its step, and the run's count of
// outputs, at time, time + step, ... below time + blockTime.
struct PhaseRun {
    const int16_t* base;
    uint32_t time, step, count;
};
static inline PhaseRun phaseRun(const ResamplerState& s, const ResamplerPhaseTable& t) {
    return {s.window - (t.leftTaps - 1), s.time, s.timeStep, outputsPerRun(s.blockTime, s.timeStep)};
}

// The row of rows (coefficients or terms, rowLength entries a row, keyCount
// keys) for the output at time register value at: row key + exact *
// keyCount, key = (p * keyCount) >> 15, exact when p * keyCount is a whole
// multiple of 32768 (see buildResamplerPhaseTable).
__attribute__((always_inline)) static inline const int16_t* phaseRow(const int16_t* rows, uint32_t keyCount,
                                                                     uint32_t rowLength, uint32_t at) {
    const uint32_t u = (at & 32767) * keyCount;  // < 2^23
    return rows + ((u >> 15) + ((u & 32767) == 0 ? keyCount : 0)) * rowLength;
}

}  // namespace vantrel
