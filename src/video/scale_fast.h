#pragma once

#include <cstdint>

#include "video/kernels/video_kernels.h"

namespace vantrel {

// The fast downscaler's view of one call: both frames planar 4:2:0.
struct FastScaleJob {
    const uint8_t* srcData;
    int32_t srcWidth;
    int32_t srcHeight;
    uint8_t* dstData;
    int32_t dstWidth;
    int32_t dstHeight;
};

// Everything one call needs, worked out once from the job.  The picture
// spans the full width with black bands above and below, or the full height
// with bands left and right.
struct FastPlan {
    bool fullWidth;
    int32_t offset;       // first picture row (full width) or column, even
    int32_t pictureSize;  // picture rows (full width) or columns, even
    int32_t stepFixed;    // source samples per destination sample * 1024, truncated
    int32_t halfStep;     // source samples per destination sample / 2, truncated
};

// The plan of a job, touching no sample: RESULT_OK, or RESULT_UNSUPPORTED
// when the job is refused or its plan would read or write outside a plane.
int32_t planFastDownscale(const FastScaleJob* job, FastPlan* plan);

// Carries out a plan of this job: every destination byte is written once.
// The column plans of its rows come from `plans`, made there when new.
void applyFastPlan(const FastScaleJob& job, const FastPlan& plan, const VideoKernels& kernels,
                   DecimatePlanCache& plans);

// Fits the source into the destination with its aspect kept and centred,
// black bands around it: RESULT_OK, or RESULT_UNSUPPORTED with nothing
// written.  An engine hands in the plans it keeps; without them every call
// plans its rows anew.
int32_t fastDownscale(const FastScaleJob* job, const VideoKernels& kernels, DecimatePlanCache& plans);
int32_t fastDownscale(const FastScaleJob* job, const VideoKernels& kernels);

}  // namespace vantrel
