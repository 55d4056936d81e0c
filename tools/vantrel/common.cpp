/*
 * Gives the subcommands their shared ground: errors, command-line parsing, file name rules and a
 * progress line. Errors travel as CliError exceptions carrying an exit code, so code after a call
 * to usageError or failure relies on it not returning. Arguments sorts the command line into
 * options and positionals first; the parse functions then turn the option texts into numbers.
 */
#include "common.h"

#include "result_name.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tool {

void usageError(const std::string& message) { throw CliError(EXIT_USAGE, message); }

void failure(const std::string& message) { throw CliError(EXIT_FAILURE_PROCESSING, message); }

// Takes an errno value. Codes without a wording of their own use the system's text with its first
// letter lowered, so that it reads on inside a longer message.
std::string systemReason(int err) {
    switch (err) {
    case ENOENT: return "no such file or directory";
    case EACCES:
    case EPERM: return "permission denied";
    case ENOSPC: return "no space left on device";
    case EDQUOT: return "disk quota exceeded";
    case EISDIR: return "it is a directory";
    case ENOTDIR: return "a part of the path is not a directory";
    case EROFS: return "read-only file system";
    case EIO: return "input/output error";
    case EFBIG: return "file too large";
    case ENXIO: return "no such device or nothing listening";
    case ENAMETOOLONG: return "name too long";
    case ELOOP: return "too many levels of symbolic links";
    case EMFILE:
    case ENFILE: return "too many open files";
    case ENOMEM: return "out of memory";
    case ECONNREFUSED: return "connection refused";
    default: break;
    }
    std::string text = std::strerror(err);
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

// A broken pipe means the reader has gone, so the error carries the failure code but an empty
// message.
void writeFailure(const std::string& target, int err) {
    if (err == EPIPE) throw CliError(EXIT_FAILURE_PROCESSING, std::string());
    failure(systemReason(err) + " writing " + (target == "-" ? std::string("standard output") : "'" + target + "'"));
}

std::string describeResult(int32_t result) {
    return std::string(resultNameOr(result, "unknown result")) + " (" + std::to_string(result) + ")";
}

Library::Library() : handle_(Vantrel_New()) {
    // Throwing here means the destructor does not run, and with a null handle there is nothing to
    // release.
    if (!handle_) failure("the library could not create a context (out of memory)");
}

Library::~Library() { Vantrel_Delete(handle_); }

// Options and positionals may be mixed until a bare "--", after which everything is positional. A
// lone "-" or a single-dash word is positional too.
Arguments::Arguments(const std::vector<std::string>& args, const std::vector<OptionSpec>& accepted,
                     const std::string& command)
    : command_(command) {
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (optionsEnded || a.size() < 2 || a.compare(0, 2, "--") != 0) {
            // Remembered only so that expectPositional can explain a wrong count by the misplaced
            // option.
            if (optionsEnded && a.size() > 2 && a.compare(0, 2, "--") == 0) optionAfterEnd_ = true;
            positional_.push_back(a);
            continue;
        }
        if (a == "--") {
            optionsEnded = true;
            continue;
        }
        std::string name = a.substr(2);
        std::string value;
        bool inlineValue = false;
        // Splits at the first '=', so a value may itself contain one: --name=a=b gives "a=b".
        const size_t eq = name.find('=');
        if (eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
            inlineValue = true;
        }
        const OptionSpec* option = nullptr;
        for (const OptionSpec& s : accepted)
            if (name == s.name) option = &s;
        // The hint about --size is given only by commands that accept that option.
        bool takesSize = false;
        for (const OptionSpec& s : accepted) takesSize = takesSize || std::strcmp(s.name, "size") == 0;
        if (!option && name == "input-size" && takesSize)
            usageError(command_ + ": unknown option --input-size: a raw input's size is --size WxH here");
        if (!option) usageError(command_ + ": unknown option --" + name + " (see vantrel " + command_ + " --help)");
        if (option->takesValue && !inlineValue) {
            if (i + 1 >= args.size()) usageError(command_ + ": --" + name + " needs a value");
            // The next argument is taken whatever it looks like, even if it starts with "--"; the
            // increment keeps it from being parsed again.
            value = args[++i];
        } else if (!option->takesValue && inlineValue) {
            usageError(command_ + ": --" + name + " takes no value");
        }
        // A repeated option keeps its last value; a flag is stored with an empty one.
        options_[name] = value;
    }
}

// The fallback serves only an absent option: --name= yields the empty string.
std::string Arguments::value(const std::string& name, const std::string& fallback) const {
    auto it = options_.find(name);
    return it == options_.end() ? fallback : it->second;
}

void Arguments::expectPositional(size_t minimum, size_t maximum) const {
    if (positional_.size() < minimum || positional_.size() > maximum)
        usageError(command_ + ": wrong number of arguments (" +
                   (optionAfterEnd_ ? "options go before --; everything after it is a file name"
                                    : "see vantrel " + command_ + " --help") +
                   ")");
}

uint32_t parseUnsigned(const std::string& text, const std::string& what) {
    // Rejects the signs and spaces strtoull would accept. Ten digits are enough for 4294967295 and
    // cannot overflow the 64-bit result, so 4294967296 reaches the range check intact.
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos)
        usageError("bad " + what + " '" + text + "': expected a whole number");
    const unsigned long long v = std::strtoull(text.c_str(), nullptr, 10);
    if (v > 0xFFFFFFFFull) usageError("bad " + what + " '" + text + "': too large");
    return static_cast<uint32_t>(v);
}

// Splits at the first x, so "640x480x2" fails on the height "480x2". Zero passes and is left to
// the caller.
void parseSize(const std::string& text, uint32_t* width, uint32_t* height) {
    const size_t x = text.find_first_of("xX");
    if (x == std::string::npos) usageError("bad size '" + text + "': expected WIDTHxHEIGHT, e.g. 640x480");
    *width = parseUnsigned(text.substr(0, x), "width");
    *height = parseUnsigned(text.substr(x + 1), "height");
}

std::string lowerExtension(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a directory: "a.b/file" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
    std::string ext = path.substr(dot + 1);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext;
}

// Gives the descriptor a name stands for, or -1 for an ordinary path; the caller chooses what "-"
// means.
int standardDescriptor(const std::string& name, int dash) {
    if (name == "-") return dash;
    if (name == "/dev/stdin") return 0;
    if (name == "/dev/stdout") return 1;
    if (name == "/dev/stderr") return 2;
    for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        const size_t n = std::strlen(prefix);
        // At most five digits are accepted, which keeps atoi within range; "/dev/fd/3" gives 3.
        if (name.compare(0, n, prefix) == 0 && name.size() > n && name.size() - n < 6 &&
            name.find_first_not_of("0123456789", n) == std::string::npos)
            return std::atoi(name.c_str() + n);
    }
    return -1;
}

std::string count(uint64_t n, const char* singular, const char* plural) {
    return std::to_string(n) + " " + (n == 1 ? singular : plural);
}

// Draws only when standard error is a terminal. A total of 0 means unknown and leaves out the
// "/total" part.
Progress::Progress(bool quiet, const char* unit, uint64_t total)
    : enabled_(!quiet && isatty(STDERR_FILENO)), unit_(unit), total_(total) {}

// Ends the progress line even when an exception unwinds past it.
Progress::~Progress() { finish(); }

void Progress::update(uint64_t done) {
    if (!enabled_) return;
    // Stored before the throttle below, so finish can show a count that was never drawn. A
    // negative lastDraw_ lets the first update through at once.
    done_ = done;
    const double now = clock_.seconds();
    if (lastDraw_ >= 0.0 && now - lastDraw_ < 0.1) return;
    draw(now);
}

void Progress::draw(double now) {
    lastDraw_ = now;
    const uint64_t done = done_;
    // An average since the clock started, not a momentary speed; the test avoids dividing by zero.
    const double rate = now > 0.0 ? static_cast<double>(done) / now : 0.0;
    if (total_)
        std::fprintf(stderr, "\r%llu/%llu %s (%.1f %s/s)  ", static_cast<unsigned long long>(done),
                     static_cast<unsigned long long>(total_), unit_, rate, unit_);
    else
        std::fprintf(stderr, "\r%llu %s (%.1f %s/s)  ", static_cast<unsigned long long>(done), unit_, rate, unit_);
    drawn_ = true;
}

// The last state is always shown, however soon it came after the one before.
void Progress::finish() {
    // Nothing drawn means no newline is owed, which also makes a second call, such as the
    // destructor's, harmless.
    if (!drawn_) return;
    draw(clock_.seconds());
    std::fputs("\n", stderr);
    drawn_ = false;
}

}  // namespace tool
