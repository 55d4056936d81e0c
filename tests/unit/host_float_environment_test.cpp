#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#if defined(__i386__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

#include "support/test_random.h"
#include "vantrel.h"

namespace {

#if defined(__i386__) || defined(__x86_64__) || defined(__aarch64__)

#if defined(__aarch64__)
// The host thread's FPCR and FPSR: mode bits in one, cumulative flags in
// the other; both must come back.
using Control = uint64_t;
Control readControl() {
    uint64_t c, s;
    __asm__ volatile("mrs %0, fpcr" : "=r"(c));
    __asm__ volatile("mrs %0, fpsr" : "=r"(s));
    return c << 32 | s;
}
void writeControl(Control v) {
    const uint64_t c = v >> 32, s = v & 0xFFFFFFFFu;
    __asm__ volatile("msr fpcr, %0" : : "r"(c) : "memory");
    __asm__ volatile("msr fpsr, %0" : : "r"(s) : "memory");
}
constexpr Control kDefaultMode = 0;
constexpr Control fpcr(uint64_t bits) { return bits << 32; }
// Host threads in other rounding modes, flushing denormals, or giving the
// default NaN: every result must be the one of the default mode.
const Control kHostModes[] = {
    fpcr(2u << 22),                    // round toward minus infinity
    fpcr(1u << 22),                    // round toward plus infinity
    fpcr(3u << 22),                    // toward zero
    fpcr(1u << 24 | 1u << 25),         // flush to zero, default NaN
    fpcr(2u << 22 | 1u << 24) | 0x10,  // round down, flush to zero, inexact flag set
};
#else
using Control = unsigned;
Control readControl() { return _mm_getcsr(); }
void writeControl(Control v) { _mm_setcsr(v); }
constexpr Control kDefaultMode = 0x1F80;
// Host threads in other rounding modes, or flushing denormals: every result
// must be the one of the default mode, and the host's control register,
// flags included, must come back as it was.
const Control kHostModes[] = {
    0x1F80 | 0x2000,           // round down
    0x1F80 | 0x4000,           // round up
    0x1F80 | 0x6000,           // toward zero
    0x1F80 | 0x8000 | 0x0040,  // flush to zero, denormals are zero
    0x1F80 | 0x2000 | 0x8000,  // round down and flush to zero
};
#endif

struct Output {
    int32_t result;
    uint32_t size;
    std::vector<uint8_t> bytes;
    Control csrAfter;
};

using CallFn = Output (*)(VantrelHandle, Control csr, uint32_t call);

Output audioCall(VantrelHandle h, Control csr, uint32_t call, uint32_t format, uint32_t mode, uint32_t rate,
                 uint32_t bytes, uint32_t outMode, uint32_t outRate) {
    test_random::Rng rng(100 + call);
    std::vector<uint8_t> in = rng.bytes(bytes);
    if (format == AUDIO_FORMAT_F32) {
        for (size_t i = 0; i + 4 <= in.size(); i += 4) {
            const float f = static_cast<float>(rng.below(20001)) / 10000.0f - 1.0f;
            std::memcpy(&in[i], &f, 4);
        }
    }
    std::vector<uint8_t> out(65536, 0x77);
    AudioFrame a{format, in.data(), bytes, mode, rate};
    AudioFrame b{AUDIO_FORMAT_S16, out.data(), static_cast<uint32_t>(out.size()), outMode, outRate};
    const Control saved = readControl();
    writeControl(csr);
    const int32_t r = Vantrel_PCMResample(h, &a, &b);
    const Control after = readControl();
    writeControl(saved);
    return Output{r, b.size, out, after};
}

Output videoCall(VantrelHandle h, Control csr, uint32_t call, bool rgb, uint32_t ws, uint32_t hs, uint32_t wd,
                 uint32_t hd) {
    test_random::Rng rng(200 + call);
    std::vector<uint8_t> src = rng.bytes(ws * hs * 3 / 2);
    const uint32_t dstSize = rgb ? wd * hd * 4 : wd * hd * 3 / 2;
    std::vector<uint8_t> dst(dstSize, 0x77);
    VideoFrame s{VIDEO_FORMAT_YUV420, src.data(), static_cast<uint32_t>(src.size()), ws, hs};
    VideoFrame d{rgb ? uint32_t(VIDEO_FORMAT_RGB32) : uint32_t(VIDEO_FORMAT_YUV420), dst.data(), dstSize, wd, hd};
    const Control saved = readControl();
    writeControl(csr);
    const int32_t r = rgb ? Vantrel_YUVToRGB(h, &s, &d) : Vantrel_YUVResample(h, &s, &d);
    const Control after = readControl();
    writeControl(saved);
    return Output{r, d.size, dst, after};
}

struct Case {
    const char* what;
    CallFn call;
    uint32_t calls;
};

const Case kCases[] = {
    // The converter's set-up computes its steps in double precision.
    {"48 to 8 kHz, 32-bit stereo to left",
     [](VantrelHandle h, Control csr, uint32_t i) {
         return audioCall(h, csr, i, AUDIO_FORMAT_S32, CHANNEL_MODE_STEREO, 48000, 7680, CHANNEL_MODE_MONO_LEFT, 8000);
     },
     3},
    {"44.1 to 48 kHz, float mono",
     [](VantrelHandle h, Control csr, uint32_t i) {
         return audioCall(h, csr, i, AUDIO_FORMAT_F32, CHANNEL_MODE_MONO_LEFT, 44100, 3528, CHANNEL_MODE_MONO_LEFT,
                          48000);
     },
     3},
    {"11.025 to 22.05 kHz, mono to stereo",
     [](VantrelHandle h, Control csr, uint32_t i) {
         return audioCall(h, csr, i, AUDIO_FORMAT_S16, CHANNEL_MODE_MONO_RIGHT, 11025, 882, CHANNEL_MODE_STEREO, 22050);
     },
     3},
    {"general scaling",
     [](VantrelHandle h, Control csr, uint32_t i) { return videoCall(h, csr, i, false, 48, 36, 18, 16); }, 2},
    {"same-aspect reduction",
     [](VantrelHandle h, Control csr, uint32_t i) { return videoCall(h, csr, i, false, 64, 48, 48, 36); }, 2},
    {"colour conversion",
     [](VantrelHandle h, Control csr, uint32_t i) { return videoCall(h, csr, i, true, 24, 16, 24, 16); }, 2},
};

std::vector<Output> runCase(const Case& c, Control csr) {
    std::vector<Output> out;
    VantrelHandle h = Vantrel_New();
    for (uint32_t i = 0; i < c.calls; ++i) out.push_back(c.call(h, csr, i));
    Vantrel_Delete(h);
    return out;
}

TEST(FloatEnvironmentHostFpu, ResultsAndTheHostRegisterDoNotDependOnIt) {
    for (const Case& c : kCases) {
        const std::vector<Output> reference = runCase(c, kDefaultMode);
        for (Control csr : kHostModes) {
            const std::vector<Output> got = runCase(c, csr);
            for (size_t i = 0; i < got.size(); ++i) {
                SCOPED_TRACE(::testing::Message()
                             << c.what << ", call " << i << ", host register 0x" << std::hex << csr);
                EXPECT_EQ(got[i].csrAfter, csr) << "the host's register, flags included, comes back";
                EXPECT_EQ(got[i].result, reference[i].result);
                EXPECT_EQ(got[i].size, reference[i].size);
                EXPECT_TRUE(got[i].bytes == reference[i].bytes) << "the same bytes as in the default mode";
            }
        }
    }
}

#else

TEST(FloatEnvironmentHostFpu, ResultsAndTheHostRegisterDoNotDependOnIt) { GTEST_SKIP() << "x86 and ARM only"; }

#endif

}  // namespace
