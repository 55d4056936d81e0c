#pragma once

// Structured fuzzing of the processing exports.  One input is a sequence of
// calls on one context: every record field comes from the input, every
// buffer is sized from a fuzzed size and framed by guard regions, and the
// companion's allocations fail where the input says so.  After each call the
// harness checks what a host relies on:
//   - the result is one of the library's codes;
//   - nothing outside a buffer's declared size was read or written (the guard
//     regions are poisoned for AddressSanitizer and hold a canary);
//   - the source buffer and record are unchanged, and of the destination
//     record only `size` may change;
//   - a failed call wrote nothing at all;
//   - the host's SSE control register comes back as it was;
//   - the engines' buffers are null exactly when their capacity is 0;
//   - with no injected failure, an engine restricted to the scalar kernels
//     and run under the default float environment gives the same result,
//     bytes and size;
//   - after Vantrel_Delete no companion block is left.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "api/context.h"
#include "audio/audio_engine.h"
#include "faults/engine_invariants.h"
#include "support/fake_companion.h"
#include "support/guarded_buffer.h"
#include "vantrel.h"
#include "video/video_engine.h"

#define FUZZ_CHECK(cond, what)                                                                              \
    do {                                                                                                    \
        if (!(cond)) {                                                                                      \
            std::fprintf(stderr, "fuzz check failed: %s (%s) at %s:%d\n", what, #cond, __FILE__, __LINE__); \
            std::abort();                                                                                   \
        }                                                                                                   \
    } while (0)

namespace fuzz {

// Geometries stay small so that an execution takes well under a millisecond.
constexpr uint32_t kMaxBuffer = 1u << 20;
constexpr int kMaxCalls = 8;

// Fills a buffer from a seed: random bytes, one repeated byte, or extremes
// (full-scale samples, black and white pixels).
void fillFromSeed(uint8_t* p, size_t n, uint32_t seed, uint8_t mode);
bool isResultCode(int32_t r);

// The host's SSE control register, fuzzed: rounding mode, flush-to-zero and
// denormals-are-zero.  Exceptions stay masked.  Other processors have none.
uint32_t hostCsr(uint8_t bits);
uint32_t readCsr();
void writeCsr(uint32_t v);

// Dimensions: mostly small even sizes, sometimes any value near the
// validation limits or far beyond them.
uint32_t pickDimension(FuzzedDataProvider& in);
uint32_t pickVideoFormat(FuzzedDataProvider& in, uint32_t usual);
uint64_t requiredVideoBytes(uint32_t format, uint32_t w, uint32_t h);
// A declared size near what the frame needs: exact, larger, or short by a
// little; sometimes anything below the cap.
uint32_t pickSize(FuzzedDataProvider& in, uint64_t required);

// The frame rules every operation applies first, source then destination.
int32_t expectedVideoValidation(const VideoFrame& f);
int32_t expectedAudioValidation(const AudioFrame& f);

// What a call must answer before it looks further: the source's failure,
// else the destination's, else RESULT_OK.
template <typename Record, typename Rule>
int32_t expectedValidation(const Record& src, const Record& dst, Rule rule) {
    const int32_t r = rule(src);
    return r != RESULT_OK ? r : rule(dst);
}

// One host buffer and the record that describes it.
template <typename Record>
struct HostSide {
    Record record{};
    // Exactly the declared bytes, at any offset from a 64-byte boundary,
    // between poisoned guard bands.
    std::unique_ptr<GuardedBuffer> region;
    std::vector<uint8_t> before;

    void allocate(uint32_t bytes, uint32_t misalign, bool nullData) {
        region.reset(new GuardedBuffer(bytes, misalign, GuardedBuffer::kCanary, GuardedBuffer::Guards::Poisoned));
        record.data = nullData ? nullptr : region->data();
    }
};

// What a call may change, taken before it, and the checks after it.
template <typename Record>
struct Snapshot {
    Record src, dst;
    std::vector<uint8_t> srcBytes, dstBytes;
};

template <typename Record>
Snapshot<Record> snapshot(HostSide<Record>& src, HostSide<Record>& dst) {
    return Snapshot<Record>{src.record, dst.record, src.region->contents(), dst.region->contents()};
}

// Field by field: the records' padding (64-bit builds) holds no value.
bool sameFields(const VideoFrame& a, const VideoFrame& b);
bool sameFields(const AudioFrame& a, const AudioFrame& b);

template <typename Record>
void checkCall(int32_t r, const Snapshot<Record>& s, HostSide<Record>& src, HostSide<Record>& dst) {
    FUZZ_CHECK(isResultCode(r), "a result code of the library");
    FUZZ_CHECK(src.region->guardsIntact(), "nothing written around the source");
    FUZZ_CHECK(dst.region->guardsIntact(), "nothing written around the destination");
    FUZZ_CHECK(sameFields(s.src, src.record), "source record unchanged");
    FUZZ_CHECK(src.region->contents() == s.srcBytes, "source buffer unchanged");
    Record d = dst.record;
    d.size = s.dst.size;
    FUZZ_CHECK(sameFields(s.dst, d), "only the destination's size may change");
    if (r != RESULT_OK) {
        FUZZ_CHECK(dst.record.size == s.dst.size, "a failed call keeps the destination's size");
        FUZZ_CHECK(dst.region->contents() == s.dstBytes, "a failed call writes nothing");
    } else {
        FUZZ_CHECK(dst.record.size == s.dst.size || dst.record.size <= dst.region->size(),
                   "a written size within the destination's buffer");
    }
}

// One context and the calls of one input.
class ExportFuzzer {
public:
    ExportFuzzer(const uint8_t* data, size_t size);
    ~ExportFuzzer();

    bool more() { return calls_++ < kMaxCalls && in_.remaining_bytes() > 0; }
    uint8_t pick() { return in_.ConsumeIntegral<uint8_t>(); }

    void clipCall();
    void resampleCall();
    void rgbCall();
    void pcmCall();

private:
    void newContext();
    vantrel::Context* context() { return reinterpret_cast<vantrel::Context*>(handle_); }
    void beforeCall();
    void afterCall(int32_t r, bool hadVideo, bool hadAudio);
    void trace(const char* what, const VideoFrame& v);
    void trace(const char* what, const AudioFrame& a);

    void videoFrame(HostSide<VideoFrame>& side, uint32_t usualFormat, uint32_t w, uint32_t h, bool source);
    void audioFrame(HostSide<AudioFrame>& side, bool source, const AudioFrame* like);
    // One export call with every check, and the same call on the shadow
    // engine (when there is one) compared with it.
    template <typename Record, typename Shadow, typename Call, typename ShadowCall, typename Rule>
    int32_t checkedCall(HostSide<Record>& src, HostSide<Record>& dst, Shadow* shadowEngine, Call call,
                        ShadowCall shadowCall, Rule expected);

    FuzzedDataProvider in_;
    VantrelHandle handle_ = nullptr;
    bool trace_ = false;
    bool faulty_ = false;
    uint32_t heapFailures_ = 0;
    bool failNew_ = false;
    int calls_ = 0;
    uint32_t csr_ = 0x1F80, hostCsrBefore_ = 0x1F80;
    std::unique_ptr<vantrel::VideoEngine> shadowVideo_;
    std::unique_ptr<vantrel::AudioEngine> shadowAudio_;
    // The last audio call's records, so that a stream can continue.
    AudioFrame lastInput_{}, lastOutput_{};
    bool haveLast_ = false;
};

}  // namespace fuzz
