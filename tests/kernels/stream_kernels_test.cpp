/*
 * Checks each stream kernel variant the machine can run against the plain C reference function for
 * the same job: filtering, wing filtering, splitting, merging and finishing. Each test draws
 * random inputs, runs the reference first, then the variant on the same inputs, and requires equal
 * output. Overruns are looked for with sentinel elements after vector outputs and with guard
 * checks on the guarded buffers. Within a test one generator feeds all variants, so adding or
 * dropping a draw or a variant shifts the inputs of later cases.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "audio/kernels/stream_kernels.h"
#include "audio/stream/stream_filter.h"
#include "support/guarded_buffer.h"
#include "support/kernel_variants.h"
#include "support/test_random.h"

namespace vantrel {
namespace {

// Full-scale samples whose signs follow a row's taps drive the sums to the
// bound the set-up allows; noise and silence for the rest.
void fillWindow(test_random::Rng& rng, int16_t* x, size_t n) {
    // Drawn once per window, so a window is wholly full-scale with random signs (0), wholly silent
    // (1) or wholly noise (2 and 3, half the calls).
    const uint32_t kind = rng.below(4);
    for (size_t k = 0; k < n; ++k)
        x[k] = kind == 0 ? ((rng.next() & 1) ? 32767 : -32768) : kind == 1 ? 0 : int16_t(rng.next());
}

TEST(StreamKernels, FilterMatchesTheReference) {
    test_random::Rng rng(31);
    // Real tables (what the streams run, their sums at the bound) and rows of
    // random coefficients within the set-up's limits.
    const struct { uint32_t num, den; } pairs[] = {{147, 160}, {160, 147}, {24, 1}, {1, 24}, {191999, 192000}, {3, 1}};
    for (const auto& p : pairs) {
        // One set of tables per ratio serves all variants and rounds. A failed ASSERT leaves the
        // whole test, so the ratios after it don't run.
        StreamFilterPlan plan{};
        ASSERT_TRUE(planStreamFilter(p.num, p.den, &plan));
        const size_t entries = std::min<size_t>(size_t(plan.phaseCount) * plan.rowLength, STREAM_FILTER_CAPACITY);
        GuardedBuffer hiBuf(entries * 2), loBuf(entries * 2);
        int16_t* hi = reinterpret_cast<int16_t*>(hiBuf.data());
        int16_t* lo = reinterpret_cast<int16_t*>(loBuf.data());
        ASSERT_TRUE(buildStreamFilter(p.num, p.den, plan, hi, lo));
        for (const StreamKernelVariant& v : runnableVariants(STREAM_KERNEL_LEVELS, "stream filter")) {
            // A level that adds no filter of its own has nothing new to test here.
            if (!v.adds.filter) continue;
            for (uint32_t round = 0; round < 6; ++round) {
                // At least one tap, because taps[0] is read below without a check.
                const uint32_t count = 1 + rng.below(37);
                // Starts go up to 63, so the last sample a row touches is 63 + rowLength - 1,
                // which is inside the window. With 16 taps that is index 78 of 80.
                const uint32_t windowLength = plan.rowLength + 64;
                // Odd addresses: the window is read at any sample.
                GuardedBuffer windowBuf(windowLength * 2, 2 * rng.below(16));
                int16_t* window = reinterpret_cast<int16_t*>(windowBuf.data());
                fillWindow(rng, window, windowLength);
                std::vector<StreamTap> taps(count);
                for (StreamTap& t : taps) t = StreamTap{rng.below(64), rng.below(plan.phaseCount)};
                // Every other round the streams' pattern: starts that repeat
                // (an upsampler's phases of one sample) or step by one.
                if (round & 1)
                    for (uint32_t k = 1; k < count; ++k)
                        taps[k].start = std::min(taps[k - 1].start + (rng.below(3) == 0), 63u);
                // Now and then the signs of one row, at full scale.
                if (rng.below(2)) {
                    // Each sample takes the sign of its hi coefficient, so no hi product is
                    // negative and none cancels another: a hi of -5 meets -32768 and gives
                    // +163840. The first tap's start is the one the pattern above leaves alone,
                    // and the other taps read the same altered window.
                    const StreamTap t = taps[0];
                    for (uint32_t j = 0; j < plan.rowLength; ++j)
                        window[t.start + j] = hi[size_t(t.row) * plan.rowLength + j] < 0 ? -32768 : 32767;
                }
                // The extra element of got is a sentinel: a kernel that stores one result too many
                // changes it.
                std::vector<int32_t> want(count), got(count + 1, 0x55555555);
                streamFilter_c(window, hi, lo, plan.rowLength, plan.loShift, taps.data(), count, want.data());
                v.kernels.filter(window, hi, lo, plan.rowLength, plan.loShift, taps.data(), count, got.data());
                EXPECT_EQ(got[count], 0x55555555) << v.name;
                // Drops the sentinel so that both vectors have count elements; otherwise they
                // could never compare equal.
                got.resize(count);
                EXPECT_EQ(got, want) << v.name << " " << p.num << "/" << p.den << " count " << count;
                // These three are inputs, so this catches writes around buffers the kernel should
                // only read.
                EXPECT_TRUE(windowBuf.guardsIntact() && hiBuf.guardsIntact() && loBuf.guardsIntact());
            }
        }
    }
}

TEST(StreamKernels, WingFilterMatchesTheReference) {
    // Rows of any 16-bit coefficients (the interpolated wing stays within
    // them), up to 320 taps as at 192 to 8 kHz; full-scale windows too.
    test_random::Rng rng(34);
    for (const StreamKernelVariant& v : runnableVariants(STREAM_KERNEL_LEVELS, "stream wing filter", true)) {
        if (!v.adds.wingFilter) continue;
        for (uint32_t rowLength : {16u, 32u, 80u, 320u}) {
            const uint32_t rowCount = 1 + rng.below(5);
            GuardedBuffer rowsBuf(size_t(rowCount) * rowLength * 2);
            int16_t* rows = reinterpret_cast<int16_t*>(rowsBuf.data());
            for (size_t i = 0; i < size_t(rowCount) * rowLength; ++i)
                rows[i] = rng.below(4) == 0 ? 32767 : int16_t(rng.next());
            const uint32_t windowLength = rowLength + 64;
            GuardedBuffer windowBuf(windowLength * 2, 2 * rng.below(16));
            int16_t* window = reinterpret_cast<int16_t*>(windowBuf.data());
            fillWindow(rng, window, windowLength);
            const uint32_t count = 1 + rng.below(37);
            std::vector<StreamTap> taps(count);
            for (StreamTap& t : taps) t = StreamTap{rng.below(64), rng.below(rowCount)};
            // A gain with which any such row stays within the rule's 31 bits
            // (|sum >> 2| <= rowLength * 2^14), as the real rows and gains do.
            const int32_t gain = 1 + int32_t(rng.below(std::min<uint32_t>(12471, 131071 / rowLength)));
            std::vector<int16_t> want(count), got(count + 1, 0x5555);
            streamWingFilter_c(window, rows, rowLength, gain, taps.data(), count, want.data());
            v.kernels.wingFilter(window, rows, rowLength, gain, taps.data(), count, got.data());
            EXPECT_EQ(got[count], 0x5555) << v.name;
            got.resize(count);
            EXPECT_EQ(got, want) << v.name << " row " << rowLength << " count " << count;
        }
    }
}

TEST(StreamKernels, SplitAndMergeMatchTheReference) {
    test_random::Rng rng(32);
    for (const StreamKernelVariant& v : runnableVariants(STREAM_KERNEL_LEVELS, "stream split", true)) {
        // Both kernels are called below even if the level adds just one, so both entries of
        // v.kernels must be callable.
        if (!v.adds.split && !v.adds.merge16) continue;
        for (uint32_t channels = 1; channels <= 8; ++channels)
            for (uint32_t frames : {0u, 1u, 7u, 8u, 9u, 31u, 100u}) {
                const size_t samples = size_t(frames) * channels;
                // The two spare bytes keep the buffer from being empty at zero frames. The offset
                // is even because the input is read as 16-bit samples.
                GuardedBuffer in(samples * 2 + 2, 2 * rng.below(8));
                rng.fill(in.data(), samples * 2);
                // Each channel has one element beyond its frames, preset to 7. Whole vectors are
                // compared, so a store past the end shows up as a mismatch, also at zero frames.
                std::vector<std::vector<int16_t>> want(channels, std::vector<int16_t>(frames + 1, 7)), got = want;
                int16_t* wantPtr[8];
                int16_t* gotPtr[8];
                for (uint32_t c = 0; c < channels; ++c) {
                    wantPtr[c] = want[c].data();
                    gotPtr[c] = got[c].data();
                }
                streamSplit_c(reinterpret_cast<const int16_t*>(in.data()), channels, frames, wantPtr);
                v.kernels.split(reinterpret_cast<const int16_t*>(in.data()), channels, frames, gotPtr);
                EXPECT_EQ(got, want) << v.name << " split " << channels << " x " << frames;

                // Merge to any address, odd ones included.
                const uint32_t misalign = rng.below(8);
                GuardedBuffer wantOut(samples * 2 + 2, misalign), gotOut(samples * 2 + 2, misalign);
                const int16_t* src[8];
                // Merging starts from the reference's channels, so a wrong split can't also upset
                // the merge check.
                for (uint32_t c = 0; c < channels; ++c) src[c] = want[c].data();
                streamMerge16_c(src, channels, frames, wantOut.data());
                v.kernels.merge16(src, channels, frames, gotOut.data());
                EXPECT_EQ(std::memcmp(gotOut.data(), wantOut.data(), samples * 2), 0)
                    << v.name << " merge " << channels << " x " << frames;
                EXPECT_TRUE(gotOut.guardsIntact() && in.guardsIntact());
            }
    }
}

TEST(StreamKernels, FinishMatchesTheReference) {
    // Values across the whole range the set-up allows, both limits hit.
    test_random::Rng rng(33);
    for (const StreamKernelVariant& v : runnableVariants(STREAM_KERNEL_LEVELS, "stream finish", true)) {
        if (!v.adds.finish16) continue;
        // Counts on both sides of 8, plus 63, exercise leftovers after whole blocks; zero must
        // write nothing.
        for (uint32_t count : {0u, 1u, 7u, 8u, 9u, 63u}) {
            std::vector<int32_t> values(count);
            // The subtraction needs 64 bits: the remainder reaches 3999999999, beyond int32_t. The
            // results run from -2000000000 to 1999999999, which fit.
            for (int32_t& x : values) x = int32_t(int64_t(rng.next() % 4000000000ull) - 2000000000);
            // The output is addressed as bytes, so odd offsets are tried too; both buffers get the
            // same one.
            const uint32_t misalign = rng.below(4);
            GuardedBuffer want(count * 2 + 2, misalign), got(count * 2 + 2, misalign);
            streamFinish16_c(values.data(), count, want.data());
            v.kernels.finish16(values.data(), count, got.data());
            EXPECT_EQ(std::memcmp(got.data(), want.data(), count * 2), 0) << v.name << " " << count;
            EXPECT_TRUE(got.guardsIntact());
        }
    }
}

}  // namespace
}  // namespace vantrel
