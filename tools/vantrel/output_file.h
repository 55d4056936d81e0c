// An output file that appears under its name only when it is complete: it is
// written under a temporary name beside the target and renamed on commit;
// dropped without a commit (a failure, an exception, an interrupt), the
// temporary file is removed.
#ifndef VANTREL_TOOL_OUTPUT_FILE_H
#define VANTREL_TOOL_OUTPUT_FILE_H

#include <cstddef>
#include <cstdio>
#include <string>

namespace tool {

class OutputFile {
public:
    explicit OutputFile(const std::string& target);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    const std::string& target() const { return target_; }
    // The temporary file's descriptor, for writers that take one (libsndfile).
    // After handing it over, call releaseDescriptor() and close it there.
    int descriptor() const { return fd_; }
    void releaseDescriptor() { fd_ = -1; stream_ = nullptr; }

    void write(const void* data, size_t bytes);
    // Flushes, closes and renames; a failure here is a processing failure.
    void commit();

private:
    void discard();
    std::string target_;
    std::string temporary_;
    int fd_ = -1;
    std::FILE* stream_ = nullptr;
    bool committed_ = false;
};

// Removes the temporary files still open when SIGINT, SIGTERM or SIGHUP ends
// the program.
void installInterruptCleanup();

}  // namespace tool

#endif
