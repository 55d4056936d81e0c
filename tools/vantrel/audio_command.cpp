// audio: a sound file through the extended library's audio stream.
//
// The stream takes calls of any size, writes every output frame it can and
// ends with a flush that writes the filter's tail, so a stream of n frames
// gives round(n * outRate / inRate) frames that line up with the input
// (output frame k lies at input time k * inRate / outRate).  The compatible
// quality steps by the seven exports' rounded time step, so its flushed total
// drifts from that length; the tool gives it a few silent frames more and
// cuts it to the same length, as this command always wrote it.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "commands.h"
#include "output_file.h"
#include "sound.h"
#include "vantrel_ext.h"

namespace tool {

namespace {

constexpr uint32_t kMinRate = 8000, kMaxRate = 192000;
constexpr uint32_t kMinChunkMs = 5, kMaxChunkMs = 500;

uint32_t libraryFormat(SampleKind k) {
    return k == SampleKind::S16 ? AUDIO_FORMAT_S16 : k == SampleKind::S32 ? AUDIO_FORMAT_S32 : AUDIO_FORMAT_F32;
}

// Gains of each input channel into the left and right of a stereo mix:
// ITU-R BS.775's -3 dB for the centre and the surrounds, nothing of the LFE,
// then scaled so that the gains of each side sum to at most 1 (a full-scale
// signal in every channel does not clip).  Without a channel map, or with a
// speaker it does not place, every channel goes equally to both sides.
struct Downmix {
    std::vector<float> left, right;
};

Downmix downmixFor(const std::vector<Speaker>& layout, uint32_t channels) {
    constexpr float kHalfPower = 0.70710678f;
    Downmix m;
    bool placed = layout.size() == channels;
    for (uint32_t c = 0; placed && c < channels; ++c) {
        float l = 0.0f, r = 0.0f;
        switch (layout[c]) {
        case Speaker::FrontLeft:
        case Speaker::FrontLeftOfCentre: l = 1.0f; break;
        case Speaker::FrontRight:
        case Speaker::FrontRightOfCentre: r = 1.0f; break;
        case Speaker::FrontCentre: l = r = kHalfPower; break;
        case Speaker::Lfe: break;
        case Speaker::BackLeft:
        case Speaker::SideLeft: l = kHalfPower; break;
        case Speaker::BackRight:
        case Speaker::SideRight: r = kHalfPower; break;
        case Speaker::BackCentre: l = r = 0.5f; break;
        case Speaker::Other: placed = false; break;
        }
        m.left.push_back(l);
        m.right.push_back(r);
    }
    if (!placed) {
        m.left.assign(channels, 1.0f / static_cast<float>(channels));
        m.right = m.left;
        return m;
    }
    float sumLeft = 0.0f, sumRight = 0.0f;
    for (uint32_t c = 0; c < channels; ++c) {
        sumLeft += m.left[c];
        sumRight += m.right[c];
    }
    const float scale = std::max(sumLeft, sumRight);
    for (uint32_t c = 0; c < channels; ++c) {
        m.left[c] /= scale;
        m.right[c] /= scale;
    }
    return m;
}

float sampleAt(const void* samples, SampleKind kind, size_t i) {
    if (kind == SampleKind::S16) return static_cast<float>(static_cast<const int16_t*>(samples)[i]) / 32768.0f;
    if (kind == SampleKind::S32) return static_cast<float>(static_cast<const int32_t*>(samples)[i]) / 2147483648.0f;
    return static_cast<const float*>(samples)[i];
}

// `frames` of `channels` interleaved samples to stereo float, summed in
// channel order.
void mixDown(const void* in, SampleKind kind, uint32_t channels, uint64_t frames, const Downmix& m, float* out) {
    for (uint64_t f = 0; f < frames; ++f) {
        float l = 0.0f, r = 0.0f;
        for (uint32_t c = 0; c < channels; ++c) {
            const float x = sampleAt(in, kind, static_cast<size_t>(f * channels + c));
            l += m.left[c] * x;
            r += m.right[c] * x;
        }
        out[2 * f] = l;
        out[2 * f + 1] = r;
    }
}

// The level lost by the converter after a change of rate (a DC gain of
// about 0.846), given back: x 38734 / 32768 = 1.1821 (+1.45 dB), rounded
// half away from zero, saturated.
int16_t compensated(int16_t s) {
    const int32_t v = static_cast<int32_t>(s) * 38734;
    const int32_t r = v >= 0 ? (v + 16384) / 32768 : -((-v + 16384) / 32768);
    return static_cast<int16_t>(std::min(32767, std::max(-32768, r)));
}

const char* qualityName(uint32_t q) {
    return q == VANTREL_QUALITY_COMPATIBLE ? "compatible" : q == VANTREL_QUALITY_INTERPOLATED ? "interpolated" : "high";
}

// Channel `c` of each stereo frame, of `bytes` bytes a sample, in place.
void pickChannel(uint8_t* samples, uint64_t frames, uint32_t bytes, uint32_t c) {
    for (uint64_t f = 0; f < frames; ++f) std::memmove(samples + f * bytes, samples + (2 * f + c) * bytes, bytes);
}

// The stream and its output buffer.
class Stream {
public:
    Stream(const VantrelAudioConfig& config, uint32_t callFrames) : channels_(config.channels) {
        const int32_t r = vantrel_audio_stream_new(&config, &stream_);
        if (r != RESULT_OK)
            failure("audio: the library refused " + std::to_string(config.inputRate) + " Hz to " +
                    std::to_string(config.outputRate) + " Hz, " + std::to_string(config.channels) + " channels, " +
                    qualityName(config.quality) + ": " + describeResult(r));
        uint32_t capacity = 0;
        check(vantrel_audio_stream_max_output(stream_, callFrames, &capacity), "max_output");
        capacity_ = capacity;
        out_.resize(static_cast<size_t>(capacity) * channels_ * 4);
    }
    ~Stream() { vantrel_audio_stream_free(stream_); }
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    // The frames written stay in output() until the next call.
    uint32_t process(const void* in, uint32_t frames) {
        uint32_t written = 0;
        check(vantrel_audio_stream_process(stream_, in, frames, out_.data(), capacity_, &written), "process");
        return written;
    }
    uint32_t flush() {
        uint32_t written = 0;
        check(vantrel_audio_stream_flush(stream_, out_.data(), capacity_, &written), "flush");
        return written;
    }
    uint8_t* output() { return out_.data(); }

private:
    void check(int32_t r, const char* what) {
        if (r != RESULT_OK)
            failure(std::string("audio: the library's stream ") + what + " failed: " + describeResult(r));
    }
    VantrelAudioStream* stream_ = nullptr;
    uint32_t channels_, capacity_ = 0;
    std::vector<uint8_t> out_;
};

}  // namespace

RunStats runAudio(const std::string& in, const std::string& out, const AudioOptions& options, bool quiet) {
    Stopwatch wall;
    if (options.chunkMs < kMinChunkMs || options.chunkMs > kMaxChunkMs)
        usageError("audio: --chunk-ms must lie between " + std::to_string(kMinChunkMs) + " and " +
                   std::to_string(kMaxChunkMs));
    if (options.compensateLevel && options.quality == VANTREL_QUALITY_HIGH)
        usageError("audio: --compensate-level is for the compatible and interpolated qualities (high has a gain of 1)");
    if (lowerExtension(out) != "wav" && out != "-" && !isStreamTarget(out))
        usageError("audio: the output must be a .wav file, or - for standard output");

    const std::unique_ptr<SoundSource> input = openSound(in);
    const std::string why = unconvertibleReason(input->channels(), input->rate());
    if (!why.empty()) failure("cannot convert " + input->shown() + ": " + why);
    const uint32_t inRate = input->rate();
    const uint32_t outRate = options.rate ? options.rate : inRate;
    if (outRate < kMinRate || outRate > kMaxRate) usageError("audio: --rate must lie between 8000 and 192000 Hz");

    // More than two channels are mixed down to stereo before the stream,
    // unless they are kept.
    const uint32_t fileChannels = input->channels();
    const bool keep = options.channels == ChannelChoice::Keep;
    const bool mixing = fileChannels > 2 && !keep;
    const Downmix downmix = mixing ? downmixFor(input->layout(), fileChannels) : Downmix();
    const uint32_t inChannels = mixing ? 2 : fileChannels;
    // Stereo to one channel takes that channel before the stream; one channel
    // to stereo is duplicated after it (converting it once).
    int pick = -1;
    bool duplicate = false;
    switch (options.channels) {
    case ChannelChoice::Same:
    case ChannelChoice::Keep: break;
    case ChannelChoice::MonoLeft: pick = inChannels == 2 ? 0 : -1; break;
    case ChannelChoice::MonoRight: pick = inChannels == 2 ? 1 : -1; break;
    case ChannelChoice::Stereo: duplicate = inChannels == 1; break;
    }
    const uint32_t streamChannels = pick >= 0 ? 1 : inChannels;
    const uint32_t outChannels = duplicate ? 2 : streamChannels;
    const bool newRate = inRate != outRate;
    const bool floatOut = options.floatOutput;
    const uint32_t outBytes = floatOut ? 4 : 2;

    const SampleKind kind = mixing ? SampleKind::F32 : input->kind();
    const uint32_t sampleBytes = bytesPerSample(kind);
    VantrelAudioConfig config;
    vantrel_audio_config_init(&config, inRate, outRate, streamChannels);
    config.inputFormat = libraryFormat(kind);
    config.outputFormat = floatOut ? AUDIO_FORMAT_F32 : AUDIO_FORMAT_S16;
    config.quality = options.quality;
    // The read size; in the compatible quality also the call size whose
    // bytes the seven exports gave.
    const uint32_t chunkFrames = std::max<uint32_t>(1, inRate * options.chunkMs / 1000);
    Stream stream(config, chunkFrames);
    std::vector<uint8_t> chunk(static_cast<size_t>(chunkFrames) * inChannels * sampleBytes);
    std::vector<uint8_t> unmixed(mixing ? static_cast<size_t>(chunkFrames) * fileChannels * 4 : 0);

    OutputFile file(out, &input->input());
    uint32_t mask = 0;
    if (outChannels > 2) mask = maskOfSpeakers(input->layout(), outChannels);
    WavWriter output(file, outRate, outChannels, floatOut, mask);

    const uint64_t totalIn = input->frames() > 0 ? static_cast<uint64_t>(input->frames()) : 0;
    Progress progress(quiet, "s", totalIn / inRate);
    RunStats stats;
    CallTimer timer;
    uint64_t framesIn = 0, framesOut = 0;
    uint64_t limit = UINT64_MAX;  // the compatible quality's length
    std::vector<uint8_t> ready;

    // Writes the frames a call gave, duplicated and compensated as asked.
    const auto deliver = [&](uint32_t frames) {
        uint64_t n = std::min<uint64_t>(frames, limit - std::min(limit, framesOut));
        if (n == 0) return;
        const uint8_t* from = stream.output();
        if (duplicate || (options.compensateLevel && newRate)) {
            ready.resize(static_cast<size_t>(n * outChannels * outBytes));
            for (uint64_t i = 0; i < n * streamChannels; ++i) {
                uint8_t sample[4];
                std::memcpy(sample, from + i * outBytes, outBytes);
                if (options.compensateLevel && newRate) {
                    if (floatOut) {
                        float v;
                        std::memcpy(&v, sample, 4);
                        v *= 38734.0f / 32768.0f;
                        std::memcpy(sample, &v, 4);
                    } else {
                        int16_t v;
                        std::memcpy(&v, sample, 2);
                        v = compensated(v);
                        std::memcpy(sample, &v, 2);
                    }
                }
                const uint64_t copies = duplicate ? 2 : 1;
                for (uint64_t k = 0; k < copies; ++k)
                    std::memcpy(&ready[(i * copies + k) * outBytes], sample, outBytes);
            }
            from = ready.data();
        }
        output.write(from, n);
        framesOut += n;
    };
    const auto call = [&](const void* samples, uint32_t frames) {
        Stopwatch sw;
        const uint32_t written = stream.process(samples, frames);
        timer.add(sw);
        deliver(written);
    };

    for (;;) {
        uint64_t got = 0;
        if (mixing) {
            got = input->read(unmixed.data(), chunkFrames);
            mixDown(unmixed.data(), input->kind(), fileChannels, got, downmix, reinterpret_cast<float*>(chunk.data()));
        } else {
            got = input->read(chunk.data(), chunkFrames);
        }
        if (got == 0) break;
        framesIn += got;
        if (pick >= 0) pickChannel(chunk.data(), got, sampleBytes, static_cast<uint32_t>(pick));
        call(chunk.data(), static_cast<uint32_t>(got));
        progress.update(framesIn / inRate);
        if (got < chunkFrames) break;
    }
    // Nothing to convert fails, as a Y4M without frames does.
    if (framesIn == 0) {
        if (!input->shortReason().empty()) failure(input->shown() + " " + input->shortReason() + "; nothing written");
        failure(input->shown() + " holds no sample frames; nothing written");
    }
    if (options.quality == VANTREL_QUALITY_COMPATIBLE && newRate) {
        // Its rounded step (the exports' trunc(in / out * 32768 + 0.5))
        // reaches round(n * out / in) output frames after about
        // expected * step input frames; a few silent frames past that make
        // sure the flushed total is not short of it.
        limit = (framesIn * outRate * 2 + inRate) / (2 * inRate);
        const uint64_t step = (static_cast<uint64_t>(inRate) * 65536 + outRate) / (2 * outRate);
        const uint64_t reach = (limit * step + 32767) / 32768 + 2;
        std::vector<uint8_t> silence(chunk.size(), 0);
        for (uint64_t extra = reach > framesIn ? reach - framesIn : 0; extra > 0;) {
            const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(extra, chunkFrames));
            call(silence.data(), n);
            extra -= n;
        }
    }
    {
        Stopwatch sw;
        const uint32_t written = stream.flush();
        timer.add(sw);
        deliver(written);
    }
    // Every quality's promise: round(n * out / in) frames in all.
    const uint64_t expected = newRate ? (framesIn * outRate * 2 + inRate) / (2 * inRate) : framesIn;
    if (framesOut != expected)
        failure("audio: the library delivered " + std::to_string(framesOut) + " of " + std::to_string(expected) +
                " frames");
    output.finish();
    file.commit();
    progress.finish();
    // A header with 64-bit sizes (RF64) would need room that a WAV of
    // ordinary length does not have; the reader is told instead.
    if (output.tooLong())
        std::fprintf(stderr,
                     "vantrel audio: warning: %s holds more than 4 GiB of samples, more than a WAV header can "
                     "state; its sizes read 0xFFFFFFFF (up to the end of the file), which ffmpeg and sox read but "
                     "some programs do not\n",
                     quoteOutput(out).c_str());
    // The short-input rule: what was whole is converted and kept, the run
    // fails.
    if (!input->shortReason().empty())
        failure(input->shown() + " " + input->shortReason() + "; " +
                count(framesIn, "whole sample frame was", "whole sample frames were") + " converted to " +
                quoteOutput(out));
    stats.items = framesOut;
    stats.workUnits = static_cast<double>(framesIn);
    stats.librarySeconds = timer.seconds();
    stats.wallSeconds = wall.seconds();
    return stats;
}

int commandAudio(const std::vector<std::string>& args) {
    Arguments a(args,
                {{"rate", true},
                 {"channels", true},
                 {"quality", true},
                 {"format", true},
                 {"chunk-ms", true},
                 {"compensate-level", false},
                 {"quiet", false}},
                "audio");
    a.expectPositional(2, 2);
    AudioOptions o;
    if (a.has("rate")) o.rate = parseUnsigned(a.value("rate"), "--rate");
    if (a.has("rate") && (o.rate < kMinRate || o.rate > kMaxRate))
        usageError("audio: --rate must lie between 8000 and 192000 Hz");
    if (a.has("quality")) {
        const std::string q = a.value("quality");
        if (q == "compatible")
            o.quality = VANTREL_QUALITY_COMPATIBLE;
        else if (q == "interpolated")
            o.quality = VANTREL_QUALITY_INTERPOLATED;
        else if (q == "high")
            o.quality = VANTREL_QUALITY_HIGH;
        else
            usageError("audio: --quality must be compatible, interpolated or high");
    }
    if (a.has("format")) {
        const std::string f = a.value("format");
        if (f != "s16" && f != "f32") usageError("audio: --format must be s16 or f32");
        o.floatOutput = f == "f32";
    }
    if (a.has("channels")) {
        const std::string c = a.value("channels");
        if (c == "mono-left")
            o.channels = ChannelChoice::MonoLeft;
        else if (c == "mono-right")
            o.channels = ChannelChoice::MonoRight;
        else if (c == "stereo")
            o.channels = ChannelChoice::Stereo;
        else if (c == "keep")
            o.channels = ChannelChoice::Keep;
        else
            usageError("audio: --channels must be mono-left, mono-right, stereo or keep");
    }
    o.compensateLevel = a.has("compensate-level");
    if (a.has("chunk-ms")) o.chunkMs = parseUnsigned(a.value("chunk-ms"), "--chunk-ms");
    const RunStats s = runAudio(a.positional()[0], a.positional()[1], o, a.has("quiet"));
    const std::string& out = a.positional()[1];
    if (!a.has("quiet"))
        std::fprintf(isStandardOutput(out) ? stderr : stdout, "converted %llu frames to %llu frames: %s\n",
                     static_cast<unsigned long long>(s.workUnits), static_cast<unsigned long long>(s.items),
                     quoteOutput(out).c_str());
    return EXIT_OK;
}

}  // namespace tool
