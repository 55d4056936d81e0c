/*
 * Holds the one process-wide seed that later-built generators mix with their salts.
 */
#include "support/test_random.h"

namespace test_random {
namespace {
uint32_t g_seed = 0x5EED1234u;
}
void setSeed(uint32_t s) { g_seed = s; }
uint32_t seed() { return g_seed; }
}  // namespace test_random
