#pragma once

// Call sequences through the exports, shared by the fault-injection and the
// thread tests: every operation, buffers that grow, streams that continue.
// A step builds its input from a salt, so a run can be repeated and compared.

#include <cstdint>
#include <vector>

#include "vantrel.h"

namespace sequences {

enum class Kind { Clip, Resample, Rgb, Pcm };

struct Step {
    const char* what;
    Kind kind;
    // Video: source and destination dimensions, the crop's corner.
    uint32_t srcWidth, srcHeight, dstWidth, dstHeight, left, top;
    // Audio: the input's format, layout, rate and bytes; the output's layout,
    // rate and capacity.
    uint32_t inFormat, inMode, inRate, inBytes, outMode, outRate, outCapacity;
};

Step clip(const char* what, uint32_t ws, uint32_t hs, uint32_t wd, uint32_t hd, uint32_t left, uint32_t top);
Step resample(const char* what, uint32_t ws, uint32_t hs, uint32_t wd, uint32_t hd);
Step rgb(const char* what, uint32_t w, uint32_t h);
Step pcm(const char* what, uint32_t inFormat, uint32_t inMode, uint32_t inRate, uint32_t inBytes, uint32_t outMode,
         uint32_t outRate, uint32_t outCapacity = 65536);

struct Outcome {
    int32_t result;
    uint32_t dstSize;
    std::vector<uint8_t> bytes;  // the whole destination buffer after the call
    bool guardsIntact;
};

// Runs just before and just after the export itself, with the buffers in
// place (a fault-injection test exhausts the heap there).
struct CallHooks {
    void (*before)();
    void (*after)();
};

// One call through its export; the destination starts filled with 0x77.
Outcome runStep(VantrelHandle handle, const Step& step, uint32_t salt, const CallHooks* hooks = nullptr);

// Scaling that grows, reuses and grows again the scratch buffer, between
// crops and colour conversions.
std::vector<Step> videoSequence();
// Streams at changing rates and sample counts, with equal-rate calls between.
std::vector<Step> audioSequence();
// Both, interleaved.
std::vector<Step> mixedSequence();

}  // namespace sequences
