#pragma once

#include <cstdint>

#include "audio/kernels/audio_kernels.h"
#include "audio/kernels/stream_kernels.h"
#include "audio/resampler.h"

namespace vantrel {

enum StreamQuality : uint32_t {
    STREAM_QUALITY_COMPATIBLE = 0,
    STREAM_QUALITY_INTERPOLATED = 1,
    STREAM_QUALITY_HIGH = 2,
};

struct StreamConfig {
    uint32_t inputRate;
    uint32_t outputRate;
    uint32_t channels;
    uint32_t inputFormat;   // AUDIO_FORMAT_S16, _S32, _F32
    uint32_t outputFormat;  // AUDIO_FORMAT_S16, _F32
    uint32_t quality;       // StreamQuality
};

constexpr uint32_t STREAM_MIN_RATE = 8000;
constexpr uint32_t STREAM_MAX_RATE = 192000;
constexpr uint32_t STREAM_MAX_CHANNELS = 8;

// An audio stream: interleaved frames in, any number a call, through one
// converter state a channel, out at the other rate.  Output frame k lies at
// input time k * step (step = in / out exactly, or the seven exports' Q15
// step in the compatible quality), and is written as soon as the input it
// reads has arrived; flush writes the rest, round(n / step) frames in all.
class AudioStream {
public:
    // RESULT_OK and *stream, or the first failure and *stream untouched.
    static int32_t create(const StreamConfig& config, uint32_t cpuFlags, AudioStream** stream);
    ~AudioStream();
    AudioStream(const AudioStream&) = delete;
    AudioStream& operator=(const AudioStream&) = delete;

    uint32_t maxOutput(uint32_t inputFrames) const;
    int32_t process(const void* input, uint32_t inputFrames, void* output, uint32_t capacity, uint32_t* written);
    int32_t flush(void* output, uint32_t capacity, uint32_t* written);
    void reset();
    uint32_t latency() const;

    // For tests and benchmarks.
    const StreamConfig& config() const { return config_; }
    const StreamKernels& kernels() const { return kernels_; }

private:
    AudioStream() = default;
    int32_t setUp(const StreamConfig& config, uint32_t cpuFlags);
    // Output frames that fill samples in the windows make computable.
    uint64_t available(uint64_t fill) const;
    // Appends frames interleaved input frames (or silence when input is
    // null) to the windows.
    void take(const uint8_t* input, uint32_t frames);
    // Writes count frames (at most what is available and batchCapacity_).
    void emit(uint32_t count, uint8_t* output);
    void compact();
    void writeFrames16(const int16_t* const* channels, uint32_t count, uint8_t* output) const;
    void writeFrames32(uint32_t count, uint8_t* output) const;
    uint64_t owed() const;

    StreamConfig config_{};
    StreamKernels kernels_{};
    bool passthrough_ = false;
    // Output step in input samples: num / den (reduced rates, or the Q15 step
    // over 32768 in the compatible quality).
    uint32_t num_ = 1, den_ = 1;
    uint32_t stepWhole_ = 0, stepRest_ = 0;  // num / den, num % den
    uint32_t left_ = 0, right_ = 0;          // samples the filter reads before and after an output's index
    uint32_t chunk_ = 0;                     // input frames a pass takes
    uint32_t windowCapacity_ = 0;            // samples a channel's window holds
    uint32_t batchCapacity_ = 0;             // outputs one pass can make

    // The buffers, one block from the companion.
    uint8_t* block_ = nullptr;
    int16_t* windows_[STREAM_MAX_CHANNELS] = {};
    int16_t* out16_[STREAM_MAX_CHANNELS] = {};
    int32_t* out32_[STREAM_MAX_CHANNELS] = {};
    uint8_t* scratch_ = nullptr;  // a pass's input converted to 16 bits
    StreamTap* taps_ = nullptr;
    int16_t* hi_ = nullptr;
    int16_t* lo_ = nullptr;
    uint32_t rowLength_ = 0, half_ = 0, phaseCount_ = 0, loShift_ = 7;
    // The interpolated quality's rows (in hi_), when they fit: taps each, and
    // the taps before an output's index plus one.
    uint32_t wingRowLength_ = 0, wingLeft_ = 0;

    // The seven exports' converter (compatible and interpolated qualities):
    // its state as a template, its filter and phase table.
    ResamplerState resampler_{};
    ResamplerFilterFn resamplerFilter_ = resamplerFilter_c;
    ResamplerPhaseTable* phaseTable_ = nullptr;

    // Where the stream is: samples in each window, the next output's window
    // index and remainder (over den), input taken as whole * num + rest,
    // outputs written.
    uint32_t fill_ = 0;
    uint32_t position_ = 0;
    uint32_t remainder_ = 0;
    uint64_t takenWhole_ = 0;
    uint32_t takenRest_ = 0;
    uint64_t written_ = 0;
};

}  // namespace vantrel
