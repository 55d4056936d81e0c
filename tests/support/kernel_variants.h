#pragma once

#include <cstdio>
#include <vector>

#include "platform/cpu.h"

namespace vantrel {

// The rows of an engine's variant table (VIDEO_KERNEL_VARIANTS,
// AUDIO_KERNEL_VARIANTS) that this processor can run, in table order, so a
// row added to the table is tested, fuzzed and benchmarked everywhere.  The
// rows left out are named on stderr unless quiet.
template <typename Variant, int N>
std::vector<Variant> runnableVariants(const Variant (&table)[N], const char* what, bool quiet = false) {
    const uint32_t cpu = detectCpuFlags();
    std::vector<Variant> out;
    for (const Variant& v : table) {
        if ((cpu & v.requiredFlags) == v.requiredFlags) {
            out.push_back(v);
        } else if (!quiet) {
            std::fprintf(stderr, "%s: variant %s skipped, not supported by this processor\n", what, v.name);
        }
    }
    return out;
}

}  // namespace vantrel
