// Video input and output: YUV4MPEG2 (Y4M) 4:2:0, 4:2:2 and 4:4:4 as common
// tools write it, raw planar I420 and raw NV12 (a name ending in .nv12) of a
// size given on the command line.  Frames are handed to and from the caller
// as the file stores them, which is the extended API's tight layout of the
// frame's format: luma, then U (Cb), then V (Cr), or luma and the
// interleaved UV plane of NV12.
#ifndef VANTREL_TOOL_Y4M_H
#define VANTREL_TOOL_Y4M_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "input_file.h"
#include "output_file.h"
#include "vantrel_ext.h"

namespace tool {

// Unknown: an XCOLORRANGE of another value.
enum class ColourRange { Unstated, Limited, Full, Unknown };

// What a video stream says about itself besides its size; carried from the
// input to the outputs.
struct StreamInfo {
    uint32_t rateNum = 25, rateDen = 1;
    uint32_t aspectNum = 0, aspectDen = 0;  // 0:0 when unknown
    std::string chroma = "420jpeg";         // the C tag's value, as read (420jpeg, 422, 444, ...)
    bool chromaTagged = false;              // the input had a C tag
    char interlace = 'p';
    bool rateTagged = false;                    // the input had an F tag
    ColourRange range = ColourRange::Unstated;  // from XCOLORRANGE
    std::string rangeField;                     // "XCOLORRANGE=FULL", as read
    // The X fields and tags of later versions, as they stand, in order.
    std::vector<std::string> extras;
};

// Largest side accepted, the extended API's.
constexpr uint32_t kMaxVideoSide = 16384;

// Bytes of one tight frame of a VANTREL_FORMAT_* (I420, I422, I444, NV12).
size_t frameBytes(uint32_t format, uint32_t width, uint32_t height);
// A picture over a tight frame in `data`, with the stream's range.
VantrelPicture framePicture(uint32_t format, uint32_t width, uint32_t height, uint8_t* data);
// "4:2:0", "4:2:2", "4:4:4", "NV12 (4:2:0)".
const char* formatName(uint32_t format);
// The Y4M C tag's value for a planar format, keeping `chroma` where it
// names the same subsampling (420jpeg, 420mpeg2, ...).
std::string chromaTag(uint32_t format, const std::string& chroma);
// Whether a raw file of this name holds NV12 rather than I420.
bool isNv12Name(const std::string& path);

class VideoReader {
public:
    enum class Read { Frame, End, Short };

    // rawWidth/rawHeight nonzero: the input is raw I420 of that size, or
    // NV12 when its name ends in .nv12.
    // `sizeOption` is the command's option for it, for the messages.
    VideoReader(const std::string& path, uint32_t rawWidth, uint32_t rawHeight, const std::string& sizeOption);
    VideoReader(std::unique_ptr<InputFile> in, uint32_t rawWidth, uint32_t rawHeight, const std::string& sizeOption);
    VideoReader(const VideoReader&) = delete;
    VideoReader& operator=(const VideoReader&) = delete;

    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }
    bool isY4m() const { return y4m_; }
    // VANTREL_FORMAT_I420, I422, I444 or NV12.
    uint32_t format() const { return format_; }
    const InputFile& input() const { return *in_; }
    std::string shown() const { return in_->shown(); }
    const StreamInfo& info() const { return info_; }
    StreamInfo& info() { return info_; }

    // Reads the next frame into `frame` (frameBytes() bytes, tight).  End: the input ended after a whole frame.  Short: it ended
    // inside one, or garbage stood where a frame should begin;
    // shortReason() says which.
    Read readFrame(uint8_t* frame);
    // The same without keeping the samples.
    Read skipFrame();
    uint64_t framesRead() const { return framesRead_; }
    // "frame 3 is truncated"
    const std::string& shortReason() const { return shortReason_; }
    // For progress: the frames left in a regular file, when every frame
    // header is a bare FRAME; 0 for streams.
    uint64_t estimatedFrames() const;

private:
    Read readFrameHeader();
    Read endsShort(const std::string& detail);
    Read readPlanes(uint8_t* frame);
    std::unique_ptr<InputFile> in_;
    bool y4m_ = false;
    uint32_t format_ = VANTREL_FORMAT_I420;
    uint32_t width_ = 0, height_ = 0;
    StreamInfo info_;
    uint64_t framesRead_ = 0;
    std::string shortReason_;
};

// Writes tight frames of `format` as Y4M or raw; a Y4M header goes out with
// the first frame, so that a run that produces none writes nothing.  Y4M
// takes the planar formats only.
class VideoWriter {
public:
    VideoWriter(OutputFile& out, uint32_t width, uint32_t height, const StreamInfo& info, bool y4m,
                uint32_t format = VANTREL_FORMAT_I420);
    void writeFrame(const uint8_t* frame);
    uint64_t frames() const { return frames_; }

private:
    OutputFile& out_;
    uint32_t width_, height_;
    StreamInfo info_;
    bool y4m_;
    uint32_t format_;
    uint64_t frames_ = 0;
};

// Checks a frame size against what the extended API takes: 1 to 16384 a side.
void checkFrameSize(uint32_t width, uint32_t height, const std::string& what);

}  // namespace tool

#endif
