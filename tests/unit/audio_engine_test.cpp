/*
 * These tests drive the audio engine and its format and channel converters with small hand-made
 * frames and compare results, produced bytes and memory traffic with fixed figures. A caller
 * passes an input frame and an output frame to process(); the output frame's size goes in as the
 * capacity in bytes and comes back as the bytes produced, or unchanged when the call gives no
 * output. The engine keeps a work buffer and, when the rates differ, a converter block between
 * calls, so tests about state reuse one engine over several calls while table tests take a fresh
 * one per row. The memory tests read the log and counters of fake_companion, which are shared by
 * the whole process, so they reset them before the calls they measure.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "audio/audio_engine.h"
#include "audio/sample_formats.h"
#include "support/fake_companion.h"
#include "support/guarded_buffer.h"
#include "support/test_random.h"

#if defined(__i386__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace vantrel {
namespace {

using fake_companion::Op;

// Copies the object representation, so the bytes are in host order and NaN payloads or signs of
// zero survive. The vector is sized before the memcpy: six int16_t samples give 12 bytes.
template <typename T>
std::vector<uint8_t> bytesOf(const std::vector<T>& v) {
    std::vector<uint8_t> b(v.size() * sizeof(T));
    std::memcpy(b.data(), v.data(), b.size());
    return b;
}

// The inverse of bytesOf for 16-bit data. The division drops an odd last byte, so 5 bytes give 2
// samples and the copy stays within p's bytes.
std::vector<int16_t> samplesOf(const uint8_t* p, uint32_t bytes) {
    std::vector<int16_t> v(bytes / 2);
    std::memcpy(v.data(), p, v.size() * 2);
    return v;
}

// Holds the buffers and the two frames of one process() call. Both frames point into the object's
// own members, so use a Call where it was built: a copy would still point at the buffers of the
// source. After a successful call, output.size must be set back to the capacity before the frame
// is used again.
struct Call {
    std::vector<uint8_t> in;
    AudioFrame input;
    GuardedBuffer out;
    AudioFrame output;
    // The frames are filled in the body because they need the addresses of in and out, which exist
    // once the initializer list has run. Output bytes start as 0x77, so a test can tell an
    // untouched byte from a written one.
    Call(std::vector<uint8_t> data, uint32_t format, uint32_t inMode, uint32_t outMode, uint32_t capacity,
         uint32_t inRate = 44100, uint32_t outRate = 44100)
        : in(std::move(data)), out(capacity, 1, 0x77) {
        input = AudioFrame{format, in.data(), uint32_t(in.size()), inMode, inRate};
        output = AudioFrame{AUDIO_FORMAT_S16, out.data(), capacity, outMode, outRate};
    }
};

// Each row breaks one field of a valid frame, and the last row breaks two with different results,
// which shows the order of the checks. The same distinction is then used on the engine, where the
// two frames are broken in different ways.
TEST(AudioValidation, FramesAreCheckedInOrder) {
    int16_t sample[4] = {};
    // 8 bytes are the whole sample array, and 8000 is the lowest accepted rate: the row with 7999
    // fails and this frame passes.
    const AudioFrame good{AUDIO_FORMAT_S16, sample, 8, CHANNEL_MODE_MONO_LEFT, 8000};
    struct {
        const char* what;
        void (*change)(AudioFrame&);
        int32_t expected;
    } cases[] = {
        {"null data", [](AudioFrame& f) { f.data = nullptr; }, RESULT_INVALID_PARAM},
        {"size 0", [](AudioFrame& f) { f.size = 0; }, RESULT_INVALID_PARAM},
        {"channel mode 3", [](AudioFrame& f) { f.channelMode = 3; }, RESULT_INVALID_PARAM},
        {"rate 7999", [](AudioFrame& f) { f.sampleRate = 7999; }, RESULT_INVALID_PARAM},
        {"rate 48001", [](AudioFrame& f) { f.sampleRate = 48001; }, RESULT_INVALID_PARAM},
        {"rate 48000", [](AudioFrame& f) { f.sampleRate = 48000; }, RESULT_OK},
        {"format 100", [](AudioFrame& f) { f.format = 100; }, RESULT_UNSUPPORTED},
        {"format 104", [](AudioFrame& f) { f.format = 104; }, RESULT_UNSUPPORTED},
        // A parameter failure wins over the format.
        // clang-format off
        {"rate and format", [](AudioFrame& f) { f.sampleRate = 1; f.format = 104; }, RESULT_INVALID_PARAM},
        // clang-format on
    };
    EXPECT_EQ(validateAudioFrame(nullptr), RESULT_INVALID_PARAM);
    EXPECT_EQ(validateAudioFrame(&good), RESULT_OK);
    for (const auto& c : cases) {
        // A fresh copy for each row, so that one row's change does not carry over into the next.
        AudioFrame f = good;
        c.change(f);
        EXPECT_EQ(validateAudioFrame(&f), c.expected) << c.what;
    }
    AudioEngine engine(0);
    AudioFrame in = good, out = good, badIn = good, badOut = good;
    badIn.format = 104;
    badOut.sampleRate = 7999;
    // The input alone would give RESULT_UNSUPPORTED and the output alone RESULT_INVALID_PARAM, so
    // the value returned tells which frame was looked at first.
    EXPECT_EQ(engine.process(&badIn, &badOut), RESULT_UNSUPPORTED) << "the input is checked first";
    EXPECT_EQ(engine.process(&in, &badOut), RESULT_INVALID_PARAM);
    EXPECT_EQ(engine.process(nullptr, &out), RESULT_INVALID_PARAM);
    EXPECT_EQ(engine.process(&in, nullptr), RESULT_INVALID_PARAM);
    // These formats are valid for a frame as such, so the refusal comes from the engine's own rule
    // for outputs and not from validateAudioFrame.
    for (uint32_t format : {AUDIO_FORMAT_S32, AUDIO_FORMAT_F32}) {
        out.format = format;
        EXPECT_EQ(engine.process(&in, &out), RESULT_UNSUPPORTED) << "output must be 16-bit";
    }
    EXPECT_EQ(engine.work(), nullptr) << "refused before anything was allocated";
}

// Equal rate, format and layout leave nothing to convert, so the bytes must come through exactly,
// the extremes -32768 and 32767 included. The second half offers 11 bytes of room for 12 and
// expects no partial copy.
TEST(AudioEngine, EqualFramesAreCopied) {
    const std::vector<int16_t> samples = {1, -2, 300, -32768, 32767, 7};
    AudioEngine engine(0);
    Call ok(bytesOf(samples), AUDIO_FORMAT_S16, 2, 2, 12);
    ASSERT_EQ(engine.process(&ok.input, &ok.output), RESULT_OK);
    EXPECT_EQ(ok.output.size, 12u);
    EXPECT_EQ(ok.out.contents(), bytesOf(samples));
    EXPECT_TRUE(ok.out.guardsIntact());
    Call small(bytesOf(samples), AUDIO_FORMAT_S16, 2, 2, 11);
    EXPECT_EQ(engine.process(&small.input, &small.output), RESULT_BUFFER_TOO_SMALL);
    EXPECT_EQ(small.output.size, 11u);
    // Every byte still holds the 0x77 fill, so the capacity was compared before the first byte was
    // written.
    EXPECT_EQ(small.out.contents(), std::vector<uint8_t>(11, 0x77));
    EXPECT_TRUE(small.out.guardsIntact());
}

// Pins scaling, truncation and limits of the conversion to 16 bits. The 32-bit figures agree with
// value * 32767 / 2^31 cut toward zero: 65536 gives 0.99997, hence 0, and -131072 gives -1.99994,
// hence -1. That is why 0x80000000 ends at -32767 and not at -32768.
TEST(AudioFormatsHostFpu, ConversionToSixteenBits) {
    const float inf = std::numeric_limits<float>::infinity();
    struct {
        uint32_t format;
        uint32_t bits;  // the sample's bit pattern
        int16_t expected;
    } cases[] = {
        {AUDIO_FORMAT_S32, 0x7FFFFFFFu, 32767},
        {AUDIO_FORMAT_S32, 0x80000000u, -32767},
        {AUDIO_FORMAT_S32, 65536, 0},
        {AUDIO_FORMAT_S32, 65535, 0},
        {AUDIO_FORMAT_S32, 0x40000000u, 16383},
        {AUDIO_FORMAT_S32, uint32_t(-131072), -1},
        {AUDIO_FORMAT_F32, 0, 0},  // bit patterns of floats follow
    };
    // Full scale is 32767 in both directions, but the limits are the 16-bit ones. So -1.00002
    // gives about -32767.7 and is cut to -32767, while -1.00004 gives about -32768.3 and lands on
    // -32768. NaN of either sign must become 0.
    struct {
        float value;
        int16_t expected;
    } floats[] = {
        // clang-format off
        {1.0f, 32767}, {-1.0f, -32767}, {1.5f, 32767}, {-1.5f, -32768}, {0.5f, 16383},
        {0.99999f, 32766}, {-0.0f, 0}, {1e-40f, 0}, {inf, 32767}, {-inf, -32768},
        {std::numeric_limits<float>::quiet_NaN(), 0}, {-std::numeric_limits<float>::quiet_NaN(), 0},
        {3e38f, 32767}, {-3e38f, -32768}, {-1.00002f, -32767}, {-1.00004f, -32768},
        // clang-format on
    };
    std::vector<uint32_t> s32, f32;
    std::vector<int16_t> expectS32, expectF32;
    for (const auto& c : cases)
        if (c.format == AUDIO_FORMAT_S32) {
            s32.push_back(c.bits);
            expectS32.push_back(c.expected);
        }
    for (const auto& f : floats) {
        uint32_t bits;
        // Copying the bits keeps NaN, negative zero and the denormal 1e-40 exactly as they are; a
        // numeric conversion to an integer would not.
        std::memcpy(&bits, &f.value, 4);
        f32.push_back(bits);
        expectF32.push_back(f.expected);
    }
#if defined(__i386__) || defined(__x86_64__)
    // Whatever the host thread's mode: round toward zero with flush-to-zero
    // and denormals-are-zero here, and it comes back unchanged.
    const unsigned hostModes[] = {_mm_getcsr(), 0x7F80u | 0x8040u};
#else
    const unsigned hostModes[] = {0};
#endif
    for (unsigned mode : hostModes) {
#if defined(__i386__) || defined(__x86_64__)
        // The mode belongs to the thread, so it is saved here and put back before the ASSERT lines
        // below: a failing ASSERT leaves the function at once and would otherwise leave the
        // changed mode to the tests that run next.
        const unsigned saved = _mm_getcsr();
        _mm_setcsr(mode);
#endif
        AudioEngine engine(0);
        Call a(bytesOf(s32), AUDIO_FORMAT_S32, 0, 0, 1000);
        const int32_t ra = engine.process(&a.input, &a.output);
        Call b(bytesOf(f32), AUDIO_FORMAT_F32, 0, 0, 1000);
        const int32_t rb = engine.process(&b.input, &b.output);
#if defined(__i386__) || defined(__x86_64__)
        // The whole register is compared, including the sticky exception flags. The second mode
        // starts with those flags clear, so inexact conversions in the engine must leave no trace
        // either.
        EXPECT_EQ(_mm_getcsr(), mode) << "the host's control register is restored";
        _mm_setcsr(saved);
#endif
        ASSERT_EQ(ra, RESULT_OK);
        ASSERT_EQ(rb, RESULT_OK);
        EXPECT_EQ(a.output.size, 2 * s32.size());
        EXPECT_EQ(samplesOf(a.out.data(), a.output.size), expectS32) << std::hex << mode;
        EXPECT_EQ(samplesOf(b.out.data(), b.output.size), expectF32) << std::hex << mode;
    }
}

// Modes 0 and 1 are both mono and 2 is interleaved stereo. Going between the two mono modes leaves
// the samples alone; stereo to mono picks one channel and does not mix; mono to stereo writes each
// sample twice. The 32-bit rows add the format conversion, whose truncation turns 65536 * 10 into
// 9 and not 10.
TEST(AudioChannels, Layouts) {
    struct {
        const char* what;
        uint32_t format, inMode, outMode;
        std::vector<int32_t> in;
        std::vector<int16_t> expected;
    } cases[] = {
        {"stereo to left", AUDIO_FORMAT_S16, 2, 0, {1, 2, 3, 4}, {1, 3}},
        {"stereo to right", AUDIO_FORMAT_S16, 2, 1, {1, 2, 3, 4}, {2, 4}},
        {"mono to stereo", AUDIO_FORMAT_S16, 0, 2, {5, 6}, {5, 5, 6, 6}},
        {"right to stereo", AUDIO_FORMAT_S16, 1, 2, {-5, 6, 7}, {-5, -5, 6, 6, 7, 7}},
        {"left to right", AUDIO_FORMAT_S16, 0, 1, {5, 6}, {5, 6}},
        {"right to left", AUDIO_FORMAT_S16, 1, 0, {5, 6}, {5, 6}},
        {"32-bit stereo to right", AUDIO_FORMAT_S32, 2, 1, {65536 * 10, 65536 * 20, 65536 * 30, 65536 * 40}, {19, 39}},
        {"32-bit mono to stereo", AUDIO_FORMAT_S32, 0, 2, {65536 * 10, -65536 * 20}, {9, 9, -19, -19}},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> in;
        for (int32_t v : c.in) {
            uint8_t b[4];
            std::memcpy(b, &v, 4);
            // For 16-bit rows the first two bytes of the int32_t are taken, which are its low half
            // on a little-endian host: -5 is stored as FB FF FF FF and FB FF is -5 in 16 bits.
            in.insert(in.end(), b, b + (c.format == AUDIO_FORMAT_S16 ? 2 : 4));
        }
        AudioEngine engine(0);
        Call call(in, c.format, c.inMode, c.outMode, 64);
        ASSERT_EQ(engine.process(&call.input, &call.output), RESULT_OK) << c.what;
        EXPECT_EQ(samplesOf(call.out.data(), call.output.size), c.expected) << c.what;
        EXPECT_EQ(call.output.size, 2 * c.expected.size()) << c.what;
    }
}

// Calls the two in-place conversions directly, without the engine's frame checks in front of them,
// so their own argument checks are what is tested.
TEST(AudioChannels, OperationsRefuseBadArguments) {
    uint8_t buffer[8] = {};
    // Goes in as the capacity of the buffer in bytes. The check further down that it is still 8
    // shows that the refused conversions did not store a length.
    uint32_t length = 8;
    EXPECT_EQ(convertChannels(nullptr, 8, &length, 0, 2), RESULT_INVALID_PARAM);
    EXPECT_EQ(convertChannels(buffer, 8, nullptr, 0, 2), RESULT_INVALID_PARAM);
    EXPECT_EQ(convertChannels(buffer, 0, &length, 0, 2), RESULT_INVALID_PARAM);
    // Stereo to stereo is no conversion for this function, although the engine accepts such
    // frames, as EqualFramesAreCopied shows. A caller has to skip the step when both sides are
    // stereo.
    EXPECT_EQ(convertChannels(buffer, 8, &length, 2, 2), RESULT_UNSUPPORTED);
    // 8 bytes of mono would become 16 bytes of stereo in a buffer of 8. The size is tested before
    // anything is spread out, because the conversion works in place.
    EXPECT_EQ(convertChannels(buffer, 8, &length, 0, 2), RESULT_INVALID_PARAM) << "doubling would pass the capacity";
    EXPECT_EQ(length, 8u);
    // The two wrong format pairs have different results: a 32-bit target is a bad parameter, while
    // a 16-bit source is an unsupported conversion.
    EXPECT_EQ(convertSampleFormat(buffer, 8, &length, AUDIO_FORMAT_S32, AUDIO_FORMAT_S32), RESULT_INVALID_PARAM);
    EXPECT_EQ(convertSampleFormat(buffer, 8, &length, AUDIO_FORMAT_S16, AUDIO_FORMAT_S16), RESULT_UNSUPPORTED);
    EXPECT_EQ(convertSampleFormat(nullptr, 8, &length, AUDIO_FORMAT_S32, AUDIO_FORMAT_S16), RESULT_INVALID_PARAM);
}

// A byte count that is not a whole number of sample frames: the partial
// frame at the end is dropped; an input without a whole one is refused.
TEST(AudioEngine, TrailingPartialSamplesAreDropped) {
    // The size of a whole frame depends on format and layout: 2 bytes for 16-bit mono, 4 for
    // 16-bit stereo or 32-bit mono. So 5 bytes of 16-bit mono are 2 samples, which give 4 bytes as
    // mono and 8 as stereo, and 6 bytes of 16-bit stereo are one frame with one sample over.
    struct {
        const char* what;
        uint32_t format, inMode, outMode, bytes;
        int32_t result;
        uint32_t outputBytes;
    } cases[] = {
        {"16-bit, odd", AUDIO_FORMAT_S16, 0, 0, 5, RESULT_OK, 4},
        {"16-bit mono to stereo, odd", AUDIO_FORMAT_S16, 0, 2, 5, RESULT_OK, 8},
        {"32-bit, 7 bytes", AUDIO_FORMAT_S32, 0, 0, 7, RESULT_OK, 2},
        {"16-bit stereo, half a frame over", AUDIO_FORMAT_S16, 2, 2, 6, RESULT_OK, 4},
        {"16-bit stereo to left, 3 samples", AUDIO_FORMAT_S16, 2, 0, 6, RESULT_OK, 2},
        {"one byte", AUDIO_FORMAT_S16, 0, 0, 1, RESULT_INVALID_PARAM, 0},
        {"3 bytes of 32-bit", AUDIO_FORMAT_F32, 0, 0, 3, RESULT_INVALID_PARAM, 0},
        {"one stereo sample", AUDIO_FORMAT_S16, 2, 2, 2, RESULT_INVALID_PARAM, 0},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> in(c.bytes, 0x11);
        AudioEngine engine(0);
        Call call(in, c.format, c.inMode, c.outMode, 64);
        EXPECT_EQ(engine.process(&call.input, &call.output), c.result) << c.what;
        // A refused call must leave the offered capacity of 64 in place, so the caller can repeat
        // it with the same frame.
        EXPECT_EQ(call.output.size, c.result == RESULT_OK ? c.outputBytes : 64u) << c.what;
    }
}

// A change of the sample count normally sets the converter up again and loses what it holds, as
// ChangeOfCountStartsOver shows. An input with no whole sample must therefore be refused before
// its count is compared with the current configuration.
TEST(AudioEngine, LessThanOneSampleForTheConverterKeepsItsState) {
    AudioEngine engine(0);
    std::vector<int16_t> samples(441, 100);
    Call first(bytesOf(samples), AUDIO_FORMAT_S16, 0, 0, 2000, 44100, 48000);
    ASSERT_EQ(engine.process(&first.input, &first.output), RESULT_NEED_MORE_INPUT);
    const ResamplerState* state = engine.resampler();
    const uint32_t staged = state->stagedCount;
    // One byte: not a sample for the converter.
    Call one(std::vector<uint8_t>{1}, AUDIO_FORMAT_S16, 0, 0, 2000, 44100, 48000);
    EXPECT_EQ(engine.process(&one.input, &one.output), RESULT_INVALID_PARAM);
    EXPECT_EQ(engine.resampler(), state);
    EXPECT_EQ(state->stagedCount, staged);
}

// The work buffer is 16 times the input size in bytes: 10 samples are 20 bytes and need 320, 100
// samples are 200 bytes and need 3200. The third call needs 320 again and finds 3200.
TEST(AudioWork, GrowsOnlyWhenNeeded) {
    fake_companion::reset();
    AudioEngine engine(0);
    std::vector<int16_t> small(10, 1), large(100, 2);
    Call a(bytesOf(small), AUDIO_FORMAT_S16, 0, 0, 400);
    ASSERT_EQ(engine.process(&a.input, &a.output), RESULT_OK);
    EXPECT_EQ(engine.workCapacity(), 16 * 20u);
    const uint8_t* first = engine.work();
    Call b(bytesOf(large), AUDIO_FORMAT_S16, 0, 0, 400);
    ASSERT_EQ(engine.process(&b.input, &b.output), RESULT_OK);
    EXPECT_EQ(engine.workCapacity(), 16 * 200u);
    const uint8_t* second = engine.work();
    Call c(bytesOf(small), AUDIO_FORMAT_S16, 0, 0, 400);
    ASSERT_EQ(engine.process(&c.input, &c.output), RESULT_OK);
    EXPECT_EQ(engine.work(), second) << "a smaller call keeps the larger buffer";
    EXPECT_EQ(engine.workCapacity(), 3200u);
    EXPECT_EQ(samplesOf(c.out.data(), c.output.size), small);

    // The log starts at the reset above, so the indices below count from the engine's first
    // allocation. The old buffer is freed before the larger one is requested, so its contents are
    // not carried over and its old address must not be used after the call.
    const auto calls = fake_companion::calls();
    std::vector<Op> ops;
    for (const auto& call : calls) ops.push_back(call.op);
    // A new buffer is zeroed once; every call copies in and out.
    const std::vector<Op> expected = {Op::Malloc, Op::Zero,   Op::Copy, Op::Copy,            // first
                                      Op::Free,   Op::Malloc, Op::Zero, Op::Copy, Op::Copy,  // grows
                                      Op::Copy,   Op::Copy};                                 // reuses
    EXPECT_EQ(ops, expected);
    EXPECT_EQ(calls[0].size, 320u);
    EXPECT_EQ(calls[0].alignment, 64u);
    EXPECT_EQ(calls[1].ptr, first);
    EXPECT_EQ(calls[1].size, 320u) << "the whole new buffer is zeroed";
    EXPECT_EQ(calls[4].ptr, first);
    EXPECT_EQ(calls[6].ptr, second);
    EXPECT_EQ(calls[6].size, 3200u);
    EXPECT_EQ(calls[9].ptr, second) << "the input goes into the kept buffer";
}

// Calls do not zero the work buffer: whatever earlier, larger calls left in
// it must never reach an output.  An engine whose buffer holds noise gives
// the bytes of a fresh one, call for call.
TEST(AudioWork, OutputNeverDependsOnEarlierCalls) {
    // Between them the rows cover the three sample formats, up and down conversion, equal rates,
    // and byte counts that do not end on a frame. Each row needs far less work space than the
    // calls that fill the buffer with noise.
    struct {
        const char* what;
        uint32_t format, inMode, outMode, bytes, inRate, outRate;
    } shapes[] = {
        {"mono to stereo, 44100 to 48000", AUDIO_FORMAT_S16, 0, 2, 882 * 2, 44100, 48000},
        {"32-bit stereo to right, 48000 to 8000", AUDIO_FORMAT_S32, 2, 1, 960 * 8, 48000, 8000},
        {"float mono to stereo, 8000 to 48000", AUDIO_FORMAT_F32, 1, 2, 160 * 4, 8000, 48000},
        {"stereo, 48000 to 44100, a byte over", AUDIO_FORMAT_S16, 2, 2, 960 * 4 + 1, 48000, 44100},
        {"mono, equal rates, odd bytes", AUDIO_FORMAT_S16, 0, 0, 301, 22050, 22050},
    };
    // The fixed seed makes the noise the same in each run, so a failure can be repeated.
    test_random::Rng rng(1313);
    auto noise = [&](size_t bytes) {
        std::vector<uint8_t> v(bytes);
        for (auto& b : v) b = rng.byte();
        return v;
    };
    for (const auto& shape : shapes) {
        AudioEngine dirty, fresh;
        // Noise through every stage, larger than the calls that follow.
        Call wide(noise(40000 * 4), AUDIO_FORMAT_S16, 0, 2, 8 * 40000 * 4, 48000, 48000);
        ASSERT_EQ(dirty.process(&wide.input, &wide.output), RESULT_OK);
        Call rate(noise(20000 * 2), AUDIO_FORMAT_S16, 0, 2, 8 * 20000 * 2, 44100, 22050);
        // The result is not checked because a converter's first call answers that it needs more
        // input. The call is here to run noise through the converter and its block.
        dirty.process(&rate.input, &rate.output);
        // Three calls, because a rate conversion gives no output on its first one; the later calls
        // compare real samples.
        for (int call = 0; call < 3; ++call) {
            const std::vector<uint8_t> in = noise(shape.bytes);
            const uint32_t capacity = 8 * shape.bytes + 64;
            Call a(in, shape.format, shape.inMode, shape.outMode, capacity, shape.inRate, shape.outRate);
            Call b(in, shape.format, shape.inMode, shape.outMode, capacity, shape.inRate, shape.outRate);
            if (shape.format == AUDIO_FORMAT_F32) {
                // Finite floats, most of them within full scale.
                for (uint32_t k = 0; k + 4 <= shape.bytes; k += 4) {
                    // Values lie between -40000 / 32768 and 39999 / 32768, about 1.22 either way,
                    // so the limiter is used as well.
                    const float f = float(int32_t(rng.next() % 80000) - 40000) / 32768.0f;
                    // Writing into the vectors after construction reaches the engine, because the
                    // input frames point at this storage and it is not resized.
                    std::memcpy(a.in.data() + k, &f, 4);
                    std::memcpy(b.in.data() + k, &f, 4);
                }
            }
            const int32_t ra = dirty.process(&a.input, &a.output);
            ASSERT_EQ(ra, fresh.process(&b.input, &b.output)) << shape.what << ", call " << call;
            ASSERT_EQ(a.output.size, b.output.size) << shape.what << ", call " << call;
            // The whole capacity is compared and not just output.size bytes. Both buffers started
            // with the same fill, so stray noise behind the produced samples would show up too.
            EXPECT_EQ(a.out.contents(), b.out.contents()) << shape.what << ", call " << call;
        }
    }
}

// The array behind the frames has 4 bytes, so the test depends on the engine refusing the sizes
// before it reads any input.
TEST(AudioWork, InputTooLargeForTheSizeRuleIsRefusedFirst) {
    fake_companion::reset();
    AudioEngine engine(0);
    const uint64_t before = fake_companion::allocationCount();
    uint8_t byte[4] = {};
    // 2^28 is the first size whose sixteenfold no longer fits in 32 bits: it would wrap to 0 and
    // ask for an empty buffer. The largest size would wrap to 0xFFFFFFF0.
    for (uint32_t size : {1u << 28, 0xFFFFFFFFu}) {
        AudioFrame in{AUDIO_FORMAT_S16, byte, size, 0, 8000};
        AudioFrame out{AUDIO_FORMAT_S16, byte, 4, 0, 8000};
        EXPECT_EQ(engine.process(&in, &out), RESULT_UNSUPPORTED);
        EXPECT_EQ(out.size, 4u);
    }
    EXPECT_EQ(fake_companion::allocationCount(), before);
}

// Runs the same scheme for both allocations the engine makes: fail one, check that pointers and
// sizes agree with what is still held, then repeat and expect a normal start.
TEST(AudioMemory, EveryFailedAllocationIsReportedAndRetried) {
    std::vector<int16_t> samples(882, 10);
    for (const bool converter : {false, true}) {
        SCOPED_TRACE(converter ? "converter block" : "work buffer");
        fake_companion::reset();
        AudioEngine engine(0);
        if (converter) {
            // A large work buffer first, then a block, then the failure of a
            // larger block, then a configuration smaller than both.
            Call wide(bytesOf(std::vector<int16_t>(4000)), AUDIO_FORMAT_S16, 0, 0, 8000);
            ASSERT_EQ(engine.process(&wide.input, &wide.output), RESULT_OK);
            Call big(bytesOf(std::vector<int16_t>(1920)), AUDIO_FORMAT_S16, 0, 0, 4000, 48000, 8000);
            ASSERT_EQ(engine.process(&big.input, &big.output), RESULT_NEED_MORE_INPUT);
            // 1920 samples with a reach of 52 need 6 * 1920 + 4 * 52 + 128 = 11856 bytes.
            ASSERT_EQ(engine.resamplerMemory().blockSize, 11856u);
        }
        fake_companion::failAllocations(0, 1);
        Call a(bytesOf(samples), AUDIO_FORMAT_S16, 0, 0, 4000, 44100, converter ? 48000 : 44100);
        if (converter) {
            // The work buffer (already large enough) needs none: the block does.
            std::vector<int16_t> bigger(3000, 1);
            // 3000 samples are 6000 bytes and need a work buffer of 96000, below the 128000 left
            // by the wide call. The block needs 6 * 3000 + 4 * 17 + 128 = 18196 bytes, more than
            // 11856, so the one failing allocation hits the block.
            Call b(bytesOf(bigger), AUDIO_FORMAT_S16, 0, 0, 8000, 48000, 44100);
            EXPECT_EQ(engine.process(&b.input, &b.output), RESULT_NO_MEMORY);
            EXPECT_EQ(b.output.size, 8000u);
            EXPECT_EQ(engine.resamplerMemory().block, nullptr);
            EXPECT_EQ(engine.resamplerMemory().blockSize, 0u) << "no size recorded without a block";
            EXPECT_EQ(engine.resampler(), nullptr);
            EXPECT_NE(engine.work(), nullptr) << "the work buffer stays";
        } else {
            EXPECT_EQ(engine.process(&a.input, &a.output), RESULT_NO_MEMORY);
            EXPECT_EQ(engine.work(), nullptr);
            EXPECT_EQ(engine.workCapacity(), 0u);
            EXPECT_EQ(a.output.size, 4000u);
        }
        // What remains after the failure is the work buffer in the converter case and nothing in
        // the other, so the old block was released and not lost.
        EXPECT_EQ(fake_companion::liveBlocks(), converter ? 1u : 0u);
        // The next call, smaller or not, sets everything up again.
        const int32_t expected = converter ? RESULT_NEED_MORE_INPUT : RESULT_OK;
        EXPECT_EQ(engine.process(&a.input, &a.output), expected);
        if (converter) {
            EXPECT_NE(engine.resamplerMemory().block, nullptr);
            // 882 samples with a reach of 17 need 5488 bytes. A stale size of 11856 would have
            // made this smaller block look already present, with no memory behind it.
            EXPECT_EQ(engine.resamplerMemory().blockSize, 5488u);
            EXPECT_EQ(engine.process(&a.input, &a.output), RESULT_OK);
            EXPECT_EQ(a.output.size, 1920u);
        }
    }
}

// reset() frees what the engine holds, as VideoEngine::reset() does, and the
// engine then serves a new stream from the start.
TEST(AudioMemory, ResetFreesTheBlockThenTheWorkBuffer) {
    fake_companion::reset();
    {
        AudioEngine engine(0);
        Call a(bytesOf(std::vector<int16_t>(882 * 2)), AUDIO_FORMAT_S16, 2, 2, 8000, 44100, 48000);
        ASSERT_EQ(engine.process(&a.input, &a.output), RESULT_NEED_MORE_INPUT);
        // The addresses are noted before reset() clears them, so the log can be matched against
        // them afterwards.
        const void* block = engine.resamplerMemory().block;
        const void* work = engine.work();
        // Clears the log of the set-up, which leaves the frees of engine.reset() as its contents.
        fake_companion::reset();
        engine.reset();
        const auto calls = fake_companion::calls();
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[0].op, Op::Free);
        EXPECT_EQ(calls[0].ptr, block);
        EXPECT_EQ(calls[1].op, Op::Free);
        EXPECT_EQ(calls[1].ptr, work);
        // Two frees released both channel states and the work buffer, so the states of a stereo
        // stream share one block. Neither may be used once that block is gone.
        EXPECT_EQ(engine.resampler(0), nullptr);
        EXPECT_EQ(engine.resampler(1), nullptr);
        EXPECT_EQ(engine.work(), nullptr);
        EXPECT_EQ(engine.workCapacity(), 0u);
        EXPECT_EQ(engine.resamplerMemory().blockSize, 0u);
        EXPECT_EQ(engine.cachedConfig().sampleCount, 0u);
        EXPECT_EQ(fake_companion::liveBlocks(), 0u);
        // Needing more input shows that the samples held before the reset are gone; the second
        // call then produces output as in a new stream.
        EXPECT_EQ(engine.process(&a.input, &a.output), RESULT_NEED_MORE_INPUT);
        EXPECT_EQ(engine.process(&a.input, &a.output), RESULT_OK);
    }
    // Checked outside the inner scope, after the engine's destructor has run and given back what
    // the last two calls allocated.
    EXPECT_EQ(fake_companion::liveBlocks(), 0u);
}

// A steady stream allocates nothing and sets nothing up: each call copies the
// input into the work buffer, and nothing else.
TEST(AudioMemory, SteadyStreamAllocatesNothing) {
    for (const uint32_t mode : {CHANNEL_MODE_MONO_LEFT, CHANNEL_MODE_STEREO}) {
        AudioEngine engine;
        std::vector<int16_t> samples(mode == CHANNEL_MODE_STEREO ? 1764 : 882, 5);
        std::vector<int16_t> out(4000);
        AudioFrame in{AUDIO_FORMAT_S16, samples.data(), uint32_t(samples.size() * 2), mode, 44100};
        AudioFrame o{AUDIO_FORMAT_S16, out.data(), 8000, mode, 48000};
        // This call does the set-up, so it stays outside the figures taken below.
        engine.process(&in, &o);
        fake_companion::reset();
        const uint64_t allocations = fake_companion::allocationCount();
        const uint64_t setups = engine.setupCount();
        for (int call = 0; call < 200; ++call) {
            // A successful call stores the bytes produced in size. Without this line the next mono
            // call would offer 1920 bytes where the converter asks for 1940, and would be refused.
            o.size = 8000;
            const int32_t r = engine.process(&in, &o);
            ASSERT_TRUE(r == RESULT_OK || r == RESULT_NEED_MORE_INPUT);
        }
        EXPECT_EQ(fake_companion::allocationCount(), allocations);
        EXPECT_EQ(engine.setupCount(), setups);
        const auto calls = fake_companion::calls();
        // One copy per call, where calls at equal rates log two: the converted samples reach the
        // output without a copy at the end.
        ASSERT_EQ(calls.size(), 200u);
        for (const auto& call : calls) {
            ASSERT_EQ(call.op, Op::Copy);
            ASSERT_EQ(call.ptr, engine.work());
        }
    }
}

}  // namespace
}  // namespace vantrel
