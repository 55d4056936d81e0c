// Structured target over the audio stream: a fuzzed configuration (rates
// 8000 to 192000, 1 to 8 channels, every format and quality), a sequence of
// calls of fuzzed sizes with guard regions around every buffer, capacities
// now and then too small, resets and flushes, and allocations failing where
// the input says.  It checks the promises: results are codes of the API,
// nothing outside a buffer is touched, a refused call writes nothing, and a
// flushed stream has written round(n / step) frames.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "audio/stream/audio_stream.h"
#include "platform/cpu.h"
#include "support/fake_companion.h"
#include "vantrel.h"

using namespace vantrel;

namespace {

struct Reader {
    const uint8_t* p;
    size_t n;
    uint32_t take(int bytes) {
        uint32_t v = 0;
        for (int i = 0; i < bytes && n > 0; ++i, ++p, --n) v |= uint32_t(*p) << (8 * i);
        return v;
    }
};

constexpr size_t kGuard = 64;
constexpr uint8_t kCanary = 0xA5;

// A buffer with canaries before and after.
struct Guarded {
    std::vector<uint8_t> bytes;
    explicit Guarded(size_t n) : bytes(n + 2 * kGuard, kCanary) {}
    uint8_t* data() { return bytes.data() + kGuard; }
    bool intact(size_t n) const {
        for (size_t k = 0; k < kGuard; ++k)
            if (bytes[k] != kCanary || bytes[kGuard + n + k] != kCanary) return false;
        return true;
    }
};

uint32_t gcd(uint32_t a, uint32_t b) { return b ? gcd(b, a % b) : a; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 12) return 0;
    Reader r{data, size};
    const uint32_t rates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000};
    StreamConfig config{};
    const uint32_t pick = r.take(1);
    config.inputRate = pick & 1 ? rates[r.take(1) % 11] : 7990 + r.take(3) % 184020;
    config.outputRate = pick & 2 ? rates[r.take(1) % 11] : 7990 + r.take(3) % 184020;
    config.channels = r.take(1) % 10;
    config.inputFormat = 100 + r.take(1) % 5;
    config.outputFormat = 100 + r.take(1) % 5;
    config.quality = r.take(1) % 4;
    fake_companion::failAllocationsByPlan((pick & 4) ? r.take(1) : 0);
    AudioStream* stream = nullptr;
    const int32_t made = AudioStream::create(config, detectCpuFlags(), &stream);
    fake_companion::failAllocationsByPlan(0);
    const bool valid = config.inputRate >= 8000 && config.inputRate <= 192000 && config.outputRate >= 8000 &&
                       config.outputRate <= 192000 && config.channels >= 1 && config.channels <= 8 &&
                       config.inputFormat >= 101 && config.inputFormat <= 103 &&
                       (config.outputFormat == 101 || config.outputFormat == 103) && config.quality <= 2;
    if (made != RESULT_OK) {
        if (stream || (valid && made != RESULT_NO_MEMORY)) std::abort();
        return 0;
    }
    if (!valid) std::abort();
    const size_t inFrame = size_t(config.channels) * (config.inputFormat == AUDIO_FORMAT_S16 ? 2 : 4);
    const size_t outFrame = size_t(config.channels) * (config.outputFormat == AUDIO_FORMAT_S16 ? 2 : 4);
    uint64_t taken = 0, written = 0;
    for (int call = 0; call < 24 && r.n > 0; ++call) {
        const uint32_t op = r.take(1);
        if (op % 8 == 0) {
            stream->reset();
            taken = written = 0;
            continue;
        }
        const bool flush = op % 8 == 1;
        const uint32_t frames = flush ? 0 : (op & 0x80 ? r.take(2) % 2000 : r.take(1) % 40);
        const uint32_t bound = stream->maxOutput(frames);
        const uint32_t capacity = op & 0x40 ? r.take(2) % (bound + 1) : bound;
        Guarded in(frames * inFrame), out(size_t(capacity) * outFrame);
        for (size_t k = 0; k < frames * inFrame; ++k) in.data()[k] = uint8_t(r.take(1));
        std::memset(out.data(), 0x3C, size_t(capacity) * outFrame);
        uint32_t got = 0xDEADBEEF;
        const int32_t res = flush ? stream->flush(out.data(), capacity, &got)
                                  : stream->process(in.data(), frames, out.data(), capacity, &got);
        if (!in.intact(frames * inFrame) || !out.intact(size_t(capacity) * outFrame)) std::abort();
        if (res == RESULT_BUFFER_TOO_SMALL) {
            if (capacity >= bound || got != 0xDEADBEEF) std::abort();
            for (size_t k = 0; k < size_t(capacity) * outFrame; ++k)
                if (out.data()[k] != 0x3C) std::abort();
            continue;
        }
        if (res != RESULT_OK || got > capacity) std::abort();
        written += got;
        taken += frames;
        if (flush) {
            // round(taken / step): the rounded Q15 step in the compatible quality.
            uint64_t num = config.inputRate / gcd(config.inputRate, config.outputRate);
            uint64_t den = config.outputRate / gcd(config.inputRate, config.outputRate);
            if (config.quality == 0 && config.inputRate != config.outputRate) {
                num = uint64_t(std::trunc(double(config.inputRate) / config.outputRate * 32768.0 + 0.5));
                den = 32768;
            }
            if (written != (2 * taken * den + num) / (2 * num)) std::abort();
            taken = written = 0;
        }
    }
    delete stream;
    if (fake_companion::liveBlocks() != 0) {
        // Every block the stream took is given back.
        std::abort();
    }
    return 0;
}
