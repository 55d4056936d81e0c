// Video input and output: YUV4MPEG2 (Y4M) 4:2:0 as common tools write it, and
// raw planar I420 of a size given on the command line.  Frames are handed to
// and from the caller in the library's layout: luma, then V (Cr), then U (Cb);
// Y4M and I420 store U before V.
#ifndef VANTREL_TOOL_Y4M_H
#define VANTREL_TOOL_Y4M_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "output_file.h"

namespace tool {

// What a video stream says about itself besides its size; carried from the
// input to the outputs.
struct StreamInfo {
    uint32_t rateNum = 25, rateDen = 1;
    uint32_t aspectNum = 0, aspectDen = 0;  // 0:0 when unknown
    std::string chroma = "420jpeg";         // the C tag's value, as read
    bool chromaTagged = false;              // the input had a C tag
    char interlace = 'p';
};

// Largest side accepted: keeps width * height * 5 within 32 bits.
constexpr uint32_t kMaxVideoSide = 16384;

inline uint32_t frameBytes(uint32_t width, uint32_t height) { return width * height / 2 * 3; }

class VideoReader {
public:
    // rawWidth/rawHeight nonzero: the file is raw I420 of that size.
    VideoReader(const std::string& path, uint32_t rawWidth, uint32_t rawHeight);
    ~VideoReader();
    VideoReader(const VideoReader&) = delete;
    VideoReader& operator=(const VideoReader&) = delete;

    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }
    bool isY4m() const { return y4m_; }
    bool isRegularFile() const;
    const StreamInfo& info() const { return info_; }
    StreamInfo& info() { return info_; }

    // Reads the next frame into `frame` (frameBytes() bytes, library layout).
    // False at the end of the stream; a truncated or malformed frame throws.
    bool readFrame(uint8_t* frame);
    // Skips the next frame without reading its samples; false at the end.
    bool skipFrame();
    // Counts the frames from the current position on and returns there.
    uint64_t countRemainingFrames();
    uint64_t framesRead() const { return framesRead_; }

private:
    bool readFrameHeader();
    void readPlanes(uint8_t* frame);
    std::string path_;
    std::FILE* file_ = nullptr;
    bool y4m_ = false;
    uint32_t width_ = 0, height_ = 0;
    StreamInfo info_;
    uint64_t framesRead_ = 0;
};

class VideoWriter {
public:
    // Y4M unless the target's extension is .yuv (raw I420).
    VideoWriter(OutputFile& out, uint32_t width, uint32_t height, const StreamInfo& info);
    void writeFrame(const uint8_t* frame);

private:
    OutputFile& out_;
    uint32_t width_, height_;
    bool y4m_;
};

// Checks a frame size against what a 4:2:0 stream and the library need.
void checkFrameSize(uint32_t width, uint32_t height, const std::string& what);

}  // namespace tool

#endif
