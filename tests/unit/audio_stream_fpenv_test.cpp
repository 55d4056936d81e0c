// Under the host_fpu label (the suite's suffix): the host thread's float
// modes do not change a stream's float bytes, and come back as they were.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#if defined(__i386__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

#include "audio/stream/audio_stream.h"
#include "platform/cpu.h"
#include "vantrel.h"

namespace vantrel {
namespace {

#if defined(__i386__) || defined(__x86_64__) || defined(__aarch64__)

#if defined(__aarch64__)
uint64_t readControl() {
    uint64_t c;
    __asm__ volatile("mrs %0, fpcr" : "=r"(c));
    return c;
}
void writeControl(uint64_t c) { __asm__ volatile("msr fpcr, %0" : : "r"(c) : "memory"); }
// Toward zero, and flush to zero.
const uint64_t kHostModes[] = {3u << 22, 1u << 24};
#else
uint64_t readControl() { return _mm_getcsr(); }
void writeControl(uint64_t c) { _mm_setcsr(static_cast<unsigned>(c)); }
// Toward zero, and flush to zero with denormals as zero.
const uint64_t kHostModes[] = {0x1F80 | 0x6000, 0x1F80 | 0x8000 | 0x0040};
#endif

// F32 in and out in the thread's present mode; nothing but the stream
// computes in floats here.
std::vector<uint8_t> convert(uint32_t quality, const std::vector<float>& in) {
    const StreamConfig config{48000, 44100, 2, AUDIO_FORMAT_F32, AUDIO_FORMAT_F32, quality};
    AudioStream* stream = nullptr;
    EXPECT_EQ(AudioStream::create(config, detectCpuFlags(), &stream), RESULT_OK);
    std::vector<uint8_t> out(size_t(stream->maxOutput(2000)) * 8), all;
    uint32_t frames = 0;
    EXPECT_EQ(stream->process(in.data(), 2000, out.data(), uint32_t(out.size() / 8), &frames), RESULT_OK);
    all.insert(all.end(), out.begin(), out.begin() + frames * 8);
    EXPECT_EQ(stream->flush(out.data(), uint32_t(out.size() / 8), &frames), RESULT_OK);
    all.insert(all.end(), out.begin(), out.begin() + frames * 8);
    delete stream;
    return all;
}

TEST(AudioStreamHostFpu, FloatBytes) {
    // Input with halfway products and denormals, made in the default mode.
    std::vector<float> in(2 * 2000);
    for (size_t k = 0; k < in.size(); ++k) in[k] = 0.7f * float(std::sin(0.013 * double(k))) + 1e-39f;
    const uint64_t saved = readControl();
    for (uint32_t quality = 0; quality <= STREAM_QUALITY_HIGH; ++quality) {
        const std::vector<uint8_t> want = convert(quality, in);
        for (uint64_t mode : kHostModes) {
            writeControl(mode);
            const std::vector<uint8_t> got = convert(quality, in);
            const uint64_t after = readControl();
            writeControl(saved);
            EXPECT_TRUE(got == want) << "quality " << quality << " mode 0x" << std::hex << mode;
            EXPECT_EQ(after, mode);
        }
    }
}

#endif

}  // namespace
}  // namespace vantrel
