#pragma once

// A recording stand-in for the companion's memory services, linked into the
// unit tests in place of the real library.  It can be told to refuse
// allocations, and it fills every new block with a pattern so that code
// which assumes zeroed memory shows up.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fake_companion {

enum class Op { Malloc, Free, Copy, Zero };

struct Call {
    Op op;
    const void* ptr;  // the block returned or released, or the destination
    uint32_t size;
    uint32_t alignment;
};

// Clears the log and the failure plan.  Blocks still allocated stay counted.
void reset();
std::vector<Call> calls();
// Allocations from now on: the first `skip` succeed, then `count` fail.
void failAllocations(uint64_t skip, uint64_t count = 1);
void failEveryAllocation();
// Allocations from now on fail where `plan` has a bit set: bit i stands for
// the i-th allocation (from 0), and every allocation after the 64th succeeds.
// For fuzzers, which draw the plan from their input.
void failAllocationsByPlan(uint64_t plan);
size_t liveBlocks();
uint64_t allocationCount();
// The log costs time in threaded runs; allocation accounting goes on.
void setRecording(bool on);

constexpr uint8_t kFreshBlockPattern = 0xCD;

}  // namespace fake_companion

namespace fake_heap {

// The next `count` ordinary operator new calls throw std::bad_alloc.
void failNextNew(int count = 1);

}  // namespace fake_heap
