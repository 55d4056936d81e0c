// Structured fuzzing of Vantrel_YUVToRGB: frames of every even width, destinations of the wrong size or format.
#include "export_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ExportFuzzer f(data, size);
    while (f.more()) f.rgbCall();
    return 0;
}
