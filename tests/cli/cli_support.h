// Helpers of the end-to-end tests of the vantrel tool: running it, a scratch
// directory per test, small Y4M, raw and WAV files, and probes that ask the
// library whether an operation is in this build.
#ifndef VANTREL_CLI_SUPPORT_H
#define VANTREL_CLI_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace cli {

struct RunResult {
    int exitCode = -1;  // 128 + signal when the tool was killed
    std::string out, err;
};

// Runs the tool with `args` in `workDir`.
RunResult runTool(const std::vector<std::string>& args, const std::string& workDir);

// Runs the tool with stdout and stderr on a pseudo-terminal; the output of
// both, in order.
RunResult runToolOnTerminal(const std::vector<std::string>& args, const std::string& workDir);

// Runs `script` with bash -o pipefail in `workDir`, the tool's path in
// $VANTREL; the exit code is the pipeline's.
RunResult runShell(const std::string& script, const std::string& workDir);

// Runs the tool as an ordinary user: as nobody when this process is root
// (root may write anything, so the permission checks show only without
// it), as this process's own user otherwise.
RunResult runToolUnprivileged(const std::vector<std::string>& args, const std::string& workDir);
// False when this process is root and cannot take another user's identity
// (a container without the capability to).
bool canRunUnprivileged();

// Whether ffmpeg and ffprobe are on the PATH.
bool haveFfmpeg();

// A fresh directory, removed with everything in it afterwards.
class ToolTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    RunResult run(const std::vector<std::string>& args) const { return runTool(args, dir_); }
    RunResult runOnTerminal(const std::vector<std::string>& args) const { return runToolOnTerminal(args, dir_); }
    RunResult shell(const std::string& script) const { return runShell(script, dir_); }
    // A failed run: exit 1, one line on stderr naming `what`, and nothing
    // but the inputs left in the directory.
    void expectCleanFailure(const std::vector<std::string>& args, const std::string& what) const;
    // Names in the directory, sorted; temporary files included.
    std::vector<std::string> listing() const;
    const std::string& dir() const { return dir_; }

private:
    std::string dir_;
};

void writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);
bool exists(const std::string& path);

// A frame in file order (Y, U, V) with distinct, position-dependent samples
// in each plane, so that a swapped or shifted plane shows.
struct Planes {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> y, u, v;
};
Planes patternFrame(uint32_t width, uint32_t height, uint32_t index);
Planes flatFrame(uint32_t width, uint32_t height, uint8_t y, uint8_t u, uint8_t v);
std::string framePayload(const Planes& p);
std::string y4mFile(const std::string& header, const std::vector<Planes>& frames);

struct Y4m {
    std::string header;  // the first line, without its newline
    std::vector<Planes> frames;
};
// Parses a Y4M file whose frames have the size of its header; fails the
// test on anything else.
Y4m readY4m(const std::string& path);
std::string headerTag(const std::string& header, char tag);

// Writes `samples` (interleaved, full scale +-1.0) in the given libsndfile
// subtype (SF_FORMAT_PCM_16, SF_FORMAT_PCM_32, SF_FORMAT_FLOAT, ...).
void writeWav(const std::string& path, int rate, int channels, int subtype, const std::vector<double>& samples);
struct Wav {
    int rate = 0, channels = 0, format = 0;
    std::vector<int16_t> samples;  // interleaved
    size_t frames() const { return channels ? samples.size() / channels : 0; }
};
Wav readWav(const std::string& path);

}  // namespace cli

#endif
