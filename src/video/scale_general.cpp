#include "video/scale_general.h"

#include <algorithm>
#include <cstddef>

#include "platform/companion.h"
#include "platform/fpenv.h"
#include "video/video_frame.h"

namespace vantrel {

int32_t computeScratchSize(int32_t srcWidth, int32_t srcHeight, int32_t dstWidth, int32_t dstHeight, uint32_t* size) {
    if (!size) return -1;
    if (srcWidth < 1 || srcHeight < 1 || dstWidth < 1 || dstHeight < 1) return -1;
    const uint64_t m = static_cast<uint64_t>(std::max(std::max(srcWidth, srcHeight), std::max(dstWidth, dstHeight)));
    // In 64 bits: 4 * R(36m) alone passes 2^32 once m exceeds about 29.8
    // million, and such a layout must never get a smaller buffer.
    const uint64_t need = roundUp128(static_cast<uint64_t>(srcWidth) * static_cast<uint64_t>(dstHeight)) +
                          4 * filterTableRegionBytes(m) + filterKeptRegionBytes(m);
    if (need > UINT32_MAX) return -1;
    *size = static_cast<uint32_t>(need);
    return 0;
}

bool layoutScaleScratch(uint8_t* scratch, int32_t srcWidth, int32_t srcHeight, int32_t dstWidth, int32_t dstHeight,
                        ScaleScratch* layout) {
    uint32_t size = 0;
    if (computeScratchSize(srcWidth, srcHeight, dstWidth, dstHeight, &size) != 0) return false;
    const int32_t m = std::max(std::max(srcWidth, srcHeight), std::max(dstWidth, dstHeight));
    const uint64_t table = filterTableRegionBytes(static_cast<uint64_t>(m));
    ScaleScratch s;
    s.table = layoutScratch(scratch, m);
    s.tableEntries = table / 4;
    s.work = reinterpret_cast<uint8_t*>(s.table.rawTaps);
    s.workBytes = 2 * table;
    s.intermediate = s.work + s.workBytes;
    s.intermediateBytes = roundUp128(static_cast<uint64_t>(srcWidth) * static_cast<uint64_t>(dstHeight));
    if (static_cast<uint64_t>(s.intermediate - scratch) + s.intermediateBytes != size) return false;
    // The vertical pass's work, and the horizontal pass's after it when the
    // passes are not banded, in the spent raw tables (72m bytes).
    if (scaleVerticalWorkBytes(srcWidth) > s.workBytes) return false;
    if (scaleHorizontalWorkBytes(srcWidth, dstWidth) > s.workBytes) return false;
    // Banded when a band and both planes' horizontal work areas fit the
    // intermediate region (the chroma planes take half the widths).
    const uint64_t band = roundUp128(static_cast<uint64_t>(kScaleBandRows + 7) * static_cast<uint64_t>(srcWidth));
    const uint64_t lumaWork = roundUp128(scaleHorizontalWorkBytes(srcWidth, dstWidth));
    const uint64_t chromaWork = roundUp128(scaleHorizontalWorkBytes(srcWidth / 2, dstWidth / 2));
    s.banded = dstHeight > kScaleBandRows + 7 && band + lumaWork + chromaWork <= s.intermediateBytes;
    s.horizontalWork[0] = s.banded ? s.intermediate + band : nullptr;
    s.horizontalWork[1] = s.banded ? s.intermediate + band + lumaWork : nullptr;
    *layout = s;
    return true;
}

namespace {

// The built table of one direction.
struct DirectionTable {
    const int32_t* taps;
    const float* weights;
    int32_t tapCount;
};

// Builds the tables of count directions side by side in the taps and weights
// regions.  False when the next one might not fit (its span of entries per
// output sample is the most it can keep); the tables before it are built.
bool buildSideBySide(const ScaleScratch& s, const int32_t* inLength, const int32_t* outLength, int count,
                     DirectionTable* tables) {
    uint64_t offset = 0;
    for (int j = 0; j < count; ++j) {
        const uint64_t span = static_cast<uint64_t>(filterSpan(inLength[j], outLength[j]));
        if (offset + span * static_cast<uint64_t>(outLength[j]) > s.tableEntries) return false;
        FilterTable t = s.table;
        t.taps += offset;
        t.weights += offset;
        tables[j] = {t.taps, t.weights, buildFilter(inLength[j], outLength[j], t)};
        offset += static_cast<uint64_t>(tables[j].tapCount) * static_cast<uint64_t>(outLength[j]);
    }
    return true;
}

// One plane, both passes: the one routine every path scales a plane with.
struct PlaneJob {
    const uint8_t* src;
    int32_t srcStride, srcWidth;
    uint8_t* dst;
    int32_t dstStride, dstWidth, dstHeight;
    DirectionTable vertical;
    // Null taps: the two tables did not fit side by side, and the horizontal
    // one is built over the vertical one once the vertical pass is done.
    DirectionTable horizontal;
};

// Banded, the passes alternate band by band in the layout's band region and
// the horizontal plan lives in horizontalWork; otherwise one band is the
// whole plane and the horizontal pass works in the spent vertical work area.
// plan: made on the first band unless its rows are set already (a plan kept
// from an earlier plane or call of the same tables); kept: it will be.
void runPlane(const VideoKernels& kernels, const ScaleScratch& s, const PlaneJob& job, bool banded,
              HorizontalPlan* plan, bool kept, void* horizontalWork) {
    const int32_t bandRows = banded ? kScaleBandRows : job.dstHeight;
    const int32_t vCount = job.vertical.tapCount;
    for (int32_t r0 = 0; r0 < job.dstHeight;) {
        int32_t rows = std::min(bandRows, job.dstHeight - r0);
        // A last band of fewer than eight rows joins this one: the strip
        // passes work eight rows at a time.
        if (job.dstHeight - r0 - rows < 8) rows = job.dstHeight - r0;
        kernels.filterVertical(job.src, job.srcStride, s.intermediate, job.srcWidth, rows,
                               job.vertical.taps + static_cast<size_t>(r0) * vCount,
                               job.vertical.weights + static_cast<size_t>(r0) * vCount, vCount, s.work);
        if (!plan->rows) {
            DirectionTable h = job.horizontal;
            if (!h.taps) h = {s.table.taps, s.table.weights, buildFilter(job.srcWidth, job.dstWidth, s.table)};
            *plan = kernels.planHorizontal(h.taps, h.weights, h.tapCount, job.srcWidth, job.dstWidth,
                                           banded ? horizontalWork : s.work, kept);
        }
        plan->rows(*plan, s.intermediate, job.dst + static_cast<size_t>(r0) * job.dstStride, job.dstStride, rows);
        r0 += rows;
    }
}

// A plane's own two tables, side by side when they fit.
PlaneJob planeJob(const ScaleScratch& s, const uint8_t* src, int32_t srcStride, int32_t srcWidth, int32_t srcHeight,
                  uint8_t* dst, int32_t dstStride, int32_t dstWidth, int32_t dstHeight) {
    PlaneJob job{src, srcStride, srcWidth, dst, dstStride, dstWidth, dstHeight, {}, {}};
    const int32_t in[2] = {srcHeight, srcWidth}, out[2] = {dstHeight, dstWidth};
    DirectionTable t[2] = {};
    buildSideBySide(s, in, out, 2, t);
    job.vertical = t[0];
    job.horizontal = t[1];
    return job;
}

}  // namespace

int32_t scalePlane(const uint8_t* srcPlane, int32_t srcStride, int32_t srcWidth, int32_t srcHeight, uint8_t* dstPlane,
                   int32_t dstStride, int32_t dstWidth, int32_t dstHeight, uint8_t* scratch,
                   const VideoKernels& kernels) {
    if (!srcPlane || !dstPlane || !scratch) return -1;
    if (srcWidth < 1 || srcHeight < 1 || dstWidth < 1 || dstHeight < 1) return -1;
    if (srcStride < srcWidth || dstStride < dstWidth) return -1;
    const int32_t m = std::max(std::max(srcWidth, srcHeight), std::max(dstWidth, dstHeight));
    if (!filterFits(srcHeight, dstHeight, m) || !filterFits(srcWidth, dstWidth, m)) return -1;
    ScaleScratch s;
    if (!layoutScaleScratch(scratch, srcWidth, srcHeight, dstWidth, dstHeight, &s)) return -1;
    const PlaneJob job =
        planeJob(s, srcPlane, srcStride, srcWidth, srcHeight, dstPlane, dstStride, dstWidth, dstHeight);
    HorizontalPlan plan{};
    runPlane(kernels, s, job, s.banded && job.horizontal.taps, &plan, false, s.horizontalWork[0]);
    return 0;
}

int32_t GeneralScaler::ensureScratch(uint32_t srcWidth, uint32_t srcHeight, uint32_t dstWidth, uint32_t dstHeight) {
    // The layout is computed on signed dimensions: one above INT32_MAX is
    // refused here rather than wrapped negative.
    const uint32_t limit = static_cast<uint32_t>(INT32_MAX);
    if (srcWidth > limit || srcHeight > limit || dstWidth > limit || dstHeight > limit) return RESULT_UNSUPPORTED;
    uint32_t need = 0;
    if (computeScratchSize(static_cast<int32_t>(srcWidth), static_cast<int32_t>(srcHeight),
                           static_cast<int32_t>(dstWidth), static_cast<int32_t>(dstHeight), &need) != 0)
        return RESULT_UNSUPPORTED;
    if (scratchCapacity_ >= need) return RESULT_OK;
    tables_.valid = false;
    if (scratch_) ZT_Aligned_Free(scratch_);
    scratch_ = nullptr;
    scratchCapacity_ = 0;
    scratch_ = static_cast<uint8_t*>(ZT_Aligned_Malloc(need, 64));
    if (!scratch_) return RESULT_NO_MEMORY;
    scratchCapacity_ = need;
    return RESULT_OK;
}

GeneralScaler::~GeneralScaler() { reset(); }

void GeneralScaler::reset() {
    if (scratch_) ZT_Aligned_Free(scratch_);
    scratch_ = nullptr;
    scratchCapacity_ = 0;
    tables_.valid = false;
}

int32_t GeneralScaler::scale(const VideoFrame* src, VideoFrame* dst, const VideoKernels& kernels) {
    if (!src || !dst) return RESULT_INVALID_PARAM;
    const int32_t r = ensureScratch(src->width, src->height, dst->width, dst->height);
    if (r != RESULT_OK) return r;
    // ensureScratch has bounded every dimension by INT32_MAX.
    const int32_t sw = static_cast<int32_t>(src->width), sh = static_cast<int32_t>(src->height);
    const int32_t dw = static_cast<int32_t>(dst->width), dh = static_cast<int32_t>(dst->height);
    // Lengths of the four directions: luma vertical, horizontal, then chroma.
    const int32_t inLength[4] = {sh, sw, sh / 2, sw / 2};
    const int32_t outLength[4] = {dh, dw, dh / 2, dw / 2};
    // The refusals of scalePlane, each plane with its own largest dimension,
    // before anything is written.
    const int32_t m = std::max(std::max(sw, sh), std::max(dw, dh));
    const int32_t mc = std::max(std::max(sw / 2, sh / 2), std::max(dw / 2, dh / 2));
    for (int j = 0; j < 4; ++j)
        if (inLength[j] < 1 || outLength[j] < 1 || !filterFits(inLength[j], outLength[j], j < 2 ? m : mc))
            return RESULT_UNSUPPORTED;
    ScaleScratch s;
    if (!layoutScaleScratch(scratch_, sw, sh, dw, dh, &s)) return RESULT_UNSUPPORTED;

    // Bytes must not depend on the host thread's rounding mode or
    // flush-to-zero setting.
    ScopedFloatEnvironment floatEnvironment;
    // The four tables side by side: U and V share the chroma tables, and a
    // later call of the same geometry finds them built, with their
    // horizontal plans when banded.
    const bool same = tables_.valid && tables_.srcWidth == src->width && tables_.srcHeight == src->height &&
                      tables_.dstWidth == dst->width && tables_.dstHeight == dst->height;
    if (!same) {
        tables_ = {};
        DirectionTable t[4];
        if (buildSideBySide(s, inLength, outLength, 4, t)) {
            for (int j = 0; j < 4; ++j) {
                tables_.offset[j] = static_cast<uint32_t>(t[j].taps - s.table.taps);
                tables_.tapCount[j] = t[j].tapCount;
            }
            tables_.srcWidth = src->width;
            tables_.srcHeight = src->height;
            tables_.dstWidth = dst->width;
            tables_.dstHeight = dst->height;
            tables_.valid = true;
        }
    }

    const uint8_t* sp = static_cast<const uint8_t*>(src->data);
    uint8_t* dp = static_cast<uint8_t*>(dst->data);
    const PlanarLayout sl = planarLayout(src->width, src->height);
    const PlanarLayout dl = planarLayout(dst->width, dst->height);
    const uint8_t* srcPlanes[3] = {sp, sp + sl.uOffset, sp + sl.vOffset};
    uint8_t* dstPlanes[3] = {dp, dp + dl.uOffset, dp + dl.vOffset};
    for (int plane = 0; plane < 3; ++plane) {
        const int j = plane == 0 ? 0 : 2;
        const int32_t srcWidth = inLength[j + 1], srcHeight = inLength[j];
        const int32_t dstWidth = outLength[j + 1], dstHeight = outLength[j];
        if (tables_.valid) {
            const PlaneJob job{
                srcPlanes[plane],
                srcWidth,
                srcWidth,
                dstPlanes[plane],
                dstWidth,
                dstWidth,
                dstHeight,
                {s.table.taps + tables_.offset[j], s.table.weights + tables_.offset[j], tables_.tapCount[j]},
                {s.table.taps + tables_.offset[j + 1], s.table.weights + tables_.offset[j + 1],
                 tables_.tapCount[j + 1]}};
            HorizontalPlan unkept{};
            HorizontalPlan* plan = s.banded ? &tables_.plans[j / 2] : &unkept;
            runPlane(kernels, s, job, s.banded, plan, s.banded, s.horizontalWork[j / 2]);
        } else {
            // The four did not fit: each plane's two tables over the last.
            const PlaneJob job = planeJob(s, srcPlanes[plane], srcWidth, srcWidth, srcHeight, dstPlanes[plane],
                                          dstWidth, dstWidth, dstHeight);
            HorizontalPlan plan{};
            runPlane(kernels, s, job, s.banded && job.horizontal.taps, &plan, false, s.horizontalWork[j / 2]);
        }
    }
    return RESULT_OK;
}

}  // namespace vantrel
