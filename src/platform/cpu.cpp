#include "cpu.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace vantrel {

uint32_t detectCpuFlags() {
#if defined(__i386__) || defined(__x86_64__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(0, &a, &b, &c, &d)) return 0;
    const unsigned maxLeaf = a;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return 0;
    uint32_t flags = 0;
    if (d & bit_SSE2) flags |= CPU_SSE2;
    if (c & bit_SSSE3) flags |= CPU_SSSE3;
    const bool osSavesAvx = (c & bit_OSXSAVE) && (c & bit_AVX);
    if (osSavesAvx && maxLeaf >= 7) {
        unsigned xcrLow = 0, xcrHigh = 0;
        __asm__ volatile("xgetbv" : "=a"(xcrLow), "=d"(xcrHigh) : "c"(0));
        // The OS must save both the SSE and the AVX halves of the registers.
        if ((xcrLow & 0x6) == 0x6) {
            __cpuid_count(7, 0, a, b, c, d);
            if (b & bit_AVX2) flags |= CPU_AVX2;
            // AVX-512 also needs the opmask and both halves of zmm0-31 saved.
            if ((b & bit_AVX512F) && (b & bit_AVX512BW) && (xcrLow & 0xE6) == 0xE6) flags |= CPU_AVX512;
        }
    }
    return flags;
#elif defined(__aarch64__)
    return CPU_NEON;
#else
    return 0;
#endif
}

}  // namespace vantrel
