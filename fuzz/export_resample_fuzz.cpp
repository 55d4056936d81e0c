// Structured fuzzing of Vantrel_YUVResample: equal sizes, same-aspect reductions and any other pair, the scratch buffer growing over a sequence.
#include "export_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ExportFuzzer f(data, size);
    while (f.more()) f.resampleCall();
    return 0;
}
