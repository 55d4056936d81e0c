/*
 * Checks a source and a destination picture, splits them into planes and hands the planes to one
 * of several scalers. Equal sizes are copied. The fast way decimates rows straight into the
 * destination, the automatic way picks decimation or a single-precision tent filter, and the exact
 * way runs integer weight tables. The engine's ScaleState carries two buffers from call to call:
 * one keeps the exact tables and their row scratch, the other is plain scratch for the tent
 * filter. The exact tables are reused only while the key of sizes and the buffer's generation both
 * match, so whatever moves that buffer must also change its generation.
 */
#include <algorithm>
#include <cstring>

#include "ext/ext_engine.h"
#include "ext/ext_export.h"
#include "ext/picture.h"
#include "ext/scale_compat.h"
#include "ext/scale_exact.h"
#include "platform/companion.h"
#include "platform/fpenv.h"
#include "video/resample_path.h"
#include "video/scale_fast.h"
#include "video/scale_general.h"

namespace vantrel {

ScaleBuffer::~ScaleBuffer() {
    if (data_) ZT_Aligned_Free(data_);
}

// Growing does not keep the old contents. The generation goes up with each release, even if the
// new allocation then fails, and that is how scaleExact learns that its cached tables are gone. A
// request that already fits changes nothing, so pointers into the buffer stay good.
bool ScaleBuffer::reserve(size_t bytes) {
    if (bytes <= capacity_) return true;
    // Freed before the new block is asked for, so the two are not held at once. Pointer and
    // capacity are cleared first so that an early return leaves an empty buffer and not a dangling
    // one.
    if (data_) ZT_Aligned_Free(data_);
    data_ = nullptr;
    capacity_ = 0;
    ++generation_;
    // The allocator is given a 32-bit size; without this test the cast below would cut a larger
    // request short.
    if (bytes > UINT32_MAX) return false;
    data_ = static_cast<uint8_t*>(ZT_Aligned_Malloc(static_cast<uint32_t>(bytes), 64));
    if (!data_) return false;
    capacity_ = bytes;
    return true;
}

namespace {

// One plane of a scaling, both sides: sizes in samples (pairs for NV12's
// chroma plane, whose rows hold two channels).
struct PlanePair {
    const uint8_t* src;
    ptrdiff_t srcStride;
    int32_t srcWidth, srcHeight;
    uint8_t* dst;
    ptrdiff_t dstStride;
    int32_t dstWidth, dstHeight;
    int32_t channels;
    bool chroma;
};

// One FormatInfo serves both sides, so the two formats must be equal, and out needs room for every
// plane of the format. The return value is the plane count.
int32_t planePairs(const VantrelPicture& s, const VantrelPicture& d, const FormatInfo& f, PlanePair* out) {
    for (uint32_t p = 0; p < f.planeCount; ++p) {
        const PlaneGeometry gs = planeGeometry(f, s.width, s.height, p);
        const PlaneGeometry gd = planeGeometry(f, d.width, d.height, p);
        // Sides are at most 16384 after validation.
        out[p] = {s.plane[p],
                  s.stride[p],
                  static_cast<int32_t>(gs.width),
                  static_cast<int32_t>(gs.height),
                  d.plane[p],
                  d.stride[p],
                  static_cast<int32_t>(gd.width),
                  static_cast<int32_t>(gd.height),
                  p > 0 && f.interleavedChroma ? 2 : 1,
                  p > 0};
    }
    return static_cast<int32_t>(f.planeCount);
}

// Rounds up to a multiple of 64: 64 stays 64, 65 becomes 128.
size_t align64(size_t x) { return (x + 63) & ~size_t(63); }

// Only for equal sizes, since the source's width and height also bound the writes. Going row by
// row lets the two strides differ and leaves row padding alone. A row of 960 chroma pairs copies
// 1920 bytes.
void copyPlanes(const PlanePair* planes, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        const PlanePair& p = planes[i];
        const uint32_t bytes = static_cast<uint32_t>(p.srcWidth * p.channels);
        for (int32_t r = 0; r < p.srcHeight; ++r)
            ZT_MemoryCopy(p.dst + static_cast<ptrdiff_t>(r) * p.dstStride,
                          p.src + static_cast<ptrdiff_t>(r) * p.srcStride, bytes);
    }
}

// ---- VANTREL_SCALE_EXACT ----

// Directions: luma vertical, luma horizontal, chroma vertical, chroma
// horizontal.
struct ExactLayout {
    // planIndex and planData: a vertical direction's bands, a horizontal one's lane plan.
    size_t first[4], weights[4], planIndex[4], planData[4];
    // Scratch that is rewritten by each call: two 16-bit rows between the passes, the split
    // channels and their scaled rows, the source row pointers, and the work area of the table
    // builder.
    size_t inter, inter2, a, b, oa, ob, rows, build;
    size_t total;
};

// Every offset follows from the key and the tap counts alone. A later call with the same key
// therefore finds the cached tables in the same places without the layout being stored.
ExactLayout exactLayout(const ExactTableKey& key, const int32_t* taps) {
    const int32_t outLength[4] = {int32_t(key.dstHeight), int32_t(key.dstWidth), int32_t(key.dstChromaHeight),
                                  int32_t(key.dstChromaWidth)};
    ExactLayout l;
    size_t at = 0;
    for (int j = 0; j < 4; ++j) {
        // Even j is a vertical direction, whose weights are packed at the tap count. Odd j is a
        // horizontal one, whose weights are padded to exactTapStride; buildExactDirection fills
        // the padding with zeros.
        const size_t stride = static_cast<size_t>(j % 2 == 0 ? taps[j] : exactTapStride(taps[j]));
        l.first[j] = at;
        at += align64(static_cast<size_t>(outLength[j]) * 4);
        l.weights[j] = at;
        at += align64(static_cast<size_t>(outLength[j]) * stride * 2);
        // The vertical directions' bands, the horizontal ones' lane plans.
        l.planIndex[j] = at;
        at +=
            align64(j % 2 == 0 ? exactBandFieldBytes(outLength[j]) : exactLaneBaseBytes(outLength[j], int32_t(stride)));
        l.planData[j] = at;
        at += align64(j % 2 == 0 ? exactBandWeightBytes(outLength[j], taps[j])
                                 : exactLaneTableBytes(outLength[j], int32_t(stride)));
    }
    // The intermediate rows serve every plane in turn, so the widest one sizes them. For
    // interleaved chroma of 960 pairs beside 1920 luma samples, both sides of the max are 1920.
    // The 16 extra samples hold the zeros that scaleExact writes past each row.
    const size_t rowSamples = std::max<size_t>(key.srcWidth, size_t(key.srcChromaWidth) * key.channels);
    l.inter = at;
    at += align64((rowSamples + 16) * 2);
    l.inter2 = at;
    at += align64((rowSamples + 16) * 2);
    l.a = at;
    at += align64((size_t(key.srcChromaWidth) + 16) * 2);
    l.b = at;
    at += align64((size_t(key.srcChromaWidth) + 16) * 2);
    l.oa = at;
    at += align64(key.dstChromaWidth);
    l.ob = at;
    at += align64(key.dstChromaWidth);
    l.rows = at;
    // One list of row pointers serves luma and chroma, so the larger vertical tap count decides
    // its length.
    at += align64(static_cast<size_t>(exactBandCapacity(std::max(taps[0], taps[2]))) * sizeof(const uint8_t*));
    l.build = at;
    // The four directions are built one after another in the same work area, which must fit the
    // one with the most taps.
    at += align64(exactBuildWorkBytes(*std::max_element(taps, taps + 4)));
    l.total = at;
    return l;
}

// Reads planes[1] unconditionally, so it needs a format with at least two planes. A third plane is
// scaled with the second one's tables, which relies on both chroma planes having the same size.
int32_t scaleExact(ScaleState& state, const PlanePair* planes, int32_t count) {
    const PlanePair& luma = planes[0];
    const PlanePair& chroma = planes[1];
    const ExactTableKey key{static_cast<uint32_t>(chroma.channels),
                            uint32_t(luma.srcWidth),
                            uint32_t(luma.srcHeight),
                            uint32_t(luma.dstWidth),
                            uint32_t(luma.dstHeight),
                            uint32_t(chroma.srcWidth),
                            uint32_t(chroma.srcHeight),
                            uint32_t(chroma.dstWidth),
                            uint32_t(chroma.dstHeight)};
    // Both arrays keep the order of ExactLayout's directions: luma vertical, luma horizontal,
    // chroma vertical, chroma horizontal.
    const int32_t inLength[4] = {luma.srcHeight, luma.srcWidth, chroma.srcHeight, chroma.srcWidth};
    const int32_t outLength[4] = {luma.dstHeight, luma.dstWidth, chroma.dstHeight, chroma.dstWidth};
    // Tested before the reserve below, because the tap counts decide how much to reserve. On a
    // match they come from the state, which saves exactTapCount its walk over every output
    // position.
    const bool same = state.cached && state.cachedKey == key && state.cachedGeneration == state.tables.generation();
    int32_t taps[4];
    if (same) {
        std::copy(state.cachedTaps, state.cachedTaps + 4, taps);
    } else {
        for (int j = 0; j < 4; ++j) taps[j] = exactTapCount(inLength[j], outLength[j]);
    }
    const ExactLayout l = exactLayout(key, taps);
    // On failure the old tables have already been freed, so the cache mark has to go too.
    if (!state.tables.reserve(l.total)) {
        state.cached = false;
        return RESULT_NO_MEMORY;
    }
    uint8_t* base = state.tables.data();
    ExactDirection dir[4];
    for (int j = 0; j < 4; ++j)
        dir[j] = {taps[j], j % 2 == 0 ? taps[j] : exactTapStride(taps[j]),
                  reinterpret_cast<int32_t*>(base + l.first[j]), reinterpret_cast<int16_t*>(base + l.weights[j])};
    // The generation is compared again because the reserve in between may have replaced the
    // buffer, leaving the tables unwritten even for a matching key.
    if (!(same && state.cachedGeneration == state.tables.generation())) {
        // This loop comes first: the bands, the lane plans and the halving test below all read the
        // positions and weights it writes.
        for (int j = 0; j < 4; ++j) buildExactDirection(inLength[j], outLength[j], &dir[j], base + l.build);
        for (int j = 0; j < 4; j += 2) {
            ExactBands bands{0, exactBandCapacity(taps[j]), reinterpret_cast<int32_t*>(base + l.planIndex[j]),
                             reinterpret_cast<int16_t*>(base + l.planData[j])};
            buildExactBands(dir[j], outLength[j], &bands);
            // The band count lives in the state since the buffer holds only the band arrays. Index
            // j / 2 maps directions 0 and 2 to luma and chroma.
            state.cachedBandCount[j / 2] = bands.count;
        }
        // The lane plans only where the engine has a shuffle kernel for them.
        const bool lanes = state.exact.lanes != exactHorizontalLanes_c;
        const bool wide = state.exact.wideLanes != exactHorizontalLanes_c;
        for (int j = 1; j < 4; j += 2) {
            const ExactLanePlan plan =
                buildExactLanes(dir[j], lanes ? outLength[j] : 0, wide,
                                reinterpret_cast<int32_t*>(base + l.planIndex[j]), base + l.planData[j]);
            // Window and block count are results of the build that the tables do not contain, so a
            // cached call needs them from here.
            state.cachedLaneWindow[j / 2] = plan.window;
            state.cachedLaneBlocks[j / 2] = plan.blocks;
        }
        // The 2:1 reduction's single pass only where the engine has a vector one.
        for (int j = 0; j < 4; j += 2)
            state.cachedHalf[j / 2] = (j == 0 || key.channels == 1 ? state.exact.half != exactHalf_c
                                                                   : state.exact.halfPairs != exactHalfPairs_c) &&
                                      exactHalving(dir[j], inLength[j], outLength[j]) &&
                                      exactHalving(dir[j + 1], inLength[j + 1], outLength[j + 1]);
        // Set only after every table is written. The generation stored with it is the one after
        // the reserve, so a later growth of the buffer makes the comparison fail. cachedHalf needs
        // both directions of a plane to halve: 1920x1080 to 960x540 does, with weights 2048, 6144,
        // 6144, 2048 that sum to 16384.
        state.cached = true;
        state.cachedKey = key;
        state.cachedGeneration = state.tables.generation();
        std::copy(taps, taps + 4, state.cachedTaps);
    }
    // These rows share the buffer with the cached tables but lie in ranges of their own, so
    // writing them leaves the tables intact.
    ExactRows rows{reinterpret_cast<int16_t*>(base + l.inter),
                   reinterpret_cast<int16_t*>(base + l.inter2),
                   reinterpret_cast<int16_t*>(base + l.a),
                   reinterpret_cast<int16_t*>(base + l.b),
                   base + l.oa,
                   base + l.ob,
                   reinterpret_cast<const uint8_t**>(base + l.rows)};
    // The horizontal passes read up to 15 samples past a row: zeros, at weight 0.
    std::fill(rows.a + key.srcChromaWidth, rows.a + key.srcChromaWidth + 16, int16_t(0));
    std::fill(rows.b + key.srcChromaWidth, rows.b + key.srcChromaWidth + 16, int16_t(0));
    // Bands and lane plans hold pointers, so they are put together on each call from the current
    // base and the counts kept in the state.
    ExactBands bands[2];
    for (int j = 0; j < 4; j += 2)
        bands[j / 2] = {state.cachedBandCount[j / 2], exactBandCapacity(taps[j]),
                        reinterpret_cast<int32_t*>(base + l.planIndex[j]),
                        reinterpret_cast<int16_t*>(base + l.planData[j])};
    ExactLanePlan lanes[2];
    for (int j = 1; j < 4; j += 2)
        lanes[j / 2] = {dir[j].stride / 2, state.cachedLaneWindow[j / 2], state.cachedLaneBlocks[j / 2],
                        reinterpret_cast<const int32_t*>(base + l.planIndex[j]), base + l.planData[j]};
    for (int32_t i = 0; i < count; ++i) {
        const PlanePair& p = planes[i];
        // Picks the vertical direction, 0 for luma and 2 for chroma; the horizontal one follows it
        // at j + 1.
        const int j = p.chroma ? 2 : 0;
        const ExactPlane plane{p.src,       p.srcStride, p.srcWidth,  p.srcHeight, p.dst,
                               p.dstStride, p.dstWidth,  p.dstHeight, p.channels};
        // A shorter row than the last plane's leaves its samples past it.
        std::fill(rows.inter + p.srcWidth * p.channels, rows.inter + p.srcWidth * p.channels + 16, int16_t(0));
        // Done per plane, unlike a and b above, because the row length differs between luma and
        // chroma while the two buffers are shared.
        std::fill(rows.inter2 + p.srcWidth * p.channels, rows.inter2 + p.srcWidth * p.channels + 16, int16_t(0));
        runExactPlane(state.exact, plane, bands[j / 2], dir[j + 1], lanes[j / 2], state.cachedHalf[j / 2], rows);
    }
    return RESULT_OK;
}

// ---- VANTREL_SCALE_FAST ----

struct Step {
    // stepFixed is the source distance between outputs in 1/1024 of a sample; halfStep is the
    // distance in whole samples between the two that are averaged.
    int32_t stepFixed, halfStep;
};

// The fast downscaler's step for an exactly same-aspect reduction.
Step fastStep(int32_t ws, int32_t wd) {
    // Both conversions truncate. 1920 to 960 gives a step of 2.0, so 2048 and 1; 1920 to 1280
    // gives 1.5, so 1536 and 0.
    const float step = static_cast<float>(static_cast<uint32_t>(ws)) / static_cast<float>(static_cast<uint32_t>(wd));
    return {static_cast<int32_t>(step * 1024.0f), static_cast<int32_t>(step / 2.0f)};
}

// The same step goes for columns and rows, which is why the callers need matching ratios in both
// directions.
DecimatePlane decimateOf(const PlanePair& p, const Step& s) {
    return {p.src, p.srcStride, p.dst, p.dstStride, p.dstWidth, p.dstHeight, s.stepFixed, s.halfStep, p.channels};
}

// Whether the fast reduction takes this geometry: a reduction of exactly the
// same aspect whose every plane reads inside itself at the luma step.
bool fastApplies(const PlanePair* planes, int32_t count, Step* step) {
    const PlanePair& l = planes[0];
    if (l.dstWidth > l.srcWidth || l.dstHeight > l.srcHeight) return false;
    // Cross-multiplied to compare the ratios without rounding. 1920x1080 to 1280x720 passes with
    // 1382400 on both sides; 854x480 does not, with 921600 against 922320.
    if (int64_t(l.srcWidth) * l.dstHeight != int64_t(l.dstWidth) * l.srcHeight) return false;
    const Step s = fastStep(l.srcWidth, l.dstWidth);
    // Chroma sides can be rounded, so the luma step may run past them. A side of 3 reduced to 2 at
    // step 2 would need 2 + 1 + 1 = 4 samples and is refused. The step is stored only once every
    // plane has passed.
    for (int32_t i = 0; i < count; ++i)
        if (!decimateReadsInside(decimateOf(planes[i], s), planes[i].srcWidth, planes[i].srcHeight)) return false;
    *step = s;
    return true;
}

// The fast rows need no memory of their own.
int32_t runDecimation(const VideoKernels& kernels, const PlanePair* planes, int32_t count, const Step& s) {
    for (int32_t i = 0; i < count; ++i) decimatePlaneRows(kernels, decimateOf(planes[i], s));
    return RESULT_OK;
}

// ---- VANTREL_SCALE_AUTO ----

// The seven exports' fast path with its plan (and its black bands, which
// only sides of thousands of samples with ratios equal in single precision
// but not exactly ever show), each plane at its subsampling.
int32_t autoFast(const VideoKernels& kernels, const FormatInfo& f, const PlanePair* planes, int32_t count,
                 const FastPlan& plan) {
    const Step s{plan.stepFixed, plan.halfStep};
    // Copies of the planes narrowed to the part that receives the picture; the untouched originals
    // are still needed below to place the bands.
    PlanePair picture[3] = {};
    for (int32_t i = 0; i < count; ++i) {
        const PlanePair& p = planes[i];
        const int32_t dx = p.chroma ? 1 << f.chromaShiftX : 1, dy = p.chroma ? 1 << f.chromaShiftY : 1;
        picture[i] = p;
        // The plan counts in luma samples, so chroma divides by its subsampling: an offset of 8
        // luma rows is 4 chroma rows at a shift of 1. With fullWidth the bands lie above and
        // below, otherwise left and right.
        const int32_t offset = plan.offset / (plan.fullWidth ? dy : dx);
        const int32_t size = plan.pictureSize / (plan.fullWidth ? dy : dx);
        if (plan.fullWidth) {
            picture[i].dst += static_cast<ptrdiff_t>(offset) * p.dstStride;
            picture[i].dstHeight = size;
        } else {
            // The offset counts pairs on an interleaved plane, hence the factor of channels to get
            // bytes.
            picture[i].dst += static_cast<ptrdiff_t>(offset) * p.channels;
            picture[i].dstWidth = size;
        }
    }
    for (int32_t i = 0; i < count; ++i) {
        const PlanePair& p = planes[i];
        const int32_t dx = p.chroma ? 1 << f.chromaShiftX : 1, dy = p.chroma ? 1 << f.chromaShiftY : 1;
        // 128 is the neutral chroma value, so the bands carry no colour.
        const uint8_t black = p.chroma ? 128 : 0;
        const int32_t offset = plan.offset / (plan.fullWidth ? dy : dx);
        const int32_t size = plan.pictureSize / (plan.fullWidth ? dy : dx);
        const size_t rowBytes = static_cast<size_t>(p.dstWidth) * p.channels;
        const size_t cellBytes = static_cast<size_t>(p.channels);
        if (plan.fullWidth) {
            fillPlaneRect(p.dst, p.dstStride, rowBytes, offset, black);
            // The second band takes whatever rows remain, so what the divisions above round off is
            // still filled.
            fillPlaneRect(p.dst + static_cast<ptrdiff_t>(offset + size) * p.dstStride, p.dstStride, rowBytes,
                          p.dstHeight - offset - size, black);
        } else {
            fillPlaneRect(p.dst, p.dstStride, cellBytes * offset, p.dstHeight, black);
            fillPlaneRect(p.dst + static_cast<ptrdiff_t>(offset + size) * p.channels, p.dstStride,
                          cellBytes * (p.dstWidth - offset - size), p.dstHeight, black);
        }
        decimatePlaneRows(kernels, decimateOf(picture[i], s));
    }
    return RESULT_OK;
}

// The most scratch scalePlane gets: its intermediate plane is the source's
// width times the destination's height, up to 256 MiB at 16384 x 16384,
// where the row-by-row filter needs a few rows.
constexpr uint32_t kGeneralScratchLimit = 64u << 20;

// Whether scalePlane takes the plane as it is (its strides are 32-bit and
// positive, its rows one channel, its scratch within the limit).
bool generalTakes(const PlanePair& p, uint32_t* scratch) {
    // The stride tests also turn down negative strides, that is, pictures stored bottom up. Such
    // planes go to the row-by-row filter, or, for pairs, through tightly packed copies.
    if (p.channels != 1 || p.srcStride < p.srcWidth || p.dstStride < p.dstWidth) return false;
    if (p.srcStride > INT32_MAX || p.dstStride > INT32_MAX) return false;
    return computeScratchSize(p.srcWidth, p.srcHeight, p.dstWidth, p.dstHeight, scratch) == 0 &&
           *scratch <= kGeneralScratchLimit;
}

TentPlane tentOf(const PlanePair& p) {
    return {p.src, p.srcStride, p.srcWidth, p.srcHeight, p.dst, p.dstStride, p.dstWidth, p.dstHeight, p.channels};
}

// NV12's pairs through scalePlane: the two channels split into planes of
// their own after its scratch, scaled, and merged into the destination.
// Zero when the plane is not taken that way, else the bytes it needs.
struct PairedGeneral {
    // Sizes in bytes, each rounded up to 64. The work area holds the scratch first, then two
    // source planes, then two destination planes.
    size_t scratch, srcPlane, dstPlane, total;
};

bool pairedGeneral(const PlanePair& p, PairedGeneral* g) {
    if (p.channels != 2) return false;
    // Asks generalTakes about one channel with tight strides, as the split planes will have. The
    // picture's own strides do not matter, because only the split and merge loops use them.
    PlanePair one = p;
    one.channels = 1;
    one.srcStride = p.srcWidth;
    one.dstStride = p.dstWidth;
    uint32_t scratch = 0;
    if (!generalTakes(one, &scratch)) return false;
    g->scratch = align64(scratch);
    g->srcPlane = align64(size_t(p.srcWidth) * size_t(p.srcHeight));
    g->dstPlane = align64(size_t(p.dstWidth) * size_t(p.dstHeight));
    // For 960x540 pairs reduced to 640x360 this is the scratch plus 2 * 518400 + 2 * 230400 bytes.
    // The total may reach twice the limit for a single plane.
    g->total = g->scratch + 2 * g->srcPlane + 2 * g->dstPlane;
    return g->total <= 2 * size_t(kGeneralScratchLimit);
}

// The paired plane, or false (nothing written) when scalePlane refuses it.
bool scalePairedGeneral(const PlanePair& p, const PairedGeneral& g, uint8_t* work, const VideoKernels& kernels) {
    // Follows the order that pairedGeneral summed up; a change to one needs the same change in the
    // other.
    uint8_t* split[2] = {work + g.scratch, work + g.scratch + g.srcPlane};
    uint8_t* scaled[2] = {split[1] + g.srcPlane, split[1] + g.srcPlane + g.dstPlane};
    for (int32_t r = 0; r < p.srcHeight; ++r) {
        const uint8_t* row = p.src + static_cast<ptrdiff_t>(r) * p.srcStride;
        uint8_t* a = split[0] + size_t(r) * size_t(p.srcWidth);
        uint8_t* b = split[1] + size_t(r) * size_t(p.srcWidth);
        for (int32_t x = 0; x < p.srcWidth; ++x) {
            a[x] = row[2 * x];
            b[x] = row[2 * x + 1];
        }
    }
    // Both channels use the scratch at the start of work, one after the other. The destination is
    // not touched until both have succeeded, so the caller can still run another filter after a
    // false.
    for (int c = 0; c < 2; ++c)
        if (scalePlane(split[c], p.srcWidth, p.srcWidth, p.srcHeight, scaled[c], p.dstWidth, p.dstWidth, p.dstHeight,
                       work, kernels) != 0)
            return false;
    for (int32_t r = 0; r < p.dstHeight; ++r) {
        uint8_t* row = p.dst + static_cast<ptrdiff_t>(r) * p.dstStride;
        const uint8_t* a = scaled[0] + size_t(r) * size_t(p.dstWidth);
        const uint8_t* b = scaled[1] + size_t(r) * size_t(p.dstWidth);
        for (int32_t x = 0; x < p.dstWidth; ++x) {
            row[2 * x] = a[x];
            row[2 * x + 1] = b[x];
        }
    }
    return true;
}

int32_t autoGeneral(ScaleState& state, const VideoKernels& kernels, const PlanePair* planes, int32_t count) {
    // The planes are scaled one at a time, so the buffer needs the largest requirement and not the
    // sum. The tent filter's share is counted for each plane, since scalePlane may still refuse
    // one in the second loop.
    size_t need = 0;
    for (int32_t i = 0; i < count; ++i) {
        uint32_t scratch = 0;
        PairedGeneral paired;
        if (generalTakes(planes[i], &scratch)) need = std::max<size_t>(need, scratch);
        if (pairedGeneral(planes[i], &paired)) need = std::max(need, paired.total);
        need = std::max(need, tentWorkBytes(tentOf(planes[i])));
    }
    if (!state.general.reserve(need)) return RESULT_NO_MEMORY;
    for (int32_t i = 0; i < count; ++i) {
        const PlanePair& p = planes[i];
        uint32_t scratch = 0;
        PairedGeneral paired;
        // Tries the direct way, then the split pairs, then the row-by-row filter. A nonzero result
        // from scalePlane just moves on to the next.
        if (generalTakes(p, &scratch) &&
            scalePlane(p.src, static_cast<int32_t>(p.srcStride), p.srcWidth, p.srcHeight, p.dst,
                       static_cast<int32_t>(p.dstStride), p.dstWidth, p.dstHeight, state.general.data(), kernels) == 0)
            continue;
        if (pairedGeneral(p, &paired) && scalePairedGeneral(p, paired, state.general.data(), kernels)) continue;
        // Everything scalePlane does not take: the same filter, row by row.
        tentScalePlane(tentOf(p), state.general.data());
    }
    return RESULT_OK;
}

// The luma sizes alone choose the way for the whole picture, so that its planes do not mix
// decimation and the tent filter.
int32_t scaleAuto(ScaleState& state, const VideoKernels& kernels, const FormatInfo& f, const PlanePair* planes,
                  int32_t count) {
    const PlanePair& l = planes[0];
    const uint32_t ws = uint32_t(l.srcWidth), hs = uint32_t(l.srcHeight), wd = uint32_t(l.dstWidth),
                   hd = uint32_t(l.dstHeight);
    if (resamplePath(ws, hs, wd, hd) == ResamplePath::Fast && fastPathTakes(wd, hd)) {
        // The job carries no strides. Only the plan is taken from it; autoFast works on the planes
        // with their own strides.
        FastScaleJob job{l.src, l.srcWidth, l.srcHeight, l.dst, l.dstWidth, l.dstHeight};
        FastPlan plan;
        // A plan that cannot be made is not an error: the general filter takes over.
        if (planFastDownscale(&job, &plan) == RESULT_OK) return autoFast(kernels, f, planes, count, plan);
    }
    return autoGeneral(state, kernels, planes, count);
}

int32_t scalePicture(VantrelEngine_& engine, const VantrelPicture* src, const VantrelPicture* dst, uint32_t method) {
    int32_t r = validatePicture(src, PictureRole::Source);
    if (r != RESULT_OK) return r;
    r = validatePicture(dst, PictureRole::Destination);
    if (r != RESULT_OK) return r;
    // Looked up after validation, since the result is dereferenced without a test.
    const FormatInfo* f = formatInfo(src->format);
    if (!f->yuv || dst->format != src->format) return RESULT_UNSUPPORTED;
    // Checked ahead of the equal-size copy, so an unknown method fails whatever the sizes are.
    if (method > VANTREL_SCALE_AUTO) return RESULT_INVALID_PARAM;
    // The scalers write destination rows while source rows are still to be read, so shared memory
    // would feed output back into the input.
    if (picturesOverlap(*src, *dst)) return RESULT_INVALID_PARAM;

    PlanePair planes[3];
    const int32_t count = planePairs(*src, *dst, *f, planes);
    // Equal sizes are copied byte for byte under every method, and the engine's buffers stay
    // untouched.
    if (src->width == dst->width && src->height == dst->height) {
        copyPlanes(planes, count);
        return RESULT_OK;
    }
    // Buffers and cached tables belong to the engine: a repeat call with the same sizes profits
    // from them, and two calls on one engine work in the same memory.
    ScaleState& state = engine.scale;
    const VideoKernels& kernels = engine.video.kernels();
    // The fast plan and the tent filter are single precision.
    ScopedFloatEnvironment floatEnvironment;
    switch (method) {
    case VANTREL_SCALE_FAST: {
        Step step;
        // Decimation only where the geometry fits it exactly. 1920x1080 to 1280x720 goes this way,
        // while 854x480 or an enlargement gets the exact scaler.
        if (fastApplies(planes, count, &step)) return runDecimation(kernels, planes, count, step);
        return scaleExact(state, planes, count);
    }
    case VANTREL_SCALE_AUTO: return scaleAuto(state, kernels, *f, planes, count);
    default: return scaleExact(state, planes, count);
    }
}

}  // namespace
}  // namespace vantrel

VANTREL_EXT_API int32_t vantrel_scale(VantrelEngine* engine, const VantrelPicture* src, const VantrelPicture* dst,
                                      uint32_t method) {
    // The engine is tested here because the call below dereferences it; the picture pointers go on
    // to validatePicture as they are.
    if (!engine) return RESULT_INVALID_PARAM;
    return vantrel::scalePicture(*engine, src, dst, method);
}
