// Structured fuzzing of every export in any order on one context: video and
// audio engines created side by side, failures in one leaving the other
// alone.
#include "export_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ExportFuzzer f(data, size);
    while (f.more()) {
        switch (f.pick() % 4) {
        case 0: f.clipCall(); break;
        case 1: f.resampleCall(); break;
        case 2: f.rgbCall(); break;
        default: f.pcmCall(); break;
        }
    }
    return 0;
}
