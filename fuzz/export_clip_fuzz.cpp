// Structured fuzzing of Vantrel_YUVClip: windows inside and outside the source, aligned or not.
#include "export_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ExportFuzzer f(data, size);
    while (f.more()) f.clipCall();
    return 0;
}
