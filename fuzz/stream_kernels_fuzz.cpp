// Differential target: the audio stream's kernels against their references
// on a fuzzed pair of rates (its real filter table) or fuzzed coefficients
// within the set-up's bounds, fuzzed windows and taps; the split and merge
// on fuzzed channel counts and lengths.  Any difference aborts.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "audio/kernels/stream_kernels.h"
#include "audio/stream/stream_filter.h"
#include "platform/cpu.h"
#include "support/kernel_variants.h"

using namespace vantrel;

namespace {

struct Reader {
    const uint8_t* p;
    size_t n;
    uint32_t take(int bytes) {
        uint32_t v = 0;
        for (int i = 0; i < bytes && n > 0; ++i, ++p, --n) v |= uint32_t(*p) << (8 * i);
        return v;
    }
};

uint32_t gcd(uint32_t a, uint32_t b) { return b ? gcd(b, a % b) : a; }

// Storage aligned as the stream's tables are.
struct Aligned {
    std::vector<int16_t> v;
    int16_t* p;
    explicit Aligned(size_t n) : v(n + 32) {
        p = v.data() + ((32 - (reinterpret_cast<uintptr_t>(v.data()) & 31)) & 31) / 2;
    }
};

// The levels this processor runs; each is tried on the slots it adds, the
// others being those of a level below it.
const std::vector<StreamKernelVariant>& levels() {
    static const std::vector<StreamKernelVariant> v = runnableVariants(STREAM_KERNEL_LEVELS, "stream kernels");
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8) return 0;
    Reader r{data, size};
    if (r.take(1) & 1) {
        // Split and merge.
        const uint32_t channels = 1 + r.take(1) % 8;
        const uint32_t frames = r.take(2) % 300;
        std::vector<int16_t> in(size_t(frames) * channels + 1);
        for (int16_t& s : in) s = int16_t(r.take(2));
        std::vector<std::vector<int16_t>> want(channels, std::vector<int16_t>(frames + 1));
        int16_t* wp[8];
        const int16_t* cw[8];
        for (uint32_t c = 0; c < channels; ++c) wp[c] = want[c].data(), cw[c] = want[c].data();
        streamSplit_c(in.data(), channels, frames, wp);
        std::vector<uint8_t> wantOut(size_t(frames) * channels * 2 + 8);
        const uint32_t misalign = r.take(1) % 8;
        streamMerge16_c(cw, channels, frames, wantOut.data() + misalign);
        for (const StreamKernelVariant& v : levels()) {
            if (!v.adds.split && !v.adds.merge16) continue;
            std::vector<std::vector<int16_t>> got(channels, std::vector<int16_t>(frames + 1));
            int16_t* gp[8];
            for (uint32_t c = 0; c < channels; ++c) gp[c] = got[c].data();
            v.kernels.split(in.data(), channels, frames, gp);
            if (got != want) std::abort();
            std::vector<uint8_t> gotOut(wantOut.size());
            v.kernels.merge16(cw, channels, frames, gotOut.data() + misalign);
            if (gotOut != wantOut) std::abort();
        }
        return 0;
    }
    StreamFilterPlan plan{};
    const uint32_t in = 8000 + r.take(3) % 184001, out = 8000 + r.take(3) % 184001;
    const uint32_t g = gcd(in, out);
    if (in == out || !planStreamFilter(in / g, out / g, &plan)) return 0;
    const size_t entries = size_t(plan.phaseCount) * plan.rowLength;
    Aligned hi(entries), lo(entries);
    if (r.take(1) & 1) {
        if (!buildStreamFilter(in / g, out / g, plan, hi.p, lo.p)) std::abort();
    } else {
        // Any coefficients within the bounds the set-up proves for its rows.
        const int32_t half = 1 << (plan.loShift - 1);
        const int32_t limit =
            int32_t(((int64_t(1) << 31) - 1 - int64_t(plan.rowLength) * 16384) / 32768 / plan.rowLength);
        for (size_t i = 0; i < entries; ++i) {
            hi.p[i] = int16_t(int32_t(r.take(2) % uint32_t(2 * limit + 1)) - limit);
            lo.p[i] = int16_t(int32_t(r.take(1) % uint32_t(2 * half)) - half);
        }
    }
    const uint32_t count = 1 + r.take(1) % 64;
    const uint32_t span = plan.rowLength + 64;
    std::vector<int16_t> window(span + 8);
    const uint32_t shift = r.take(1) % 8;
    const uint32_t kind = r.take(1) % 3;
    for (uint32_t k = 0; k < span; ++k)
        window[shift + k] = kind == 0 ? ((r.take(1) & 1) ? 32767 : -32768) : int16_t(r.take(2));
    std::vector<StreamTap> taps(count);
    for (StreamTap& t : taps) t = StreamTap{r.take(1) % 64, r.take(3) % plan.phaseCount};
    // Or starts as the streams make them, repeating or stepping by one.
    if (r.take(1) & 1)
        for (uint32_t k = 1; k < count; ++k) taps[k].start = std::min(taps[k - 1].start + (r.take(1) & 1), 63u);
    // The interpolated quality's filter on the same window, the hi table's
    // first rows as coefficients.
    const uint32_t wingLength = 16 * (1 + r.take(1) % 20);
    if (wingLength <= plan.rowLength) {
        // Within the rule's 31 bits for any such row: |sum >> 2| <= length * 2^14.
        const int32_t gain = 1 + int32_t(r.take(2) % std::min<uint32_t>(12471, 131071 / wingLength));
        std::vector<StreamTap> wingTaps(count);
        for (StreamTap& t : wingTaps) t = StreamTap{r.take(1) % 64, r.take(1) % (uint32_t(entries / wingLength))};
        std::vector<int16_t> wantWing(count);
        streamWingFilter_c(window.data() + shift, hi.p, wingLength, gain, wingTaps.data(), count, wantWing.data());
        for (const StreamKernelVariant& v : levels()) {
            if (!v.adds.wingFilter) continue;
            std::vector<int16_t> got(count);
            v.kernels.wingFilter(window.data() + shift, hi.p, wingLength, gain, wingTaps.data(), count, got.data());
            if (got != wantWing) std::abort();
        }
    }
    std::vector<int32_t> want(count);
    streamFilter_c(window.data() + shift, hi.p, lo.p, plan.rowLength, plan.loShift, taps.data(), count, want.data());
    for (const StreamKernelVariant& v : levels()) {
        if (!v.adds.filter && !v.adds.finish16) continue;
        std::vector<int32_t> got(count);
        v.kernels.filter(window.data() + shift, hi.p, lo.p, plan.rowLength, plan.loShift, taps.data(), count,
                         got.data());
        if (got != want) std::abort();
        std::vector<uint8_t> wantBytes(2 * size_t(count) + 1), gotBytes(wantBytes.size());
        streamFinish16_c(want.data(), count, wantBytes.data() + 1);
        v.kernels.finish16(got.data(), count, gotBytes.data() + 1);
        if (gotBytes != wantBytes) std::abort();
    }
    return 0;
}
