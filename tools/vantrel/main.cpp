// vantrel: the library's operations on real files.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "commands.h"
#include "output_file.h"

namespace {

// Dispatches a command line to one of the tool's operations and turns the outcome into an exit
// status. Control runs from main through runCommand, which looks the first argument up in a static
// table, answers requests for help from that table, and otherwise calls the entry's function with
// the remaining arguments. Exceptions thrown by a command end in runCommand, where they become a
// line on standard error and a status. The descriptors must be put in order before anything is
// opened, and standard output is closed last, because a failed write there can still change the
// status.
struct Command {
    const char* name;
    // Receives the arguments after the command's name and returns the exit status; it may also
    // throw, which runCommand turns into a message and a status.
    int (*run)(const std::vector<std::string>&);
    const char* summary;
    // Printed as it stands with fputs, which adds no newline, so the text must end with its own.
    const char* help;
};

// The lookup, the help texts and the overview all walk this table, so an entry here is enough for
// a command to be found and listed. The overview lists entries in table order, and names must
// match exactly.
const Command kCommands[] = {
    {"info", tool::commandInfo, "what a Y4M, raw I420 or NV12 or sound file holds",
     "usage: vantrel info FILE [--size WxH [--fps N[:D]]]\n"
     "\n"
     "Prints the geometry, frame count, rate, duration, colour range and other\n"
     "header fields of a Y4M, raw I420 or NV12 file, or the channels, sample rate,\n"
     "sample format and duration of a sound file (WAV and the other formats\n"
     "libsndfile reads), and whether audio can convert it.  FILE may be - for\n"
     "standard input.\n"
     "\n"
     "  --size WxH     the file is raw I420 (NV12 when named .nv12) of this size\n"
     "  --fps N[:D]    frame rate of raw input (default 25)\n"},
    {"crop", tool::commandCrop, "cut a window out of every frame",
     "usage: vantrel crop IN OUT --rect LEFT,TOP,WIDTH,HEIGHT [--size WxH [--fps N[:D]]] [--quiet]\n"
     "\n"
     "Crops every frame of IN (Y4M 4:2:0, 4:2:2 or 4:4:4, or raw I420 or NV12\n"
     "with --size) to the window and writes OUT: Y4M when it ends in .y4m or is\n"
     "- (standard output), raw planar when it ends in .yuv, raw NV12 when it ends\n"
     "in .nv12; Y4M and .yuv keep IN's chroma format.  IN may be - (standard\n"
     "input).  Frames are processed one at a time as they come.  Any window\n"
     "inside the frame; 4:2:0 needs LEFT and TOP even, 4:2:2 LEFT even.\n"
     "\n"
     "  --rect L,T,W,H  the window, in pixels\n"
     "  --size WxH      IN is raw I420 (NV12 when named .nv12) of this size\n"
     "  --fps N[:D]     frame rate written to OUT for raw input (default 25)\n"
     "  --quiet         no progress and no summary\n"},
    {"scale", tool::commandScale, "scale every frame to another size",
     "usage: vantrel scale IN OUT --size WxH [--method exact|fast|auto]\n"
     "                    [--input-size WxH [--fps N[:D]]] [--quiet]\n"
     "\n"
     "Scales every frame of IN (Y4M 4:2:0, 4:2:2 or 4:4:4, or raw I420 or NV12\n"
     "with --input-size) to WxH, any size from 1x1 to 16384x16384, and writes\n"
     "OUT: Y4M when it ends in .y4m or is - (standard output), raw planar when\n"
     "it ends in .yuv, raw NV12 when it ends in .nv12; Y4M and .yuv keep IN's\n"
     "chroma format.  IN may be - (standard input).\n"
     "\n"
     "  --size WxH        the output size\n"
     "  --method M        auto (default): the bytes this command always gave;\n"
     "                    exact: the antialiased filter that keeps flat areas\n"
     "                    exact; fast: the two-sample reduction where the\n"
     "                    aspect ratio is kept, else exact\n"
     "  --input-size WxH  IN is raw I420 (NV12 when named .nv12) of this size\n"
     "  --fps N[:D]       frame rate written to OUT for raw input (default 25)\n"
     "  --quiet           no progress and no summary\n"},
    {"rgb", tool::commandRgb, "convert frames to BMP or PNG pictures",
     "usage: vantrel rgb IN OUT.bmp|OUT.png [--frame N | --all] [--matrix M] [--range R]\n"
     "                  [--size WxH] [--assume-studio-range] [--quiet]\n"
     "\n"
     "Converts one frame of IN (the first unless --frame says otherwise; frames\n"
     "count from 0) to a 32-bit bottom-up BMP, or an RGB PNG when OUT ends in\n"
     ".png; OUT may be - (a BMP on standard output).  With --all every frame\n"
     "becomes a picture of its own, numbered before the extension:\n"
     "OUT-0000.bmp, OUT-0001.bmp... (missing folders are made).\n"
     "\n"
     "  --frame N              the frame to convert (default 0)\n"
     "  --all                  every frame\n"
     "  --matrix M             bt601, bt709 or bt2020 (default: from the size,\n"
     "                         as players guess: bt709 from 1280 wide or more\n"
     "                         than 576 rows, bt601 below)\n"
     "  --range R              limited or full (default: the Y4M XCOLORRANGE\n"
     "                         field, limited when it is not stated)\n"
     "  --size WxH             IN is raw I420 (NV12 when named .nv12) of this size\n"
     "  --assume-studio-range  the same as --range limited\n"
     "  --quiet                no progress and no summary\n"},
    {"audio", tool::commandAudio, "convert a sound file's rate and channels",
     "usage: vantrel audio IN OUT.wav [--rate HZ] [--quality Q] [--format s16|f32]\n"
     "                    [--channels mono-left|mono-right|stereo|keep]\n"
     "                    [--chunk-ms N] [--compensate-level] [--quiet]\n"
     "\n"
     "Streams IN (8-, 16-, 24- or 32-bit integer or float, 1 to 8 channels,\n"
     "8000 to 192000 Hz; WAV from a file or standard input (-), or any format\n"
     "libsndfile reads from a file) through the library's audio stream in calls\n"
     "of N milliseconds and writes a WAV (OUT may be - for standard output).\n"
     "More than two channels are mixed down to stereo unless kept.  The output\n"
     "holds the whole signal, lines up with the input and has\n"
     "round(frames * HZ / input rate) frames.\n"
     "\n"
     "  --rate HZ           output sample rate, 8000 to 192000 (default: the input's)\n"
     "  --quality Q         compatible (default: the exports' converter and bytes,\n"
     "                      a DC gain of 0.85), interpolated (the same, exact in\n"
     "                      time) or high (the best sound, a gain of 1)\n"
     "  --format F          s16 (default) or f32 (32-bit float WAV)\n"
     "  --channels C        mono-left, mono-right, stereo or keep (default: one\n"
     "                      and two channels as the input, more mixed down to\n"
     "                      stereo; mono to stereo duplicates the channel; keep\n"
     "                      passes all channels through unmixed)\n"
     "  --chunk-ms N        milliseconds of input per call, 5 to 500 (default 10)\n"
     "  --compensate-level  after a change of rate, multiply by 1.182 (+1.45 dB),\n"
     "                      saturating (compatible and interpolated only)\n"
     "  --quiet             no progress and no summary\n"},
    {"demo", tool::commandDemo, "make a test clip and signal and run everything on them",
     "usage: vantrel demo [DIR] [--quiet]\n"
     "\n"
     "Generates a short clip (moving colour bars and gradients, Y4M 4:2:0,\n"
     "640x480, 30 frames) and a test signal (tones and a sweep, WAV, 44100 Hz\n"
     "stereo), runs every operation on them, writes the results into DIR\n"
     "(default ./vantrel-demo) and prints what it did with throughput figures.\n"
     "\n"
     "  --quiet  print only failures\n"},
};

// The caller picks the stream: standard output when the overview was asked for, standard error
// when it stands in for a missing command.
void printOverview(std::FILE* to) {
    // The version packs four bytes, highest first: 0x01020304 prints as 1.2.3.4. The top byte
    // needs no mask because the value is unsigned and the shift leaves nothing above it.
    const uint32_t v = Vantrel_GetVersion();
    std::fprintf(to,
                 "vantrel: media post-processing with the Vantrel library %u.%u.%u.%u\n"
                 "\n"
                 "usage: vantrel COMMAND [ARGUMENTS] [--help]\n"
                 "\n"
                 "commands:\n",
                 v >> 24, (v >> 16) & 255, (v >> 8) & 255, v & 255);
    // Names are padded to six columns so that the summaries line up; a name longer than six
    // characters would push its own summary out of line.
    for (const Command& c : kCommands) std::fprintf(to, "  %-6s %s\n", c.name, c.summary);
    std::fprintf(to,
                 "\n"
                 "Exit status: 0 success, 1 the operation failed (a short input included:\n"
                 "what was whole is written), 2 a usage error.\n"
                 "'vantrel COMMAND --help' tells more about each command.\n");
}

// A standard descriptor the caller closed is taken by /dev/null, opened the
// wrong way round so that using it still fails: otherwise the next file the
// tool opens would become "standard output" and receive its messages.
void occupyClosedStandardDescriptors() {
    // Goes upwards because open returns the lowest free descriptor: once the lower ones are taken,
    // the new descriptor normally is fd itself.
    for (int fd = 0; fd <= 2; ++fd) {
        // Only EBADF means the descriptor is closed; an open one, whatever it leads to, is left
        // alone.
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // Descriptor 0 is opened for writing only and 1 and 2 for reading only, so a read from the
        // first or a write to the others fails with EBADF.
        const int opened = open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
        // Reached with a different number only when a lower descriptor is still free, for example
        // because an earlier open failed; the copy is then moved to fd and the stray one closed.
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
}

// What went to standard output must have arrived: a full disk or a closed
// descriptor fails the run, as it fails the data commands.
int closeStandardOutput(int status, const char* command) {
    // Cleared so that a stale value from earlier work is not reported as the reason for a failure
    // here.
    errno = 0;
    // fflush reports what is still buffered; ferror catches a write that failed earlier, when the
    // buffer was emptied during the run.
    bool failed = std::fflush(stdout) != 0 || std::ferror(stdout);
    int err = errno;
    // Some errors show only on closing. The first failure keeps its errno, since it is nearer to
    // the cause.
    if (std::fclose(stdout) != 0 && !failed) {
        failed = true;
        err = errno;
    }
    if (!failed) return status;
    const std::string who = command ? std::string("vantrel ") + command : std::string("vantrel");
    // With ferror alone the original errno is long gone and err may be 0, so the message then
    // gives no reason.
    if (err)
        std::fprintf(stderr, "%s: cannot write standard output: %s\n", who.c_str(), tool::systemReason(err).c_str());
    else
        std::fprintf(stderr, "%s: cannot write standard output\n", who.c_str());
    // A status that already tells of a failure is kept: a usage error stays a usage error, and
    // only success is turned into a processing failure.
    return status == tool::EXIT_OK ? tool::EXIT_FAILURE_PROCESSING : status;
}

// Runs the command line; `name` receives the command's name once known.
int runCommand(int argc, char** argv, const char** name) {
    if (argc < 2) {
        printOverview(stderr);
        return tool::EXIT_USAGE;
    }
    const std::string first = argv[1];
    if (first == "--help" || first == "-h" || first == "help") {
        // Only the bare word takes a command name: "help crop" prints crop's text, while "--help
        // crop" prints the overview. An unknown name after "help" falls through to the overview
        // too, with a successful status.
        if (first == "help" && argc > 2) {
            for (const Command& c : kCommands)
                if (std::strcmp(argv[2], c.name) == 0) {
                    std::fputs(c.help, stdout);
                    return tool::EXIT_OK;
                }
        }
        printOverview(stdout);
        return tool::EXIT_OK;
    }
    if (first == "--version") {
        const uint32_t v = Vantrel_GetVersion();
        std::printf("vantrel (library %u.%u.%u.%u)\n", v >> 24, (v >> 16) & 255, (v >> 8) & 255, v & 255);
        return tool::EXIT_OK;
    }
    for (const Command& c : kCommands) {
        if (first != c.name) continue;
        *name = c.name;
        // argc is at least 2 here, so the range is valid; with nothing after the command's name it
        // is empty.
        std::vector<std::string> args(argv + 2, argv + argc);
        // Looks for a help request before the command runs, so "crop in.y4m out.y4m --help" opens
        // neither file. The search stops at "--", after which a word such as "--help" is left for
        // the command to interpret.
        for (const std::string& a : args) {
            if (a == "--") break;
            if (a == "--help" || a == "-h") {
                std::fputs(c.help, stdout);
                return tool::EXIT_OK;
            }
        }
        // Catching here also guarantees that the stack is unwound, so an OutputFile or
        // NumberedSeries local to the command runs its destructor and removes what was not
        // committed or kept.
        try {
            return c.run(args);
        } catch (const tool::CliError& e) {
            // Messages may name their command already.
            std::string message = e.what();
            if (message.empty()) return e.exitCode();  // already said, or nothing to say
            const std::string own = std::string(c.name) + ": ";
            // Avoids naming the command twice: "crop: bad window" from crop is printed as "vantrel
            // crop: bad window". Only a prefix at the very start is removed.
            if (message.compare(0, own.size(), own) == 0) message.erase(0, own.size());
            std::fprintf(stderr, "vantrel %s: %s\n", c.name, message.c_str());
            return e.exitCode();
        } catch (const std::bad_alloc&) {
            // Must come before the std::exception handler, which would otherwise take bad_alloc as
            // well. The text is fixed, so no string has to be built while memory is short.
            std::fprintf(stderr, "vantrel %s: out of memory\n", c.name);
            return tool::EXIT_FAILURE_PROCESSING;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "vantrel %s: %s\n", c.name, e.what());
            return tool::EXIT_FAILURE_PROCESSING;
        }
    }
    std::fprintf(stderr, "vantrel: unknown command '%s' (see vantrel --help)\n", first.c_str());
    return tool::EXIT_USAGE;
}

}  // namespace

int main(int argc, char** argv) {
    // Has to come before anything that opens a file, or that file could land on descriptor 0, 1 or
    // 2.
    occupyClosedStandardDescriptors();
    // Installed before any command runs, so no temporary file can exist without the handlers in
    // place.
    tool::installInterruptCleanup();
    // Stays null for the overview, the version and an unknown command; failures of standard output
    // are then reported under plain "vantrel". Otherwise it points into the static table and so
    // outlives runCommand.
    const char* name = nullptr;
    const int status = runCommand(argc, argv, &name);
    // Nothing may print to standard output after this call, since it closes the stream; standard
    // error stays open for its message.
    return closeStandardOutput(status, name);
}
