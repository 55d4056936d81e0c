#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "audio/audio_engine.h"
#include "audio/kernels/audio_kernels.h"
#include "audio/resampler.h"
#include "audio/wing_tables.h"
#include "platform/cpu.h"
#include "support/guarded_buffer.h"
#include "support/kernel_variants.h"
#include "support/resampler_converter.h"
#include "support/test_random.h"

namespace vantrel {
namespace {

// Everything of a state but its pointers, and the samples it holds.
std::vector<uint32_t> snapshot(const ResamplerState& s) {
    std::vector<uint32_t> v = {s.stagedCount, s.windowFill, s.windowLength, s.time,      s.timeStep,
                               s.filterStep,  s.gain,       s.reach,        s.blockTime, s.downsampling};
    for (uint32_t k = 0; k < s.stagedCount; ++k) v.push_back(uint16_t(s.staging[k]));
    for (uint32_t k = 0; k < s.windowFill; ++k) v.push_back(uint16_t(s.window[k]));
    return v;
}

void fillSamples(test_random::Rng& rng, int16_t* p, uint32_t n) {
    // Mostly noise; now and then full-scale runs, which drive the sum past
    // 16 bits, and silence.
    const uint32_t kind = rng.below(8);
    for (uint32_t k = 0; k < n; ++k) {
        if (kind == 0) {
            p[k] = (rng.next() & 1) ? 32767 : -32768;
        } else if (kind == 1) {
            p[k] = 0;
        } else {
            p[k] = int16_t(rng.next());
        }
    }
}

struct RatePair {
    uint32_t in, out;
};

std::vector<RatePair> ratePairs() {
    const uint32_t rates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000, 8001, 47999, 31337};
    std::vector<RatePair> pairs;
    for (uint32_t a : rates)
        for (uint32_t b : rates)
            if (a != b) pairs.push_back({a, b});
    return pairs;
}

// calls calls of config through variant and through the reference, with
// the same random input: the same status, count, bytes and state each time.
void expectSameAsReference(const AudioKernelVariant& variant, const ResamplerConfig& config, test_random::Rng& rng,
                           uint32_t calls) {
    const uint32_t n = config.sampleCount;
    Converter reference(config), fast(config, &variant.kernels);
    ASSERT_TRUE(reference.ready() && fast.ready());
    // The variant's own loop runs: the table covers the configuration.
    ASSERT_TRUE(!variant.kernels.usesPhaseTable() || (fast.table->usable && fast.filter != resamplerFilter_c));
    const uint32_t outBytes = reference.config.outputBytes;
    std::vector<int16_t> in(n);
    std::vector<int16_t> refOut(outBytes / 2);
    for (uint32_t call = 0; call < calls; ++call) {
        fillSamples(rng, in.data(), n);
        // An odd address for the variant's output, framed by guards.
        GuardedBuffer out(outBytes, 1 + (call & 1));
        ResamplerCall a{in.data(), refOut.data(), 0};
        ResamplerCall b{in.data(), reinterpret_cast<int16_t*>(out.data()), 0};
        const uint32_t ra = resamplerProcess(reference.state, &a);
        const uint32_t rb = fast.process(&b);
        ASSERT_TRUE(ra == RESAMPLER_OK || ra == RESAMPLER_NEED_INPUT) << "call " << call;
        ASSERT_EQ(ra, rb) << "call " << call;
        ASSERT_EQ(a.producedCount, b.producedCount) << "call " << call;
        ASSERT_EQ(std::memcmp(refOut.data(), out.data(), size_t(a.producedCount) * 2), 0) << "call " << call;
        ASSERT_TRUE(out.guardsIntact()) << "call " << call;
        ASSERT_EQ(snapshot(*reference.state), snapshot(*fast.state)) << "call " << call;
    }
}

TEST(AudioKernelsExhaustive, EveryVariantMatchesTheReference) {
    const uint32_t counts[] = {1, 7, 16, 17, 53, 160, 441, 882, 960, 1023};
    test_random::Rng rng(4242);
    for (const AudioKernelVariant& variant : runnableVariants(AUDIO_KERNEL_LEVELS, "converter kernels")) {
        if (!variant.adds.planResamplerFilter && !variant.adds.moveSamples) continue;
        int pairIndex = 0;
        for (const RatePair& pair : ratePairs()) {
            const uint32_t n = counts[pairIndex++ % 10];
            SCOPED_TRACE(testing::Message() << variant.name << " " << pair.in << " -> " << pair.out << " by " << n);
            // About 40000 input samples a pair, at least 40 calls.
            expectSameAsReference(variant, {RESAMPLER_MODE_SMALL, n, pair.in, pair.out, 0, 0}, rng,
                                  std::max(40u, 40000u / n));
            if (HasFatalFailure()) return;
        }
    }
}

// The whole-step pairs (every output on the same phase, 48000 to 8000,
// 16000 and 24000) have loops of their own in eight-output steps: runs of
// every length modulo eight, and the engine's 960.
TEST(AudioKernels, WholeStepRunsOfEveryLength) {
    test_random::Rng rng(977);
    for (const AudioKernelVariant& variant : runnableVariants(AUDIO_KERNEL_LEVELS, "converter kernels", true)) {
        if (!variant.adds.planResamplerFilter) continue;
        for (uint32_t out : {8000u, 16000u, 24000u}) {
            const uint32_t ratio = 48000 / out;
            std::vector<uint32_t> counts{960};
            // Outputs a run: ceil(n / ratio), through 24 to 40.
            for (uint32_t outputs = 24; outputs <= 40; ++outputs) counts.push_back(outputs * ratio - ratio / 2);
            for (uint32_t n : counts) {
                SCOPED_TRACE(testing::Message() << variant.name << " 48000 -> " << out << " by " << n);
                expectSameAsReference(variant, {RESAMPLER_MODE_SMALL, n, 48000, out, 0, 0}, rng, 24);
                if (HasFatalFailure()) return;
            }
        }
    }
}

TEST(AudioKernels, SelectionFollowsTheMask) {
    EXPECT_EQ(selectAudioKernels(0).planResamplerFilter, planResamplerFilter_c);
#if defined(__i386__) || defined(__x86_64__)
    EXPECT_EQ(selectAudioKernels(CPU_SSE2).planResamplerFilter, planResamplerFilter_sse2);
    EXPECT_EQ(selectAudioKernels(CPU_ALL).planResamplerFilter, planResamplerFilter_avx2);
    EXPECT_EQ(selectAudioKernels(CPU_AVX2 | CPU_SSE2).planResamplerFilter, planResamplerFilter_avx2);
    EXPECT_EQ(selectAudioKernels(CPU_AVX2 | CPU_SSE2).splitStereo, splitStereo_sse2) << "inherited from SSE2";
    EXPECT_EQ(AudioEngine(CPU_SSE2).kernels().planResamplerFilter, planResamplerFilter_sse2);
#if defined(__i386__)
    // 32-bit x86 runs 48000 to 8000 through a loop of its own, chosen when
    // the converter is set up (only planned here, not run).
    const AudioKernels avx2 = selectAudioKernels(CPU_SSE2 | CPU_AVX2);
    EXPECT_EQ(Converter({RESAMPLER_MODE_SMALL, 960, 48000, 8000, 0, 0}, &avx2).filter, resamplerFilterFolded80_avx2);
    EXPECT_NE(Converter({RESAMPLER_MODE_SMALL, 960, 48000, 16000, 0, 0}, &avx2).filter, resamplerFilterFolded80_avx2);
#endif
#elif defined(__aarch64__)
    EXPECT_EQ(selectAudioKernels(CPU_NEON).planResamplerFilter, planResamplerFilter_neon);
    EXPECT_EQ(selectAudioKernels(CPU_NEON).moveSamples, moveSamples_c) << "inherited from the reference";
    EXPECT_EQ(AudioEngine(CPU_NEON).kernels().planResamplerFilter, planResamplerFilter_neon);
#endif
    // The engine fixes its filter when it sets the converter up; the first
    // call only stages its samples, so no kernel runs here.
    for (const AudioKernelVariant& variant : runnableVariants(AUDIO_KERNEL_LEVELS, "converter kernels", true)) {
        AudioEngine engine(variant.requiredFlags);
        EXPECT_EQ(engine.filter(), resamplerFilter_c) << variant.name << ": nothing configured yet";
        std::vector<int16_t> in(882, 100), out(2000);
        AudioFrame i{AUDIO_FORMAT_S16, in.data(), 882 * 2, CHANNEL_MODE_MONO_LEFT, 44100};
        AudioFrame o{AUDIO_FORMAT_S16, out.data(), 4000, CHANNEL_MODE_MONO_LEFT, 48000};
        ASSERT_EQ(engine.process(&i, &o), RESULT_NEED_MORE_INPUT);
        EXPECT_EQ(engine.filter(), variant.kernels.planResamplerFilter(*engine.resampler(), engine.phaseTable()))
            << variant.name;
        EXPECT_EQ(engine.filter() != resamplerFilter_c, variant.kernels.usesPhaseTable()) << variant.name;
    }
}

// The stereo split and merge of every variant against the reference: every
// frame count up to 40 (each tail of the eight-frame step) and a long run,
// outputs at odd addresses framed by guards.
TEST(AudioKernels, StereoSplitAndMergeMatchTheReference) {
    test_random::Rng rng(4343);
    std::vector<uint32_t> counts;
    for (uint32_t n = 0; n <= 40; ++n) counts.push_back(n);
    counts.push_back(1003);
    for (const AudioKernelVariant& variant : runnableVariants(AUDIO_KERNEL_LEVELS, "stereo kernels")) {
        if (!variant.adds.splitStereo && !variant.adds.mergeStereo) continue;
        for (const uint32_t n : counts) {
            SCOPED_TRACE(testing::Message() << variant.name << ", " << n << " frames");
            const std::vector<uint8_t> interleaved = rng.bytes(4 * size_t(n) + 1);
            std::vector<int16_t> in(2 * size_t(n) + 1);
            std::memcpy(in.data(), interleaved.data(), 4 * size_t(n));
            std::vector<int16_t> wantLeft(n + 1), wantRight(n + 1);
            splitStereo_c(in.data(), wantLeft.data(), wantRight.data(), n);
            GuardedBuffer left(2 * size_t(n), 2), right(2 * size_t(n), 6);
            variant.kernels.splitStereo(in.data(), reinterpret_cast<int16_t*>(left.data()),
                                        reinterpret_cast<int16_t*>(right.data()), n);
            ASSERT_TRUE(left.guardsIntact() && right.guardsIntact());
            ASSERT_EQ(std::memcmp(left.data(), wantLeft.data(), 2 * size_t(n)), 0);
            ASSERT_EQ(std::memcmp(right.data(), wantRight.data(), 2 * size_t(n)), 0);
            // Merging the halves gives the interleaved frames back.
            GuardedBuffer out(4 * size_t(n), 1 + n % 3);
            variant.kernels.mergeStereo(wantLeft.data(), wantRight.data(), out.data(), n);
            ASSERT_TRUE(out.guardsIntact());
            ASSERT_EQ(std::memcmp(out.data(), interleaved.data(), 4 * size_t(n)), 0);
        }
    }
}

// The converter's moves of every variant against the reference: every
// length up to 140 (each tail of each step) and a long one, into a separate
// buffer and within one buffer to every nearby lower address, as the window
// and the staging area move their kept samples to their fronts.
TEST(AudioKernels, SampleMovesMatchTheReference) {
    test_random::Rng rng(4444);
    std::vector<uint32_t> counts;
    for (uint32_t n = 0; n <= 140; ++n) counts.push_back(n);
    counts.push_back(1931);
    for (const AudioKernelVariant& variant : runnableVariants(AUDIO_KERNEL_LEVELS, "sample moves")) {
        if (!variant.adds.moveSamples) continue;
        for (const uint32_t n : counts) {
            SCOPED_TRACE(testing::Message() << variant.name << ", " << n << " samples");
            const std::vector<uint8_t> src = rng.bytes(2 * size_t(n) + 140);
            GuardedBuffer apart(2 * size_t(n), 2 * (n % 32));
            variant.kernels.moveSamples(reinterpret_cast<int16_t*>(apart.data()),
                                        reinterpret_cast<const int16_t*>(src.data() + 2 * (n % 3)), n);
            ASSERT_TRUE(apart.guardsIntact());
            ASSERT_EQ(std::memcmp(apart.data(), src.data() + 2 * (n % 3), 2 * size_t(n)), 0);
            for (uint32_t distance : {1u, 2u, 7u, 8u, 15u, 16u, 17u, 31u, 33u, 64u}) {
                std::vector<int16_t> want(n + distance);
                std::memcpy(want.data(), src.data(), 2 * want.size());
                moveSamples_c(want.data(), want.data() + distance, n);
                GuardedBuffer within(2 * (size_t(n) + distance), 2 * (distance % 16));
                std::memcpy(within.data(), src.data(), within.size());
                int16_t* base = reinterpret_cast<int16_t*>(within.data());
                variant.kernels.moveSamples(base, base + distance, n);
                ASSERT_TRUE(within.guardsIntact()) << "distance " << distance;
                ASSERT_EQ(std::memcmp(within.data(), want.data(), within.size()), 0) << "distance " << distance;
            }
        }
    }
}

// The filter sums in 32 bits: for every table step the engine's rates give,
// the largest sum times the gain stays below 2^31, and the padded rows stay
// inside the window.
TEST(AudioKernels, SumsFitThirtyTwoBits) {
    for (uint32_t m = 42; m <= 256; ++m) {
        const uint32_t gain = m == 256 ? 12471 : (12471 * (m + 1) + 255) / 256;
        int64_t worst = 0;
        for (uint32_t key = 0; key <= m; ++key) {
            int64_t sum = 0;
            for (uint32_t h = key; h < SMALL_WING_LENGTH; h += m) sum += 2 * std::abs(SMALL_WING[h]) + 1;
            worst = std::max(worst, sum);
        }
        // Left and right wings of one output: two rows at most this large.
        EXPECT_LT((2 * worst / 4 + 1) * gain, int64_t(1) << 31) << m;
    }
}

// The term rows hold, for every coefficient c, a = 2c - 32768s and the
// whole rows s = (c >= 16384); the rounding multiply (a * x + 16384) >> 15
// plus s * x must be the reference's (c * x + 8192) >> 14 for every sample,
// and the fold groups' products must add within 16 bits.  Checked in plain
// arithmetic, so on any processor.
TEST(AudioKernels, TermRowsGiveEveryTermExactly) {
    const int32_t samples[] = {-32768, -32767, -16385, -2, -1, 0, 1, 2, 8191, 16384, 32766, 32767};
    for (uint32_t out : {8000u, 11025u, 16000u, 22050u, 32000u, 44100u, 47999u, 48000u}) {
        SCOPED_TRACE(out);
        Converter c({RESAMPLER_MODE_SMALL, 960, out == 48000 ? 44100u : 48000u, out, 0, 0});
        ASSERT_TRUE(c.ready() && c.table->usable);
        const ResamplerPhaseTable& t = *c.table;
        const uint32_t entries = 2 * t.keyCount * t.rowLength;
        for (uint32_t j = 0; j < entries; ++j) {
            const int32_t coefficient = t.coefficients[j];
            const int32_t a = t.terms[j], whole = t.wholes[j];
            const uint32_t group = j % t.rowLength / 16;
            ASSERT_TRUE(whole == 0 || (whole == 1 && group - t.wholeFirst < t.wholeGroups)) << j;
            for (int32_t x : samples) {
                const int32_t product = (a * x + 16384) >> 15;
                ASSERT_TRUE(product >= -32768 && product <= 32767) << j << " " << x;
                ASSERT_EQ(product + whole * x, (coefficient * x + 8192) >> 14) << j << " " << x;
            }
        }
        for (uint32_t r = 0; r < 2 * t.keyCount; ++r)
            for (uint32_t lane = 0; lane < 16; ++lane) {
                int32_t folded = 0;
                for (uint32_t g = 0; g < t.rowLength / 16 && g < 32; ++g)
                    if (t.foldMask >> g & 1) folded += std::abs(t.terms[r * t.rowLength + 16 * g + lane]);
                ASSERT_LE(folded, 32767) << "row " << r << " lane " << lane;
            }
    }
}

// Every table step of the engine's rates fits the phase table, so the fast
// kernels never fall back to the reference there.
TEST(AudioKernels, PhaseTableCoversTheEnginesRates) {
    for (uint32_t out = 8000; out <= 48000; out += 37) {
        const ResamplerConfig config{RESAMPLER_MODE_SMALL, 64, 48000, out, 0, 0};
        Converter c(config);
        ASSERT_TRUE(c.state);
        ASSERT_TRUE(c.table->usable) << out;
    }
}

}  // namespace
}  // namespace vantrel
