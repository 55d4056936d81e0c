/*
 * These tests check the sample rate converter, both through its own size, init and process
 * functions and through an engine that feeds it a stream. The caller asks for the block size,
 * provides the block, initializes a state inside it and then passes equal batches of samples. The
 * first batch is held back, because output near the end of a batch needs samples from the next
 * one, so a stream starts with a call that gives nothing. Positions count in steps of 1/32768 of
 * an input sample and carry over from call to call. Much of the file follows from that: results
 * must not depend on how a stream is cut into calls, and a refused call must not move the
 * position.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "audio/audio_engine.h"
#include "audio/resampler.h"
#include "audio/wing_tables.h"
#include "platform/cpu.h"
#include "support/fake_companion.h"
#include "support/guarded_buffer.h"
#include "support/resampler_converter.h"
#include "support/test_random.h"

namespace vantrel {
namespace {

// The expected figures for one rate pair and batch size. timeStep is the rate ratio in units of
// 1/32768, rounded: 44100 / 48000 gives 30105.6, hence 30106. outputBytes leaves room for ten
// samples more than the ratio gives: 882 samples become 960, so it is 2 * 970 = 1940.
struct SetupCase {
    uint32_t inputRate, outputRate, sampleCount;
    uint32_t reach, timeStep, filterStep, gain, blockSize, outputBytes;
};

// blockSize 0: not a figure of interest.
const SetupCase kSetupCases[] = {
    {44100, 48000, 882, 17, 30106, 32768, 12471, 5488, 1940},
    {48000, 44100, 960, 17, 35666, 30080, 11458, 0, 1784},
    {48000, 8000, 960, 52, 196608, 5376, 2079, 6096, 340},
    {8000, 48000, 160, 17, 5461, 32768, 12471, 0, 1940},
    {44100, 8000, 441, 48, 0, 0, 0, 0, 0},
};

// Recomputes the layout of the block and the fixed-point figures for each row. A row whose
// timeStep is 0 gives just the reach and stops there, before a converter is built.
TEST(ResamplerSetup, FiguresOfTheRatePairs) {
    for (const SetupCase& c : kSetupCases) {
        SCOPED_TRACE(testing::Message() << c.inputRate << " -> " << c.outputRate);
        // The figures agree with 10 + 7 * ratio cut to an integer, with the ratio taken as at
        // least 1: upsampling gives 17, 48000 to 8000 gives 10 + 42 = 52, and 44100 to 8000 gives
        // 48.6, hence 48.
        EXPECT_EQ(filterReach(RESAMPLER_MODE_SMALL, c.inputRate, c.outputRate), c.reach);
        if (c.timeStep == 0) continue;
        Converter converter({RESAMPLER_MODE_SMALL, c.sampleCount, c.inputRate, c.outputRate, 0, 0});
        ASSERT_EQ(converter.sizeStatus, RESAMPLER_OK);
        const ResamplerMemory& memory = converter.memory;
        const ResamplerConfig& config = converter.config;
        EXPECT_EQ(memory.alignment, 128u);
        // The window takes sampleCount + 2 * reach samples of 2 bytes, which is 2 * sampleCount +
        // 4 * reach bytes; the rest is for the state and the staged samples. For 882 samples and a
        // reach of 17 the sum is 5292 + 68 + 128 = 5488.
        EXPECT_EQ(memory.blockSize, 6 * c.sampleCount + 4 * c.reach + 128);
        if (c.blockSize) {
            EXPECT_EQ(memory.blockSize, c.blockSize);
        }
        EXPECT_EQ(config.outputBytes, c.outputBytes);
        EXPECT_EQ(config.inputBytes, 2 * c.sampleCount);
        ASSERT_EQ(converter.initStatus, RESAMPLER_OK);
        const ResamplerState* state = converter.state;
        // The state lies at the very start of the block, so freeing or moving the block ends the
        // life of the state too.
        ASSERT_EQ(static_cast<void*>(converter.state), memory.block);
        EXPECT_EQ(state->reach, c.reach);
        EXPECT_EQ(state->timeStep, c.timeStep);
        // When downsampling, the wing is stretched by walking it in smaller steps, kept to
        // multiples of 128: 32768 / 6 is 5461, cut to 42 * 128 = 5376. Upsampling uses the full
        // step of 32768.
        EXPECT_EQ(state->filterStep, c.filterStep);
        // The gain falls with the ratio, because a stretched wing sums more terms: 12471 / 6 is
        // 2078.5, rounded to 2079.
        EXPECT_EQ(state->gain, c.gain);
        // The window begins with reach samples of silence and the position starts just behind
        // them, so the first output lies exactly on the first input sample.
        EXPECT_EQ(state->time, c.reach * 32768);
        EXPECT_EQ(state->windowFill, c.reach);
        EXPECT_EQ(state->windowLength, c.sampleCount + 2 * c.reach);
        EXPECT_EQ(state->coefficients, SMALL_WING);
        EXPECT_EQ(state->window - state->staging, 2 * int(c.sampleCount) + 8);
    }
}

// Both entry points must refuse the same configurations on their own, since init can be called
// with a block that was not sized for its configuration. Marker values in the outputs show whether
// a refused call stored anything.
TEST(ResamplerSetup, Refusals) {
    const ResamplerConfig good{RESAMPLER_MODE_SMALL, 100, 44100, 48000, 0, 0};
    // In the overflow row, 131060 samples and a reach of 17 pass 131072, the number of whole
    // samples a 32-bit position in 1/32768 steps can count. In the linear row, 8000 * 32768 /
    // 0xFFFFFFFF is about 0.06, so the time step would be 0 and the position would stand still.
    struct {
        const char* what;
        ResamplerConfig config;
        uint32_t status;
    } cases[] = {
        {"mode 5", {5, 100, 44100, 48000, 0, 0}, RESAMPLER_ERR_BAD_MODE},
        // The large wing would read 32 samples a side; the reach holds 7.
        {"mode 3", {3, 100, 44100, 48000, 0, 0}, RESAMPLER_ERR_BAD_MODE},
        {"mode 4", {4, 100, 44100, 48000, 0, 0}, RESAMPLER_ERR_BAD_MODE},
        {"input rate 0", {1, 100, 0, 48000, 0, 0}, RESAMPLER_ERR_BAD_RATE},
        {"output rate 0", {1, 100, 44100, 0, 0, 0}, RESAMPLER_ERR_BAD_RATE},
        // Table step 0: the wing walk would never end.
        {"ratio beyond 256", {1, 100, 48000, 100, 0, 0}, RESAMPLER_ERR_BAD_RATE},
        // Ratio 100: reach 710, but 1536 / 2 = 768 terms a side.
        {"filter wider than the reach", {1, 100, 48000, 480, 0, 0}, RESAMPLER_ERR_BAD_RATE},
        {"time register overflow", {1, 131060, 44100, 48000, 0, 0}, RESAMPLER_ERR_TOO_MANY_SAMPLES},
        {"linear, step below one", {0, 100, 8000, 0xFFFFFFFFu, 0, 0}, RESAMPLER_ERR_BAD_RATE},
    };
    for (const auto& c : cases) {
        ResamplerConfig config = c.config;
        ResamplerMemory memory{nullptr, 77, 0};
        EXPECT_EQ(resamplerGetMemorySize(&config, &memory), c.status) << c.what;
        EXPECT_EQ(memory.blockSize, 77u) << c.what;
        // One megabyte is plenty for the rows with small batches, so the status comes from the
        // configuration and not from a short block.
        std::vector<uint8_t> block(1 << 20);
        memory = {block.data(), uint32_t(block.size()), 128};
        // A value that is neither null nor a real state, never dereferenced here: if init stored
        // either a null or a state address, the comparison below would fail.
        ResamplerState* state = reinterpret_cast<ResamplerState*>(&memory);
        EXPECT_EQ(resamplerInit(&c.config, &memory, &state), c.status) << c.what;
        EXPECT_EQ(state, reinterpret_cast<ResamplerState*>(&memory)) << c.what << ": nothing stored";
    }
    ResamplerConfig config = good;
    ResamplerMemory memory{nullptr, 0, 0};
    EXPECT_EQ(resamplerGetMemorySize(nullptr, &memory), RESAMPLER_ERR_NULL_ARG);
    ASSERT_EQ(resamplerGetMemorySize(&config, &memory), RESAMPLER_OK);
    ResamplerState* state = nullptr;
    EXPECT_EQ(resamplerInit(&config, &memory, &state), RESAMPLER_ERR_NO_BUFFER);
    std::vector<uint8_t> block(memory.blockSize);
    // One byte less than the size asked for is enough to be refused, before a state is stored.
    ResamplerMemory small{block.data(), memory.blockSize - 1, 128};
    EXPECT_EQ(resamplerInit(&config, &small, &state), RESAMPLER_ERR_NO_BUFFER) << "block too small";
    memory.block = block.data();
    config.sampleCount = 0;
    EXPECT_EQ(resamplerInit(&config, &memory, &state), RESAMPLER_ERR_NO_SAMPLES);
    EXPECT_EQ(state, nullptr);
    // Error codes come back in place of the reach, so a caller has to rule out a bad mode or rate
    // before using the value as a length.
    EXPECT_EQ(filterReach(5, 8000, 8000), RESAMPLER_ERR_BAD_MODE);
    EXPECT_EQ(filterReach(1, 0, 8000), RESAMPLER_ERR_BAD_RATE);
    // The linear mode keeps a reach of 10 at any of these ratios' steps below the wing modes,
    // which give 52 for the same pair.
    EXPECT_EQ(filterReach(0, 48000, 8000), 10u);
    EXPECT_EQ(filterReach(3, 48000, 8000), 52u);
}

// Checks the call's pointers one after the other and then shows that the refusals left the
// converter at the start of its stream.
TEST(ResamplerProcess, StatusesOfBadCalls) {
    ResamplerCall call{nullptr, nullptr, 0};
    EXPECT_EQ(resamplerProcess(nullptr, &call), RESAMPLER_ERR_NO_STATE);
    Converter converter({RESAMPLER_MODE_SMALL, 100, 44100, 48000, 0, 0});
    ASSERT_TRUE(converter.ready());
    ResamplerState* state = converter.state;
    EXPECT_EQ(resamplerProcess(state, nullptr), RESAMPLER_ERR_NULL_ARG);
    std::vector<int16_t> in(100), out(converter.config.outputBytes / 2);
    call = {in.data(), nullptr, 0};
    EXPECT_EQ(resamplerProcess(state, &call), RESAMPLER_ERR_NO_BUFFER);
    EXPECT_EQ(state->stagedCount, 0u) << "nothing staged by a refused call";
    call = {in.data(), out.data(), 0};
    // Had the refused call staged its samples, this would count as the second batch and return
    // RESAMPLER_OK.
    EXPECT_EQ(resamplerProcess(state, &call), RESAMPLER_NEED_INPUT);
    EXPECT_EQ(resamplerProcess(state, &call), RESAMPLER_OK);
}

// An engine fed a mono 16-bit stream call by call.
class Stream {
public:
    // Keeps one engine for its whole life, so consecutive feed() calls form one stream as long as
    // the count stays the same. With two channels the samples passed in are interleaved.
    Stream(uint32_t inputRate, uint32_t outputRate, uint32_t channels = 1)
        : inputRate_(inputRate), outputRate_(outputRate), channels_(channels) {}
    // Returns the result; the produced samples are appended to output.
    int32_t feed(const std::vector<int16_t>& samples, uint32_t capacity = 0) {
        // A given capacity is in bytes and may be odd; rounding up gives 1939 bytes a vector of
        // 970 samples, so the claimed size always fits. Without one, eight times the input plus 64
        // samples covers the sixfold rate and the converter's ten spare samples.
        std::vector<int16_t> out(capacity ? (capacity + 1) / 2 : 8 * samples.size() + 64, 0x5A5A);
        const uint32_t mode = channels_ == 2 ? CHANNEL_MODE_STEREO : CHANNEL_MODE_MONO_LEFT;
        AudioFrame in{AUDIO_FORMAT_S16, const_cast<int16_t*>(samples.data()), uint32_t(samples.size() * 2), mode,
                      inputRate_};
        const uint32_t size = capacity ? capacity : uint32_t(out.size() * 2);
        AudioFrame o{AUDIO_FORMAT_S16, out.data(), size, mode, outputRate_};
        const int32_t r = engine.process(&in, &o);
        lastSize = o.size;
        // Appends on success alone: after any other result o.size may still be the capacity, and
        // the filler would end up in the stream.
        if (r == RESULT_OK) output.insert(output.end(), out.begin(), out.begin() + o.size / 2);
        return r;
    }
    AudioEngine engine{0};
    std::vector<int16_t> output;
    uint32_t lastSize = 0;

private:
    uint32_t inputRate_, outputRate_, channels_;
};

// Rounding of the time step makes some streams run dry now and then. At 44100 to 48000, 960
// outputs advance 960 * 30106 = 28901760 units while 882 samples supply 28901376, so each call
// uses 384 units too many until a whole call is missing. From 8000 to 48000 the excess is 5141 of
// 5242880 units, which gives the spacing of 1021 calls. 48000 to 8000 is exact and does not drift.
TEST(ResamplerStreamExhaustive, CallsThatNeedMoreInput) {
    struct {
        uint32_t inputRate, outputRate, perCall, calls, produced;
        std::vector<uint32_t> needMore;  // counting calls from 1
    } cases[] = {
        {44100, 48000, 882, 73905, 960, {1, 73901}},
        {8000, 48000, 160, 3000, 961, {1, 920, 1941, 2962}},
        {48000, 8000, 960, 2000, 160, {1}},
        {48000, 44100, 960, 2000, 882, {1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.inputRate << " -> " << c.outputRate);
        AudioEngine engine(0);
        std::vector<int16_t> in(c.perCall, 1000), out(4096);
        std::vector<uint32_t> needMore;
        bool countsRight = true;
        for (uint32_t call = 1; call <= c.calls; ++call) {
            AudioFrame i{AUDIO_FORMAT_S16, in.data(), c.perCall * 2, CHANNEL_MODE_MONO_LEFT, c.inputRate};
            AudioFrame o{AUDIO_FORMAT_S16, out.data(), 8192, CHANNEL_MODE_MONO_LEFT, c.outputRate};
            const int32_t r = engine.process(&i, &o);
            if (r == RESULT_NEED_MORE_INPUT) {
                needMore.push_back(call);
                // A call without output must leave the capacity alone; the frame is rebuilt for
                // each call, so 8192 is what was offered.
                countsRight &= o.size == 8192;
            } else {
                countsRight &= r == RESULT_OK && o.size == 2 * c.produced;
            }
        }
        EXPECT_EQ(needMore, c.needMore);
        EXPECT_TRUE(countsRight) << "every productive call gives " << c.produced << " samples";
        // A stream that runs dry is continued and not set up again, which would lose the samples
        // held.
        EXPECT_EQ(engine.setupCount(), 1u);
    }
}

TEST(ResamplerStream, ConstantInputLevel) {
    Stream s(44100, 48000);
    std::vector<int16_t> in(882, 10000);
    for (int call = 0; call < 20; ++call) s.feed(in);
    // Past the silence the window started with: gain at DC about 0.846.
    ASSERT_GT(s.output.size(), 2000u);
    // The first hundred outputs are skipped because their taps still reach into that silence.
    // After them the level varies slightly with the phase between input samples, hence a band and
    // not one value.
    for (size_t k = 100; k < s.output.size(); ++k) {
        ASSERT_GE(s.output[k], 8457) << k;
        ASSERT_LE(s.output[k], 8493) << k;
    }
}

// The converter asks for its upper bound of 1940 bytes although this call then produces 1920. The
// test must come before the samples are staged, or a repeated call would feed them twice.
TEST(ResamplerStream, OutputSizeTestBeforeAnySampleIsTaken) {
    Stream s(44100, 48000);
    test_random::Rng rng(41);
    std::vector<int16_t> a(882), b(882);
    for (auto& v : a) v = int16_t(rng.next());
    for (auto& v : b) v = int16_t(rng.next());
    Stream reference(44100, 48000);
    reference.feed(a);
    reference.feed(b);
    EXPECT_EQ(s.feed(a, 1940), RESULT_NEED_MORE_INPUT);
    EXPECT_EQ(s.feed(b, 1939), RESULT_BUFFER_TOO_SMALL);
    EXPECT_EQ(s.lastSize, 1939u);
    // The refused call left the converter as it was: repeating it continues
    // the stream.
    EXPECT_EQ(s.feed(b, 1940), RESULT_OK);
    EXPECT_EQ(s.lastSize, 1920u);
    EXPECT_EQ(s.output, reference.output);
}

// The batch size is part of the configuration, so one sample more ends the stream and starts
// another. Going back to 882 is again a change, but it finds a block that is large enough.
TEST(ResamplerStream, ChangeOfCountStartsOver) {
    Stream s(44100, 48000);
    std::vector<int16_t> a(882, 3000), b(883, 3000);
    EXPECT_EQ(s.feed(a), RESULT_NEED_MORE_INPUT);
    EXPECT_EQ(s.feed(a), RESULT_OK);
    EXPECT_EQ(s.feed(b), RESULT_NEED_MORE_INPUT) << "set up again; held samples are lost";
    EXPECT_EQ(s.engine.setupCount(), 2u);
    const void* grown = s.engine.resamplerMemory().block;
    // One sample more costs 6 bytes: 2 in the window and 4 in the rest of the block.
    EXPECT_EQ(s.engine.resamplerMemory().blockSize, 5488u + 6);
    EXPECT_EQ(s.feed(a), RESULT_NEED_MORE_INPUT);
    EXPECT_EQ(s.engine.resamplerMemory().block, grown) << "the larger block is kept";
    EXPECT_EQ(s.engine.resamplerMemory().blockSize, 5488u + 6);
    EXPECT_EQ(s.feed(a), RESULT_OK);
    // The restarted stream equals a fresh one.
    Stream fresh(44100, 48000);
    fresh.feed(a);
    fresh.feed(a);
    // The last 960 samples come from the one productive call after the restart. Equality with a
    // fresh stream shows that nothing of the earlier samples or of the larger block's contents
    // leaks in.
    EXPECT_EQ(std::vector<int16_t>(s.output.end() - 960, s.output.end()), fresh.output);
}

TEST(ResamplerStream, SaturatesInsteadOfWrapping) {
    // Full scale with the signs of the taps around one output instant: the
    // sum before the limit is 40658 (about 44700 at the worst phase when
    // upsampling), far beyond 16 bits.
    for (int sign : {+1, -1}) {
        Stream s(48000, 44100);
        const int16_t with = sign > 0 ? 32767 : -32768, against = sign > 0 ? -32768 : 32767;
        // Output k of the second call lies at input time k * 35666 / 32768
        // within the first call's samples; pick k = 400.
        const uint64_t t = 400ull * 35666;
        // Splits the position into a whole sample and a fraction: 400 * 35666 = 14266400 gives i =
        // 435 and p = 12320. The taps then cover samples 429 to 441, well inside the batch of 960.
        const uint32_t i = uint32_t(t >> 15), p = uint32_t(t & 32767);
        std::vector<int16_t> in(960, 0);
        const uint32_t fs = 30080, q = (32768 - p) & 32767;
        uint32_t pos = (p * fs) >> 15;
        // Walks the left wing from the output instant backwards. pos >> 7 is the table index,
        // starting at 88 and moving by 235 a sample, which gives seven taps before 1536. Each
        // sample takes the sign of its coefficient, so the products all add up in one direction.
        for (uint32_t k = 0; (pos >> 7) < 1536; ++k, pos += fs) in[i - k] = SMALL_WING[pos >> 7] >= 0 ? with : against;
        // The right wing starts at the distance to the next sample, q. If the instant falls
        // exactly on a sample, q is 0 and the next one is a full step away; without this case the
        // centre coefficient would be used twice.
        pos = q ? (q * fs) >> 15 : fs;
        for (uint32_t k = 1; (pos >> 7) < 1535; ++k, pos += fs) in[i + k] = SMALL_WING[pos >> 7] >= 0 ? with : against;
        s.feed(in);
        // The second batch is silent and merely releases the 882 outputs of the first, so
        // output[400] is the instant prepared above.
        s.feed(std::vector<int16_t>(960, 0));
        ASSERT_EQ(s.output.size(), 882u);
        EXPECT_EQ(s.output[400], sign > 0 ? 32767 : -32768);
    }
}

// Runs a sine on the left with silence on the right and compares it with a mono stream of the same
// sine. Any mixing or shared history between the channel states would disturb the silence or the
// equality.
TEST(ResamplerStream, StereoChannelsStayApart) {
    const std::pair<uint32_t, uint32_t> pairs[] = {{44100, 48000}, {48000, 8000}, {8000, 48000}};
    for (const auto& pr : pairs) {
        SCOPED_TRACE(testing::Message() << pr.first << " -> " << pr.second);
        const uint32_t n = pr.first / 50;
        Stream stereo(pr.first, pr.second, 2), mono(pr.first, pr.second, 1);
        uint32_t phase = 0;
        for (int call = 0; call < 6; ++call) {
            std::vector<int16_t> frames(2 * n), left(n);
            // phase goes on across calls, so the sine has no jump at the batch borders.
            for (uint32_t k = 0; k < n; ++k, ++phase) {
                left[k] = int16_t(20000 * std::sin(phase * 2 * 3.141592653589793 * 1000 / pr.first));
                frames[2 * k] = left[k];
                frames[2 * k + 1] = 0;
            }
            const int32_t r = stereo.feed(frames);
            // Both engines must need more input at the same calls; otherwise the streams could not
            // be compared sample by sample.
            EXPECT_EQ(r, mono.feed(left));
            if (r == RESULT_OK) {
                EXPECT_EQ(stereo.lastSize, 2 * mono.lastSize);
            }
        }
        ASSERT_EQ(stereo.output.size(), 2 * mono.output.size());
        bool silent = true, leftSame = true;
        for (size_t k = 0; k < mono.output.size(); ++k) {
            silent &= stereo.output[2 * k + 1] == 0;
            leftSame &= stereo.output[2 * k] == mono.output[k];
        }
        EXPECT_TRUE(silent) << "the silent right channel stays exactly silent";
        EXPECT_TRUE(leftSame) << "the left channel is the mono stream";
    }
}

TEST(ResamplerStream, StereoAndMonoAreDifferentConfigurations) {
    Stream s(44100, 48000, 2);
    std::vector<int16_t> frames(2 * 882, 100);
    EXPECT_EQ(s.feed(frames), RESULT_NEED_MORE_INPUT);
    EXPECT_EQ(s.feed(frames, 2 * 1940 - 1), RESULT_BUFFER_TOO_SMALL) << "twice outputBytes needed";
    EXPECT_EQ(s.feed(frames, 2 * 1940), RESULT_OK);
    EXPECT_EQ(s.lastSize, 4 * 960u);
    // Rate and samples per channel are the same as before, so the number of channels is all that
    // differs between the two configurations.
    AudioFrame in{AUDIO_FORMAT_S16, frames.data(), 882 * 2, CHANNEL_MODE_MONO_LEFT, 44100};
    std::vector<int16_t> out(2000);
    AudioFrame o{AUDIO_FORMAT_S16, out.data(), 4000, CHANNEL_MODE_MONO_LEFT, 48000};
    EXPECT_EQ(s.engine.process(&in, &o), RESULT_NEED_MORE_INPUT) << "mono after stereo sets up again";
    EXPECT_EQ(s.engine.setupCount(), 2u);
}

// Output k of a stream lies at input time k * timeStep / 32768 whatever the
// call size, so calls of any size give the same output stream: calls below
// the reach, and calls beyond 16-bit counts.
TEST(ResamplerStream, SmallAndLargeCallsGiveTheSameStream) {
    struct {
        uint32_t inputRate, outputRate, perCall, calls, referenceCall;
    } cases[] = {
        {44100, 48000, 1, 3000, 441},   {44100, 48000, 5, 1000, 441}, {48000, 8000, 51, 200, 960},
        {48000, 8000, 3, 3000, 960},    {8000, 48000, 16, 300, 160},  {8000, 48000, 70000, 3, 160},
        {44100, 48000, 100000, 3, 882}, {48000, 44100, 17, 500, 960},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.inputRate << " -> " << c.outputRate << " by " << c.perCall);
        // Seeded by the call size, so each row has its own noise but the same in each run.
        test_random::Rng rng(c.perCall);
        std::vector<int16_t> all(size_t(c.perCall) * c.calls);
        for (auto& v : all) v = int16_t(rng.next());
        Stream s(c.inputRate, c.outputRate), reference(c.inputRate, c.outputRate);
        for (uint32_t call = 0; call < c.calls; ++call) {
            const int32_t r = s.feed(std::vector<int16_t>(all.begin() + size_t(call) * c.perCall,
                                                          all.begin() + size_t(call + 1) * c.perCall));
            ASSERT_TRUE(r == RESULT_OK || r == RESULT_NEED_MORE_INPUT) << r;
        }
        // The reference is fed in whole batches of its own size; a remainder at the end is left
        // out, since another count would start its stream over.
        for (size_t k = 0; k + c.referenceCall <= all.size(); k += c.referenceCall)
            reference.feed(std::vector<int16_t>(all.begin() + k, all.begin() + k + c.referenceCall));
        // The two streams hold back different amounts of input, so their lengths differ. The bound
        // below requires at least half of the expected output, which keeps an empty or very short
        // comparison from passing.
        const size_t common = std::min(s.output.size(), reference.output.size());
        ASSERT_GT(common, all.size() * c.outputRate / c.inputRate / 2);
        EXPECT_TRUE(std::equal(s.output.begin(), s.output.begin() + common, reference.output.begin()));
    }
}

// The count differs from the current one, which would normally set the converter up again. A count
// that cannot be served must be refused before the old configuration is given up, unlike the
// change to 883 samples in ChangeOfCountStartsOver.
TEST(ResamplerStream, TooManySamplesRefusedWithStateKept) {
    Stream s(44100, 48000);
    std::vector<int16_t> a(882, 500);
    s.feed(a);
    const ResamplerState* state = s.engine.resampler();
    const uint32_t staged = state->stagedCount;
    std::vector<int16_t> huge(131060, 1);
    EXPECT_EQ(s.feed(huge), RESULT_UNSUPPORTED);
    EXPECT_EQ(s.engine.resampler(), state);
    EXPECT_EQ(state->stagedCount, staged);
    EXPECT_EQ(s.feed(a), RESULT_OK) << "the stream goes on";
}

// Doubling the rate puts each second output halfway between two inputs. With a ramp of 10 per
// sample, output k must be exactly 5 * k, so this mode applies no gain.
TEST(ResamplerStream, LinearModeInterpolates) {
    Converter converter({RESAMPLER_MODE_LINEAR, 100, 8000, 16000, 0, 0});
    ASSERT_TRUE(converter.ready());
    ResamplerState* state = converter.state;
    std::vector<int16_t> in(100), out(converter.config.outputBytes / 2);
    for (int k = 0; k < 100; ++k) in[k] = int16_t(10 * k);
    ResamplerCall call{in.data(), out.data(), 0};
    ASSERT_EQ(resamplerProcess(state, &call), RESAMPLER_NEED_INPUT);
    // Continues the ramp at 1000. Output 199 lies between sample 99 of the first batch, 990, and
    // sample 0 of this one, 1000, and must be 995.
    for (int k = 0; k < 100; ++k) in[k] = int16_t(1000 + 10 * k);
    ASSERT_EQ(resamplerProcess(state, &call), RESAMPLER_OK);
    ASSERT_EQ(call.producedCount, 200u);
    for (int k = 0; k < 200; ++k) ASSERT_EQ(out[k], 5 * k) << k;
}

}  // namespace
}  // namespace vantrel

namespace vantrel {
namespace {

// Fixed streams (not from the run's seed) whose output digests were taken
// on one build: every build and processor must give the same bytes.
TEST(ResamplerStream, SameBytesOnEveryBuild) {
    // The digests stand for exact output bytes, so any change to rounding, tables or the order of
    // operations that alters a sample changes them.
    struct {
        uint32_t format, mode, inputRate, outputRate, perCall;
        uint64_t digest;
    } cases[] = {
        {AUDIO_FORMAT_S16, CHANNEL_MODE_MONO_LEFT, 44100, 48000, 882, 7714802675400197348ull},
        {AUDIO_FORMAT_S16, CHANNEL_MODE_STEREO, 48000, 44100, 960, 14807369536675974763ull},
        {AUDIO_FORMAT_F32, CHANNEL_MODE_MONO_LEFT, 48000, 8000, 960, 11035088973886585567ull},
        {AUDIO_FORMAT_S32, CHANNEL_MODE_STEREO, 8000, 48000, 160, 2235973063399035443ull},
    };
    for (const auto& c : cases) {
        // Runs each stream with no processor features and with all of them against the same
        // digest, so code paths chosen by the processor must agree to the bit.
        for (const uint32_t cpu : {0u, CPU_ALL}) {
            AudioEngine engine(cpu);
            const uint32_t channels = c.mode == CHANNEL_MODE_STEREO ? 2 : 1;
            const uint32_t bytes = c.perCall * channels * (c.format == AUDIO_FORMAT_S16 ? 2 : 4);
            std::vector<uint8_t> in(bytes), out(65536);
            uint64_t digest = 1469598103934665603ull;
            // Restarts for each engine, so both settings receive identical input.
            uint32_t lcg = 1;
            for (int call = 0; call < 50; ++call) {
                for (uint32_t k = 0; k < bytes; k += 2) {
                    lcg = lcg * 1103515245u + 12345u;
                    // The high half is used because the low bits of such a generator repeat after
                    // short periods.
                    const uint16_t v = uint16_t(lcg >> 16);
                    std::memcpy(&in[k], &v, 2);
                }
                if (c.format == AUDIO_FORMAT_F32)
                    for (uint32_t k = 0; k < bytes; k += 4) {
                        int32_t bits;
                        std::memcpy(&bits, &in[k], 4);
                        // Turns the random bits into finite values of at most about 1.22 either
                        // way. Used directly as floats, they would include NaN, infinities and
                        // huge values.
                        const float f = float(bits % 40000) / 32768.0f;
                        std::memcpy(&in[k], &f, 4);
                    }
                AudioFrame i{c.format, in.data(), bytes, c.mode, c.inputRate};
                AudioFrame o{AUDIO_FORMAT_S16, out.data(), uint32_t(out.size()), c.mode, c.outputRate};
                // Calls that need more input add nothing to the digest; they still count, since
                // one more or fewer of them shifts which samples are included.
                if (engine.process(&i, &o) != RESULT_OK) continue;
                // Each byte is mixed in before the multiplication, so the digest depends on the
                // order of the bytes and not just on their values.
                for (uint32_t k = 0; k < o.size; ++k) digest = (digest ^ out[k]) * 1099511628211ull;
            }
            EXPECT_EQ(digest, c.digest) << c.inputRate << " -> " << c.outputRate << " cpu " << cpu;
        }
    }
}

}  // namespace
}  // namespace vantrel
