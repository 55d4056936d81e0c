#include "video/scale_fast.h"

#include <cstddef>
#include <cstring>

#include "vantrel.h"

namespace vantrel {

namespace {

constexpr uint8_t kBlackLuma = 0;
constexpr uint8_t kBlackChroma = 128;

// Sides are positive once planned; the conversion is from 32 bits unsigned.
float asFloat(int32_t side) { return static_cast<float>(static_cast<uint32_t>(side)); }

// A float that converts to int32_t without undefined behaviour.
bool fitsInt32(float v) { return v >= 0.0f && v < 2147483648.0f; }

// Whether rows x columns outputs at this step read inside a source plane of
// srcRows x srcColumns: positions in 64 bits.
bool readsInside(const FastPlan& p, int32_t columns, int32_t rows, int32_t srcColumns, int32_t srcRows) {
    if (columns < 1 || rows < 1) return true;
    const int64_t lastRow = p.halfStep + ((static_cast<int64_t>(p.stepFixed) * (rows - 1)) >> 10);
    const int64_t lastColumn = ((static_cast<int64_t>(p.stepFixed) * (columns - 1)) >> 10) + p.halfStep;
    return lastRow < srcRows && lastColumn < srcColumns;
}

// Luma, then the plane at w * h, then the one at w * h + w * h / 4.
struct Planes {
    const uint8_t* src[3];
    uint8_t* dst[3];
};

Planes planesOf(const FastScaleJob& job) {
    const size_t srcArea = static_cast<size_t>(job.srcWidth) * static_cast<size_t>(job.srcHeight);
    const size_t dstArea = static_cast<size_t>(job.dstWidth) * static_cast<size_t>(job.dstHeight);
    Planes p;
    p.src[0] = job.srcData;
    p.src[1] = job.srcData + srcArea;
    p.src[2] = job.srcData + srcArea + srcArea / 4;
    p.dst[0] = job.dstData;
    p.dst[1] = job.dstData + dstArea;
    p.dst[2] = job.dstData + dstArea + dstArea / 4;
    return p;
}

// A rectangle in luma samples, every side even; a chroma plane's own is
// half of it in each direction.
struct Area {
    size_t x, y, width, height;
};

void fillBlack(const Planes& p, size_t frameWidth, const Area& a) {
    if (a.width == 0 || a.height == 0) return;
    for (size_t r = 0; r < a.height; ++r) std::memset(p.dst[0] + (a.y + r) * frameWidth + a.x, kBlackLuma, a.width);
    const size_t chromaWidth = frameWidth / 2;
    for (int plane = 1; plane <= 2; ++plane)
        for (size_t r = 0; r < a.height / 2; ++r)
            std::memset(p.dst[plane] + (a.y / 2 + r) * chromaWidth + a.x / 2, kBlackChroma, a.width / 2);
}

// Rows halfStep into each span of step source rows, each through the row
// kernel of the plan's step, the whole plane in one call.
void decimatePlane(uint8_t* dstPlane, const uint8_t* srcPlane, int32_t columns, int32_t rows, size_t dstStride,
                   size_t srcStride, const FastPlan& plan, const VideoKernels& kernels, DecimatePlanCache& plans) {
    if (columns < 1 || rows < 1) return;
    const int32_t stepFixed = plan.stepFixed, halfStep = plan.halfStep;
    // Any step without a row of its own (and the thirds, for SSE2) gathers
    // through the columns every row reads, worked out once for rows of this
    // many outputs and kept.
    DecimatePlan fixedStep{};
    fixedStep.stepFixed = stepFixed;
    fixedStep.halfStep = halfStep;
    const DecimatePlan& columnPlan =
        decimateStepTakesPlan(stepFixed, halfStep) ? plans.plan(columns, stepFixed, halfStep) : fixedStep;
    kernels.decimatePlane(DecimateRows{dstPlane, static_cast<ptrdiff_t>(dstStride), srcPlane,
                                       static_cast<ptrdiff_t>(srcStride), columns, rows},
                          columnPlan);
}

}  // namespace

int32_t planFastDownscale(const FastScaleJob* job, FastPlan* plan) {
    if (!job || !job->srcData || !job->dstData) return RESULT_UNSUPPORTED;
    const int32_t ws = job->srcWidth, hs = job->srcHeight, wd = job->dstWidth, hd = job->dstHeight;
    if (hs < hd || ws < wd) return RESULT_UNSUPPORTED;
    // Makes all four sides positive.  Cannot fire through the exports:
    // validation keeps every side at 16 or more.
    if (wd < 4 || hd < 4) return RESULT_UNSUPPORTED;
    if (ws % 4 || hs % 4 || wd % 4 || hd % 4) return RESULT_UNSUPPORTED;

    const bool fullWidth = asFloat(ws) / asFloat(wd) >= asFloat(hs) / asFloat(hd);
    const float aspect = asFloat(ws) / asFloat(hs);
    // Along the picture's full side: the step; across it: the picture's size.
    const float step = fullWidth ? asFloat(ws) / asFloat(wd) : asFloat(hs) / asFloat(hd);
    const float picture = fullWidth ? asFloat(wd) / aspect : asFloat(hd) * aspect;
    const int32_t across = fullWidth ? hd : wd;
    // Keep the conversions defined.  Cannot fire through the exports: equal
    // aspects keep step below 2^11 and the picture within a side below 2^26.
    if (!fitsInt32(picture) || !fitsInt32(step * 1024.0f)) return RESULT_UNSUPPORTED;
    int32_t pictureSize = static_cast<int32_t>(picture);
    int32_t offset = (across - pictureSize) / 2;
    // Exactly equal ratios give the whole destination (compared in 64 bits,
    // where 32-bit products could wrap into a false equality).  A full-height
    // picture has rW < rH, which rules them out.
    if (fullWidth && static_cast<int64_t>(hs) * wd == static_cast<int64_t>(ws) * hd) {
        pictureSize = hd;
        offset = 0;
    }
    offset &= ~1;
    pictureSize &= ~1;

    FastPlan p{fullWidth, offset, pictureSize, static_cast<int32_t>(step * 1024.0f), static_cast<int32_t>(step / 2.0f)};
    // Every write inside the destination and every read inside the source,
    // luma and chroma alike.  Through the exports the aspects are equal in
    // single precision: the picture fills the destination but for a band of
    // rounding, and the truncated step reads behind the exact positions, half
    // a step inside the source.  Only rounding at sides of millions of
    // samples could reach these; they would refuse, not read outside.
    if (offset < 0 || pictureSize > across - offset) return RESULT_UNSUPPORTED;
    const int32_t columns = fullWidth ? wd : pictureSize, rows = fullWidth ? pictureSize : hd;
    if (!readsInside(p, columns, rows, ws, hs) || !readsInside(p, columns / 2, rows / 2, ws / 2, hs / 2))
        return RESULT_UNSUPPORTED;
    *plan = p;
    return RESULT_OK;
}

void applyFastPlan(const FastScaleJob& job, const FastPlan& plan, const VideoKernels& kernels,
                   DecimatePlanCache& plans) {
    const Planes p = planesOf(job);
    const size_t ws = static_cast<size_t>(job.srcWidth);
    const size_t wd = static_cast<size_t>(job.dstWidth), hd = static_cast<size_t>(job.dstHeight);
    const size_t offset = static_cast<size_t>(plan.offset), size = static_cast<size_t>(plan.pictureSize);
    const size_t rest = (plan.fullWidth ? hd : wd) - offset - size;
    const Area before = plan.fullWidth ? Area{0, 0, wd, offset} : Area{0, 0, offset, hd};
    const Area picture = plan.fullWidth ? Area{0, offset, wd, size} : Area{offset, 0, size, hd};
    const Area after = plan.fullWidth ? Area{0, offset + size, wd, rest} : Area{offset + size, 0, rest, hd};
    fillBlack(p, wd, before);
    for (int plane = 0; plane < 3; ++plane) {
        const size_t d = plane == 0 ? 1 : 2;
        decimatePlane(p.dst[plane] + (picture.y / d) * (wd / d) + picture.x / d, p.src[plane],
                      static_cast<int32_t>(picture.width / d), static_cast<int32_t>(picture.height / d), wd / d, ws / d,
                      plan, kernels, plans);
    }
    fillBlack(p, wd, after);
}

int32_t fastDownscale(const FastScaleJob* job, const VideoKernels& kernels, DecimatePlanCache& plans) {
    FastPlan plan;
    const int32_t r = planFastDownscale(job, &plan);
    if (r != RESULT_OK) return r;
    applyFastPlan(*job, plan, kernels, plans);
    return RESULT_OK;
}

int32_t fastDownscale(const FastScaleJob* job, const VideoKernels& kernels) {
    DecimatePlanCache plans;
    return fastDownscale(job, kernels, plans);
}

}  // namespace vantrel
