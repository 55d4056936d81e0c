/*
 * Reads a file, pipe or inherited descriptor through one buffer, with a way to put bytes back. The
 * unread bytes lie between begin_ and end_, and position_ counts what the caller has consumed, so
 * the descriptor itself stands ahead by the buffered amount. Reading and skipping therefore use up
 * the buffer before they touch the descriptor.
 */
#include "input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common.h"
#include "output_file.h"

namespace tool {

namespace {

constexpr size_t kBufferBytes = 1 << 16;

}  // namespace

InputFile::InputFile(const std::string& path) : path_(path), buffer_(kBufferBytes) {
    const int stream = standardDescriptor(path, 0);
    if (stream >= 0 && isatty(stream))
        usageError("will not read media from a terminal: redirect " + shown() + " or name a file");
    // A standard stream is duplicated to a number of 3 or above, so closing this object leaves the
    // original open. The duplicate shares its file offset.
    fd_ = stream >= 0 ? fcntl(stream, F_DUPFD_CLOEXEC, 3) : open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0) failure("cannot open " + shown() + ": " + systemReason(errno));
    struct stat st;
    if (fstat(fd_, &st) != 0) failure("cannot open " + shown() + ": " + systemReason(errno));
    if (S_ISDIR(st.st_mode)) failure(shown() + " is a directory");
    regular_ = S_ISREG(st.st_mode);
    device_ = st.st_dev;
    inode_ = st.st_ino;
    if (regular_) {
        // Redirected standard input may already be partly read, so counting starts at the current
        // offset.
        const off_t at = lseek(fd_, 0, SEEK_CUR);
        size_ = static_cast<uint64_t>(st.st_size);
        position_ = at > 0 ? static_cast<uint64_t>(at) : 0;
    }
}

InputFile::~InputFile() {
    if (fd_ >= 0) close(fd_);
}

std::string InputFile::shown() const { return quoteInput(path_); }

// Compares device and inode, so another path or a hard link to the same file also matches; pipes
// and devices never do.
bool InputFile::sameFile(const struct stat& st) const {
    return regular_ && S_ISREG(st.st_mode) && st.st_dev == device_ && st.st_ino == inode_;
}

// Overwrites the buffer, so call it only when that is used up. Returns 0 at the end of input,
// which ended_ then remembers.
size_t InputFile::fill() {
    begin_ = end_ = 0;
    while (!ended_) {
        const ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failure(systemReason(errno) + " reading " + shown());
        if (n == 0) ended_ = true;
        end_ = static_cast<size_t>(n);
        break;
    }
    return end_;
}

// Loops until the request is met, so a short count means the input ended.
size_t InputFile::read(void* data, size_t bytes) {
    uint8_t* out = static_cast<uint8_t*>(data);
    size_t done = 0;
    while (done < bytes) {
        if (begin_ == end_) {
            // Large reads go straight to the caller's memory.
            if (bytes - done >= buffer_.size() && !ended_) {
                const ssize_t n = ::read(fd_, out + done, bytes - done);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) failure(systemReason(errno) + " reading " + shown());
                if (n == 0) {
                    ended_ = true;
                    break;
                }
                done += static_cast<size_t>(n);
                continue;
            }
            if (fill() == 0) break;
        }
        const size_t take = std::min(bytes - done, end_ - begin_);
        std::memcpy(out + done, buffer_.data() + begin_, take);
        begin_ += take;
        done += take;
    }
    position_ += done;
    return done;
}

// Returns 0 to 255, or -1 at the end, so a 0xFF byte stays distinct.
int InputFile::get() {
    uint8_t c;
    return read(&c, 1) == 1 ? c : -1;
}

// Puts bytes in front of those still buffered. They must have been read before, or position_ would
// wrap below zero.
void InputFile::unread(const void* data, size_t bytes) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    std::vector<uint8_t> joined(p, p + bytes);
    joined.insert(joined.end(), buffer_.begin() + static_cast<std::ptrdiff_t>(begin_),
                  buffer_.begin() + static_cast<std::ptrdiff_t>(end_));
    end_ = joined.size();
    begin_ = 0;
    // The buffer never shrinks: with size zero, fill would ask for no bytes and take the answer
    // for the end.
    if (joined.size() < kBufferBytes) joined.resize(kBufferBytes);
    buffer_.swap(joined);
    position_ -= bytes;
}

bool InputFile::skip(uint64_t bytes) {
    const uint64_t buffered = std::min<uint64_t>(bytes, end_ - begin_);
    begin_ += static_cast<size_t>(buffered);
    position_ += buffered;
    bytes -= buffered;
    if (!bytes) return true;
    if (regular_) {
        // Seeking past the end would succeed, so the size is checked first: at 900 of 1000 bytes,
        // skipping 100 works and 200 returns false.
        if (position_ + bytes > size_) {
            position_ = size_;
            lseek(fd_, 0, SEEK_END);
            ended_ = true;
            return false;
        }
        if (lseek(fd_, static_cast<off_t>(bytes), SEEK_CUR) < 0) failure(systemReason(errno) + " reading " + shown());
        position_ += bytes;
        return true;
    }
    std::vector<uint8_t> sink(kBufferBytes);
    while (bytes) {
        const size_t n = read(sink.data(), static_cast<size_t>(std::min<uint64_t>(bytes, sink.size())));
        if (n == 0) return false;
        bytes -= n;
    }
    return true;
}

// For regular files only, else -1. Goes to byte 0 and drops the buffer; the descriptor still
// belongs to this object.
int InputFile::rewoundDescriptor() {
    if (!regular_ || lseek(fd_, 0, SEEK_SET) != 0) return -1;
    begin_ = end_ = 0;
    ended_ = false;
    position_ = 0;
    return fd_;
}

}  // namespace tool
