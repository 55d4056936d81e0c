/*
 * Runs the command-line tool in a child process and returns its exit code and output, and builds
 * and reads back the video and sound files that the tests feed it. Plain, unprivileged and shell
 * runs share one routine that drains both output pipes until they close and only then collects the
 * exit status; the terminal run does the same over a pseudo-terminal. The fixture gives each test
 * its own directory, in which the runs take place. Most file helpers report trouble as test
 * failures, so callers get an empty or partial result and carry on.
 */
#include "cli_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "vantrel.h"

namespace cli {

namespace {

// The user an unprivileged run takes when this process is root.
void nobodyIds(uid_t* uid, gid_t* gid) {
    // Systems without a user of that name fall back to 65534 for both ids.
    const passwd* p = getpwnam("nobody");
    *uid = p ? p->pw_uid : 65534;
    *gid = p ? p->pw_gid : 65534;
}

// Gives up root for nobody's identity, in a child about to exec; false
// where that is not permitted.
bool becomeNobody() {
    uid_t uid;
    gid_t gid;
    nobodyIds(&uid, &gid);
    // The order matters: groups and group id can only be changed while the process is still root,
    // so setuid comes last. The chain stops at the first step that fails.
    return setgroups(0, nullptr) == 0 && setgid(gid) == 0 && setuid(uid) == 0 && geteuid() == uid;
}

// Runs argv in workDir with stdin on /dev/null, collecting stdout and stderr;
// as nobody when `unprivileged` and this process is root.
RunResult runProcess(std::vector<std::string> argvStrings, const std::string& workDir, bool unprivileged = false) {
    RunResult result;
    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return result;
    }
    std::vector<char*> argv;
    // execv wants writable, null-terminated pointers. They point into argvStrings, a copy owned by
    // this call, so they stay valid until the exec.
    for (std::string& s : argvStrings) argv.push_back(&s[0]);
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
        // Codes 125, 126 and 127 tell a failed change of user, directory or program apart. _exit
        // leaves out the parent's exit handlers and buffered output, which the child has
        // inherited. The user changes before the directory, so nobody needs access to workDir.
        if (unprivileged && geteuid() == 0 && !becomeNobody()) _exit(125);
        if (chdir(workDir.c_str()) != 0) _exit(126);
        dup2(outPipe[1], STDOUT_FILENO);
        dup2(errPipe[1], STDERR_FILENO);
        close(outPipe[0]);
        close(errPipe[0]);
        close(outPipe[1]);
        close(errPipe[1]);
        const int devnull = open("/dev/null", O_RDONLY);
        if (devnull >= 0) dup2(devnull, STDIN_FILENO);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // The parent must give up its write ends, or the pipes would never report their end and the
    // loop below would not finish.
    close(outPipe[1]);
    close(errPipe[1]);
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    // Both pipes are served together, because a child blocked on a full stderr pipe would hang if
    // the parent were waiting on stdout alone.
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // A hang-up also leads to a read: it delivers what is left in the pipe and finally
            // returns 0, which closes this side.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(n));
            } else {
                close(fds[i].fd);
                // poll skips negative descriptors, so the finished pipe no longer wakes the loop.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // Death by a signal is reported the way shells do it: signal 9 gives 137.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

}  // namespace

RunResult runTool(const std::vector<std::string>& args, const std::string& workDir) {
    // The program starts after the change to workDir and without a PATH search, so a relative
    // VANTREL_TOOL would be looked up from there.
    std::vector<std::string> argv{VANTREL_TOOL};
    argv.insert(argv.end(), args.begin(), args.end());
    return runProcess(argv, workDir);
}

RunResult runToolUnprivileged(const std::vector<std::string>& args, const std::string& workDir) {
    std::vector<std::string> argv{VANTREL_TOOL};
    argv.insert(argv.end(), args.begin(), args.end());
    return runProcess(argv, workDir, true);
}

bool canRunUnprivileged() {
    if (geteuid() != 0) return true;
    const pid_t pid = fork();
    // Giving up root cannot be undone, so a throwaway child tries it and answers through its exit
    // code.
    if (pid == 0) _exit(becomeNobody() ? 0 : 1);
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

RunResult runShell(const std::string& script, const std::string& workDir) {
    // Set in this process, so that the shell inherits it. pipefail makes a pipeline fail when one
    // of its stages does, not just the last.
    setenv("VANTREL", VANTREL_TOOL, 1);
    return runProcess({"/bin/bash", "-o", "pipefail", "-c", script}, workDir);
}

bool haveFfmpeg() { return std::system("ffmpeg -version >/dev/null 2>&1 && ffprobe -version >/dev/null 2>&1") == 0; }

RunResult runToolOnTerminal(const std::vector<std::string>& args, const std::string& workDir) {
    RunResult result;
    std::vector<std::string> argvStrings;
    argvStrings.push_back(VANTREL_TOOL);
    argvStrings.insert(argvStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : argvStrings) argv.push_back(&s[0]);
    argv.push_back(nullptr);
    int master = -1;
    // The terminal serves as the child's stdin, stdout and stderr, so both kinds of output end up
    // mixed in result.out and result.err stays empty.
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0) {
        ADD_FAILURE() << "forkpty: " << std::strerror(errno);
        return result;
    }
    if (pid == 0) {
        if (chdir(workDir.c_str()) != 0) _exit(126);
        execv(argv[0], argv.data());
        _exit(127);
    }
    char buffer[4096];
    ssize_t n;
    // Reading ends with EIO once the tool has exited and closed its side.
    while ((n = read(master, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) result.out.append(buffer, static_cast<size_t>(n));
    close(master);
    int status = 0;
    waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

namespace {

// remove takes files and empty directories alike. A nonzero result ends the walk.
int removeEntry(const char* p, const struct stat*, int, struct FTW*) { return remove(p); }

}  // namespace

void ToolTest::SetUp() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/vantrel-cli-XXXXXX";
    // mkdtemp replaces the final X characters in place, so it needs a writable, terminated copy.
    // dir_ is set only on success, and TearDown does nothing while it is empty.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    ASSERT_NE(mkdtemp(buffer.data()), nullptr) << std::strerror(errno);
    dir_ = buffer.data();
}

void ToolTest::TearDown() {
    // FTW_DEPTH visits the contents before their directory, which must be empty to be removed.
    // FTW_PHYS keeps the walk from following symbolic links out of the tree.
    if (!dir_.empty()) nftw(dir_.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

void ToolTest::expectCleanFailure(const std::vector<std::string>& args, const std::string& what) const {
    const std::vector<std::string> before = listing();
    const RunResult r = run(args);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find(what), std::string::npos) << "expected '" << what << "' in: " << r.err;
    // The first line end must also be the last character, so the message is exactly one line.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    // Compares names only: a new or missing file is noticed, changed contents are not.
    EXPECT_EQ(listing(), before);
}

std::vector<std::string> ToolTest::listing() const {
    std::vector<std::string> names;
    DIR* d = opendir(dir_.c_str());
    if (!d) return names;
    while (dirent* e = readdir(d)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
    // readdir returns names in no particular order, and the lists are compared as they are.
    std::sort(names.begin(), names.end());
    return names;
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(f.good()) << path;
}

// A file that cannot be opened gives an empty string and no test failure.
std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Different factors for column, row and index make shifted, swapped or repeated frames visible. At
// row 1, column 2 of frame 3, y is 6 + 5 + 21 = 32; larger sums wrap at 256. Both sides must be
// even for the quarter-size chroma planes.
Planes patternFrame(uint32_t width, uint32_t height, uint32_t index) {
    Planes p;
    p.width = width;
    p.height = height;
    p.y.resize(width * height);
    p.u.resize(width * height / 4);
    p.v.resize(width * height / 4);
    for (uint32_t r = 0; r < height; ++r)
        for (uint32_t c = 0; c < width; ++c) p.y[r * width + c] = static_cast<uint8_t>(c * 3 + r * 5 + index * 7);
    for (uint32_t r = 0; r < height / 2; ++r)
        for (uint32_t c = 0; c < width / 2; ++c) {
            p.u[r * (width / 2) + c] = static_cast<uint8_t>(c + r * 11 + index + 64);
            p.v[r * (width / 2) + c] = static_cast<uint8_t>(c * 2 + r * 13 + index * 3 + 160);
        }
    return p;
}

Planes flatFrame(uint32_t width, uint32_t height, uint8_t y, uint8_t u, uint8_t v) {
    Planes p;
    p.width = width;
    p.height = height;
    p.y.assign(width * height, y);
    p.u.assign(width * height / 4, u);
    p.v.assign(width * height / 4, v);
    return p;
}

// U goes before V, as Y4M stores them; PlanarLayout has the two the other way round.
std::string framePayload(const Planes& p) {
    std::string s(p.y.begin(), p.y.end());
    s.append(p.u.begin(), p.u.end());
    s.append(p.v.begin(), p.v.end());
    return s;
}

std::string y4mFile(const std::string& header, const std::vector<Planes>& frames) {
    std::string s = header + "\n";
    for (const Planes& p : frames) s += "FRAME\n" + framePayload(p);
    return s;
}

// Returns the rest of the first word that starts with tag: W320 gives 320 for W. An absent tag
// gives an empty string, and the leading YUV4MPEG2 is never taken for a Y tag.
std::string headerTag(const std::string& header, char tag) {
    std::istringstream words(header);
    std::string w;
    while (words >> w)
        if (w.size() > 1 && w[0] == tag && w != "YUV4MPEG2") return w.substr(1);
    return std::string();
}

Y4m readY4m(const std::string& path) {
    Y4m y;
    const std::string bytes = readFile(path);
    const size_t nl = bytes.find('\n');
    if (nl == std::string::npos || bytes.compare(0, 10, "YUV4MPEG2 ") != 0) {
        ADD_FAILURE() << path << " is not a Y4M file";
        return y;
    }
    y.header = bytes.substr(0, nl);
    const uint32_t w = static_cast<uint32_t>(std::stoul(headerTag(y.header, 'W')));
    const uint32_t h = static_cast<uint32_t>(std::stoul(headerTag(y.header, 'H')));
    // Chroma planes by the C tag: 4:2:2, 4:4:4, else 4:2:0; odd sides round up.
    const std::string c = headerTag(y.header, 'C');
    const size_t cw = c.compare(0, 3, "444") == 0 ? w : (w + 1) / 2;
    const size_t ch = c.compare(0, 3, "420") == 0 || c.empty() ? (h + 1) / 2 : h;
    // A 4:2:0 frame of 5 x 3 has chroma planes of 3 x 2, so it takes 15 + 2 * 6 = 27 bytes.
    const size_t area = static_cast<size_t>(w) * h, chroma = cw * ch;
    const size_t frame = area + 2 * chroma;
    size_t pos = nl + 1;
    while (pos < bytes.size()) {
        // Only a bare FRAME line is accepted. Once it has matched, at least 6 bytes remain, so the
        // subtraction cannot wrap. Frames read before a bad one are still returned.
        if (bytes.compare(pos, 6, "FRAME\n") != 0 || bytes.size() - pos - 6 < frame) {
            ADD_FAILURE() << path << ": bad frame at byte " << pos;
            return y;
        }
        pos += 6;
        Planes p;
        p.width = w;
        p.height = h;
        p.y.assign(bytes.begin() + pos, bytes.begin() + pos + area);
        p.u.assign(bytes.begin() + pos + area, bytes.begin() + pos + area + chroma);
        p.v.assign(bytes.begin() + pos + area + chroma, bytes.begin() + pos + frame);
        y.frames.push_back(std::move(p));
        pos += frame;
    }
    return y;
}

void writeWav(const std::string& path, int rate, int channels, int subtype, const std::vector<double>& samples) {
    SF_INFO info;
    std::memset(&info, 0, sizeof info);
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | subtype;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    // Scaled by hand so that the integer formats receive exact values.
    if (subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE) {
        std::vector<float> v(samples.begin(), samples.end());
        sf_write_float(f, v.data(), static_cast<sf_count_t>(v.size()));
    } else if (subtype == SF_FORMAT_PCM_32 || subtype == SF_FORMAT_PCM_24) {
        std::vector<int> v;
        // The 16-bit value goes into the upper half of the int: 0.5 becomes 16384 * 65536. The
        // lower half is zero, so 24 bits lose nothing.
        for (double s : samples) v.push_back(static_cast<int>(std::lrint(s * 32767.0)) * 65536);
        sf_write_int(f, v.data(), static_cast<sf_count_t>(v.size()));
    } else {
        std::vector<short> v;
        for (double s : samples) v.push_back(static_cast<short>(std::lrint(s * 32767.0)));
        sf_write_short(f, v.data(), static_cast<sf_count_t>(v.size()));
    }
    sf_close(f);
}

Wav readWav(const std::string& path) {
    Wav w;
    SF_INFO info;
    std::memset(&info, 0, sizeof info);
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) {
        ADD_FAILURE() << path << ": " << sf_strerror(nullptr);
        return w;
    }
    w.rate = info.samplerate;
    w.channels = info.channels;
    w.format = info.format;
    w.samples.resize(static_cast<size_t>(info.frames * info.channels));
    // The length is in frames, not samples. libsndfile converts wider formats to 16 bits here, so
    // w.format is what tells them apart.
    sf_readf_short(f, w.samples.data(), info.frames);
    sf_close(f);
    return w;
}

}  // namespace cli
