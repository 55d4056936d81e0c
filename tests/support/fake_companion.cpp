/*
 * Stands in for four ZT_ memory services and replaces the global operator new and delete, so that
 * both kinds of allocation can be made to fail on request. One State behind one mutex holds the
 * call log, the live blocks and the failure settings: the control functions set it, and the ZT_
 * functions consult it and log to it. The operator new side keeps its own atomic counter, which
 * reset() leaves alone. Aligned blocks on both sides keep malloc's address in the pointer slot
 * just below them, so they have to go back through the matching release function.
 */
#include "fake_companion.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <set>

#include "corvane.h"

namespace fake_companion {
namespace {

// The stand-in's own bookkeeping bypasses operator new, so that a test which
// exhausts the heap (fake_heap) exhausts it for the library alone.
template <typename T>
struct MallocAllocator {
    using value_type = T;
    MallocAllocator() = default;
    // std::set allocates tree nodes rather than bare pointers, so it needs this conversion to
    // rebind the allocator.
    template <typename U>
    MallocAllocator(const MallocAllocator<U>&) {}
    T* allocate(size_t n) {
        if (void* p = std::malloc(n * sizeof(T))) return static_cast<T*>(p);
        std::abort();
    }
    void deallocate(T* p, size_t) { std::free(p); }
    template <typename U>
    bool operator==(const MallocAllocator<U>&) const {
        // No instance holds state, so memory from one can be released by another.
        return true;
    }
    template <typename U>
    bool operator!=(const MallocAllocator<U>&) const {
        return false;
    }
};

struct State {
    std::mutex mutex;
    std::vector<Call, MallocAllocator<Call>> log;
    std::set<const void*, std::less<const void*>, MallocAllocator<const void*>> live;
    // Counts requests, refused ones included, and runs on across reset(); compare two readings to
    // measure a stretch of work.
    uint64_t allocations = 0;
    uint64_t skip = 0;
    uint64_t failCount = 0;
    bool failAll = false;
    bool recording = true;
    uint64_t plan = 0;
    uint32_t planIndex = 0;
};

State& state() {
    static State s;
    return s;
}

// The caller holds s.mutex.
void record(State& s, Op op, const void* ptr, uint32_t size, uint32_t alignment) {
    if (s.recording) s.log.push_back(Call{op, ptr, size, alignment});
}

}  // namespace

void reset() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.log.clear();
    s.skip = 0;
    s.failCount = 0;
    s.failAll = false;
    s.recording = true;
    s.plan = 0;
    s.planIndex = 0;
}

std::vector<Call> calls() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // The copy uses the ordinary allocator, so it goes through operator new while the mutex is
    // held and can use up a failure set by failNextNew.
    return std::vector<Call>(s.log.begin(), s.log.end());
}

// With skip 2 and count 1, two requests bring skip to 0, the third fails and the fourth succeeds.
// A plan or failAll already set stays in force.
void failAllocations(uint64_t skip, uint64_t count) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.skip = skip;
    s.failCount = count;
}

// Holds until reset().
void failEveryAllocation() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.failAll = true;
}

// Plan 5 (binary 101) refuses the first and third requests from here; planIndex restarts so that
// bit 0 meets the next one.
void failAllocationsByPlan(uint64_t plan) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.plan = plan;
    s.planIndex = 0;
}

size_t liveBlocks() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.live.size();
}

uint64_t allocationCount() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.allocations;
}

void setRecording(bool on) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.recording = on;
}

}  // namespace fake_companion

using fake_companion::Op;

extern "C" void* CORVANE_CALL ZT_Aligned_Malloc(uint32_t size, uint32_t alignment) {
    auto& s = fake_companion::state();
    std::lock_guard<std::mutex> lock(s.mutex);
    ++s.allocations;
    bool fail = s.failAll;
    // Stopping at 64 keeps the shift within the width of plan.
    if (s.planIndex < 64) {
        if ((s.plan >> s.planIndex) & 1) fail = true;
        ++s.planIndex;
    }
    // A request already refused by failAll or the plan uses up neither skip nor failCount.
    if (!fail && s.failCount > 0) {
        if (s.skip > 0) {
            --s.skip;
        } else {
            --s.failCount;
            fail = true;
        }
    }
    void* block = nullptr;
    // A power of two shares no bits with its predecessor: 64 & 63 is 0, but 24 & 23 is 16, so 24
    // yields null, as does 0.
    if (!fail && alignment != 0 && (alignment & (alignment - 1)) == 0) {
        const size_t a = alignment < sizeof(void*) ? sizeof(void*) : alignment;
        void* base = std::malloc(static_cast<size_t>(size) + a + sizeof(void*));
        if (base) {
            // Leaves room for the slot, then rounds up: with 8-byte pointers, a = 64 and base
            // 0x1010, the sum 0x1057 becomes 0x1040 and the slot sits at 0x1038.
            uintptr_t start = (reinterpret_cast<uintptr_t>(base) + sizeof(void*) + a - 1) & ~(a - 1);
            reinterpret_cast<void**>(start)[-1] = base;
            block = reinterpret_cast<void*>(start);
            std::memset(block, fake_companion::kFreshBlockPattern, size);
            s.live.insert(block);
        }
    }
    // A refused request is logged too, with a null pointer.
    fake_companion::record(s, Op::Malloc, block, size, alignment);
    return block;
}

extern "C" void CORVANE_CALL ZT_Aligned_Free(void* block) {
    auto& s = fake_companion::state();
    std::lock_guard<std::mutex> lock(s.mutex);
    fake_companion::record(s, Op::Free, block, 0, 0);
    if (!block) std::abort();                    // callers promise never to pass null
    // Erasing first means the slot below a foreign pointer is never read, and the address leaves
    // the set before malloc can hand it out again.
    if (s.live.erase(block) != 1) std::abort();  // not ours, or freed twice
    std::free(static_cast<void**>(block)[-1]);
}

extern "C" void CORVANE_CALL ZT_MemoryCopy(void* destination, const void* source, uint32_t size) {
    auto& s = fake_companion::state();
    {
        // The lock covers only the log entry, so copies on different threads can overlap.
        std::lock_guard<std::mutex> lock(s.mutex);
        fake_companion::record(s, Op::Copy, destination, size, 0);
    }
    if (size) std::memcpy(destination, source, size);
}

extern "C" void CORVANE_CALL ZT_ZeroMemory(void* destination, uint32_t size) {
    auto& s = fake_companion::state();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        fake_companion::record(s, Op::Zero, destination, size, 0);
    }
    if (size) std::memset(destination, 0, size);
}

// ---- heap exhaustion on demand -------------------------------------------

namespace {
// Kept outside State because calls() enters operator new with the mutex held; taking that mutex
// here would deadlock.
std::atomic<int> newFailures{0};
}

// Replaces whatever count was pending rather than adding to it.
void fake_heap::failNextNew(int count) { newFailures.store(count); }

namespace {

bool takeNewFailure() {
    int pending = newFailures.load();
    while (pending > 0) {
        // A failed exchange reloads pending, so when two threads race for a last failure, one
        // takes it and the other sees 0.
        if (newFailures.compare_exchange_weak(pending, pending - 1)) return true;
    }
    return false;
}

// Over-aligned objects come from here too, so that their creation can fail
// like any other; the block keeps malloc's address just below itself.
void* alignedAllocate(std::size_t size, std::size_t alignment) {
    if (alignment < sizeof(void*)) alignment = sizeof(void*);
    void* base = std::malloc(size + alignment + sizeof(void*));
    if (!base) return nullptr;
    uintptr_t start = (reinterpret_cast<uintptr_t>(base) + sizeof(void*) + alignment - 1) & ~(alignment - 1);
    reinterpret_cast<void**>(start)[-1] = base;
    return reinterpret_cast<void*>(start);
}

void alignedRelease(void* p) {
    // Deleting null is legal and has no slot to read.
    if (p) std::free(static_cast<void**>(p)[-1]);
}

}  // namespace

void* operator new(std::size_t size) {
    if (takeNewFailure()) throw std::bad_alloc();
    // malloc(0) may return null, which would pass for exhaustion.
    if (size == 0) size = 1;
    if (void* p = std::malloc(size)) return p;
    throw std::bad_alloc();
}

void* operator new(std::size_t size, std::align_val_t alignment) {
    if (takeNewFailure()) throw std::bad_alloc();
    if (void* p = alignedAllocate(size, static_cast<std::size_t>(alignment))) return p;
    throw std::bad_alloc();
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    // The nothrow forms draw on the same counter but report the failure as null.
    if (takeNewFailure()) return nullptr;
    return std::malloc(size ? size : 1);
}

// Array forms forward to the single-object ones, so each request takes at most one pending
// failure.
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new[](std::size_t size, std::align_val_t a) { return ::operator new(size, a); }
void* operator new[](std::size_t size, const std::nothrow_t& t) noexcept { return ::operator new(size, t); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    if (takeNewFailure()) return nullptr;
    return alignedAllocate(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t& t) noexcept {
    return ::operator new(size, a, t);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
// An over-aligned pointer is not the address malloc returned, so plain free would be wrong for
// these forms.
void operator delete(void* p, std::align_val_t) noexcept { alignedRelease(p); }
void operator delete[](void* p, std::align_val_t) noexcept { alignedRelease(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { alignedRelease(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { alignedRelease(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { alignedRelease(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { alignedRelease(p); }
