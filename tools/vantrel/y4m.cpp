#include "y4m.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "common.h"

namespace tool {

namespace {

constexpr char kMagic[] = "YUV4MPEG2";
constexpr size_t kMaxHeader = 4096;

bool parseRatio(const std::string& text, uint32_t* num, uint32_t* den) {
    const size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) return false;
    const std::string a = text.substr(0, colon), b = text.substr(colon + 1);
    if (a.size() > 9 || b.size() > 9) return false;
    if (a.find_first_not_of("0123456789") != std::string::npos) return false;
    if (b.find_first_not_of("0123456789") != std::string::npos) return false;
    *num = static_cast<uint32_t>(std::stoul(a));
    *den = static_cast<uint32_t>(std::stoul(b));
    return true;
}

bool parseSide(const std::string& text, uint32_t* side) {
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    *side = static_cast<uint32_t>(std::stoul(text));
    return true;
}

}  // namespace

void checkFrameSize(uint32_t width, uint32_t height, const std::string& what) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    if (width == 0 || height == 0) failure(what + ": frame size " + size + " is empty");
    if (width > kMaxVideoSide || height > kMaxVideoSide)
        failure(what + ": frame size " + size + " is too large (at most " + std::to_string(kMaxVideoSide) +
                " on a side)");
    if (width % 2 || height % 2) failure(what + ": frame size " + size + " is odd; 4:2:0 frames need even sides");
    if (width < 16 || height < 16) failure(what + ": frame size " + size + " is below the library's 16x16 minimum");
}

VideoReader::VideoReader(const std::string& path, uint32_t rawWidth, uint32_t rawHeight) : path_(path) {
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_) failure("cannot open '" + path + "': " + std::strerror(errno));

    char magic[sizeof kMagic] = {};
    const size_t got = std::fread(magic, 1, sizeof kMagic - 1, file_);
    const bool looksY4m = got == sizeof kMagic - 1 && std::memcmp(magic, kMagic, sizeof kMagic - 1) == 0;
    if (rawWidth || rawHeight) {
        if (looksY4m) usageError("'" + path + "' is a Y4M file; --size is only for raw input");
        std::rewind(file_);
        checkFrameSize(rawWidth, rawHeight, path);
        width_ = rawWidth;
        height_ = rawHeight;
        return;
    }
    if (!looksY4m) failure("'" + path + "' is not a Y4M file (raw I420 input needs --size WxH)");
    y4m_ = true;

    // The rest of the header line: space-separated tags, ended by a newline.
    std::string header;
    int c;
    while ((c = std::fgetc(file_)) != EOF && c != '\n') {
        header.push_back(static_cast<char>(c));
        if (header.size() > kMaxHeader) failure("'" + path + "': malformed Y4M header (no end of line)");
    }
    if (c != '\n') failure("'" + path + "': truncated Y4M header");
    if (!header.empty() && header[0] != ' ') failure("'" + path + "': malformed Y4M header");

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
        pos = end;
        switch (tag) {
        case 'W':
            if (!parseSide(value, &width_)) failure("'" + path + "': bad width 'W" + value + "' in the Y4M header");
            haveW = true;
            break;
        case 'H':
            if (!parseSide(value, &height_)) failure("'" + path + "': bad height 'H" + value + "' in the Y4M header");
            haveH = true;
            break;
        case 'F':
            if (!parseRatio(value, &info_.rateNum, &info_.rateDen) || info_.rateNum == 0 || info_.rateDen == 0)
                failure("'" + path + "': bad frame rate 'F" + value + "' in the Y4M header");
            break;
        case 'A':
            if (!parseRatio(value, &info_.aspectNum, &info_.aspectDen))
                failure("'" + path + "': bad pixel aspect 'A" + value + "' in the Y4M header");
            break;
        case 'I':
            if (value.size() != 1) failure("'" + path + "': bad interlacing 'I" + value + "' in the Y4M header");
            if (value[0] == 't' || value[0] == 'b' || value[0] == 'm')
                failure("'" + path + "': interlaced video (I" + value + ") is not supported; only progressive");
            if (value[0] != 'p' && value[0] != '?')
                failure("'" + path + "': bad interlacing 'I" + value + "' in the Y4M header");
            info_.interlace = value[0];
            break;
        case 'C':
            if (value != "420jpeg" && value != "420paldv" && value != "420mpeg2" && value != "420")
                failure("'" + path + "': chroma format C" + value +
                        " is not supported; only 8-bit 4:2:0 (C420, C420jpeg, C420paldv, C420mpeg2)");
            info_.chroma = value;
            info_.chromaTagged = true;
            break;
        default:
            // X (comments) and tags of later versions carry nothing we need.
            break;
        }
    }
    if (!haveW || !haveH) failure("'" + path + "': Y4M header without " + std::string(haveW ? "height" : "width"));
    checkFrameSize(width_, height_, path);
}

bool VideoReader::isRegularFile() const {
    struct stat st;
    return fstat(fileno(file_), &st) == 0 && S_ISREG(st.st_mode);
}

VideoReader::~VideoReader() {
    if (file_) std::fclose(file_);
}

// Reads "FRAME[ params]\n"; false at a clean end of file.
bool VideoReader::readFrameHeader() {
    char word[5];
    const size_t got = std::fread(word, 1, 5, file_);
    const std::string where = "'" + path_ + "': frame " + std::to_string(framesRead_);
    if (got == 0 && std::feof(file_)) return false;
    if (got < 5) failure(where + " is truncated");
    if (std::memcmp(word, "FRAME", 5) != 0) failure(where + ": malformed Y4M (no FRAME marker)");
    int c;
    size_t length = 0;
    while ((c = std::fgetc(file_)) != EOF && c != '\n')
        if (++length > kMaxHeader) failure(where + ": malformed FRAME header");
    if (c != '\n') failure(where + " is truncated");
    return true;
}

void VideoReader::readPlanes(uint8_t* frame) {
    const uint32_t area = width_ * height_;
    const uint32_t chroma = area / 4;
    // File order Y, U, V; the library's Y, V at area, U at area * 5 / 4.
    uint8_t* const planes[3] = {frame, frame + area + chroma, frame + area};
    const uint32_t sizes[3] = {area, chroma, chroma};
    for (int p = 0; p < 3; ++p) {
        const size_t got = std::fread(planes[p], 1, sizes[p], file_);
        if (got != sizes[p]) failure("'" + path_ + "': frame " + std::to_string(framesRead_) + " is truncated");
    }
}

bool VideoReader::readFrame(uint8_t* frame) {
    if (y4m_) {
        if (!readFrameHeader()) return false;
        readPlanes(frame);
    } else {
        const int c = std::fgetc(file_);
        if (c == EOF) return false;
        std::ungetc(c, file_);
        readPlanes(frame);
    }
    ++framesRead_;
    return true;
}

bool VideoReader::skipFrame() {
    if (y4m_) {
        if (!readFrameHeader()) return false;
    } else {
        const int c = std::fgetc(file_);
        if (c == EOF) return false;
        std::ungetc(c, file_);
    }
    const long bytes = static_cast<long>(frameBytes(width_, height_));
    // A seek past the end succeeds: check that the frame's last byte exists.
    if (std::fseek(file_, bytes - 1, SEEK_CUR) != 0 || std::fgetc(file_) == EOF)
        failure("'" + path_ + "': frame " + std::to_string(framesRead_) + " is truncated");
    ++framesRead_;
    return true;
}

uint64_t VideoReader::countRemainingFrames() {
    const long start = std::ftell(file_);
    if (start < 0) failure("'" + path_ + "': cannot seek in the input");
    const uint64_t before = framesRead_;
    while (skipFrame()) {
    }
    const uint64_t count = framesRead_ - before;
    framesRead_ = before;
    std::clearerr(file_);
    if (std::fseek(file_, start, SEEK_SET) != 0) failure("'" + path_ + "': cannot seek in the input");
    return count;
}

VideoWriter::VideoWriter(OutputFile& out, uint32_t width, uint32_t height, const StreamInfo& info)
    : out_(out), width_(width), height_(height), y4m_(lowerExtension(out.target()) != "yuv") {
    if (!y4m_) return;
    std::string header = "YUV4MPEG2 W" + std::to_string(width) + " H" + std::to_string(height) + " F" +
                         std::to_string(info.rateNum) + ":" + std::to_string(info.rateDen) + " I" +
                         std::string(1, info.interlace) + " A" + std::to_string(info.aspectNum) + ":" +
                         std::to_string(info.aspectDen) + " C" + info.chroma + "\n";
    out_.write(header.data(), header.size());
}

void VideoWriter::writeFrame(const uint8_t* frame) {
    const uint32_t area = width_ * height_;
    const uint32_t chroma = area / 4;
    if (y4m_) out_.write("FRAME\n", 6);
    out_.write(frame, area);
    out_.write(frame + area + chroma, chroma);  // U
    out_.write(frame + area, chroma);           // V
}

}  // namespace tool
