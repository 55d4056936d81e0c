#include <benchmark/benchmark.h>

#include <string>

#include "audio/kernels/audio_kernels.h"
#include "platform/cpu.h"
#include "video/kernels/exact_scale_kernels.h"
#include "video/kernels/picture_kernels.h"
#include "video/kernels/video_kernels.h"

namespace {

// Which level of each ladder gave each kernel on this processor, in the
// run's context (and so in the JSON the report reads).
template <typename Kernels>
void addChoice(const char* engine, const vantrel::KernelChoice<Kernels>& choice) {
    vantrel::forEachKernelSlot<Kernels>([&](size_t i, auto) {
        benchmark::AddCustomContext(std::string(engine) + "." + Kernels::kSlotNames[i], choice.levels[i]);
    });
}

}  // namespace

int main(int argc, char** argv) {
    const uint32_t cpu = vantrel::detectCpuFlags();
    addChoice("video", vantrel::describeVideoKernels(cpu));
    addChoice("audio", vantrel::describeAudioKernels(cpu));
    addChoice("picture", vantrel::describePictureKernels(cpu));
    addChoice("exact_scale", vantrel::describeExactScaleKernels(cpu));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
