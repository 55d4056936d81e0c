// An input opened once and read front to back: a file, standard input
// ("-", /dev/stdin, /dev/fd/N), a pipe or a device.  Nothing read from a
// stream is read again; only a regular file may skip by seeking.
#ifndef VANTREL_TOOL_INPUT_FILE_H
#define VANTREL_TOOL_INPUT_FILE_H

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tool {

class InputFile {
public:
    explicit InputFile(const std::string& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    const std::string& path() const { return path_; }
    // The name as messages give it: "'clip.y4m'" or "standard input".
    std::string shown() const;
    bool regular() const { return regular_; }
    // A regular file's size in bytes (0 for streams).
    uint64_t size() const { return size_; }
    uint64_t position() const { return position_; }
    // Whether `st` describes this input when it is a regular file: the
    // same device and inode, whatever the names.
    bool sameFile(const struct stat& st) const;

    // Reads up to `bytes`; fewer only at the end of the input.
    size_t read(void* data, size_t bytes);
    // Reads one byte; -1 at the end.
    int get();
    // Puts bytes just read back in front, to be read again (a format
    // sniffed from the first bytes of a pipe).
    void unread(const void* data, size_t bytes);
    // Skips `bytes`; false when the input ends first.
    bool skip(uint64_t bytes);
    // A regular file's descriptor, rewound to its start, for a reader of
    // its own (libsndfile); -1 for a stream.  This object keeps it.
    int rewoundDescriptor();

private:
    size_t fill();
    std::string path_;
    int fd_ = -1;
    bool regular_ = false;
    uint64_t size_ = 0, position_ = 0;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    std::vector<uint8_t> buffer_;
    size_t begin_ = 0, end_ = 0;
    bool ended_ = false;
};

}  // namespace tool

#endif
