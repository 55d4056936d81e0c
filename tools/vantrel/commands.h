// The subcommands.  Each run* function does one operation between files and
// reports what it did; the command* functions parse a command line for it.
#ifndef VANTREL_TOOL_COMMANDS_H
#define VANTREL_TOOL_COMMANDS_H

#include <cstdint>
#include <string>
#include <vector>

#include "common.h"
#include "vantrel_ext.h"

namespace tool {

struct VideoInput {
    std::string path;
    uint32_t rawWidth = 0, rawHeight = 0;  // nonzero: raw I420 (NV12 when named .nv12)
    uint32_t rateNum = 0, rateDen = 0;     // nonzero: overrides the input's rate
    std::string sizeOption = "size";       // the option that gives a raw size
};

struct CropWindow {
    uint32_t left = 0, top = 0, width = 0, height = 0;
};

RunStats runCrop(const VideoInput& in, const std::string& out, const CropWindow& window, bool quiet);
RunStats runScale(const VideoInput& in, const std::string& out, uint32_t width, uint32_t height, bool quiet,
                  uint32_t method = VANTREL_SCALE_AUTO);

struct RgbOptions {
    static constexpr uint32_t kFromStream = 0xFFFFFFFFu;
    uint32_t matrix = VANTREL_MATRIX_UNSPECIFIED;  // unspecified: chosen from the frame's size
    uint32_t range = kFromStream;                  // the Y4M XCOLORRANGE field, limited when unstated
};
// frame < 0: every frame, as OUT's name with a frame number before the
// extension; `written` receives the paths of the files written.  A name
// ending in .png gives PNG pictures, else bitmaps.
RunStats runRgb(const VideoInput& in, const std::string& out, int64_t frame, bool quiet, const RgbOptions& options,
                std::vector<std::string>* written);

// Same: one and two channels as they are, more mixed down to stereo; Keep:
// every channel as it is.
enum class ChannelChoice { Same, MonoLeft, MonoRight, Stereo, Keep };

struct AudioOptions {
    uint32_t rate = 0;  // 0: the input's
    ChannelChoice channels = ChannelChoice::Same;
    uint32_t chunkMs = 10;
    uint32_t quality = 0;          // VANTREL_QUALITY_*; compatible keeps the exports' bytes
    bool floatOutput = false;      // 32-bit float WAV instead of 16-bit
    bool compensateLevel = false;  // give back the converter's level loss
};

RunStats runAudio(const std::string& in, const std::string& out, const AudioOptions& options, bool quiet);

int commandInfo(const std::vector<std::string>& args);
int commandCrop(const std::vector<std::string>& args);
int commandScale(const std::vector<std::string>& args);
int commandRgb(const std::vector<std::string>& args);
int commandAudio(const std::vector<std::string>& args);
int commandDemo(const std::vector<std::string>& args);

// The input options of the video commands: raw size, --fps override.
// `sizeOption` names the option that gives a raw input's size.
VideoInput parseVideoInput(const Arguments& a, const std::string& path, const std::string& sizeOption);

}  // namespace tool

#endif
