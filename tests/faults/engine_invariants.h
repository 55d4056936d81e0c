#pragma once

// The engines' ownership invariant, read through their accessors: every
// buffer is null exactly when its recorded capacity is 0.  Shared by the
// fault-injection tests and the fuzz harness.

#include <type_traits>
#include <utility>

#include "audio/audio_engine.h"
#include "video/video_engine.h"

namespace invariants {

inline bool holds(const vantrel::VideoEngine& v) { return (v.scratch() == nullptr) == (v.scratchCapacity() == 0); }

template <typename E, typename = void>
struct HasAudioBuffers : std::false_type {};
template <typename E>
struct HasAudioBuffers<E, std::void_t<decltype(std::declval<const E&>().work()),
                                      decltype(std::declval<const E&>().resamplerMemory().block)>> : std::true_type {};

// The work buffer and the converter block (an engine without buffers yet
// holds it trivially).
template <typename E>
bool holds(const E& a) {
    if constexpr (HasAudioBuffers<E>::value) {
        const auto& m = a.resamplerMemory();
        return (a.work() == nullptr) == (a.workCapacity() == 0) && (m.block == nullptr) == (m.blockSize == 0);
    } else {
        return true;
    }
}

}  // namespace invariants
