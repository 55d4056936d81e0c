#include "ext/scale_exact.h"

#include <algorithm>
#include <cstring>

namespace vantrel {

namespace {

// Division rounding towards minus infinity, for a positive divisor.
int64_t floorDiv(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

// The tent of n -> N in integers.  With D = max(n, N), output i centred at
// source position ((2i + 1) n / N - 1) / 2 gives sample l the raw weight
//   2D - |(2i + 1) n - (2l + 1) N|  where positive
// which is 2D times the general scaler's tent (one output sample wide on
// each side when reducing, one source sample when enlarging), in integers:
// (2i + 1) n stays below 2^30 for sides up to 16384.
struct Tent {
    int64_t n, N, D;
    explicit Tent(int32_t inLength, int32_t outLength) : n(inLength), N(outLength), D(std::max(inLength, outLength)) {}
    int64_t centre(int64_t i) const { return (2 * i + 1) * n; }
    // The samples of positive weight: lo .. hi, unclamped.
    void window(int64_t i, int64_t* lo, int64_t* hi) const {
        const int64_t c = centre(i);
        *lo = floorDiv(c - 2 * D - N, 2 * N) + 1;
        *hi = -floorDiv(-(c + 2 * D - N), 2 * N) - 1;
    }
    int64_t weight(int64_t i, int64_t l) const {
        const int64_t d = centre(i) - (2 * l + 1) * N;
        return 2 * D - (d < 0 ? -d : d);
    }
};

int64_t clampIndex(int64_t l, int64_t n) { return l < 0 ? 0 : (l > n - 1 ? n - 1 : l); }

}  // namespace

int32_t exactTapCount(int32_t n, int32_t N) {
    const Tent tent(n, N);
    int64_t taps = 1;
    for (int64_t i = 0; i < N; ++i) {
        int64_t lo, hi;
        tent.window(i, &lo, &hi);
        taps = std::max(taps, clampIndex(hi, n) - clampIndex(lo, n) + 1);
    }
    return static_cast<int32_t>(taps);
}

void buildExactDirection(int32_t n, int32_t N, ExactDirection* d, void* work) {
    const Tent tent(n, N);
    const int32_t taps = d->taps;
    int64_t* raw = static_cast<int64_t*>(work);
    int64_t* rem = raw + taps;
    int32_t* order = reinterpret_cast<int32_t*>(rem + taps);
    for (int64_t i = 0; i < N; ++i) {
        int64_t lo, hi;
        tent.window(i, &lo, &hi);
        // The window starts where its first sample does, moved back where it
        // would run past the last sample (the extra taps then weigh 0).
        const int64_t first = std::min(clampIndex(lo, n), int64_t(n) - taps);
        std::fill(raw, raw + taps, int64_t(0));
        // Samples beyond an edge add their weight to the edge sample.
        for (int64_t l = lo; l <= hi; ++l) raw[clampIndex(l, n) - first] += tent.weight(i, l);
        int64_t sum = 0;
        for (int32_t k = 0; k < taps; ++k) sum += raw[k];
        // Floors of the exact shares, then one more for each of the
        // largest remainders (ties: the lower index) until they sum to 2^14.
        int16_t* w = d->weights + static_cast<size_t>(i) * d->stride;
        int64_t given = 0;
        for (int32_t k = 0; k < taps; ++k) {
            const int64_t share = raw[k] * kExactWeightOne;
            w[k] = static_cast<int16_t>(share / sum);
            rem[k] = share % sum;
            given += w[k];
            order[k] = k;
        }
        const int64_t residue = kExactWeightOne - given;
        if (residue > 0) {
            std::sort(order, order + taps,
                      [rem](int32_t a, int32_t b) { return rem[a] != rem[b] ? rem[a] > rem[b] : a < b; });
            for (int64_t k = 0; k < residue; ++k) ++w[order[k]];
        }
        for (int32_t k = taps; k < d->stride; ++k) w[k] = 0;
        d->first[i] = static_cast<int32_t>(first);
    }
}

void buildExactBands(const ExactDirection& d, int32_t N, ExactBands* bands) {
    const int32_t taps = d.taps;
    const int32_t pairs = (taps + 1) / 2;
    int32_t b = 0;
    for (int32_t r = 0; r < N; ++b) {
        int32_t* fields = bands->fields + kExactBandFields * b;
        int16_t* w = bands->weights + static_cast<size_t>(2 * b) * bands->capacity;
        std::fill(w, w + 2 * bands->capacity, int16_t(0));
        int32_t lo = d.first[r], hi = d.first[r] + taps;
        if (r + 1 < N) {
            lo = std::min(lo, d.first[r + 1]);
            hi = std::max(hi, d.first[r + 1] + taps);
        }
        const int16_t* own = d.weights + static_cast<size_t>(r) * d.stride;
        const bool bytes = exactByteWeights(own, taps);
        const bool bothBytes = bytes && r + 1 < N && exactByteWeights(own + d.stride, taps);
        const int32_t outputs =
            (r + 1 < N && hi - lo <= bands->capacity && (hi - lo + 1) / 2 <= pairs && !bothBytes) ? 2 : 1;
        if (outputs == 1) {
            lo = d.first[r];
            hi = lo + taps;
        }
        fields[0] = lo;
        fields[1] = hi - lo;
        fields[2] = outputs;
        fields[3] = outputs == 1 && bytes;
        for (int32_t o = 0; o < outputs; ++o)
            std::copy(d.weights + static_cast<size_t>(r + o) * d.stride,
                      d.weights + static_cast<size_t>(r + o) * d.stride + taps,
                      w + o * bands->capacity + (d.first[r + o] - lo));
        r += outputs;
    }
    bands->count = b;
}

namespace {

// The plan in windows of window samples, or false where a group's taps do
// not fit one.
bool fillExactLanes(const ExactDirection& d, int32_t blocks, int32_t window, int32_t* base, uint8_t* table) {
    const int32_t pairs = d.stride / 2;
    const size_t recordBytes = exactLaneRecordBytes(window);
    for (int32_t g = 0; g < 2 * blocks; ++g) {
        const int32_t* f = d.first + 4 * g;
        const int32_t start = *std::min_element(f, f + 4);
        for (int32_t o = 0; o < 4; ++o)
            if (f[o] + d.taps - 1 - start > window - 1) return false;
        base[g] = start;
        uint8_t* record = table + static_cast<size_t>(g / 2) * pairs * recordBytes + 16 * (g % 2);
        for (int32_t p = 0; p < pairs; ++p) {
            uint8_t* control = record + p * recordBytes;
            int16_t w[8];
            for (int32_t o = 0; o < 4; ++o)
                for (int32_t q = 0; q < 2; ++q) {
                    const int32_t k = 2 * p + q;
                    // Padding taps weigh 0: any sample of the window will do.
                    const int32_t s = std::min(f[o] + k - start, window - 1);
                    for (int32_t byte = 0; byte < 2; ++byte) {
                        const int32_t at = 4 * o + 2 * q + byte;
                        if (window == 8) {
                            control[at] = static_cast<uint8_t>(2 * s + byte);
                        } else {
                            control[at] = s < 8 ? static_cast<uint8_t>(2 * s + byte) : uint8_t(0x80);
                            control[64 + at] = s < 8 ? uint8_t(0x80) : static_cast<uint8_t>(2 * (s - 8) + byte);
                        }
                    }
                    w[2 * o + q] = d.weights[static_cast<size_t>(4 * g + o) * d.stride + k];
                }
            std::memcpy(control + 32, w, sizeof w);
        }
    }
    return true;
}

}  // namespace

ExactLanePlan buildExactLanes(const ExactDirection& d, int32_t count, bool wide, int32_t* base, uint8_t* table) {
    const int32_t blocks = exactLaneBlocks(count, d.stride);
    for (int32_t window : {8, 16})
        if ((window == 8 || wide) && fillExactLanes(d, blocks, window, base, table))
            return {d.stride / 2, window, blocks, base, table};
    return {d.stride / 2, 8, 0, base, table};
}

bool exactHalving(const ExactDirection& d, int32_t n, int32_t N) {
    static const int32_t t[4] = {1, 3, 3, 1};
    for (int32_t i = 0; i < N; ++i) {
        // The table's weights sum to 1 << 14 as the pattern's do: equal on
        // every tap of the window, they leave the pattern no weight outside it.
        const int16_t* w = d.weights + static_cast<size_t>(i) * d.stride;
        for (int32_t k = 0; k < d.taps; ++k) {
            const int32_t l = d.first[i] + k;
            int32_t expected = 0;
            for (int32_t m = 0; m < 4; ++m)
                if (static_cast<int32_t>(clampIndex(2 * int64_t(i) - 1 + m, n)) == l) expected += 2048 * t[m];
            if (w[k] != expected) return false;
        }
    }
    return true;
}

void runExactPlane(const ExactScaleKernels& kernels, const ExactPlane& p, const ExactBands& vertical,
                   const ExactDirection& horizontal, const ExactLanePlan& lanes, bool half, const ExactRows& work) {
    if (half) {
        for (int32_t r = 0; r < p.dstHeight; r += kExactHalfRows) {
            const int32_t outputs = std::min(kExactHalfRows, p.dstHeight - r);
            const uint8_t* rows[2 * kExactHalfRows + 2];
            for (int32_t m = 0; m < 2 * outputs + 2; ++m)
                rows[m] = p.src + static_cast<ptrdiff_t>(clampIndex(2 * int64_t(r) - 1 + m, p.srcHeight)) * p.srcStride;
            (p.channels == 1 ? kernels.half : kernels.halfPairs)(p.dst + static_cast<ptrdiff_t>(r) * p.dstStride,
                                                                 p.dstStride, outputs, rows, p.srcWidth, p.dstWidth);
        }
        return;
    }
    const int32_t laned = lanes.blocks * 8;
    const auto horizontalRow = [&](uint8_t* dstRow, const int16_t* inter) {
        const auto row = [&](uint8_t* out, const int16_t* in) {
            if (laned > 0) (lanes.window == 8 ? kernels.lanes : kernels.wideLanes)(out, in, lanes);
            kernels.horizontal(out + laned, in, horizontal.first + laned,
                               horizontal.weights + static_cast<size_t>(laned) * horizontal.stride, horizontal.stride,
                               p.dstWidth - laned);
        };
        if (p.channels == 1) {
            row(dstRow, inter);
        } else {
            kernels.split(work.a, work.b, inter, p.srcWidth);
            row(work.oa, work.a);
            row(work.ob, work.b);
            kernels.merge(dstRow, work.oa, work.ob, p.dstWidth);
        }
    };
    const int32_t rowSamples = p.srcWidth * p.channels;
    int32_t r = 0;
    for (int32_t b = 0; b < vertical.count; ++b) {
        const int32_t* fields = vertical.fields + kExactBandFields * b;
        const int32_t first = fields[0], taps = fields[1], outputs = fields[2];
        for (int32_t k = 0; k < taps; ++k) work.rows[k] = p.src + static_cast<ptrdiff_t>(first + k) * p.srcStride;
        // Rows that go down in memory (negative strides) the hardware
        // prefetchers follow less well than rows that go up: those the band
        // after next adds, asked for now.
        if (p.srcStride < 0 && b + 2 < vertical.count) {
            const int32_t* next = vertical.fields + kExactBandFields * (b + 2);
            const int32_t known = fields[kExactBandFields] + fields[kExactBandFields + 1];
            for (int32_t row = std::max(next[0], known); row < next[0] + next[1]; ++row) {
                const uint8_t* q = p.src + static_cast<ptrdiff_t>(row) * p.srcStride;
                for (int32_t c = 0; c < rowSamples; c += 64) __builtin_prefetch(q + c, 0, 3);
            }
        }
        const int16_t* w = vertical.weights + static_cast<size_t>(2 * b) * vertical.capacity;
        uint8_t* dstRow = p.dst + static_cast<ptrdiff_t>(r) * p.dstStride;
        if (outputs == 1) {
            (fields[3] ? kernels.verticalBytes : kernels.vertical)(work.inter, work.rows, w, taps, rowSamples);
            horizontalRow(dstRow, work.inter);
        } else {
            kernels.verticalTwo(work.inter, work.inter2, work.rows, w, w + vertical.capacity, taps, rowSamples);
            horizontalRow(dstRow, work.inter);
            horizontalRow(dstRow + p.dstStride, work.inter2);
        }
        r += outputs;
    }
}

}  // namespace vantrel
