#pragma once

#include <cstdint>

#if defined(__i386__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace vantrel {

// Float results must not depend on what the host thread did to the float
// control register: for the lifetime of this object the thread rounds to
// nearest, keeps denormals and masks (on ARM: disables) every exception;
// the host's state (flags included) comes back on exit.
class ScopedFloatEnvironment {
public:
#if defined(__i386__) || defined(__x86_64__)
    ScopedFloatEnvironment() : saved_(_mm_getcsr()) {
        if (saved_ != kWanted) _mm_setcsr(kWanted);
    }
    ~ScopedFloatEnvironment() { _mm_setcsr(saved_); }
#elif defined(__aarch64__)
    ScopedFloatEnvironment() : savedControl_(readControl()), savedStatus_(readStatus()) {
        if (savedControl_ != kWanted) writeControl(kWanted);
    }
    ~ScopedFloatEnvironment() {
        writeControl(savedControl_);
        writeStatus(savedStatus_);
    }
#else
    ScopedFloatEnvironment() {}
#endif
    ScopedFloatEnvironment(const ScopedFloatEnvironment&) = delete;
    ScopedFloatEnvironment& operator=(const ScopedFloatEnvironment&) = delete;

private:
#if defined(__i386__) || defined(__x86_64__)
    // All six exceptions masked, round to nearest, no flush-to-zero, no DAZ.
    static constexpr unsigned kWanted = 0x1F80;
    unsigned saved_;
#elif defined(__aarch64__)
    // FPCR 0: round to nearest, no flush-to-zero, no default NaN, no
    // alternative half precision, no trap.  The cumulative flags live apart,
    // in FPSR.
    static constexpr uint64_t kWanted = 0;
    static uint64_t readControl() {
        uint64_t v;
        __asm__ volatile("mrs %0, fpcr" : "=r"(v));
        return v;
    }
    static void writeControl(uint64_t v) { __asm__ volatile("msr fpcr, %0" : : "r"(v) : "memory"); }
    static uint64_t readStatus() {
        uint64_t v;
        __asm__ volatile("mrs %0, fpsr" : "=r"(v));
        return v;
    }
    static void writeStatus(uint64_t v) { __asm__ volatile("msr fpsr, %0" : : "r"(v) : "memory"); }
    uint64_t savedControl_;
    uint64_t savedStatus_;
#endif
};

}  // namespace vantrel
