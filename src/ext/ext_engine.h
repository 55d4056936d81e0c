#pragma once

#include "vantrel_ext.h"
#include "ext/scale_state.h"
#include "platform/cpu.h"
#include "video/video_engine.h"

// The object behind a VantrelEngine: the video engine's kernels and the
// scaler's (both chosen when it is made) and the work buffers of the
// picture operations.
struct VantrelEngine_ {
    VantrelEngine_() : VantrelEngine_(vantrel::detectCpuFlags()) {}
    // Kernels restricted to cpuFlags: for tests and benchmarks.
    explicit VantrelEngine_(uint32_t cpuFlags) : video(cpuFlags), scale(cpuFlags) {}

    vantrel::VideoEngine video;
    vantrel::ScaleState scale;
};
