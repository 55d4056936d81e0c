#include "video/scale_fast.h"

#include <cstddef>
#include <cstring>

#include "video/video_engine.h"

namespace vantrel {

namespace {

constexpr uint8_t kBlackLuma = 0;
constexpr uint8_t kBlackChroma = 128;

struct DecimateStep {
    int32_t stepFixed;  // step * 1024, truncated
    int32_t halfStep;   // step / 2, truncated
};

// False when step * 1024 would not fit 31 bits (never through resample:
// equal aspects keep step below 2^11).
bool decimateStep(float step, DecimateStep* out) {
    const float scaled = step * 1024.0f;
    if (!(scaled >= 0.0f && scaled < 2147483648.0f)) return false;
    out->stepFixed = static_cast<int32_t>(scaled);
    out->halfStep = static_cast<int32_t>(step / 2.0f);
    return true;
}

// Whether decimatePlane with these arguments stays inside a source plane of
// srcColumns x srcRows: positions in 64 bits.
bool readsInside(const DecimateStep& s, int32_t columns, int32_t rows, int32_t srcColumns, int32_t srcRows) {
    if (columns < 1 || rows < 1) return true;
    const int64_t lastRow = s.halfStep + ((static_cast<int64_t>(s.stepFixed) * (rows - 1)) >> 10);
    const int64_t lastColumn = ((static_cast<int64_t>(s.stepFixed) * (columns - 1)) >> 10) + s.halfStep;
    return lastRow < srcRows && lastColumn < srcColumns;
}

struct Planes {
    const uint8_t* src[3];
    uint8_t* dst[3];
};

// Luma, then the plane at w * h, then the one at w * h + w * h / 4.
Planes planesOf(const FastScaleJob* job) {
    const size_t srcArea = static_cast<size_t>(job->srcWidth) * static_cast<size_t>(job->srcHeight);
    const size_t dstArea = static_cast<size_t>(job->dstWidth) * static_cast<size_t>(job->dstHeight);
    Planes p;
    p.src[0] = job->srcData;
    p.src[1] = job->srcData + srcArea;
    p.src[2] = job->srcData + srcArea + srcArea / 4;
    p.dst[0] = job->dstData;
    p.dst[1] = job->dstData + dstArea;
    p.dst[2] = job->dstData + dstArea + dstArea / 4;
    return p;
}

}  // namespace

void decimatePlane(uint8_t* dstPlane, const uint8_t* srcPlane, int32_t columns, int32_t rows, int32_t dstStride,
                   int32_t srcStride, float step, const VideoKernels& kernels) {
    DecimateStep s;
    if (!decimateStep(step, &s)) return;
    // The source span one output row reads: (columns - 1) * step + halfStep
    // + 1 bytes, in 64 bits.
    const size_t rowSpan = columns > 0 ? static_cast<size_t>(((static_cast<int64_t>(s.stepFixed) * (columns - 1)) >> 10) +
                                                             s.halfStep + 1)
                                       : 0;
    const bool skipsRows = s.stepFixed >= 2048;
    // Steps 2 and 1.5 have rows of their own.
    DecimateRowFixedFn fixedRow = nullptr;
    if (s.stepFixed == 2048 && s.halfStep == 1) fixedRow = kernels.decimateRowHalf;
    if (s.stepFixed == 1536 && s.halfStep == 0) fixedRow = kernels.decimateRowTwoThirds;
    for (int32_t i = 0; i < rows; ++i) {
        // 64-bit row position: stepFixed * i leaves 32 bits past 2^21 rows.
        const int64_t y = s.halfStep + ((static_cast<int64_t>(s.stepFixed) * i) >> 10);
        if (skipsRows && i + 1 < rows) {
            // From step 2 on every row read is followed by a gap, which the
            // hardware prefetcher does not foresee: ask for the next row now.
            const int64_t next = s.halfStep + ((static_cast<int64_t>(s.stepFixed) * (i + 1)) >> 10);
            const uint8_t* p = srcPlane + static_cast<size_t>(next) * srcStride;
            for (size_t b = 0; b < rowSpan; b += 64) __builtin_prefetch(p + b);
        }
        uint8_t* out = dstPlane + static_cast<size_t>(i) * dstStride;
        const uint8_t* in = srcPlane + static_cast<size_t>(y) * srcStride;
        if (fixedRow)
            fixedRow(out, in, columns);
        else
            kernels.decimateRow(out, in, columns, s.stepFixed, s.halfStep);
    }
}

void fillRowBands(uint8_t* start, int32_t rowCount, int32_t width, int32_t height, bool bottom) {
    if (rowCount <= 0) return;
    const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
    const size_t rows = static_cast<size_t>(rowCount);
    std::memset(start, kBlackLuma, rows * w);
    uint8_t* luma = bottom ? start + rows * w - w * h : start;
    const size_t firstChromaRow = bottom ? (h - rows) / 2 : 0;
    uint8_t* chroma[2] = {luma + w * h, luma + w * h + (w * h) / 4};
    for (uint8_t* plane : chroma) std::memset(plane + firstChromaRow * (w / 2), kBlackChroma, (rows / 2) * (w / 2));
}

void fillColumnBands(uint8_t* start, int32_t bandWidth, int32_t height, int32_t width, bool right) {
    if (bandWidth <= 0) return;
    const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
    const size_t band = static_cast<size_t>(bandWidth);
    for (size_t r = 0; r < h; ++r) std::memset(start + r * w, kBlackLuma, band);
    const size_t firstColumn = right ? w - band : 0;
    uint8_t* luma = start - firstColumn;
    uint8_t* chroma[2] = {luma + w * h, luma + w * h + (w * h) / 4};
    for (uint8_t* plane : chroma)
        for (size_t r = 0; r < h / 2; ++r) std::memset(plane + r * (w / 2) + firstColumn / 2, kBlackChroma, band / 2);
}

int32_t planFastDownscaleFitWidth(const FastScaleJob* job, FastFit* fit) {
    const int32_t ws = job->srcWidth, hs = job->srcHeight, wd = job->dstWidth, hd = job->dstHeight;
    const float aspect = static_cast<float>(static_cast<uint32_t>(ws)) / static_cast<float>(static_cast<uint32_t>(hs));
    const float step = static_cast<float>(static_cast<uint32_t>(ws)) / static_cast<float>(static_cast<uint32_t>(wd));
    const float height = static_cast<float>(static_cast<uint32_t>(wd)) / aspect;
    // Not below 0 and at most about hd (ws / wd >= hs / hd); the range test
    // keeps the conversion defined whatever the job.
    if (!(height >= 0.0f && height < 2147483648.0f)) return 1;
    int32_t pictureHeight = static_cast<int32_t>(height);
    int32_t top = (hd - pictureHeight) / 2;
    // Exactly equal ratios, compared in 64 bits: 32-bit products could wrap
    // into a false equality and a picture taller than the source allows.
    if (static_cast<int64_t>(hs) * wd == static_cast<int64_t>(ws) * hd) {
        pictureHeight = hd;
        top = 0;
    }
    top &= ~1;
    pictureHeight &= ~1;

    DecimateStep s;
    if (!decimateStep(step, &s)) return 1;
    if (top < 0 || pictureHeight > hd - top) return 1;
    if (!readsInside(s, wd, pictureHeight, ws, hs) || !readsInside(s, wd / 2, pictureHeight / 2, ws / 2, hs / 2))
        return 1;
    *fit = FastFit{true, top, pictureHeight, step};
    return 0;
}

int32_t planFastDownscaleFitHeight(const FastScaleJob* job, FastFit* fit) {
    const int32_t ws = job->srcWidth, hs = job->srcHeight, wd = job->dstWidth, hd = job->dstHeight;
    const float aspect = static_cast<float>(static_cast<uint32_t>(ws)) / static_cast<float>(static_cast<uint32_t>(hs));
    const float step = static_cast<float>(static_cast<uint32_t>(hs)) / static_cast<float>(static_cast<uint32_t>(hd));
    const float width = static_cast<float>(static_cast<uint32_t>(hd)) * aspect;
    if (!(width >= 0.0f && width < 2147483648.0f)) return 1;
    int32_t pictureWidth = static_cast<int32_t>(width);
    int32_t left = (wd - pictureWidth) / 2;
    left &= ~1;
    pictureWidth &= ~1;

    DecimateStep s;
    if (!decimateStep(step, &s)) return 1;
    if (left < 0 || pictureWidth > wd - left) return 1;
    if (!readsInside(s, pictureWidth, hd, ws, hs) || !readsInside(s, pictureWidth / 2, hd / 2, ws / 2, hs / 2))
        return 1;
    *fit = FastFit{false, left, pictureWidth, step};
    return 0;
}

int32_t planFastDownscale(const FastScaleJob* job, FastFit* fit) {
    if (!job || !job->srcData || !job->dstData || !fit) return 1;
    if (job->srcHeight < job->dstHeight || job->srcWidth < job->dstWidth) return 1;
    // Negative or zero dimensions can only come from a caller other than
    // resample; refused with the rest.
    if (job->dstWidth < 4 || job->dstHeight < 4) return 1;
    if (job->srcWidth % 4 || job->srcHeight % 4 || job->dstWidth % 4 || job->dstHeight % 4) return 1;
    const float rW = static_cast<float>(static_cast<uint32_t>(job->srcWidth)) /
                     static_cast<float>(static_cast<uint32_t>(job->dstWidth));
    const float rH = static_cast<float>(static_cast<uint32_t>(job->srcHeight)) /
                     static_cast<float>(static_cast<uint32_t>(job->dstHeight));
    return rW >= rH ? planFastDownscaleFitWidth(job, fit) : planFastDownscaleFitHeight(job, fit);
}

int32_t fastDownscaleFitWidth(const FastScaleJob* job, const VideoKernels& kernels) {
    FastFit fit;
    if (planFastDownscaleFitWidth(job, &fit) != 0) return 1;
    const int32_t ws = job->srcWidth, wd = job->dstWidth, hd = job->dstHeight;
    const int32_t top = fit.offset, pictureHeight = fit.pictureSize;
    const Planes p = planesOf(job);
    const size_t w = static_cast<size_t>(wd);
    fillRowBands(job->dstData, top, wd, hd, false);
    decimatePlane(p.dst[0] + static_cast<size_t>(top) * w, p.src[0], wd, pictureHeight, wd, ws, fit.step, kernels);
    for (int plane = 1; plane <= 2; ++plane)
        decimatePlane(p.dst[plane] + static_cast<size_t>(top / 2) * (w / 2), p.src[plane], wd / 2, pictureHeight / 2,
                      wd / 2, ws / 2, fit.step, kernels);
    fillRowBands(job->dstData + static_cast<size_t>(top + pictureHeight) * w, hd - pictureHeight - top, wd, hd, true);
    return 0;
}

int32_t fastDownscaleFitHeight(const FastScaleJob* job, const VideoKernels& kernels) {
    FastFit fit;
    if (planFastDownscaleFitHeight(job, &fit) != 0) return 1;
    const int32_t ws = job->srcWidth, wd = job->dstWidth, hd = job->dstHeight;
    const int32_t left = fit.offset, pictureWidth = fit.pictureSize;
    const Planes p = planesOf(job);
    fillColumnBands(job->dstData, left, hd, wd, false);
    decimatePlane(p.dst[0] + left, p.src[0], pictureWidth, hd, wd, ws, fit.step, kernels);
    for (int plane = 1; plane <= 2; ++plane)
        decimatePlane(p.dst[plane] + left / 2, p.src[plane], pictureWidth / 2, hd / 2, wd / 2, ws / 2, fit.step,
                      kernels);
    fillColumnBands(job->dstData + left + pictureWidth, wd - pictureWidth - left, hd, wd, true);
    return 0;
}

int32_t fastDownscale(const FastScaleJob* job, const VideoKernels& kernels) {
    FastFit fit;
    if (planFastDownscale(job, &fit) != 0) return 1;
    return fit.fullWidth ? fastDownscaleFitWidth(job, kernels) : fastDownscaleFitHeight(job, kernels);
}

int32_t VideoEngine::scaleFast(const VideoFrame* src, VideoFrame* dst) {
    if (!src || !dst) return RESULT_INVALID_PARAM;
    const uint32_t limit = static_cast<uint32_t>(INT32_MAX);
    if (src->width > limit || src->height > limit || dst->width > limit || dst->height > limit)
        return RESULT_UNSUPPORTED;
    FastScaleJob job;
    job.srcData = static_cast<const uint8_t*>(src->data);
    job.srcWidth = static_cast<int32_t>(src->width);
    job.srcHeight = static_cast<int32_t>(src->height);
    job.dstData = static_cast<uint8_t*>(dst->data);
    job.dstWidth = static_cast<int32_t>(dst->width);
    job.dstHeight = static_cast<int32_t>(dst->height);
    return fastDownscale(&job, kernels_) != 0 ? RESULT_UNSUPPORTED : RESULT_OK;
}

}  // namespace vantrel
