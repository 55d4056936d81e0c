#define CORVANE_BUILDING 1
#include "corvane.h"

#include <cstdlib>
#include <cstring>

namespace {

// The block keeps the address malloc returned just below the aligned start.
struct Header {
    void* base;
};

bool isPowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

}  // namespace

extern "C" void* CORVANE_CALL ZT_Aligned_Malloc(uint32_t size, uint32_t alignment) {
    // 0 asks for no particular alignment; anything else must be a power of two.
    if (alignment != 0 && !isPowerOfTwo(alignment)) return nullptr;
    if (alignment < alignof(Header)) alignment = alignof(Header);
    // Widened so that a request near 4 GiB cannot wrap into a small block.
    const unsigned long long total =
        static_cast<unsigned long long>(size) + alignment + sizeof(Header);
    if (total > static_cast<unsigned long long>(SIZE_MAX)) return nullptr;
    void* base = std::malloc(static_cast<size_t>(total));
    if (!base) return nullptr;
    const uintptr_t start =
        (reinterpret_cast<uintptr_t>(base) + sizeof(Header) + alignment - 1) &
        ~static_cast<uintptr_t>(alignment - 1);
    reinterpret_cast<Header*>(start)[-1].base = base;
    return reinterpret_cast<void*>(start);
}

extern "C" void CORVANE_CALL ZT_Aligned_Free(void* block) {
    if (!block) return;
    std::free(static_cast<Header*>(block)[-1].base);
}

extern "C" void CORVANE_CALL ZT_MemoryCopy(void* destination, const void* source, uint32_t size) {
    if (size == 0 || !destination || !source) return;
    std::memcpy(destination, source, size);
}

extern "C" void CORVANE_CALL ZT_ZeroMemory(void* destination, uint32_t size) {
    if (size == 0 || !destination) return;
    std::memset(destination, 0, size);
}
