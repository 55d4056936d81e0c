#pragma once

#include "audio/audio_engine.h"
#include "video/video_engine.h"

namespace vantrel {

// The object behind a handle.  Engines appear on first use and live until the
// context is deleted.
struct Context {
    VideoEngine* videoEngine = nullptr;
    AudioEngine* audioEngine = nullptr;
};

}  // namespace vantrel
