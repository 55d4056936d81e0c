/*
 * Scales single planes in two ways: a single-precision tent filter that works row by row, and a
 * decimation that averages sample pairs through the video kernels. The tent filter lays two weight
 * tables and one row into memory from the caller, filters vertically into that row, then
 * horizontally into the destination. Sizing and layout share one routine, so tentWorkBytes has to
 * be asked about the same plane that tentScalePlane gets. Decimation takes its step from the
 * caller, who can test beforehand that the reads stay inside the plane.
 */
#include "ext/scale_compat.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "video/scale_general.h"

namespace vantrel {

namespace {

// The general scaler's span of raw positions for n -> N (its filterShape):
// single-precision scale and support, the ceiling in double precision.
int32_t tentSpan(int32_t n, int32_t N) {
    // 1920 to 960 gives a scale of 0.5, a support of 4 and a span of 6; any enlargement gives 2 +
    // 2 = 4.
    const float scale = static_cast<float>(N) / static_cast<float>(n);
    const float support = N < n ? 2.0f / scale : 2.0f;
    return static_cast<int32_t>(std::ceil(static_cast<double>(support))) + 2;
}

size_t align64(size_t x) { return (x + 63) & ~size_t(63); }

// A FilterTable for one direction laid out from p; returns the bytes used.
size_t layoutTable(uint8_t* p, int32_t n, int32_t N, FilterTable* t) {
    const size_t entries = static_cast<size_t>(tentSpan(n, N)) * static_cast<size_t>(N);
    const size_t table = align64(entries * 4);
    const size_t kept = align64(static_cast<size_t>(tentSpan(n, N)) * 4);
    // Without a table only the size is worked out, so p may then be null.
    if (t) {
        t->taps = reinterpret_cast<int32_t*>(p);
        t->weights = reinterpret_cast<float*>(p + table);
        t->rawTaps = reinterpret_cast<int32_t*>(p + 2 * table);
        t->rawWeights = reinterpret_cast<float*>(p + 3 * table);
        t->kept = reinterpret_cast<int32_t*>(p + 4 * table);
    }
    return 4 * table + kept;
}

// The general scaler's rule for one sample: products and sums in single
// precision in ascending tap order, truncated, the low 8 bits kept.
uint8_t tentSample(const uint8_t* s, ptrdiff_t step, const int32_t* taps, const float* weights, int32_t count) {
    float acc = 0.0f;
    // Float sums depend on their order, so reordering the taps could change the output bytes.
    for (int32_t k = 0; k < count; ++k) acc = acc + static_cast<float>(s[taps[k] * step]) * weights[k];
    // The step through int32_t keeps values above 255 defined: 255.9 gives 255, and 256.2 wraps to
    // 0.
    return static_cast<uint8_t>(static_cast<int32_t>(acc));
}

}  // namespace

size_t tentWorkBytes(const TentPlane& p) {
    return layoutTable(nullptr, p.srcHeight, p.dstHeight, nullptr) +
           layoutTable(nullptr, p.srcWidth, p.dstWidth, nullptr) +
           align64(static_cast<size_t>(p.srcWidth) * static_cast<size_t>(p.channels));
}

void tentScalePlane(const TentPlane& p, void* work) {
    uint8_t* w = static_cast<uint8_t*>(work);
    FilterTable vt, ht;
    w += layoutTable(w, p.srcHeight, p.dstHeight, &vt);
    w += layoutTable(w, p.srcWidth, p.dstWidth, &ht);
    uint8_t* inter = w;
    // The count returned is also the distance between two outputs' entries in the tables, as the
    // indexing below shows.
    const int32_t vCount = buildFilter(p.srcHeight, p.dstHeight, vt);
    const int32_t hCount = buildFilter(p.srcWidth, p.dstWidth, ht);
    const int32_t rowBytes = p.srcWidth * p.channels;
    for (int32_t r = 0; r < p.dstHeight; ++r) {
        const int32_t* taps = vt.taps + static_cast<size_t>(r) * vCount;
        const float* weights = vt.weights + static_cast<size_t>(r) * vCount;
        // The vertical pass treats interleaved channels as plain bytes. Its result is truncated to
        // 8 bits before the horizontal pass, so swapping the passes would change the output.
        for (int32_t x = 0; x < rowBytes; ++x) inter[x] = tentSample(p.src + x, p.srcStride, taps, weights, vCount);
        uint8_t* d = p.dst + static_cast<ptrdiff_t>(r) * p.dstStride;
        for (int32_t x = 0; x < p.dstWidth; ++x)
            for (int32_t c = 0; c < p.channels; ++c)
                d[x * p.channels + c] = tentSample(inter + c, p.channels, ht.taps + static_cast<size_t>(x) * hCount,
                                                   ht.weights + static_cast<size_t>(x) * hCount, hCount);
    }
}

bool decimateReadsInside(const DecimatePlane& p, int32_t srcWidth, int32_t srcHeight) {
    if (p.columns < 1 || p.rows < 1) return true;
    // 1080 rows to 540 at step 2048 and halfStep 1 end at row 1 + 1078 = 1079, just inside.
    const int64_t lastRow = p.halfStep + ((int64_t(p.stepFixed) * (p.rows - 1)) >> 10);
    return lastRow < srcHeight && decimateSpan(p.columns, p.stepFixed, p.halfStep) <= srcWidth;
}

void decimatePlaneRows(const VideoKernels& kernels, const DecimatePlane& p) {
    if (p.columns < 1 || p.rows < 1) return;
    if (p.channels == 1) {
        // The fast downscaler's own plane kernel; a step that gathers
        // through a column plan gets it worked out once for the plane.
        DecimatePlanStorage planStorage;
        DecimatePlan plan{};
        plan.stepFixed = p.stepFixed;
        plan.halfStep = p.halfStep;
        if (decimateStepTakesPlan(p.stepFixed, p.halfStep))
            plan = planDecimateRow(&planStorage, p.columns, p.stepFixed, p.halfStep);
        kernels.decimatePlane(DecimateRows{p.dst, p.dstStride, p.src, p.srcStride, p.columns, p.rows}, plan);
        return;
    }
    for (int32_t i = 0; i < p.rows; ++i) {
        const int64_t y = p.halfStep + ((int64_t(p.stepFixed) * i) >> 10);
        kernels.decimatePairRow(p.dst + static_cast<ptrdiff_t>(i) * p.dstStride,
                                p.src + static_cast<ptrdiff_t>(y) * p.srcStride, p.columns, p.stepFixed, p.halfStep);
    }
}

void fillPlaneRect(uint8_t* first, ptrdiff_t stride, size_t bytes, int32_t rows, uint8_t value) {
    // Bands of no width or no rows write nothing.
    if (bytes == 0) return;
    for (int32_t r = 0; r < rows; ++r) std::memset(first + static_cast<ptrdiff_t>(r) * stride, value, bytes);
}

}  // namespace vantrel
