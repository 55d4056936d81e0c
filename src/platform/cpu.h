#pragma once

#include <cstdint>

namespace vantrel {

// Instruction-set extensions a kernel may need.  Kernel tables are chosen
// from a mask of these when an engine is created, never per call.
enum CpuFlag : uint32_t {
    CPU_SSE2 = 1u << 0,
    CPU_SSSE3 = 1u << 1,
    CPU_AVX2 = 1u << 4,
    CPU_AVX512 = 1u << 5,  // AVX-512 F and BW
    CPU_NEON = 1u << 8,
};

// Every flag this build knows of.
constexpr uint32_t CPU_ALL = CPU_SSE2 | CPU_SSSE3 | CPU_AVX2 | CPU_AVX512 | CPU_NEON;

// What the running processor and operating system support: on x86 cpuid,
// and xgetbv for the AVX and AVX-512 register state; on 64-bit ARM, NEON is
// part of the architecture.  0 elsewhere.
uint32_t detectCpuFlags();

}  // namespace vantrel
