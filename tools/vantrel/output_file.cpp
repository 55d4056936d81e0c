#include "output_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common.h"

namespace tool {

namespace {

// Paths of the temporary files open right now, for the signal handler: a
// fixed table of plain characters, since the handler may only unlink.
constexpr int kMaxPending = 8;
constexpr size_t kMaxPath = 4096;
char pendingPaths[kMaxPending][kMaxPath];
volatile sig_atomic_t pendingUsed[kMaxPending];

int registerPending(const std::string& path) {
    if (path.size() >= kMaxPath) return -1;
    for (int i = 0; i < kMaxPending; ++i) {
        if (!pendingUsed[i]) {
            std::memcpy(pendingPaths[i], path.c_str(), path.size() + 1);
            pendingUsed[i] = 1;
            return i;
        }
    }
    return -1;
}

void unregisterPending(const std::string& path) {
    for (int i = 0; i < kMaxPending; ++i)
        if (pendingUsed[i] && path == pendingPaths[i]) pendingUsed[i] = 0;
}

extern "C" void removePendingAndDie(int sig) {
    for (int i = 0; i < kMaxPending; ++i)
        if (pendingUsed[i]) unlink(pendingPaths[i]);
    signal(sig, SIG_DFL);
    raise(sig);
}

}  // namespace

void installInterruptCleanup() {
    signal(SIGINT, removePendingAndDie);
    signal(SIGTERM, removePendingAndDie);
    signal(SIGHUP, removePendingAndDie);
}

OutputFile::OutputFile(const std::string& target) : target_(target) {
    const size_t slash = target.find_last_of('/');
    const std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    if (base.empty()) failure("cannot write '" + target + "': not a file name");
    std::string pattern = dir + "." + base + ".partial-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    fd_ = mkstemp(buffer.data());
    if (fd_ < 0) failure("cannot write '" + target + "': " + std::strerror(errno));
    temporary_ = buffer.data();
    registerPending(temporary_);
    // mkstemp makes the file private; give it the usual permissions.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd_, 0666 & ~mask);
}

OutputFile::~OutputFile() {
    if (!committed_) discard();
}

void OutputFile::discard() {
    if (stream_) std::fclose(stream_);
    else if (fd_ >= 0) close(fd_);
    stream_ = nullptr;
    fd_ = -1;
    if (!temporary_.empty()) {
        unlink(temporary_.c_str());
        unregisterPending(temporary_);
    }
}

void OutputFile::write(const void* data, size_t bytes) {
    if (!stream_) {
        if (fd_ < 0) failure("internal error: writing a closed output file");
        stream_ = fdopen(fd_, "wb");
        if (!stream_) failure("cannot write '" + target_ + "': " + std::strerror(errno));
    }
    if (bytes && std::fwrite(data, 1, bytes, stream_) != bytes)
        failure("cannot write '" + target_ + "': " + std::strerror(errno));
}

void OutputFile::commit() {
    if (stream_) {
        if (std::fflush(stream_) != 0) failure("cannot write '" + target_ + "': " + std::strerror(errno));
        const int closed = std::fclose(stream_);
        stream_ = nullptr;
        fd_ = -1;
        if (closed != 0) failure("cannot write '" + target_ + "': " + std::strerror(errno));
    } else if (fd_ >= 0) {
        const int closed = close(fd_);
        fd_ = -1;
        if (closed != 0) failure("cannot write '" + target_ + "': " + std::strerror(errno));
    }
    if (std::rename(temporary_.c_str(), target_.c_str()) != 0)
        failure("cannot write '" + target_ + "': " + std::strerror(errno));
    unregisterPending(temporary_);
    committed_ = true;
}

}  // namespace tool
