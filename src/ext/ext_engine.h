#pragma once

#include "vantrel_ext.h"
#include "video/video_engine.h"

// The object behind a VantrelEngine: the video engine's kernels (chosen
// when it is made) and the work buffers of the picture operations.
struct VantrelEngine_ {
    vantrel::VideoEngine video;
};
