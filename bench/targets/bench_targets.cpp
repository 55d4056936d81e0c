// The same work through the exports alone, on whatever target this is built
// for (libvantrel.so natively, Vantrel.dll under Wine), so that two builds
// can be set side by side.  No Google Benchmark: it does not build for
// MinGW, and both sides must time alike, so the program times itself.
//
//   vantrel_bench_targets                 every case, a few samples each
//   vantrel_bench_targets --check         one call of each case, digests only
//   vantrel_bench_targets --serve         requests on stdin (see serve())
//
// Every result is one JSON line on stdout.  A sample is a run of calls of at
// least the requested duration; its figure is time per frame (video) or per
// output sample (audio).  bench/report.py drives a native and a Windows
// process through --serve, alternating their samples on one pinned core.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "vantrel.h"

#if defined(_WIN32)
#include <malloc.h>
#endif

namespace {

enum class Op { Scale, Rgb, Pcm };

struct Case {
    const char* name;
    Op op;
    uint32_t a, b, c, d;  // video: source and destination sizes; audio: rates, samples a call
};

const Case kCases[] = {
    {"scale-1280x720-1920x1080", Op::Scale, 1280, 720, 1920, 1080},
    {"scale-1920x1080-1366x768", Op::Scale, 1920, 1080, 1366, 768},
    {"scale-640x480-320x180", Op::Scale, 640, 480, 320, 180},
    {"pcm-44100-48000-mono-882", Op::Pcm, 44100, 48000, 882, 0},
    {"pcm-48000-8000-mono-960", Op::Pcm, 48000, 8000, 960, 0},
    {"rgb-1920x1080", Op::Rgb, 1920, 1080, 1920, 1080},
    {"rgb-640x480", Op::Rgb, 640, 480, 640, 480},
    {"scale-1920x1080-960x540", Op::Scale, 1920, 1080, 960, 540},
};

// 64-byte aligned on both targets, so neither side is measured on a worse
// allocation than the other (32-bit msvcrt malloc aligns to 8).
struct Buffer {
    explicit Buffer(size_t n) : bytes(n) {
#if defined(_WIN32)
        data = static_cast<uint8_t*>(_aligned_malloc(n, 64));
#else
        data = static_cast<uint8_t*>(std::aligned_alloc(64, (n + 63) / 64 * 64));
#endif
        if (!data) {
            std::fprintf(stderr, "out of memory\n");
            std::exit(2);
        }
        std::memset(data, 0, n);
    }
    ~Buffer() {
#if defined(_WIN32)
        _aligned_free(data);
#else
        std::free(data);
#endif
    }
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    size_t bytes;
    uint8_t* data;
};

// A smooth picture with some noise, like decoded video (the same as the
// Google Benchmark cases use).
void fillFrame(uint8_t* p, size_t n) {
    uint32_t state = 1;
    for (size_t i = 0; i < n; ++i) {
        state = state * 1664525u + 1013904223u;
        p[i] = static_cast<uint8_t>((i % 251) + (state >> 29));
    }
}

// Two tones and a little noise, in integers so both targets feed the same.
void fillAudio(int16_t* p, size_t n) {
    uint32_t noise = 12345;
    int32_t a = 0, b = 0;
    for (size_t i = 0; i < n; ++i) {
        noise = noise * 1664525u + 1013904223u;
        a = (a + 577) & 0xFFFF;
        b = (b + 4211) & 0xFFFF;
        const int32_t triA = (a < 0x8000 ? a : 0xFFFF - a) - 0x4000;
        const int32_t triB = (b < 0x8000 ? b : 0xFFFF - b) - 0x4000;
        p[i] = static_cast<int16_t>(triA / 3 + triB / 5 + int32_t(noise >> 21) - 1024);
    }
}

uint64_t fnv1a(uint64_t h, const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

using Clock = std::chrono::steady_clock;

// One case's context and buffers, set up once and kept for every sample.
class Runner {
public:
    explicit Runner(const Case& c) : c_(c) {}
    ~Runner() { Vantrel_Delete(handle_); }
    Runner(const Runner&) = delete;
    Runner& operator=(const Runner&) = delete;

    // Creates the context, makes the first calls outside any timing and
    // hashes their output.  Returns the first failure, else RESULT_OK.
    int32_t setUp() {
        handle_ = Vantrel_New();
        if (!handle_) return RESULT_NO_MEMORY;
        return c_.op == Op::Pcm ? setUpAudio() : setUpVideo();
    }

    // Calls until at least minSeconds have passed; time per item in ns.
    bool sample(double minSeconds, double* nsPerItem) {
        uint64_t items = 0;
        const Clock::time_point start = Clock::now();
        Clock::duration elapsed{};
        // A clock read costs more under Wine than natively; enough calls
        // between reads that it stays far below a per cent of either side.
        const int batch = c_.op == Op::Pcm ? 64 : 4;
        do {
            for (int k = 0; k < batch; ++k) {
                uint64_t n = 0;
                if (!call(&n)) return false;
                items += n;
            }
            elapsed = Clock::now() - start;
        } while (std::chrono::duration<double>(elapsed).count() < minSeconds);
        *nsPerItem = std::chrono::duration<double, std::nano>(elapsed).count() / double(items);
        return true;
    }

    uint64_t digest() const { return digest_; }
    int32_t lastResult() const { return last_; }
    const char* unit() const { return c_.op == Op::Pcm ? "output sample" : "frame"; }

private:
    int32_t setUpVideo() {
        const uint32_t dstBytes = c_.op == Op::Rgb ? c_.c * c_.d * 4 : c_.c * c_.d * 3 / 2;
        src_.reset(new Buffer(size_t(c_.a) * c_.b * 3 / 2));
        dst_.reset(new Buffer(dstBytes));
        fillFrame(src_->data, src_->bytes);
        in_ = VideoFrame{VIDEO_FORMAT_YUV420, src_->data, uint32_t(src_->bytes), c_.a, c_.b};
        out_ = VideoFrame{c_.op == Op::Rgb ? uint32_t(VIDEO_FORMAT_RGB32) : uint32_t(VIDEO_FORMAT_YUV420), dst_->data,
                          dstBytes, c_.c, c_.d};
        uint64_t n = 0;
        if (!call(&n)) return last_;
        digest_ = fnv1a(1469598103934665603ull, dst_->data, dst_->bytes);
        return RESULT_OK;
    }

    int32_t setUpAudio() {
        stream_.reset(new Buffer(size_t(c_.c) * kChunks * 2));
        capacity_ = 2 * (c_.c * c_.b / c_.a + 64);
        dst_.reset(new Buffer(capacity_));
        fillAudio(reinterpret_cast<int16_t*>(stream_->data), size_t(c_.c) * kChunks);
        // The first call only fills the converter; the hash covers one
        // pass over the stream from a fresh set-up.
        uint64_t h = 1469598103934665603ull;
        for (uint32_t k = 0; k <= kChunks; ++k) {
            uint64_t n = 0;
            if (!call(&n)) return last_;
            if (k > 0) h = fnv1a(h, dst_->data, size_t(n) * 2);
        }
        digest_ = h;
        return RESULT_OK;
    }

    // One export call; *items is frames (video) or output samples (audio).
    bool call(uint64_t* items) {
        if (c_.op == Op::Pcm) {
            AudioFrame in{AUDIO_FORMAT_S16, stream_->data + size_t(chunk_) * c_.c * 2, c_.c * 2, CHANNEL_MODE_MONO_LEFT,
                          c_.a};
            AudioFrame out{AUDIO_FORMAT_S16, dst_->data, capacity_, CHANNEL_MODE_MONO_LEFT, c_.b};
            chunk_ = (chunk_ + 1) % kChunks;
            last_ = Vantrel_PCMResample(handle_, &in, &out);
            *items = last_ == RESULT_OK ? out.size / 2 : 0;
            // Not a failure: the converter answers so after its set-up and
            // now and then as its phase comes round (44100 -> 48000 in calls
            // of 882: once in 73900 calls).
            return last_ == RESULT_OK || last_ == RESULT_NEED_MORE_INPUT;
        } else {
            out_.size = uint32_t(dst_->bytes);
            last_ =
                c_.op == Op::Rgb ? Vantrel_YUVToRGB(handle_, &in_, &out_) : Vantrel_YUVResample(handle_, &in_, &out_);
            *items = 1;
        }
        return last_ == RESULT_OK;
    }

    static constexpr uint32_t kChunks = 32;
    const Case& c_;
    VantrelHandle handle_ = nullptr;
    std::unique_ptr<Buffer> src_, dst_, stream_;
    VideoFrame in_{}, out_{};
    uint32_t capacity_ = 0, chunk_ = 0;
    int32_t last_ = RESULT_OK;
    uint64_t digest_ = 0;
};

const Case* findCase(const std::string& name) {
    for (const Case& c : kCases)
        if (name == c.name) return &c;
    return nullptr;
}

const char* target() {
#if defined(_WIN64)
    return "windows-x64";
#elif defined(_WIN32)
    return "windows-x86";
#elif defined(__x86_64__)
    return "native-x86_64";
#elif defined(__aarch64__)
    return "native-aarch64";
#else
    return "native";
#endif
}

// Runners live for the whole process: a case is set up on first use.
class Cases {
public:
    Runner* get(const Case& c, int32_t* result) {
        const size_t i = size_t(&c - kCases);
        if (!runners_[i]) {
            runners_[i].reset(new Runner(c));
            results_[i] = runners_[i]->setUp();
        }
        *result = results_[i];
        return runners_[i].get();
    }

private:
    std::unique_ptr<Runner> runners_[sizeof kCases / sizeof kCases[0]];
    int32_t results_[sizeof kCases / sizeof kCases[0]] = {};
};

void printResult(const Case& c, const Runner* r, int32_t result, const std::vector<double>& ns) {
    std::printf("{\"target\": \"%s\", \"case\": \"%s\", \"unit\": \"%s\"", target(), c.name, r->unit());
    if (result != RESULT_OK) {
        std::printf(", \"error\": %d}\n", int(result));
    } else {
        std::printf(", \"digest\": \"%016llx\", \"ns\": [", static_cast<unsigned long long>(r->digest()));
        for (size_t i = 0; i < ns.size(); ++i) std::printf("%s%.6g", i ? ", " : "", ns[i]);
        std::printf("]}\n");
    }
    std::fflush(stdout);
}

// Runs `samples` samples of one case and prints them.
bool runCase(Cases& cases, const Case& c, int samples, double minSeconds) {
    int32_t result = RESULT_OK;
    Runner* r = cases.get(c, &result);
    std::vector<double> ns;
    for (int i = 0; result == RESULT_OK && i < samples; ++i) {
        double t = 0;
        if (!r->sample(minSeconds, &t)) {
            result = r->lastResult();
            break;
        }
        ns.push_back(t);
    }
    printResult(c, r, result, ns);
    return result == RESULT_OK;
}

// Requests, one a line: "list", "run <case> <samples> <min-ms>", "quit".
// The driver waits for each answer before it sends the next request, so two
// processes served this way never run at the same time.
int serve() {
    Cases cases;
    char line[256];
    while (std::fgets(line, sizeof line, stdin)) {
        char name[128];
        int samples = 0;
        double ms = 0;
        if (std::strncmp(line, "quit", 4) == 0) break;
        if (std::strncmp(line, "list", 4) == 0) {
            std::printf("{\"target\": \"%s\", \"cases\": [", target());
            for (size_t i = 0; i < sizeof kCases / sizeof kCases[0]; ++i)
                std::printf("%s\"%s\"", i ? ", " : "", kCases[i].name);
            std::printf("]}\n");
            std::fflush(stdout);
        } else if (std::sscanf(line, "run %127s %d %lf", name, &samples, &ms) == 3 && findCase(name)) {
            runCase(cases, *findCase(name), samples, ms / 1000.0);
        } else {
            std::printf("{\"error\": \"bad request\"}\n");
            std::fflush(stdout);
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    int samples = 7;
    double ms = 50;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--serve") return serve();
        if (a == "--check") {
            samples = 0;
        } else if (a == "--samples" && i + 1 < argc) {
            samples = std::atoi(argv[++i]);
        } else if (a == "--min-ms" && i + 1 < argc) {
            ms = std::atof(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: %s [--serve | --check | --samples N --min-ms MS]\n", argv[0]);
            return 2;
        }
    }
    Cases cases;
    bool ok = true;
    for (const Case& c : kCases) ok = runCase(cases, c, samples, ms / 1000.0) && ok;
    return ok ? 0 : 1;
}
