// Fuzz target: a small plane and geometry from the input, scaled by the
// scalar reference and by every variant this processor runs; any byte of
// difference, or a write past the destination, aborts.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/cpu.h"
#include "support/kernel_variants.h"
#include "video/kernels/video_kernels.h"
#include "video/scale_general.h"

namespace {

using vantrel::VideoKernels;

constexpr uint8_t kCanary = 0xA5;
constexpr size_t kGuard = 64;

struct Reader {
    const uint8_t* data;
    size_t size;
    uint8_t next() {
        if (!size) return 0;
        --size;
        return *data++;
    }
};

// The destination framed by canaries; returns the plane bytes (empty when
// scalePlane refuses the geometry), aborting if a canary was overwritten.
std::vector<uint8_t> scaleWith(const VideoKernels& k, const std::vector<uint8_t>& src, int32_t srcStride, int32_t sw,
                               int32_t sh, int32_t dstStride, int32_t dw, int32_t dh, uint32_t need) {
    const size_t dstBytes = static_cast<size_t>(dstStride) * dh;
    std::vector<uint8_t> dst(dstBytes + 2 * kGuard, kCanary);
    std::vector<uint8_t> scratch(need, 0xCD);
    const int32_t r =
        vantrel::scalePlane(src.data(), srcStride, sw, sh, dst.data() + kGuard, dstStride, dw, dh, scratch.data(), k);
    for (size_t i = 0; i < kGuard; ++i)
        if (dst[i] != kCanary || dst[kGuard + dstBytes + i] != kCanary) std::abort();
    if (r != 0) {
        // Planes below 8 samples can have tables beyond their regions: refused
        // with nothing written.
        for (size_t i = 0; i < dst.size(); ++i)
            if (dst[i] != kCanary) std::abort();
        return {};
    }
    return std::vector<uint8_t>(dst.begin() + kGuard, dst.end() - kGuard);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader in{data, size};
    // Planes of 1 to 96 samples a side: enlargements, reductions, unchanged
    // directions and every tail length.
    const int32_t sw = 1 + in.next() % 96, sh = 1 + in.next() % 96;
    const int32_t dw = 1 + in.next() % 96, dh = 1 + in.next() % 96;
    const int32_t srcStride = sw + in.next() % 8, dstStride = dw + in.next() % 8;
    // Exactly sized, so an over-read shows under the address sanitizer.
    std::vector<uint8_t> src(static_cast<size_t>(srcStride) * (sh - 1) + sw);
    for (size_t i = 0; i < src.size(); ++i) src[i] = in.size ? in.next() : static_cast<uint8_t>(i * 151 + 7);

    uint32_t need = 0;
    if (vantrel::computeScratchSize(sw, sh, dw, dh, &need) != 0) std::abort();
    const std::vector<uint8_t> expected =
        scaleWith(vantrel::selectVideoKernels(0), src, srcStride, sw, sh, dstStride, dw, dh, need);

    static const std::vector<vantrel::VideoKernelVariant> variants =
        vantrel::runnableVariants(vantrel::VIDEO_KERNEL_LEVELS, "scale kernels");
    for (const vantrel::VideoKernelVariant& variant : variants) {
        if (!variant.adds.filterVertical && !variant.adds.planHorizontal) continue;  // a level below has them
        const std::vector<uint8_t> got = scaleWith(variant.kernels, src, srcStride, sw, sh, dstStride, dw, dh, need);
        // Row padding is not written by either; compare the planes whole.
        if (got != expected) std::abort();
    }

    // The fast downscaler's rows, from the same bytes: any step from 1 to
    // 8, with its own halfStep or with one sample.
    const int32_t stepLow = in.next();
    const int32_t stepFixed = 1024 + (stepLow | in.next() << 8) % 7169;
    const int32_t halfStep = in.next() & 1 ? 0 : (stepFixed >> 10) / 2;
    const int32_t columns = 1 + static_cast<int32_t>(src.size() * 1024 / static_cast<size_t>(stepFixed)) / 2;
    const size_t reach = static_cast<size_t>((static_cast<int64_t>(stepFixed) * (columns - 1)) >> 10) + halfStep + 1;
    if (reach <= src.size()) {
        std::vector<uint8_t> row(src.begin(), src.begin() + static_cast<std::ptrdiff_t>(reach));
        std::vector<uint8_t> want(static_cast<size_t>(columns)), have(static_cast<size_t>(columns));
        vantrel::decimateRow_c(want.data(), row.data(), columns, stepFixed, halfStep);
        // Steps 2, 1.5, 4, 4/3 and 8/3 also have rows of their own.
        vantrel::DecimateRowFixedFn VideoKernels::*fixed = nullptr;
        if (vantrel::kDecimateHalfStep.stepFixed == stepFixed) fixed = &VideoKernels::decimateRowHalf;
        if (vantrel::kDecimateTwoThirdsStep.stepFixed == stepFixed) fixed = &VideoKernels::decimateRowTwoThirds;
        if (vantrel::kDecimateQuarterStep.stepFixed == stepFixed) fixed = &VideoKernels::decimateRowQuarter;
        if (vantrel::kDecimateFourThirdsStep.stepFixed == stepFixed) fixed = &VideoKernels::decimateRowFourThirds;
        if (vantrel::kDecimateEightThirdsStep.stepFixed == stepFixed) fixed = &VideoKernels::decimateRowEightThirds;
        vantrel::DecimatePlanStorage storage;
        const vantrel::DecimatePlan plan = vantrel::planDecimateRow(&storage, columns, stepFixed, halfStep);
        for (const vantrel::VideoKernelVariant& variant : variants) {
            if (!variant.adds.decimateRow && !(fixed && variant.adds.*fixed)) continue;
            variant.kernels.decimateRow(have.data(), row.data(), columns, plan);
            if (have != want) std::abort();
            if (fixed && halfStep == (stepFixed >> 10) / 2) {
                (variant.kernels.*fixed)(have.data(), row.data(), columns, row.data());
                if (have != want) std::abort();
            }
        }
    }
    // A plane of such rows a call, narrower so that a few rows fit, strided
    // both sides, the source ending on the last byte the rule reads.
    const int32_t planeColumns = 1 + columns / 8, rows = 1 + in.next() % 4;
    const size_t planeReach =
        static_cast<size_t>((static_cast<int64_t>(stepFixed) * (planeColumns - 1)) >> 10) + halfStep + 1;
    const size_t planeSrcStride = planeReach + in.next() % 4,
                 planeDstStride = static_cast<size_t>(planeColumns) + in.next() % 4;
    auto rowAt = [&](int32_t i) { return static_cast<size_t>(halfStep + ((int64_t(stepFixed) * i) >> 10)); };
    const size_t planeBytes = rowAt(rows - 1) * planeSrcStride + planeReach;
    if (planeBytes <= src.size()) {
        const std::vector<uint8_t> plane(src.begin(), src.begin() + static_cast<std::ptrdiff_t>(planeBytes));
        const size_t dstBytes = planeDstStride * static_cast<size_t>(rows - 1) + static_cast<size_t>(planeColumns);
        std::vector<uint8_t> want(dstBytes, kCanary);
        for (int32_t i = 0; i < rows; ++i)
            vantrel::decimateRow_c(want.data() + planeDstStride * static_cast<size_t>(i),
                                   plane.data() + rowAt(i) * planeSrcStride, planeColumns, stepFixed, halfStep);
        vantrel::DecimatePlanCache plans;
        vantrel::DecimatePlan fixedStep{};
        fixedStep.stepFixed = stepFixed;
        fixedStep.halfStep = halfStep;
        const vantrel::DecimatePlan& plan = vantrel::decimateStepTakesPlan(stepFixed, halfStep)
                                                ? plans.plan(planeColumns, stepFixed, halfStep)
                                                : fixedStep;
        for (const vantrel::VideoKernelVariant& variant : variants) {
            if (!variant.adds.decimatePlane) continue;
            std::vector<uint8_t> out(dstBytes + 2 * kGuard, kCanary);
            variant.kernels.decimatePlane({out.data() + kGuard, ptrdiff_t(planeDstStride), plane.data(),
                                           ptrdiff_t(planeSrcStride), planeColumns, rows},
                                          plan);
            if (!std::equal(want.begin(), want.end(), out.begin() + kGuard)) std::abort();
            for (size_t i = 0; i < kGuard; ++i)
                if (out[i] != kCanary || out[kGuard + dstBytes + i] != kCanary) std::abort();
        }
    }
    // The rows of interleaved pairs: the three steps with vector rows most
    // of the time, else the step above; the source ends on the last byte
    // the rule reads.
    {
        const uint32_t pick = in.next() % 4;
        const vantrel::DecimateStep pairSteps[] = {vantrel::kDecimateHalfStep,
                                                   vantrel::kDecimateTwoThirdsStep,
                                                   vantrel::kDecimateQuarterStep,
                                                   {stepFixed, halfStep}};
        const vantrel::DecimateStep step = pairSteps[pick];
        const int32_t pairColumns =
            1 + static_cast<int32_t>(src.size() * 512 / static_cast<size_t>(step.stepFixed)) / 2;
        const size_t pairReach =
            2 *
            (static_cast<size_t>((static_cast<int64_t>(step.stepFixed) * (pairColumns - 1)) >> 10) + step.halfStep + 1);
        if (pairReach <= src.size()) {
            const std::vector<uint8_t> row(src.begin(), src.begin() + static_cast<std::ptrdiff_t>(pairReach));
            std::vector<uint8_t> want(2 * static_cast<size_t>(pairColumns));
            vantrel::decimatePairRow_c(want.data(), row.data(), pairColumns, step.stepFixed, step.halfStep);
            for (const vantrel::VideoKernelVariant& variant : variants) {
                if (!variant.adds.decimatePairRow) continue;
                std::vector<uint8_t> out(want.size() + 2 * kGuard, kCanary);
                variant.kernels.decimatePairRow(out.data() + kGuard, row.data(), pairColumns, step.stepFixed,
                                                step.halfStep);
                if (!std::equal(want.begin(), want.end(), out.begin() + kGuard)) std::abort();
                for (size_t i = 0; i < kGuard; ++i)
                    if (out[i] != kCanary || out[kGuard + want.size() + i] != kCanary) std::abort();
            }
        }
    }
    return 0;
}
