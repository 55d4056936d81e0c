// A libFuzzer target's entry point without libFuzzer, for builds whose
// toolchain has no libFuzzer runtime (the aarch64 cross build under qemu):
// the inputs named on the command line, or else a fixed series of random
// inputs of sizes up to 4 KiB.  The target aborts on any difference.
//   <target>_replay [--count N] [FILE...]   (VANTREL_TEST_SEED as the tests)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "support/test_random.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
    uint32_t seed = 0x5EED1234u;
    if (const char* s = std::getenv("VANTREL_TEST_SEED")) seed = static_cast<uint32_t>(std::strtoul(s, nullptr, 0));
    test_random::setSeed(seed);
    long count = 2000;
    std::vector<const char*> files;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--count") == 0 && i + 1 < argc) {
            count = std::atol(argv[++i]);
        } else {
            files.push_back(argv[i]);
        }
    }
    for (const char* name : files) {
        std::ifstream in(name, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "cannot read %s\n", name);
            return 2;
        }
        const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput(data.data(), data.size());
    }
    if (files.empty()) {
        // Small inputs often, so that short rows and streams come up.
        test_random::Rng rng(1);
        for (long i = 0; i < count; ++i) {
            const size_t size = rng.below(2) ? rng.below(64) : rng.below(4096);
            const std::vector<uint8_t> data = rng.bytes(size);
            LLVMFuzzerTestOneInput(data.data(), data.size());
        }
    }
    std::printf("%zu files, %ld random inputs (seed 0x%08X): no difference\n", files.size(), files.empty() ? count : 0L,
                seed);
    return 0;
}
