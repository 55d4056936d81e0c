// Shared pieces of the vantrel tool: errors with their exit codes, the
// library handle, option parsing, timing and progress.
#ifndef VANTREL_TOOL_COMMON_H
#define VANTREL_TOOL_COMMON_H

#include <chrono>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "vantrel.h"

namespace tool {

enum ExitCode { EXIT_OK = 0, EXIT_FAILURE_PROCESSING = 1, EXIT_USAGE = 2 };

// Every failure travels as one of these up to main, which prints its one
// line and returns its exit code.
class CliError : public std::runtime_error {
public:
    CliError(int exitCode, const std::string& message) : std::runtime_error(message), exitCode_(exitCode) {}
    int exitCode() const { return exitCode_; }

private:
    int exitCode_;
};

[[noreturn]] void usageError(const std::string& message);
[[noreturn]] void failure(const std::string& message);

// What errno says, in the tool's words: "no space left on device".
std::string systemReason(int err);
// A failed write to `target`: "no space left on device writing 'x.wav'".
// A reader that went away (EPIPE) ends the run quietly with status 1.
[[noreturn]] void writeFailure(const std::string& target, int err);

// "RESULT_UNSUPPORTED (-10002)"; unknown values by number.
std::string describeResult(int32_t result);

// One library context for the lifetime of the object.
class Library {
public:
    Library();
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    VantrelHandle handle() const { return handle_; }

private:
    VantrelHandle handle_;
};

// A command line after the subcommand: positional arguments and --options.
// Each command names the options it takes; anything else is a usage error.
struct OptionSpec {
    const char* name;  // without the leading dashes
    bool takesValue;
};

class Arguments {
public:
    Arguments(const std::vector<std::string>& args, const std::vector<OptionSpec>& accepted,
              const std::string& command);
    const std::vector<std::string>& positional() const { return positional_; }
    bool has(const std::string& name) const { return options_.count(name) != 0; }
    std::string value(const std::string& name, const std::string& fallback = std::string()) const;
    void expectPositional(size_t minimum, size_t maximum) const;

private:
    std::string command_;
    std::vector<std::string> positional_;
    std::map<std::string, std::string> options_;
    bool optionAfterEnd_ = false;  // a "--name" after "--", taken as a file name
};

uint32_t parseUnsigned(const std::string& text, const std::string& what);
void parseSize(const std::string& text, uint32_t* width, uint32_t* height);
std::string lowerExtension(const std::string& path);
// Little-endian fields of file headers (BMP, WAV).
inline uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
inline void put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void put32(uint8_t* p, uint32_t v) {
    put16(p, v & 0xFFFF);
    put16(p + 2, v >> 16);
}

// The descriptor a name stands for: "-" is `dash`, /dev/stdin, /dev/stdout
// and /dev/stderr are 0, 1 and 2, /dev/fd/N and /proc/self/fd/N are N; -1
// for any other name.  Opening those names again would give a second reader
// or writer of the same pipe.
int standardDescriptor(const std::string& name, int dash);

// "1 frame", "2 frames".
std::string count(uint64_t n, const char* singular, const char* plural);

class Stopwatch {
public:
    Stopwatch() : start_(std::chrono::steady_clock::now()) {}
    double seconds() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count(); }

private:
    std::chrono::steady_clock::time_point start_;
};

// Accumulates the time spent inside library calls.
class CallTimer {
public:
    void add(const Stopwatch& sw) { seconds_ += sw.seconds(); }
    double seconds() const { return seconds_; }

private:
    double seconds_ = 0.0;
};

// A progress line on stderr, only when stderr is a terminal and the user did
// not ask for quiet; redrawn at most ten times a second.
class Progress {
public:
    Progress(bool quiet, const char* unit, uint64_t total);
    ~Progress();
    void setTotal(uint64_t total) { total_ = total; }
    void update(uint64_t done);
    void finish();

private:
    void draw(double now);
    bool enabled_;
    const char* unit_;
    uint64_t total_;
    Stopwatch clock_;
    double lastDraw_ = -1.0;
    uint64_t done_ = 0;
    bool drawn_ = false;
};

// What one operation did, for the demo's table.
struct RunStats {
    uint64_t items = 0;      // frames or sample frames written
    double workUnits = 0.0;  // pixels or samples handed to the library
    double librarySeconds = 0.0;
    double wallSeconds = 0.0;
};

}  // namespace tool

#endif
