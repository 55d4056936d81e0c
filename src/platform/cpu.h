#pragma once

#include <cstdint>

namespace vantrel {

// Instruction-set extensions a kernel may need.  Kernel tables are chosen
// from a mask of these when an engine is created, never per call.
enum CpuFlag : uint32_t {
    CPU_SSE2 = 1u << 0,
    CPU_SSSE3 = 1u << 1,
    CPU_SSE41 = 1u << 2,
    CPU_SSE42 = 1u << 3,
    CPU_AVX2 = 1u << 4,
};

// Every flag this build knows of.
constexpr uint32_t CPU_ALL = CPU_SSE2 | CPU_SSSE3 | CPU_SSE41 | CPU_SSE42 | CPU_AVX2;

// What the running processor and operating system support (cpuid, and xgetbv
// for the AVX register state).  0 on other architectures.
uint32_t detectCpuFlags();

}  // namespace vantrel
