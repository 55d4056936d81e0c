#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/test_random.h"

// Seeded randomness for the kernel comparisons: the seed is printed, and
// VANTREL_TEST_SEED=<n> replays a run.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    uint32_t seed = 0x5EED1234u;
    if (const char* s = std::getenv("VANTREL_TEST_SEED")) seed = static_cast<uint32_t>(std::strtoul(s, nullptr, 0));
    test_random::setSeed(seed);
    std::printf("test seed: 0x%08X (set VANTREL_TEST_SEED to replay)\n", seed);
    return RUN_ALL_TESTS();
}
