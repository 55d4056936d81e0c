// Where an output goes.  A new name or an existing regular file is written
// under a temporary name beside it and renamed on commit (an existing file
// keeps its permission bits); dropped without a commit (a failure, an
// exception, an interrupt), the temporary file is removed and the old file
// is left as it was.  A symbolic link is followed and its target so
// written.  Standard output ("-", /dev/stdout, /dev/fd/N), a FIFO, a
// character device or a socket is written straight to: there is nothing to
// rename, and what was written stays written.  Refused before anything is
// touched: the input itself under any name (a usage error), a file the user
// may not write, a folder the temporary file cannot be made in.
#ifndef VANTREL_TOOL_OUTPUT_FILE_H
#define VANTREL_TOOL_OUTPUT_FILE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tool {

class InputFile;

class OutputFile {
public:
    // `input`: the file being read, which this output must not be.
    explicit OutputFile(const std::string& target, const InputFile* input = nullptr);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    const std::string& target() const { return target_; }
    // The descriptor written to, for writers that take one (libsndfile).
    // After handing it over, call releaseDescriptor() and close it there.
    int descriptor() const { return fd_; }
    void releaseDescriptor() { fd_ = -1; }
    // Written through a temporary file (false: straight to a stream).
    bool replacing() const { return !temporary_.empty(); }

    void write(const void* data, size_t bytes);
    // Overwrites bytes already written, `offset` from the start of this
    // output; false where the output cannot seek (a pipe, a device).
    bool patch(uint64_t offset, const void* data, size_t bytes);
    // Flushes, closes and renames; a failure here is a processing failure.
    void commit();

private:
    void flush();
    void discard();
    std::string target_;
    std::string temporary_;  // empty when written straight
    std::string final_;      // the name renamed to (a link's target)
    int fd_ = -1;
    bool ownsFd_ = true;
    bool patchable_ = false;
    uint64_t start_ = 0;  // offset of this output's first byte in the file
    uint64_t written_ = 0;
    std::vector<uint8_t> buffer_;
    bool committed_ = false;
};

// Whether `target` names standard output, a FIFO, a device or a socket: an
// output whose name says nothing of its format.
bool isStreamTarget(const std::string& target);

// Whether `target` is standard output under one of its names.
bool isStandardOutput(const std::string& target);

// "'name'", or "standard input" / "standard output" for "-".
std::string quoteInput(const std::string& path);
std::string quoteOutput(const std::string& path);

// Removes the temporary files still open (and the frames of an unfinished
// numbered series) when SIGINT, SIGTERM, SIGHUP or SIGPIPE ends the program.
void installInterruptCleanup();

// Files written one after another as prefix + number + suffix (rgb --all):
// removed, with the folders made for them, unless kept.  At most one series
// at a time.
class NumberedSeries {
public:
    NumberedSeries(const std::string& prefix, int digits, const std::string& suffix,
                   const std::vector<std::string>& madeFolders);
    ~NumberedSeries();
    NumberedSeries(const NumberedSeries&) = delete;
    NumberedSeries& operator=(const NumberedSeries&) = delete;
    std::string path(uint64_t index) const;
    void added();  // one more file of the series is in place
    void keep();

private:
    std::string prefix_, suffix_;
    int digits_;
    uint64_t count_ = 0;
    std::vector<std::string> madeFolders_;
    bool kept_ = false;
};

}  // namespace tool

#endif
