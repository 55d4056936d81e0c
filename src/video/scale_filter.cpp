#include "video/scale_filter.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace vantrel {

float triangleKernel(float x) {
    const float a = std::fabs(x);
    return a < 1.0f ? 1.0f - a : 0.0f;
}

void normalizeWeights(float* weights, int32_t count) {
    float sum = 0.0f;
    for (int32_t t = 0; t < count; ++t) sum = sum + weights[t];
    // The tap nearest the centre always has a positive weight; the test only
    // keeps a division by zero out of reach.
    if (sum == 0.0f) return;
    for (int32_t t = 0; t < count; ++t) weights[t] = weights[t] / sum;
}

FilterTable layoutScratch(uint8_t* scratch, int32_t m) {
    const size_t table = static_cast<size_t>(filterTableRegionBytes(static_cast<uint64_t>(m)));
    const size_t kept = static_cast<size_t>(filterKeptRegionBytes(static_cast<uint64_t>(m)));
    FilterTable t;
    uint8_t* p = scratch;
    t.taps = reinterpret_cast<int32_t*>(p);
    p += table;
    t.weights = reinterpret_cast<float*>(p);
    p += table;
    t.kept = reinterpret_cast<int32_t*>(p);
    p += kept;
    t.rawTaps = reinterpret_cast<int32_t*>(p);
    p += table;
    t.rawWeights = reinterpret_cast<float*>(p);
    return t;
}

namespace {

struct FilterShape {
    float scale, support, kernelWidth;
    int32_t span;
};

FilterShape filterShape(int32_t inLength, int32_t outLength) {
    FilterShape f;
    f.scale = static_cast<float>(outLength) / static_cast<float>(inLength);
    f.support = 2.0f;
    f.kernelWidth = 1.0f;
    if (outLength < inLength) {
        // A reduction widens the tent to one output sample on each side.
        f.support = 2.0f / f.scale;
        f.kernelWidth = 1.0f / f.scale;
    }
    f.span = static_cast<int32_t>(std::ceil(static_cast<double>(f.support))) + 2;
    return f;
}

}  // namespace

int32_t buildFilter(int32_t inLength, int32_t outLength, const FilterTable& table) {
    const int32_t n = inLength, outCount = outLength;
    const FilterShape shape = filterShape(inLength, outLength);
    const float scale = shape.scale, support = shape.support, kernelWidth = shape.kernelWidth;
    const int32_t span = shape.span;

    for (int32_t i = 0; i < outCount; ++i) {
        const float centre = (static_cast<float>(i) + 0.5f) / scale - 0.5f;
        const float left = centre - support * 0.5f;
        const int32_t first = static_cast<int32_t>(std::floor(static_cast<double>(left)));
        int32_t* rawTaps = table.rawTaps + static_cast<size_t>(i) * span;
        float* rawWeights = table.rawWeights + static_cast<size_t>(i) * span;
        for (int32_t t = 0; t < span; ++t) {
            const int32_t l = first + t;
            const float x = (centre - static_cast<float>(l)) / kernelWidth;
            rawWeights[t] = triangleKernel(x);
            rawTaps[t] = l;
        }
        normalizeWeights(rawWeights, span);
        // Clamped after weighting: the edge sample takes the weight of the
        // positions beyond it, as if repeated outward.
        for (int32_t t = 0; t < span; ++t) rawTaps[t] = std::min(std::max(rawTaps[t], 0), n - 1);
    }

    // Keep the positions that carry weight for at least one output sample.
    // Weights are finite and never negative, so the column's sum is at least
    // its largest weight: it is non-zero exactly when some weight is, and the
    // scan stops at the first.
    int32_t tapCount = 0;
    for (int32_t t = 0; t < span; ++t) {
        int32_t i = 0;
        while (i < outCount && table.rawWeights[static_cast<size_t>(i) * span + t] == 0.0f) ++i;
        if (i < outCount) table.kept[tapCount++] = t;
    }
    for (int32_t i = 0; i < outCount; ++i) {
        for (int32_t k = 0; k < tapCount; ++k) {
            const size_t raw = static_cast<size_t>(i) * span + table.kept[k];
            table.taps[static_cast<size_t>(i) * tapCount + k] = table.rawTaps[raw];
            table.weights[static_cast<size_t>(i) * tapCount + k] = table.rawWeights[raw];
        }
    }
    return tapCount;
}

// Planes of 8 samples or more always fit (span <= 2n/N + 3 < m); a smaller
// output, such as 34 to 1, has a span beyond R(4m) / 4.
bool filterFits(int32_t inLength, int32_t outLength, int32_t m) {
    const uint64_t span = static_cast<uint64_t>(filterShape(inLength, outLength).span);
    const uint64_t um = static_cast<uint64_t>(m);
    return span * 4 <= filterKeptRegionBytes(um) &&
           span * static_cast<uint64_t>(outLength) * 4 <= filterTableRegionBytes(um);
}

int32_t filterSpan(int32_t inLength, int32_t outLength) { return filterShape(inLength, outLength).span; }

}  // namespace vantrel
