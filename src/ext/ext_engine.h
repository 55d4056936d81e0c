#pragma once

#include "vantrel_ext.h"
#include "platform/cpu.h"
#include "video/kernels/picture_kernels.h"
#include "video/video_engine.h"

// The object behind a VantrelEngine: the video engine's kernels and the
// picture kernels (both chosen when it is made) and the work buffers of the
// picture operations.
struct VantrelEngine_ {
    VantrelEngine_() : VantrelEngine_(vantrel::detectCpuFlags()) {}
    // Kernels restricted to cpuFlags: for tests and benchmarks.
    explicit VantrelEngine_(uint32_t cpuFlags)
        : video(cpuFlags), pictureKernels(vantrel::selectPictureKernels(cpuFlags)) {}

    vantrel::VideoEngine video;
    vantrel::PictureKernels pictureKernels;
};
