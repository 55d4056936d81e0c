#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace test_random {

void setSeed(uint32_t seed);
uint32_t seed();

// A small fast generator; each test makes its own from the run's seed and a
// salt of its own, so tests do not depend on their order.
class Rng {
public:
    explicit Rng(uint32_t salt = 0) : state_(seed() ^ (0x9E3779B97F4A7C15ull * (salt + 1))) {}
    uint64_t next() {
        // splitmix64
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    uint32_t below(uint32_t n) { return static_cast<uint32_t>(next() % n); }
    uint8_t byte() { return static_cast<uint8_t>(next()); }
    void fill(uint8_t* p, size_t n) {
        for (size_t i = 0; i < n; ++i) p[i] = byte();
    }
    std::vector<uint8_t> bytes(size_t n) {
        std::vector<uint8_t> v(n);
        fill(v.data(), n);
        return v;
    }

private:
    uint64_t state_;
};

}  // namespace test_random
