#define CORVANE_BUILDING 1
#include "corvane.h"

#include <cstdlib>
#include <cstring>

#if defined(_WIN32) && (defined(__i386__) || defined(__x86_64__))
#include <immintrin.h>
#define CORVANE_WIDE_COPY 1
#endif

namespace {

// The block keeps the address malloc returned just below the aligned start.
struct Header {
    void* base;
};

bool isPowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

#if defined(CORVANE_WIDE_COPY)
// The C runtime's memcpy of a Windows process runs well behind 32-byte
// moves for the few kilobytes a media call copies.  Whether the
// processor and the system allow AVX2 is read from the system's shared data
// page, mapped read-only at this address into every Windows process: one
// load, where asking the system or the processor costs more than the copy.
constexpr uintptr_t kSharedProcessorFeatures = 0x7FFE0274;
constexpr unsigned kAvx2Feature = 40;  // PF_AVX2_INSTRUCTIONS_AVAILABLE

bool wideCopyAllowed() {
    return reinterpret_cast<const volatile uint8_t*>(kSharedProcessorFeatures)[kAvx2Feature] != 0;
}

// size >= 32.  The last 32 bytes are loaded first and stored last, so the
// steps never reach past the end; they may rewrite bytes already copied.
__attribute__((target("avx2"))) void copyWide(uint8_t* d, const uint8_t* s, uint32_t size) {
    const __m256i last = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + size - 32));
    uint32_t i = 0;
    for (; i + 128 <= size; i += 128) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i + 32));
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i + 64));
        const __m256i e = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i + 96));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), a);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i + 32), b);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i + 64), c);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i + 96), e);
    }
    for (; i + 32 <= size; i += 32)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i),
                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + size - 32), last);
}
#endif

}  // namespace

extern "C" void* CORVANE_CALL ZT_Aligned_Malloc(uint32_t size, uint32_t alignment) {
    // 0 asks for no particular alignment; anything else must be a power of two.
    if (alignment != 0 && !isPowerOfTwo(alignment)) return nullptr;
    if (alignment < alignof(Header)) alignment = alignof(Header);
    // Widened so that a request near 4 GiB cannot wrap into a small block.
    const unsigned long long total = static_cast<unsigned long long>(size) + alignment + sizeof(Header);
    if (total > static_cast<unsigned long long>(SIZE_MAX)) return nullptr;
    void* base = std::malloc(static_cast<size_t>(total));
    if (!base) return nullptr;
    const uintptr_t start =
        (reinterpret_cast<uintptr_t>(base) + sizeof(Header) + alignment - 1) & ~static_cast<uintptr_t>(alignment - 1);
    reinterpret_cast<Header*>(start)[-1].base = base;
    return reinterpret_cast<void*>(start);
}

extern "C" void CORVANE_CALL ZT_Aligned_Free(void* block) {
    if (!block) return;
    std::free(static_cast<Header*>(block)[-1].base);
}

extern "C" void CORVANE_CALL ZT_MemoryCopy(void* destination, const void* source, uint32_t size) {
    if (size == 0 || !destination || !source) return;
#if defined(CORVANE_WIDE_COPY)
    // From some tens of kilobytes, beyond the first-level cache, the
    // runtime's copy is the faster again.
    if (size >= 32 && size <= 16384 && wideCopyAllowed()) {
        copyWide(static_cast<uint8_t*>(destination), static_cast<const uint8_t*>(source), size);
        return;
    }
#endif
    std::memcpy(destination, source, size);
}

extern "C" void CORVANE_CALL ZT_ZeroMemory(void* destination, uint32_t size) {
    if (size == 0 || !destination) return;
    std::memset(destination, 0, size);
}
