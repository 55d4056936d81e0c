#include "video/scale_general.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "platform/companion.h"
#include "platform/fpenv.h"
#include "video/video_engine.h"
#include "video/video_frame.h"

namespace vantrel {

namespace {

// Each of taps, weights, rawTaps and rawWeights: 9m entries of 4 bytes.
// A direction from n to N needs N * span <= 2n + 3N <= 5m of them.
uint64_t tableRegionBytes(uint64_t m) { return roundUp128(36 * m); }
uint64_t keptRegionBytes(uint64_t m) { return roundUp128(4 * m); }

}  // namespace

int32_t computeScratchSize(int32_t srcWidth, int32_t srcHeight, int32_t dstWidth, int32_t dstHeight,
                           uint32_t* size) {
    if (!size) return -1;
    if (srcWidth < 1 || srcHeight < 1 || dstWidth < 1 || dstHeight < 1) return -1;
    const uint64_t m = static_cast<uint64_t>(std::max(std::max(srcWidth, srcHeight), std::max(dstWidth, dstHeight)));
    // In 64 bits: 4 * R(36m) alone passes 2^32 once m exceeds about 29.8
    // million, and such a layout must never get a smaller buffer.
    const uint64_t need = roundUp128(static_cast<uint64_t>(srcWidth) * static_cast<uint64_t>(dstHeight)) +
                          4 * tableRegionBytes(m) + keptRegionBytes(m);
    if (need > UINT32_MAX) return -1;
    *size = static_cast<uint32_t>(need);
    return 0;
}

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

FilterTable layoutScratch(uint8_t* scratch, int32_t m, uint8_t** intermediate) {
    const size_t table = static_cast<size_t>(tableRegionBytes(static_cast<uint64_t>(m)));
    const size_t kept = static_cast<size_t>(keptRegionBytes(static_cast<uint64_t>(m)));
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
    p += table;
    if (intermediate) *intermediate = p;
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

// Whether the tables of this direction fit their regions for largest
// dimension m.  Planes of 8 samples or more always do (span <= 2n/N + 3 <
// m); a smaller output, such as 34 to 1, has a span beyond R(4m) / 4.
bool filterFits(int32_t inLength, int32_t outLength, int32_t m) {
    const uint64_t span = static_cast<uint64_t>(filterShape(inLength, outLength).span);
    const uint64_t um = static_cast<uint64_t>(m);
    return span * 4 <= keptRegionBytes(um) && span * static_cast<uint64_t>(outLength) * 4 <= tableRegionBytes(um);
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

    // Keep the positions that carry weight for at least one output sample;
    // weights are never negative, so a zero column sum means all zero.
    int32_t tapCount = 0;
    for (int32_t t = 0; t < span; ++t) {
        float columnSum = 0.0f;
        for (int32_t i = 0; i < outCount; ++i) columnSum = columnSum + table.rawWeights[static_cast<size_t>(i) * span + t];
        if (columnSum != 0.0f) table.kept[tapCount++] = t;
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

int32_t scalePlane(const uint8_t* srcPlane, int32_t srcStride, int32_t srcWidth, int32_t srcHeight,
                   uint8_t* dstPlane, int32_t dstStride, int32_t dstWidth, int32_t dstHeight, uint8_t* scratch,
                   const VideoKernels& kernels) {
    if (!srcPlane || !dstPlane || !scratch) return -1;
    if (srcWidth < 1 || srcHeight < 1 || dstWidth < 1 || dstHeight < 1) return -1;
    if (srcStride < srcWidth || dstStride < dstWidth) return -1;
    const int32_t m = std::max(std::max(srcWidth, srcHeight), std::max(dstWidth, dstHeight));
    if (!filterFits(srcHeight, dstHeight, m) || !filterFits(srcWidth, dstWidth, m)) return -1;
    uint8_t* intermediate = nullptr;
    const FilterTable table = layoutScratch(scratch, m, &intermediate);

    int32_t tapCount = buildFilter(srcHeight, dstHeight, table);
    // The raw tables are spent once compacted: both passes work in them
    // (2 * R(36m) >= 72m bytes, at least what either needs for widths up to m).
    kernels.filterVertical(srcPlane, srcStride, intermediate, srcWidth, dstHeight, table.taps, table.weights,
                           tapCount, table.rawTaps);
    tapCount = buildFilter(srcWidth, dstWidth, table);
    kernels.filterHorizontal(intermediate, srcWidth, dstPlane, dstStride, dstWidth, dstHeight, table.taps,
                             table.weights, tapCount, table.rawTaps);
    return 0;
}

int32_t VideoEngine::ensureScratch(uint32_t srcWidth, uint32_t srcHeight, uint32_t dstWidth, uint32_t dstHeight) {
    // The layout is computed on signed dimensions: one above INT32_MAX is
    // refused here rather than wrapped negative.
    const uint32_t limit = static_cast<uint32_t>(INT32_MAX);
    if (srcWidth > limit || srcHeight > limit || dstWidth > limit || dstHeight > limit) return RESULT_UNSUPPORTED;
    uint32_t need = 0;
    if (computeScratchSize(static_cast<int32_t>(srcWidth), static_cast<int32_t>(srcHeight),
                           static_cast<int32_t>(dstWidth), static_cast<int32_t>(dstHeight), &need) != 0)
        return RESULT_UNSUPPORTED;
    if (scratchCapacity_ >= need) return RESULT_OK;
    if (scratch_) ZT_Aligned_Free(scratch_);
    scratch_ = nullptr;
    scratchCapacity_ = 0;
    scratch_ = static_cast<uint8_t*>(ZT_Aligned_Malloc(need, 64));
    if (!scratch_) return RESULT_NO_MEMORY;
    scratchCapacity_ = need;
    return RESULT_OK;
}

int32_t VideoEngine::scaleGeneral(const VideoFrame* src, VideoFrame* dst) {
    if (!src || !dst) return RESULT_INVALID_PARAM;
    const uint32_t ws = src->width, hs = src->height, wd = dst->width, hd = dst->height;
    const int32_t r = ensureScratch(ws, hs, wd, hd);
    if (r != RESULT_OK) return r;

    // Bytes must not depend on the host thread's rounding mode or
    // flush-to-zero setting.
    ScopedFloatEnvironment floatEnvironment;
    const uint8_t* s = static_cast<const uint8_t*>(src->data);
    uint8_t* d = static_cast<uint8_t*>(dst->data);
    const PlanarLayout sl = planarLayout(ws, hs);
    const PlanarLayout dl = planarLayout(wd, hd);
    // ensureScratch has bounded every dimension by INT32_MAX.
    const int32_t sw = static_cast<int32_t>(ws), sh = static_cast<int32_t>(hs);
    const int32_t dw = static_cast<int32_t>(wd), dh = static_cast<int32_t>(hd);
    if (scalePlane(s, sw, sw, sh, d, dw, dw, dh, scratch_, kernels_) != 0) return RESULT_UNSUPPORTED;
    if (scalePlane(s + sl.uOffset, sw / 2, sw / 2, sh / 2, d + dl.uOffset, dw / 2, dw / 2, dh / 2, scratch_,
                   kernels_) != 0)
        return RESULT_UNSUPPORTED;
    if (scalePlane(s + sl.vOffset, sw / 2, sw / 2, sh / 2, d + dl.vOffset, dw / 2, dw / 2, dh / 2, scratch_,
                   kernels_) != 0)
        return RESULT_UNSUPPORTED;
    return RESULT_OK;
}

}  // namespace vantrel
