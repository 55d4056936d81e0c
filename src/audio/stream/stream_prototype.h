#pragma once

#include <cstdint>

namespace vantrel {

// Half of the high-quality stream filter's prototype: a Kaiser-windowed sinc
// (beta 9.5) with zero crossings at whole numbers, 32 of them, 256 points
// each; entry j is h(j / 256) in Q30, the last entry 0.  Constant data from
// scripts/gen_stream_prototype.py.
constexpr uint32_t STREAM_PROTOTYPE_CROSSINGS = 32;
constexpr uint32_t STREAM_PROTOTYPE_POINTS = 256;
constexpr uint32_t STREAM_PROTOTYPE_LENGTH = STREAM_PROTOTYPE_CROSSINGS * STREAM_PROTOTYPE_POINTS + 1;
constexpr double STREAM_PROTOTYPE_BETA = 9.5;

extern const int32_t STREAM_PROTOTYPE[STREAM_PROTOTYPE_LENGTH];

}  // namespace vantrel
