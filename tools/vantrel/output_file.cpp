#include "output_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common.h"
#include "input_file.h"

namespace tool {

namespace {

// Paths of the temporary files open right now, for the signal handler: a
// fixed table of plain characters, since the handler may only unlink.
constexpr int kMaxPending = 8;
// Longer paths do not fit the tables; such files are still written, but a signal does not clean
// them up.
constexpr size_t kMaxPath = 4096;
char pendingPaths[kMaxPending][kMaxPath];
// A slot counts only while its flag is set. The type lets the handler read the flag whole, even if
// it interrupts a store.
volatile sig_atomic_t pendingUsed[kMaxPending];

// The numbered series being written, if any; the handler rebuilds its names.
struct SeriesState {
    char prefix[kMaxPath];
    char suffix[256];
    int digits;
    // Folders made for the series, in the order in which they were passed in.
    char folders[kMaxPending][kMaxPath];
    int folderCount;
    // Number of finished files. The handler removes indexes 0 to count - 1.
    volatile sig_atomic_t count;
    volatile sig_atomic_t active;
};
SeriesState series;

// The path is copied before the flag is set, so a signal in between cannot unlink a half-copied
// name. -1 means too long or no free slot; the destructor's own cleanup does not depend on the
// slot.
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

// prefix + number of at least `digits` digits + suffix, without the C
// library: the signal handler calls it too.
void seriesName(char* out, size_t room, const char* prefix, int digits, uint64_t index, const char* suffix) {
    // Digits are produced from the last to the first and copied out backwards: index 7 with 4
    // digits is stored as 7000 and comes out as 0007. Twenty places hold the largest 64-bit
    // number.
    char number[24];
    int n = 0;
    do {
        number[n++] = static_cast<char>('0' + index % 10);
        index /= 10;
    } while (index && n < 20);
    while (n < digits && n < 20) number[n++] = '0';
    // Each copy stops one short of room to leave a place for the terminator, so an overlong name
    // is cut and does not overrun.
    size_t at = 0;
    for (const char* p = prefix; *p && at + 1 < room; ++p) out[at++] = *p;
    while (n > 0 && at + 1 < room) out[at++] = number[--n];
    for (const char* p = suffix; *p && at + 1 < room; ++p) out[at++] = *p;
    out[at] = '\0';
}

void removeSeries() {
    if (!series.active) return;
    // Holds the longest parts the table accepts: 4095 for the prefix, 20 digits, 255 for the
    // suffix and the terminator.
    char name[kMaxPath + 300];
    for (sig_atomic_t i = 0; i < series.count; ++i) {
        seriesName(name, sizeof name, series.prefix, series.digits, static_cast<uint64_t>(i), series.suffix);
        unlink(name);
    }
    // Goes backwards so that an inner folder, listed after its parent, goes first. rmdir refuses a
    // folder that still holds something, so other files in it survive.
    for (int i = series.folderCount - 1; i >= 0; --i) rmdir(series.folders[i]);
    series.active = 0;
}

// Works from the tables alone, with no allocation, because the signal may have interrupted malloc.
extern "C" void removePendingAndDie(int sig) {
    for (int i = 0; i < kMaxPending; ++i)
        if (pendingUsed[i]) unlink(pendingPaths[i]);
    removeSeries();
    // With the default action back, raising the signal again ends the process by that signal, so
    // the shell sees an interrupt and not an ordinary exit.
    signal(sig, SIG_DFL);
    raise(sig);
}

// Keeps the slash, so that the result can be put straight before a name: "a/b.yuv" gives "a/", and
// "b.yuv" gives an empty string.
std::string directoryOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Follows a chain of symbolic links to the name at its end, which need not
// exist (a dangling link names the file to make).  Stops early at a name
// that stands for a standard stream.
std::string followLinks(const std::string& target, const std::string& shown) {
    std::string name = target;
    // The limit ends a loop of links, which is then reported as ELOOP.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (standardDescriptor(name, -1) >= 0 || lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return name;
        std::vector<char> link(kMaxPath + 1);
        const ssize_t n = readlink(name.c_str(), link.data(), kMaxPath);
        if (n < 0) failure("cannot write " + shown + ": " + systemReason(errno));
        // readlink adds no terminator, so the length has to come from n.
        const std::string next(link.data(), static_cast<size_t>(n));
        // A relative link counts from the folder it lies in: out/x.yuv pointing to ../v/a.yuv
        // becomes out/../v/a.yuv.
        name = next[0] == '/' ? next : directoryOf(name) + next;
    }
    failure("cannot write " + shown + ": " + systemReason(ELOOP));
}

std::string folderOf(const std::string& path) {
    std::string dir = directoryOf(path);
    if (dir.empty()) return ".";
    if (dir.size() > 1) dir.pop_back();
    return dir;
}

// Writing the input while reading it would replace it (or, appended to,
// feed the run its own output).
[[noreturn]] void refuseSameFile(const std::string& target, const InputFile& input) {
    if (target == input.path() && target != "-")
        usageError(quoteOutput(target) + " is both the input and the output (the same file); name another output");
    const std::string out = isStandardOutput(target) ? "standard output" : "the output " + quoteOutput(target);
    usageError(out + " is the same file as the input " + input.shown() + "; name another output");
}

// Returns -1 with errno set on failure, as open() does, so the constructor can report both in the
// same way.
int connectSocket(const std::string& name) {
    sockaddr_un address{};
    if (name.size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // close() may change errno, and the caller needs the reason connect() failed.
        const int e = errno;
        close(fd);
        errno = e;
        return -1;
    }
    return fd;
}

// A pipe or socket may take part of the data, so it goes on from where the last write stopped. On
// false, errno holds the reason and some bytes may already be out.
bool writeAll(int fd, const uint8_t* data, size_t bytes) {
    while (bytes) {
        const ssize_t n = ::write(fd, data, bytes);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        bytes -= static_cast<size_t>(n);
    }
    return true;
}

constexpr size_t kBufferBytes = 1 << 16;

}  // namespace

void installInterruptCleanup() {
    // SIGPIPE too: a reader that goes away ends the program quietly, like
    // any filter of a pipeline, and takes the temporary files with it.
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) signal(sig, removePendingAndDie);
}

std::string quoteInput(const std::string& path) { return path == "-" ? "standard input" : "'" + path + "'"; }

std::string quoteOutput(const std::string& path) { return path == "-" ? "standard output" : "'" + path + "'"; }

bool isStandardOutput(const std::string& target) { return standardDescriptor(target, 1) == 1; }

// A name that does not exist yet is no stream: it will become a regular file.
bool isStreamTarget(const std::string& target) {
    if (standardDescriptor(target, 1) >= 0) return true;
    struct stat st;
    return stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

OutputFile::OutputFile(const std::string& target, const InputFile* input) : target_(target) {
    const std::string shown = quoteOutput(target);
    const std::string name = followLinks(target, shown);
    int stream = standardDescriptor(name, 1);
    struct stat st;
    if (stream >= 0) {
        if (isatty(stream))
            usageError("will not write binary data to a terminal: redirect " + shown + " or name a file");
        fd_ = fcntl(stream, F_DUPFD_CLOEXEC, 3);
        if (fd_ < 0) failure("cannot write " + shown + ": " + systemReason(errno));
        if (input && fstat(fd_, &st) == 0 && input->sameFile(st)) {
            close(fd_);
            fd_ = -1;
            refuseSameFile(target, *input);
        }
        // Standard output sent to a file can take a header patched at the
        // end, unless the shell opened it for appending.
        const off_t at = lseek(fd_, 0, SEEK_CUR);
        patchable_ = fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) && at >= 0 && !(fcntl(fd_, F_GETFL) & O_APPEND);
        start_ = at > 0 ? static_cast<uint64_t>(at) : 0;
        return;
    }
    mode_t mode = 0;
    bool keepOwner = false;
    if (stat(name.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) failure("cannot write " + shown + ": it is a directory");
        if (input && input->sameFile(st)) refuseSameFile(target, *input);
        if (!S_ISREG(st.st_mode)) {
            fd_ = S_ISSOCK(st.st_mode) ? connectSocket(name) : open(name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
            if (fd_ < 0) failure("cannot write " + shown + ": " + systemReason(errno));
            return;
        }
        // A rename would replace a file the user may not write; refuse it
        // as the shell does (root may write anything, as with cp).
        if (faccessat(AT_FDCWD, name.c_str(), W_OK, AT_EACCESS) != 0)
            failure("cannot write " + shown + ": " + systemReason(errno));
        // In a sticky folder (/tmp) only the file's owner and the folder's
        // may replace it, though others may write it: say so now rather
        // than when the rename fails at the end.
        struct stat folder;
        const uid_t self = geteuid();
        if (self != 0 && st.st_uid != self && stat(folderOf(name).c_str(), &folder) == 0 &&
            (folder.st_mode & S_ISVTX) && folder.st_uid != self)
            failure("cannot write " + shown + ": it is another user's file in the sticky folder '" + folderOf(name) +
                    "', where it can be written but not replaced");
        mode = st.st_mode & 07777;
        keepOwner = true;
    } else if (errno != ENOENT) {
        failure("cannot write " + shown + ": " + systemReason(errno));
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    const std::string dir = directoryOf(name);
    const std::string base = name.substr(dir.size());
    if (base.empty()) failure("cannot write " + shown + ": not a file name");
    std::string pattern = dir + "." + base + ".partial-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    fd_ = mkstemp(buffer.data());
    if (fd_ < 0 && (errno == EACCES || errno == EPERM))
        failure("cannot write " + shown + ": no permission to write in the folder '" + folderOf(name) +
                "' (the output is made there under a temporary name)");
    if (fd_ < 0) failure("cannot write " + shown + ": " + systemReason(errno));
    temporary_ = buffer.data();
    final_ = name;
    registerPending(temporary_);
    patchable_ = true;
    // mkstemp makes the file private: give it the old file's bits, or the
    // usual ones.  The owner is kept where this process may.
    fchmod(fd_, mode);
    if (keepOwner && (st.st_uid != geteuid() || st.st_gid != getegid())) {
        if (fchown(fd_, st.st_uid, st.st_gid) != 0) {
            // Not permitted: the file becomes this user's, as any new file.
        }
        fchmod(fd_, mode);
    }
}

OutputFile::~OutputFile() {
    if (!committed_) discard();
}

// The file is unlinked before its slot is freed, so a signal in between still finds it listed; a
// second unlink does no harm.
void OutputFile::discard() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) {
        unlink(temporary_.c_str());
        unregisterPending(temporary_);
    }
}

void OutputFile::flush() {
    if (buffer_.empty()) return;
    if (!writeAll(fd_, buffer_.data(), buffer_.size())) writeFailure(target_, errno);
    buffer_.clear();
}

void OutputFile::write(const void* data, size_t bytes) {
    if (fd_ < 0) failure("internal error: writing a closed output");
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // Counts bytes still in the buffer as well, so patch() can reach anything handed over so far.
    written_ += bytes;
    // With 60000 bytes held, 10000 more exceed 65536: the 60000 are flushed and the 10000 start a
    // new buffer. A block of 65536 or more skips the buffer, after the flush that keeps the order.
    if (buffer_.size() + bytes <= kBufferBytes) {
        buffer_.insert(buffer_.end(), p, p + bytes);
        return;
    }
    flush();
    if (bytes < kBufferBytes) {
        buffer_.assign(p, p + bytes);
        return;
    }
    if (!writeAll(fd_, p, bytes)) writeFailure(target_, errno);
}

// Overwrites bytes already written, such as a length known only at the end. Returns false where
// the output cannot be rewritten or the range was not written yet.
bool OutputFile::patch(uint64_t offset, const void* data, size_t bytes) {
    if (!patchable_ || fd_ < 0 || offset + bytes > written_) return false;
    // The bytes to replace may still be in the buffer, so they must reach the file first. pwrite
    // leaves the file offset alone, and later writes go on at the end.
    flush();
    const uint8_t* p = static_cast<const uint8_t*>(data);
    off_t at = static_cast<off_t>(start_ + offset);
    while (bytes) {
        const ssize_t n = pwrite(fd_, p, bytes, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) writeFailure(target_, errno);
        p += n;
        at += n;
        bytes -= static_cast<size_t>(n);
    }
    return true;
}

void OutputFile::commit() {
    if (fd_ >= 0) {
        flush();
        const int closed = close(fd_);
        // Cleared before the result is looked at, so that discard() does not close the number a
        // second time after a failure.
        fd_ = -1;
        // EINVAL: a device or socket that cannot be synced; nothing is lost.
        if (closed != 0 && errno != EINTR) writeFailure(target_, errno);
    }
    // The rename replaces an old file in one step. If it fails, committed_ stays false and the
    // destructor removes the temporary file.
    if (!temporary_.empty()) {
        if (std::rename(temporary_.c_str(), final_.c_str()) != 0)
            failure("cannot write " + quoteOutput(target_) + ": " + systemReason(errno));
        unregisterPending(temporary_);
    }
    committed_ = true;
}

NumberedSeries::NumberedSeries(const std::string& prefix, int digits, const std::string& suffix,
                               const std::vector<std::string>& madeFolders)
    : prefix_(prefix), suffix_(suffix), digits_(digits), madeFolders_(madeFolders) {
    // The handler knows a single series, so a second one would overwrite the names of the first.
    if (series.active) failure("internal error: two numbered series at once");
    if (prefix.size() < kMaxPath && suffix.size() < sizeof series.suffix) {
        std::memcpy(series.prefix, prefix.c_str(), prefix.size() + 1);
        std::memcpy(series.suffix, suffix.c_str(), suffix.size() + 1);
        series.digits = digits;
        series.folderCount = 0;
        for (const std::string& f : madeFolders)
            if (f.size() < kMaxPath && series.folderCount < kMaxPending)
                std::memcpy(series.folders[series.folderCount++], f.c_str(), f.size() + 1);
        series.count = 0;
        // Set last, when names, folders and count are complete, since from here on the handler may
        // use them.
        series.active = 1;
    }
}

NumberedSeries::~NumberedSeries() {
    // Switches the handler off first; the loop below uses this object's own copies, which have no
    // length limit.
    series.active = 0;
    if (kept_) return;
    for (uint64_t i = 0; i < count_; ++i) unlink(path(i).c_str());
    for (auto f = madeFolders_.rbegin(); f != madeFolders_.rend(); ++f) rmdir(f->c_str());
}

std::string NumberedSeries::path(uint64_t index) const {
    // 32 covers the 20 digits and the terminator, so names made here are not cut.
    std::vector<char> name(prefix_.size() + suffix_.size() + 32);
    seriesName(name.data(), name.size(), prefix_.c_str(), digits_, index, suffix_.c_str());
    return name.data();
}

// To be called once a file is finished, in index order from 0, since removal covers 0 to count_ -
// 1.
void NumberedSeries::added() {
    ++count_;
    if (series.active) series.count = static_cast<sig_atomic_t>(count_);
}

// Called after the last file; from then on neither the destructor nor a signal removes the series.
void NumberedSeries::keep() {
    kept_ = true;
    series.active = 0;
}

}  // namespace tool
