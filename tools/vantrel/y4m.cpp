/*
 * Reads and writes video as Y4M or raw frames. The VideoReader constructor looks at the first
 * bytes, then either takes the caller's size for raw input or parses the Y4M header tags into the
 * size, format and StreamInfo. After that, readFrame() and skipFrame() advance the same input one
 * frame at a time and share the frame count and the reason for a short ending. VideoWriter goes
 * the other way, building a header from a StreamInfo and putting a marker before each Y4M frame.
 * Both sides take the length of a frame from frameBytes(), so reading, skipping, estimating and
 * writing agree on it.
 */
#include "y4m.h"

#include <algorithm>
#include <cstring>

#include "common.h"

namespace tool {

namespace {

constexpr char kMagic[] = "YUV4MPEG2";
constexpr size_t kMaxHeader = 4096;

// Accepts exactly two runs of digits around a colon: "30000:1001" gives 30000 and 1001, while
// "25:", ":1" and "1:2:3" fail, the last because its second part "2:3" holds a non-digit. Zeros
// pass, so a caller that cannot use them has to check. The outputs are written only on success.
bool parseRatio(const std::string& text, uint32_t* num, uint32_t* den) {
    const size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) return false;
    const std::string a = text.substr(0, colon), b = text.substr(colon + 1);
    // Nine digits reach at most 999999999, which fits in uint32_t, so neither std::stoul nor the
    // cast can overflow.
    if (a.size() > 9 || b.size() > 9) return false;
    if (a.find_first_not_of("0123456789") != std::string::npos) return false;
    if (b.find_first_not_of("0123456789") != std::string::npos) return false;
    *num = static_cast<uint32_t>(std::stoul(a));
    *den = static_cast<uint32_t>(std::stoul(b));
    return true;
}

// Same nine-digit bound as parseRatio(). Zero and oversized values pass here and are left to
// checkFrameSize().
bool parseSide(const std::string& text, uint32_t* side) {
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    *side = static_cast<uint32_t>(std::stoul(text));
    return true;
}

}  // namespace

// The limit is inclusive: 16384 passes and 16385 fails. `what` begins the message, and the reader
// passes the input's shown name.
void checkFrameSize(uint32_t width, uint32_t height, const std::string& what) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    if (width == 0 || height == 0) failure(what + ": frame size " + size + " is empty");
    if (width > kMaxVideoSide || height > kMaxVideoSide)
        failure(what + ": frame size " + size + " is too large (at most " + std::to_string(kMaxVideoSide) +
                " on a side)");
}

size_t frameBytes(uint32_t format, uint32_t width, uint32_t height) {
    size_t bytes = 0;
    if (vantrel_picture_size(format, width, height, &bytes) != RESULT_OK) failure("frame size out of range");
    return bytes;
}

// frameBytes() is passed as the size of `data`, so the caller's buffer must hold at least that
// many bytes.
VantrelPicture framePicture(uint32_t format, uint32_t width, uint32_t height, uint8_t* data) {
    VantrelPicture p;
    const int32_t r = vantrel_picture_fill(&p, format, width, height, data, frameBytes(format, width, height));
    if (r != RESULT_OK) failure("cannot describe a " + std::to_string(width) + "x" + std::to_string(height) + " frame");
    return p;
}

const char* formatName(uint32_t format) {
    switch (format) {
    case VANTREL_FORMAT_I422: return "4:2:2";
    case VANTREL_FORMAT_I444: return "4:4:4";
    case VANTREL_FORMAT_NV12: return "NV12 (4:2:0)";
    default: return "4:2:0";
    }
}

// `chroma` is kept only if it begins with "420". A 4:2:0 format paired with a leftover "444"
// therefore yields "420jpeg", never a tag that contradicts the samples.
std::string chromaTag(uint32_t format, const std::string& chroma) {
    if (format == VANTREL_FORMAT_I422) return "422";
    if (format == VANTREL_FORMAT_I444) return "444";
    return chroma.compare(0, 3, "420") == 0 ? chroma : "420jpeg";
}

bool isNv12Name(const std::string& path) {
    const size_t dot = path.find_last_of('.'), slash = path.find_last_of('/');
    // A dot before the last slash belongs to a directory: "dir.nv12/clip" has no extension, while
    // "dir/clip.NV12" matches after lowercasing.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    std::string ext = path.substr(dot + 1);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext == "nv12";
}

VideoReader::VideoReader(const std::string& path, uint32_t rawWidth, uint32_t rawHeight, const std::string& sizeOption)
    : VideoReader(std::make_unique<InputFile>(path), rawWidth, rawHeight, sizeOption) {}

VideoReader::VideoReader(std::unique_ptr<InputFile> in, uint32_t rawWidth, uint32_t rawHeight,
                         const std::string& sizeOption)
    : in_(std::move(in)) {
    const std::string name = in_->shown();
    char magic[sizeof kMagic] = {};
    // Reads the nine characters of the magic without its terminating zero. A shorter input leaves
    // `got` below nine and cannot count as Y4M.
    const size_t got = in_->read(magic, sizeof kMagic - 1);
    const bool looksY4m = got == sizeof kMagic - 1 && std::memcmp(magic, kMagic, sizeof kMagic - 1) == 0;
    // Either side being nonzero selects raw input; if the other is zero, checkFrameSize() rejects
    // the pair.
    if (rawWidth || rawHeight) {
        if (looksY4m) usageError(name + " is a Y4M file; --" + sizeOption + " is only for raw input");
        in_->unread(magic, got);  // the first bytes of the first frame
        checkFrameSize(rawWidth, rawHeight, name);
        if (isNv12Name(in_->path())) format_ = VANTREL_FORMAT_NV12;
        width_ = rawWidth;
        height_ = rawHeight;
        return;
    }
    // Tested after the raw branch, so an empty raw input is accepted and its first read reports
    // End.
    if (got == 0) failure(name + " is empty, not a Y4M file");
    if (!looksY4m)
        failure(name + " is not a Y4M file (raw I420 input needs --" + sizeOption + " WxH; raw NV12 too, named .nv12)");
    y4m_ = true;

    // The rest of the header line: space-separated tags, ended by a newline.
    std::string header;
    int c;
    while ((c = in_->get()) != -1 && c != '\n') {
        header.push_back(static_cast<char>(c));
        if (header.size() > kMaxHeader)
            failure(name + ": malformed Y4M header: longer than " + std::to_string(kMaxHeader) +
                    " bytes, the most the tool reads");
    }
    if (c != '\n') failure(name + ": truncated Y4M header");
    // The magic must be followed by a space or the newline, so "YUV4MPEG2X" is refused.
    if (!header.empty() && header[0] != ' ') failure(name + ": malformed Y4M header");

    bool haveW = false, haveH = false;
    size_t pos = 0;
    while (pos < header.size()) {
        if (header[pos] == ' ') {
            ++pos;
            continue;
        }
        size_t end = header.find(' ', pos);
        if (end == std::string::npos) end = header.size();
        const char tag = header[pos];
        const std::string value = header.substr(pos + 1, end - pos - 1);
        const std::string token = header.substr(pos, end - pos);
        // Moves on before the switch; pos now stands on a space, which the next round skips, or at
        // the end of the header.
        pos = end;
        switch (tag) {
        case 'W':
            if (!parseSide(value, &width_)) failure(name + ": bad width 'W" + value + "' in the Y4M header");
            haveW = true;
            break;
        case 'H':
            if (!parseSide(value, &height_)) failure(name + ": bad height 'H" + value + "' in the Y4M header");
            haveH = true;
            break;
        case 'F':
            // A zero on either side of the rate is refused, whereas the aspect below may be 0:0,
            // its value for unknown.
            if (!parseRatio(value, &info_.rateNum, &info_.rateDen) || info_.rateNum == 0 || info_.rateDen == 0)
                failure(name + ": bad frame rate 'F" + value + "' in the Y4M header");
            info_.rateTagged = true;
            break;
        case 'A':
            if (!parseRatio(value, &info_.aspectNum, &info_.aspectDen))
                failure(name + ": bad pixel aspect 'A" + value + "' in the Y4M header");
            break;
        case 'I':
            // The length check comes first, so value[0] below is the whole value.
            if (value.size() != 1) failure(name + ": bad interlacing 'I" + value + "' in the Y4M header");
            if (value[0] == 't' || value[0] == 'b' || value[0] == 'm')
                failure(name + ": interlaced video (I" + value + ") is not supported; only progressive");
            if (value[0] != 'p' && value[0] != '?')
                failure(name + ": bad interlacing 'I" + value + "' in the Y4M header");
            info_.interlace = value[0];
            break;
        case 'C':
            // Without a C tag, format_ and info_.chroma keep their defaults, I420 and "420jpeg".
            // The tag text is stored as well as the format because several 4:2:0 names share one
            // format.
            if (value == "422") {
                format_ = VANTREL_FORMAT_I422;
            } else if (value == "444") {
                format_ = VANTREL_FORMAT_I444;
            } else if (value == "420jpeg" || value == "420paldv" || value == "420mpeg2" || value == "420") {
                format_ = VANTREL_FORMAT_I420;
            } else {
                failure(name + ": chroma format C" + value +
                        " is not supported; only 8-bit C420, C420jpeg, C420paldv, C420mpeg2, C422 and C444");
            }
            info_.chroma = value;
            info_.chromaTagged = true;
            break;
        default:
            // X fields and tags of later versions go through unchanged.  The
            // range is read in any letters; another value is not guessed at.
            if (token.compare(0, 12, "XCOLORRANGE=") == 0) {
                std::string range = token.substr(12);
                for (char& ch : range)
                    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
                info_.range = range == "FULL"      ? ColourRange::Full
                              : range == "LIMITED" ? ColourRange::Limited
                                                   : ColourRange::Unknown;
                info_.rangeField = token;
            }
            // The range field is also stored here, and VideoWriter writes only these tokens, never
            // info_.range or rangeField. Changing the range alone does not alter an output header.
            info_.extras.push_back(token);
            break;
        }
    }
    // When both tags are missing, the message names the width.
    if (!haveW || !haveH) failure(name + ": Y4M header without " + std::string(haveW ? "height" : "width"));
    checkFrameSize(width_, height_, name);
}

uint64_t VideoReader::estimatedFrames() const {
    // The comparison must come before the subtraction below, which is unsigned and would wrap if
    // the position had passed the size.
    if (!in_->regular() || in_->size() <= in_->position()) return 0;
    // The 6 is the length of "FRAME\n". A 64x48 4:2:0 Y4M frame takes 4608 + 6 = 4614 bytes; the
    // division drops a partial last frame.
    const uint64_t frame = frameBytes(format_, width_, height_) + (y4m_ ? 6 : 0);
    return (in_->size() - in_->position()) / frame;
}

// framesRead_ counts whole frames, so it is also the zero-based index of the one that failed:
// after three good frames the message names frame 3.
VideoReader::Read VideoReader::endsShort(const std::string& detail) {
    shortReason_ = "frame " + std::to_string(framesRead_) + " is truncated" + detail;
    return Read::Short;
}

// Reads "FRAME[ params]\n".
VideoReader::Read VideoReader::readFrameHeader() {
    uint8_t word[5];
    const size_t got = in_->read(word, 5);
    if (got == 0) return Read::End;
    // A cut-off marker such as "FRA" is plain truncation; other bytes are reported as a missing
    // marker.
    if (got < 5 && std::memcmp(word, "FRAME", got) == 0) return endsShort("");
    if (got < 5 || std::memcmp(word, "FRAME", 5) != 0) return endsShort(" (no FRAME marker)");
    int c;
    size_t length = 0;
    // Parameters after the marker are read past and dropped, with a bound so that garbage without
    // a newline cannot be scanned endlessly.
    while ((c = in_->get()) != -1 && c != '\n')
        if (++length > kMaxHeader) return endsShort(" (malformed FRAME header)");
    if (c != '\n') return endsShort("");
    return Read::Frame;
}

VideoReader::Read VideoReader::readPlanes(uint8_t* frame) {
    const size_t bytes = frameBytes(format_, width_, height_);
    const size_t got = in_->read(frame, bytes);
    // No bytes at all is a normal end only for raw input. In Y4M the marker has already been read,
    // so a frame is owed and the result is Short.
    if (got != bytes) return got == 0 && !y4m_ ? Read::End : endsShort("");
    ++framesRead_;
    return Read::Frame;
}

VideoReader::Read VideoReader::readFrame(uint8_t* frame) {
    if (y4m_) {
        const Read r = readFrameHeader();
        if (r != Read::Frame) return r;
    }
    return readPlanes(frame);
}

// Keeps framesRead_ in step with readFrame(), so the two can be mixed on one input.
VideoReader::Read VideoReader::skipFrame() {
    if (y4m_) {
        const Read r = readFrameHeader();
        if (r != Read::Frame) return r;
    } else {
        // A raw stream's end shows only by reading: the first byte decides.
        const int c = in_->get();
        if (c == -1) return Read::End;
        const uint8_t byte = static_cast<uint8_t>(c);
        // The probed byte belongs to the frame and must go back, or the skip below would end one
        // byte into the next frame.
        in_->unread(&byte, 1);
    }
    if (!in_->skip(frameBytes(format_, width_, height_))) return endsShort("");
    ++framesRead_;
    return Read::Frame;
}

// `info` is copied, so later changes to the reader's info do not reach this writer. `out` is held
// by reference and must outlive it.
VideoWriter::VideoWriter(OutputFile& out, uint32_t width, uint32_t height, const StreamInfo& info, bool y4m,
                         uint32_t format)
    : out_(out), width_(width), height_(height), info_(info), y4m_(y4m), format_(format) {}

void VideoWriter::writeFrame(const uint8_t* frame) {
    // frames_ is raised only at the end of this method, so the header precedes the first frame and
    // is not repeated.
    if (y4m_ && frames_ == 0) {
        // With a default StreamInfo, a 64x48 I420 stream starts "YUV4MPEG2 W64 H48 F25:1 Ip A0:0
        // C420jpeg", followed by the extras in input order.
        std::string header = "YUV4MPEG2 W" + std::to_string(width_) + " H" + std::to_string(height_) + " F" +
                             std::to_string(info_.rateNum) + ":" + std::to_string(info_.rateDen) + " I" +
                             std::string(1, info_.interlace) + " A" + std::to_string(info_.aspectNum) + ":" +
                             std::to_string(info_.aspectDen) + " C" + chromaTag(format_, info_.chroma);
        for (const std::string& x : info_.extras) header += " " + x;
        header += "\n";
        out_.write(header.data(), header.size());
    }
    if (y4m_) out_.write("FRAME\n", 6);
    out_.write(frame, frameBytes(format_, width_, height_));
    ++frames_;
}

}  // namespace tool
