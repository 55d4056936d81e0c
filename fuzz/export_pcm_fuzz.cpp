// Structured fuzzing of Vantrel_PCMResample: every format, layout and rate, streams continued over several calls.
#include "export_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ExportFuzzer f(data, size);
    while (f.more()) f.pcmCall();
    return 0;
}
