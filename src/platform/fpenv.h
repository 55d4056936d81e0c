#pragma once

#if defined(__i386__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace vantrel {

// Float results must not depend on what the host thread did to the SSE
// control register: for the lifetime of this object the thread rounds to
// nearest, keeps denormals and masks every exception; the host's register
// (flags included) comes back on exit.
class ScopedFloatEnvironment {
public:
#if defined(__i386__) || defined(__x86_64__)
    ScopedFloatEnvironment() : saved_(_mm_getcsr()) {
        if (saved_ != kWanted) _mm_setcsr(kWanted);
    }
    ~ScopedFloatEnvironment() { _mm_setcsr(saved_); }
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
#endif
};

}  // namespace vantrel
