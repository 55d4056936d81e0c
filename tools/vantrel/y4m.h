// Video input and output: YUV4MPEG2 (Y4M) 4:2:0 as common tools write it, and
// raw planar I420 of a size given on the command line.  Frames are handed to
// and from the caller in the library's layout: luma, then V (Cr), then U (Cb);
// Y4M and I420 store U before V.
#ifndef VANTREL_TOOL_Y4M_H
#define VANTREL_TOOL_Y4M_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "input_file.h"
#include "output_file.h"

namespace tool {

// Unknown: an XCOLORRANGE of another value.
enum class ColourRange { Unstated, Limited, Full, Unknown };

// What a video stream says about itself besides its size; carried from the
// input to the outputs.
struct StreamInfo {
    uint32_t rateNum = 25, rateDen = 1;
    uint32_t aspectNum = 0, aspectDen = 0;  // 0:0 when unknown
    std::string chroma = "420jpeg";         // the C tag's value, as read
    bool chromaTagged = false;              // the input had a C tag
    char interlace = 'p';
    bool rateTagged = false;                    // the input had an F tag
    ColourRange range = ColourRange::Unstated;  // from XCOLORRANGE
    std::string rangeField;                     // "XCOLORRANGE=FULL", as read
    // The X fields and tags of later versions, as they stand, in order.
    std::vector<std::string> extras;
};

// Largest side accepted: keeps width * height * 5 within 32 bits.
constexpr uint32_t kMaxVideoSide = 16384;

inline uint32_t frameBytes(uint32_t width, uint32_t height) { return width * height / 2 * 3; }

class VideoReader {
public:
    enum class Read { Frame, End, Short };

    // rawWidth/rawHeight nonzero: the input is raw I420 of that size.
    // `sizeOption` is the command's option for it, for the messages.
    VideoReader(const std::string& path, uint32_t rawWidth, uint32_t rawHeight, const std::string& sizeOption);
    VideoReader(std::unique_ptr<InputFile> in, uint32_t rawWidth, uint32_t rawHeight, const std::string& sizeOption);
    VideoReader(const VideoReader&) = delete;
    VideoReader& operator=(const VideoReader&) = delete;

    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }
    bool isY4m() const { return y4m_; }
    const InputFile& input() const { return *in_; }
    std::string shown() const { return in_->shown(); }
    const StreamInfo& info() const { return info_; }
    StreamInfo& info() { return info_; }

    // Reads the next frame into `frame` (frameBytes() bytes, library
    // layout).  End: the input ended after a whole frame.  Short: it ended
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
    uint32_t width_ = 0, height_ = 0;
    StreamInfo info_;
    uint64_t framesRead_ = 0;
    std::string shortReason_;
};

// Writes frames as Y4M or raw I420; a Y4M header goes out with the first
// frame, so that a run that produces none writes nothing.
class VideoWriter {
public:
    VideoWriter(OutputFile& out, uint32_t width, uint32_t height, const StreamInfo& info, bool y4m);
    void writeFrame(const uint8_t* frame);
    uint64_t frames() const { return frames_; }

private:
    OutputFile& out_;
    uint32_t width_, height_;
    StreamInfo info_;
    bool y4m_;
    uint64_t frames_ = 0;
};

// Checks a frame size against what a 4:2:0 stream and the library need.
void checkFrameSize(uint32_t width, uint32_t height, const std::string& what);

}  // namespace tool

#endif
