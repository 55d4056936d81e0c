#include "audio/stream/audio_stream.h"

#include <cstring>
#include <new>

#include "audio/sample_formats.h"
#include "audio/stream/stream_filter.h"
#include "platform/companion.h"
#include "platform/fpenv.h"
#include "vantrel.h"

namespace vantrel {
namespace {

constexpr uint32_t kAlignment = 64;
// Input frames one pass takes at most, and outputs it makes at most about
// as many: the buffers stay small whatever a call's size.
constexpr uint64_t kPass = 4096;

uint32_t gcd(uint32_t a, uint32_t b) {
    while (b) {
        const uint32_t t = a % b;
        a = b;
        b = t;
    }
    return a;
}

size_t roundUp(size_t v, size_t to) { return (v + to - 1) / to * to; }

// Terms a wing of stop entries takes at most, perSample entries apart.
uint32_t mostTerms(uint32_t stop, uint32_t perSample) { return (stop + perSample - 1) / perSample; }

// The interpolated quality's coefficients at Q15 phase p, in window order
// from i - (leftTaps - 1): each wing walked as the seven exports' rule walks
// it, every coefficient interpolated, zeros where the rule takes no term.
void buildWingRow(const ResamplerState& s, uint32_t p, uint32_t leftTaps, uint32_t rowLength, int16_t* row) {
    std::memset(row, 0, size_t(rowLength) * 2);
    const uint32_t step = s.downsampling ? s.filterStep : 32768u;
    for (int side = 0; side < 2; ++side) {
        const uint32_t phase = side == 0 ? p : (32768 - p) & 32767;
        const uint32_t stop = side == 0 ? s.wingLength : s.wingLength - 1;
        uint32_t pos = s.downsampling ? (phase * s.filterStep) >> 15 : (phase >> 7) << 7;
        const uint32_t fraction = phase & 127;
        if (side == 1 && phase == 0) pos = step;  // the centre belongs to the left wing
        for (uint32_t k = 0; (pos >> 7) < stop; ++k, pos += step) {
            const uint32_t h = pos >> 7;
            const uint32_t frac = s.downsampling ? (pos & 127) : fraction;
            const int32_t c = s.coefficients[h] + ((s.coefficientDeltas[h] * static_cast<int32_t>(frac)) >> 7);
            row[side == 0 ? leftTaps - 1 - k : leftTaps + k] = static_cast<int16_t>(c);
        }
    }
}

}  // namespace

int32_t AudioStream::create(const StreamConfig& config, uint32_t cpuFlags, AudioStream** stream) {
    if (!stream) return RESULT_INVALID_PARAM;
    if (config.inputRate < STREAM_MIN_RATE || config.inputRate > STREAM_MAX_RATE ||
        config.outputRate < STREAM_MIN_RATE || config.outputRate > STREAM_MAX_RATE)
        return RESULT_INVALID_PARAM;
    if (config.channels == 0 || config.channels > STREAM_MAX_CHANNELS) return RESULT_INVALID_PARAM;
    if (config.inputFormat < AUDIO_FORMAT_S16 || config.inputFormat > AUDIO_FORMAT_F32) return RESULT_UNSUPPORTED;
    if (config.outputFormat != AUDIO_FORMAT_S16 && config.outputFormat != AUDIO_FORMAT_F32) return RESULT_UNSUPPORTED;
    if (config.quality > STREAM_QUALITY_HIGH) return RESULT_UNSUPPORTED;
    AudioStream* s = new (std::nothrow) AudioStream();
    if (!s) return RESULT_NO_MEMORY;
    const int32_t r = s->setUp(config, cpuFlags);
    if (r != RESULT_OK) {
        delete s;
        return r;
    }
    *stream = s;
    return RESULT_OK;
}

AudioStream::~AudioStream() {
    if (block_) ZT_Aligned_Free(block_);
    delete phaseTable_;
}

int32_t AudioStream::setUp(const StreamConfig& config, uint32_t cpuFlags) {
    // The converter's set-up computes in double precision: round to nearest
    // whatever the host's mode.
    ScopedFloatEnvironment fpenv;
    config_ = config;
    kernels_ = selectStreamKernels(cpuFlags);
    const uint32_t g = gcd(config.inputRate, config.outputRate);
    num_ = config.inputRate / g;
    den_ = config.outputRate / g;
    passthrough_ = config.inputRate == config.outputRate;
    const uint32_t channels = config.channels;

    if (!passthrough_ && config.quality != STREAM_QUALITY_HIGH) {
        // The seven exports' converter for one sample a call: only its state's
        // filter fields are used; the windows are the stream's own.
        const uint32_t mode =
            config.quality == STREAM_QUALITY_COMPATIBLE ? RESAMPLER_MODE_SMALL : RESAMPLER_MODE_SMALL_INTERPOLATED;
        ResamplerConfig rc{mode, 1, config.inputRate, config.outputRate, 0, 0};
        ResamplerMemory memory{nullptr, 0, 0};
        if (resamplerGetMemorySize(&rc, &memory) != RESAMPLER_OK) return RESULT_UNSUPPORTED;
        memory.block = ZT_Aligned_Malloc(memory.blockSize, RESAMPLER_ALIGNMENT);
        if (!memory.block) return RESULT_NO_MEMORY;
        ResamplerState* state = nullptr;
        const uint32_t status = resamplerInit(&rc, &memory, &state);
        if (status == RESAMPLER_OK && state) resampler_ = *state;
        ZT_Aligned_Free(memory.block);
        if (status != RESAMPLER_OK || !state) return RESULT_UNSUPPORTED;
        resampler_.staging = nullptr;
        resampler_.window = nullptr;
        left_ = right_ = resampler_.reach;
        if (config.quality == STREAM_QUALITY_INTERPOLATED) {
            // A row of interpolated coefficients for each exact phase, where
            // they fit the table; else the rule term by term.
            const uint32_t perSample = resampler_.downsampling ? resampler_.filterStep >> 7 : 256;
            wingLeft_ = mostTerms(resampler_.wingLength, perSample);
            const uint32_t taps = wingLeft_ + mostTerms(resampler_.wingLength - 1, perSample);
            const uint32_t rowLength = (taps + 15) & ~15u;
            if (uint64_t(den_) * rowLength <= STREAM_FILTER_CAPACITY && wingLeft_ <= left_ + 1 &&
                rowLength - wingLeft_ <= right_ + 16)
                wingRowLength_ = rowLength;
        }
        if (config.quality == STREAM_QUALITY_COMPATIBLE) {
            // The exports' Q15 step, over 32768.
            num_ = resampler_.timeStep;
            den_ = 32768;
            const AudioKernels audio = selectAudioKernels(cpuFlags);
            if (audio.usesPhaseTable()) {
                phaseTable_ = new (std::nothrow) ResamplerPhaseTable;
                if (!phaseTable_) return RESULT_NO_MEMORY;
                phaseTable_->usable = 0;
                buildResamplerPhaseTable(resampler_, phaseTable_);
                // The loop the exports' planner gives this configuration: the
                // filter's calls below change only the window, the time and
                // the run's length, none of which it plans on.
                resamplerFilter_ = chooseResamplerFilter(audio, resampler_, *phaseTable_);
            }
        }
    }
    StreamFilterPlan plan{};
    if (!passthrough_ && config.quality == STREAM_QUALITY_HIGH) {
        if (!planStreamFilter(num_, den_, &plan)) return RESULT_UNSUPPORTED;
        half_ = plan.half;
        rowLength_ = plan.rowLength;
        phaseCount_ = plan.phaseCount;
        loShift_ = plan.loShift;
        left_ = plan.half;
        // A phase rounded up to the next sample reads one further.
        right_ = plan.half + 1;
    }
    stepWhole_ = num_ / den_;
    stepRest_ = num_ % den_;

    uint64_t chunk = kPass * num_ / den_;
    chunk = chunk < 16 ? 16 : (chunk > kPass ? kPass : chunk);
    chunk_ = static_cast<uint32_t>(chunk);
    batchCapacity_ = static_cast<uint32_t>(chunk * den_ / num_ + 2);
    // Kernels read a row past an output's last tap (zero coefficients):
    // room behind the samples for the longest such read.
    const uint32_t pad = (rowLength_ > 48 ? rowLength_ : 48) + 16;
    windowCapacity_ = passthrough_ ? 0 : static_cast<uint32_t>(roundUp(left_ + right_ + 1 + chunk_ + pad, 32));

    // One block: windows, outputs, the pass's converted input, taps, table.
    const size_t windowBytes = roundUp(size_t(windowCapacity_) * 2, kAlignment);
    const size_t out16Bytes = roundUp(size_t(passthrough_ ? 0 : batchCapacity_) * 2, kAlignment);
    const bool high = !passthrough_ && config.quality == STREAM_QUALITY_HIGH;
    const bool rows = wingRowLength_ != 0;
    const size_t out32Bytes = high ? roundUp(size_t(batchCapacity_) * 4, kAlignment) : 0;
    const size_t scratchBytes = roundUp(size_t(chunk_) * channels * 4, kAlignment);
    const size_t tapBytes = high || rows ? roundUp(size_t(batchCapacity_) * sizeof(StreamTap), kAlignment) : 0;
    const size_t tableBytes = high   ? roundUp(size_t(phaseCount_) * rowLength_ * 2, kAlignment)
                              : rows ? roundUp(size_t(den_) * wingRowLength_ * 2, kAlignment)
                                     : 0;
    // The high quality's two tables, or the interpolated quality's rows.
    const size_t total =
        channels * (windowBytes + out16Bytes + out32Bytes) + scratchBytes + tapBytes + (high ? 2 : 1) * tableBytes;
    block_ = static_cast<uint8_t*>(ZT_Aligned_Malloc(static_cast<uint32_t>(total), kAlignment));
    if (!block_) return RESULT_NO_MEMORY;
    ZT_ZeroMemory(block_, static_cast<uint32_t>(total));
    uint8_t* p = block_;
    for (uint32_t c = 0; c < channels; ++c) {
        windows_[c] = reinterpret_cast<int16_t*>(p);
        p += windowBytes;
        out16_[c] = reinterpret_cast<int16_t*>(p);
        p += out16Bytes;
        out32_[c] = reinterpret_cast<int32_t*>(p);
        p += out32Bytes;
    }
    scratch_ = p;
    p += scratchBytes;
    taps_ = reinterpret_cast<StreamTap*>(p);
    p += tapBytes;
    hi_ = reinterpret_cast<int16_t*>(p);
    p += tableBytes;
    lo_ = high ? reinterpret_cast<int16_t*>(p) : nullptr;
    if (high && !buildStreamFilter(num_, den_, plan, hi_, lo_)) return RESULT_UNSUPPORTED;
    // The interpolated quality's rows, in the first table's place.
    for (uint32_t r = 0; rows && r < den_; ++r)
        buildWingRow(resampler_, static_cast<uint32_t>((uint64_t(r) << 15) / den_), wingLeft_, wingRowLength_,
                     hi_ + size_t(r) * wingRowLength_);
    reset();
    return RESULT_OK;
}

void AudioStream::reset() {
    // Silence before the first sample, as the seven exports' converter has.
    for (uint32_t c = 0; c < config_.channels && !passthrough_; ++c)
        std::memset(windows_[c], 0, size_t(windowCapacity_) * 2);
    fill_ = left_;
    position_ = left_;
    remainder_ = 0;
    takenWhole_ = 0;
    takenRest_ = 0;
    written_ = 0;
}

uint64_t AudioStream::available(uint64_t fill) const {
    if (fill < uint64_t(right_) + 1) return 0;
    const uint64_t limit = fill - 1 - right_;
    if (limit < position_) return 0;
    // Outputs j with position + floor((remainder + j num) / den) <= limit.
    // span < 2^33 and den <= 2^18 (the compatible step over 32768, or a
    // reduced rate): the product stays far inside 64 bits.
    const uint64_t span = limit - position_ + 1;
    return (span * den_ - remainder_ - 1) / num_ + 1;
}

uint64_t AudioStream::owed() const {
    // round(taken * den / num) with taken = whole * num + rest, rest < num.
    return takenWhole_ * den_ + (2 * uint64_t(takenRest_) * den_ + num_) / (2 * uint64_t(num_));
}

uint32_t AudioStream::latency() const {
    if (passthrough_) return 0;
    return static_cast<uint32_t>((2 * uint64_t(right_) * den_ + num_) / (2 * uint64_t(num_)));
}

uint32_t AudioStream::maxOutput(uint32_t inputFrames) const {
    if (passthrough_) return inputFrames;
    // A call: at most floor(n den / num) + 1; a flush: at most
    // ceil((right + 1) den / num).  One bound for both.
    const uint64_t call = uint64_t(inputFrames) * den_ / num_ + 2;
    const uint64_t tail = ((uint64_t(right_) + 1) * den_ + num_ - 1) / num_ + 1;
    const uint64_t bound = call + tail;
    return bound > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(bound);
}

void AudioStream::take(const uint8_t* input, uint32_t frames) {
    const uint32_t channels = config_.channels;
    if (!input) {
        for (uint32_t c = 0; c < channels; ++c) std::memset(windows_[c] + fill_, 0, size_t(frames) * 2);
        fill_ += frames;
        return;
    }
    int16_t* dst[STREAM_MAX_CHANNELS];
    for (uint32_t c = 0; c < channels; ++c) dst[c] = windows_[c] + fill_;
    const bool s16 = config_.inputFormat == AUDIO_FORMAT_S16;
    if (s16 && channels == 1) {
        // Straight into the window: a copy of bytes takes any address.
        std::memcpy(dst[0], input, size_t(frames) * 2);
        fill_ += frames;
        return;
    }
    // Through the scratch: the host's buffer may sit at any address, and the
    // 32-bit formats become 16 bits there by the seven exports' rules.
    const uint32_t samples = frames * channels;
    const uint32_t bytes = samples * bytesPerSample(config_.inputFormat);
    std::memcpy(scratch_, input, bytes);
    if (!s16) {
        uint32_t length = bytes;
        convertSampleFormat(scratch_, bytes, &length, config_.inputFormat, AUDIO_FORMAT_S16);
    }
    if (channels == 1)
        std::memcpy(dst[0], scratch_, size_t(frames) * 2);
    else
        kernels_.split(reinterpret_cast<const int16_t*>(scratch_), channels, frames, dst);
    fill_ += frames;
}

void AudioStream::writeFrames16(const int16_t* const* channels, uint32_t count, uint8_t* output) const {
    const uint32_t n = config_.channels;
    if (config_.outputFormat == AUDIO_FORMAT_S16) {
        if (n == 1)
            std::memcpy(output, channels[0], size_t(count) * 2);
        else
            kernels_.merge16(channels, n, count, output);
        return;
    }
    // Exact: every 16-bit value times 2^-15 is a float.
    for (uint32_t k = 0; k < count; ++k)
        for (uint32_t c = 0; c < n; ++c) {
            const float v = static_cast<float>(channels[c][k]) * (1.0f / 32768.0f);
            std::memcpy(output + 4 * (size_t(k) * n + c), &v, 4);
        }
}

void AudioStream::writeFrames32(uint32_t count, uint8_t* output) const {
    const uint32_t n = config_.channels;
    if (config_.outputFormat == AUDIO_FORMAT_S16) {
        if (n == 1) {
            kernels_.finish16(out32_[0], count, output);
            return;
        }
        for (uint32_t c = 0; c < n; ++c) kernels_.finish16(out32_[c], count, reinterpret_cast<uint8_t*>(out16_[c]));
        writeFrames16(out16_, count, output);
        return;
    }
    // Every bit kept: the float nearest the value, times 2^-29.
    for (uint32_t k = 0; k < count; ++k)
        for (uint32_t c = 0; c < n; ++c) {
            const float v = static_cast<float>(out32_[c][k]) * (1.0f / 536870912.0f);
            std::memcpy(output + 4 * (size_t(k) * n + c), &v, 4);
        }
}

void AudioStream::emit(uint32_t count, uint8_t* output) {
    const uint32_t n = config_.channels;
    const size_t frameBytes = size_t(n) * (config_.outputFormat == AUDIO_FORMAT_S16 ? 2 : 4);
    while (count > 0) {
        const uint32_t b = count < batchCapacity_ ? count : batchCapacity_;
        if (config_.quality == STREAM_QUALITY_COMPATIBLE) {
            // The exports' filter over b steps from the Q15 time of the
            // first: the window index < 2^14, b steps < 2^28, within 32 bits.
            // One channel of 16-bit samples: straight into the host's
            // buffer, which the filters store to at any address.
            const uint32_t time = (position_ << 15) | remainder_;
            const bool direct = n == 1 && config_.outputFormat == AUDIO_FORMAT_S16;
            for (uint32_t c = 0; c < n; ++c) {
                ResamplerState s = resampler_;
                s.window = windows_[c];
                s.time = time;
                s.blockTime = (b - 1) * num_ + 1;
                resamplerFilter_(&s, phaseTable_, direct ? reinterpret_cast<int16_t*>(output) : out16_[c]);
            }
            const uint64_t end = uint64_t(time) + uint64_t(b) * num_;
            position_ = static_cast<uint32_t>(end >> 15);
            remainder_ = static_cast<uint32_t>(end & 32767);
            if (!direct) writeFrames16(out16_, b, output);
        } else if (config_.quality == STREAM_QUALITY_INTERPOLATED && wingRowLength_) {
            // One row a phase: the remainder is the row.
            const uint32_t den = den_, whole = stepWhole_, rest = stepRest_, back = wingLeft_ - 1;
            uint32_t position = position_, remainder = remainder_;
            StreamTap* taps = taps_;
            for (uint32_t j = 0; j < b; ++j) {
                taps[j] = StreamTap{position - back, remainder};
                position += whole;
                remainder += rest;
                if (remainder >= den) {
                    remainder -= den;
                    ++position;
                }
            }
            position_ = position;
            remainder_ = remainder;
            const int32_t gain = static_cast<int32_t>(resampler_.gain & 0xFFFF);
            for (uint32_t c = 0; c < n; ++c)
                kernels_.wingFilter(windows_[c], hi_, wingRowLength_, gain, taps_, b, out16_[c]);
            writeFrames16(out16_, b, output);
        } else if (config_.quality == STREAM_QUALITY_INTERPOLATED) {
            ResamplerState states[STREAM_MAX_CHANNELS];
            for (uint32_t c = 0; c < n; ++c) {
                states[c] = resampler_;
                states[c].window = windows_[c];
                states[c].blockTime = 1;
            }
            // The exact remainder r as a Q15 phase, floor(r * 32768 / den),
            // kept with its own remainder: r * 32768 = phase * den + rest
            // throughout, so no division an output.
            const uint32_t den = den_;
            const uint32_t phaseStep = static_cast<uint32_t>((uint64_t(stepRest_) << 15) / den);
            const uint32_t phaseStepRest = static_cast<uint32_t>((uint64_t(stepRest_) << 15) % den);
            uint32_t phase = static_cast<uint32_t>((uint64_t(remainder_) << 15) / den);
            uint32_t phaseRest = static_cast<uint32_t>((uint64_t(remainder_) << 15) % den);
            uint32_t position = position_, remainder = remainder_;
            for (uint32_t j = 0; j < b; ++j) {
                for (uint32_t c = 0; c < n; ++c) {
                    states[c].time = (position << 15) | phase;
                    resamplerFilter_c(&states[c], nullptr, out16_[c] + j);
                }
                position += stepWhole_;
                remainder += stepRest_;
                phase += phaseStep;
                phaseRest += phaseStepRest;
                if (phaseRest >= den) {
                    phaseRest -= den;
                    ++phase;
                }
                if (remainder >= den) {
                    // r drops by den: r * 32768 by exactly 32768 den.
                    remainder -= den;
                    phase -= 32768;
                    ++position;
                }
            }
            position_ = position;
            remainder_ = remainder;
            writeFrames16(out16_, b, output);
        } else {
            // In locals: the stores to taps_ could otherwise be the fields.
            const uint64_t P = phaseCount_;
            const uint32_t den = den_, whole = stepWhole_, rest = stepRest_, half = half_;
            uint32_t position = position_, remainder = remainder_;
            StreamTap* taps = taps_;
            if (phaseCount_ == den_) {
                // One row a phase: the remainder is the row.
                for (uint32_t j = 0; j < b; ++j) {
                    taps[j] = StreamTap{position - half, remainder};
                    position += whole;
                    remainder += rest;
                    if (remainder >= den) {
                        remainder -= den;
                        ++position;
                    }
                }
            } else {
                for (uint32_t j = 0; j < b; ++j) {
                    // The nearest row; the last rounds up to the next sample's first.
                    uint32_t row = static_cast<uint32_t>((2 * uint64_t(remainder) * P + den) / (2 * uint64_t(den)));
                    uint32_t index = position;
                    if (row == P) {
                        row = 0;
                        ++index;
                    }
                    taps[j] = StreamTap{index - half, row};
                    position += whole;
                    remainder += rest;
                    if (remainder >= den) {
                        remainder -= den;
                        ++position;
                    }
                }
            }
            position_ = position;
            remainder_ = remainder;
            for (uint32_t c = 0; c < n; ++c)
                kernels_.filter(windows_[c], hi_, lo_, rowLength_, loShift_, taps_, b, out32_[c]);
            writeFrames32(b, output);
        }
        written_ += b;
        output += b * frameBytes;
        count -= b;
    }
}

void AudioStream::compact() {
    const uint32_t drop = position_ - left_;
    if (drop == 0) return;
    for (uint32_t c = 0; c < config_.channels; ++c)
        std::memmove(windows_[c], windows_[c] + drop, size_t(fill_ - drop) * 2);
    fill_ -= drop;
    position_ -= drop;
}

int32_t AudioStream::process(const void* input, uint32_t inputFrames, void* output, uint32_t capacity,
                             uint32_t* written) {
    if (!written || (inputFrames && !input) || (capacity && !output)) return RESULT_INVALID_PARAM;
    const uint32_t n = config_.channels;
    const size_t inFrameBytes = size_t(n) * bytesPerSample(config_.inputFormat);
    const size_t outFrameBytes = size_t(n) * (config_.outputFormat == AUDIO_FORMAT_S16 ? 2 : 4);
    const uint64_t count = passthrough_ ? inputFrames : available(uint64_t(fill_) + inputFrames);
    if (count > capacity) return RESULT_BUFFER_TOO_SMALL;
    ScopedFloatEnvironment fpenv;
    const uint8_t* in = static_cast<const uint8_t*>(input);
    uint8_t* out = static_cast<uint8_t*>(output);
    for (uint32_t left = inputFrames; left > 0;) {
        const uint32_t t = left < chunk_ ? left : chunk_;
        if (passthrough_) {
            std::memcpy(scratch_, in, t * inFrameBytes);
            uint32_t length = static_cast<uint32_t>(t * inFrameBytes);
            if (config_.inputFormat != AUDIO_FORMAT_S16)
                convertSampleFormat(scratch_, length, &length, config_.inputFormat, AUDIO_FORMAT_S16);
            const int16_t* s = reinterpret_cast<const int16_t*>(scratch_);
            if (config_.outputFormat == AUDIO_FORMAT_S16) {
                std::memcpy(out, s, size_t(t) * n * 2);
            } else {
                for (size_t k = 0; k < size_t(t) * n; ++k) {
                    const float v = static_cast<float>(s[k]) * (1.0f / 32768.0f);
                    std::memcpy(out + 4 * k, &v, 4);
                }
            }
            out += t * outFrameBytes;
        } else {
            take(in, t);
            const uint32_t m = static_cast<uint32_t>(available(fill_));
            emit(m, out);
            out += m * outFrameBytes;
            compact();
        }
        in += t * inFrameBytes;
        left -= t;
    }
    const uint64_t rest = uint64_t(takenRest_) + inputFrames;
    takenWhole_ += rest / num_;
    takenRest_ = static_cast<uint32_t>(rest % num_);
    *written = static_cast<uint32_t>(count);
    return RESULT_OK;
}

int32_t AudioStream::flush(void* output, uint32_t capacity, uint32_t* written) {
    if (!written || (capacity && !output)) return RESULT_INVALID_PARAM;
    if (passthrough_) {
        *written = 0;
        reset();
        return RESULT_OK;
    }
    const uint64_t total = owed();
    const uint64_t need = total > written_ ? total - written_ : 0;
    if (need > capacity) return RESULT_BUFFER_TOO_SMALL;
    ScopedFloatEnvironment fpenv;
    const size_t outFrameBytes = size_t(config_.channels) * (config_.outputFormat == AUDIO_FORMAT_S16 ? 2 : 4);
    uint8_t* out = static_cast<uint8_t*>(output);
    for (uint64_t left = need; left > 0;) {
        const uint64_t ready = available(fill_);
        if (ready == 0) {
            // Silence after the last sample, a pass at a time.
            take(nullptr, chunk_);
            continue;
        }
        const uint32_t m = static_cast<uint32_t>(ready < left ? ready : left);
        emit(m, out);
        out += m * outFrameBytes;
        left -= m;
        compact();
    }
    *written = static_cast<uint32_t>(need);
    reset();
    return RESULT_OK;
}

}  // namespace vantrel
