// The least a frame operation can cost: the source bytes it needs read once
// and every destination byte written once, row by row in the order the
// operation writes its rows, with no arithmetic.  Benchmarks name it
// "memory_bound".
#ifndef VANTREL_BENCH_MEMORY_BOUND_H
#define VANTREL_BENCH_MEMORY_BOUND_H

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vantrel_bench {

// GCC's and clang's generic vectors: 16-byte loads on any target without
// intrinsics (wider ones would live on the stack without AVX).
typedef uint64_t Lanes __attribute__((vector_size(16)));

// Each of `rows` destination rows of rowBytes follows the read of an equal
// share of srcBytes; its bytes depend on what was read, so neither side can
// be left out.  bottomUp writes the last row first, as the RGB32 layout has
// it.
inline void readWriteRows(const uint8_t* src, size_t srcBytes, uint8_t* dst, size_t rowBytes, size_t rows,
                          bool bottomUp) {
    const size_t share = srcBytes / rows / 64 * 64;
    // What the rows' shares leave over, read first.
    uint64_t rest = 0;
    for (size_t i = rows * share; i < srcBytes; ++i) rest += src[i];
    for (size_t r = 0; r < rows; ++r) {
        const uint8_t* s = src + r * share;
        Lanes a = {rest, 0}, b = {0, 0}, c = {0, 0}, d = {0, 0};
        for (size_t i = 0; i < share; i += 64) {
            Lanes u, v, w, x;
            std::memcpy(&u, s + i, 16);
            std::memcpy(&v, s + i + 16, 16);
            std::memcpy(&w, s + i + 32, 16);
            std::memcpy(&x, s + i + 48, 16);
            a ^= u;
            b ^= v;
            c ^= w;
            d ^= x;
        }
        a ^= b ^ c ^ d;
        const uint64_t all = a[0] ^ a[1];
        std::memset(dst + (bottomUp ? rows - 1 - r : r) * rowBytes, int(all & 0x7f) | 1, rowBytes);
    }
}

}  // namespace vantrel_bench

#endif
