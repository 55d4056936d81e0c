// audio: a sound file through the library in calls of a fixed size.
//
// The library's sample-rate converter runs one call late (the first call
// after a set-up answers RESULT_NEED_MORE_INPUT, and now and then a later one
// does too), and sets itself up again, losing what it holds, whenever the
// number of samples per call changes.  So every call here has the same size:
// the last chunk of the file is padded with silence, and calls of silence
// follow until the whole signal has come out.  Output sample k lies at input
// time k * inRate / outRate, so the output is then cut to
// round(frames * outRate / inRate) frames and lines up with the input.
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

namespace tool {

namespace {

constexpr uint32_t kMinRate = 8000, kMaxRate = 48000;
constexpr uint32_t kMinChunkMs = 5, kMaxChunkMs = 500;
// Enough for the converter's latency and look-ahead at any chunk size.
constexpr int kMaxFlushCalls = 1000;

uint32_t libraryFormat(SampleKind k) {
    return k == SampleKind::S16 ? AUDIO_FORMAT_S16 : k == SampleKind::S32 ? AUDIO_FORMAT_S32 : AUDIO_FORMAT_F32;
}

// The stream through the library.  Mono made stereo at a new rate is
// resampled once as mono and duplicated here, which halves the work.
struct Lane {
    std::unique_ptr<Library> lib;
    uint32_t mode;      // output channel mode asked of the library
    uint32_t channels;  // samples per frame in this lane's output
    std::vector<int16_t> out;
    std::vector<int16_t> pending;  // produced, not yet written
};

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

const char* modeName(uint32_t mode) {
    return mode == CHANNEL_MODE_MONO_LEFT ? "mono-left" : mode == CHANNEL_MODE_MONO_RIGHT ? "mono-right" : "stereo";
}

}  // namespace

RunStats runAudio(const std::string& in, const std::string& out, const AudioOptions& options, bool quiet) {
    Stopwatch wall;
    if (options.chunkMs < kMinChunkMs || options.chunkMs > kMaxChunkMs)
        usageError("audio: --chunk-ms must lie between " + std::to_string(kMinChunkMs) + " and " +
                   std::to_string(kMaxChunkMs));
    if (lowerExtension(out) != "wav" && out != "-" && !isStreamTarget(out))
        usageError("audio: the output must be a .wav file, or - for standard output");

    const std::unique_ptr<SoundSource> input = openSound(in);
    const std::string why = unconvertibleReason(input->channels(), input->rate());
    if (!why.empty()) failure("cannot convert " + input->shown() + ": " + why);
    const uint32_t inRate = input->rate();
    const uint32_t outRate = options.rate ? options.rate : inRate;
    if (outRate < kMinRate || outRate > kMaxRate) usageError("audio: --rate must lie between 8000 and 48000 Hz");

    // More than two channels are mixed down to stereo before the library.
    const uint32_t fileChannels = input->channels();
    const bool mixing = fileChannels > 2;
    const Downmix downmix = mixing ? downmixFor(input->layout(), fileChannels) : Downmix();
    const uint32_t inChannels = mixing ? 2 : fileChannels;
    const uint32_t inMode = inChannels == 1 ? CHANNEL_MODE_MONO_LEFT : CHANNEL_MODE_STEREO;
    uint32_t outMode = inMode;
    switch (options.channels) {
    case ChannelChoice::Same: break;
    case ChannelChoice::MonoLeft: outMode = CHANNEL_MODE_MONO_LEFT; break;
    case ChannelChoice::MonoRight: outMode = CHANNEL_MODE_MONO_RIGHT; break;
    case ChannelChoice::Stereo: outMode = CHANNEL_MODE_STEREO; break;
    }
    const uint32_t outChannels = outMode == CHANNEL_MODE_STEREO ? 2 : 1;
    const bool newRate = inRate != outRate;

    Lane lane;
    lane.lib = std::make_unique<Library>();
    const bool duplicate = newRate && inChannels == 1 && outChannels == 2;
    lane.mode = duplicate ? static_cast<uint32_t>(CHANNEL_MODE_MONO_LEFT) : outMode;
    lane.channels = duplicate ? 1 : outChannels;

    const SampleKind kind = mixing ? SampleKind::F32 : input->kind();
    const uint32_t chunkFrames = inRate * options.chunkMs / 1000;
    const uint32_t chunkSamples = chunkFrames * inChannels;
    std::vector<uint8_t> chunk(static_cast<size_t>(chunkSamples) * bytesPerSample(kind));
    std::vector<uint8_t> unmixed(mixing ? static_cast<size_t>(chunkFrames) * fileChannels * 4 : 0);
    // Room for the most one call may produce, with a margin for the
    // converter's own estimate (a few samples above the exact ratio).
    const uint64_t outPerCall = static_cast<uint64_t>(chunkFrames) * outRate / inRate + 64;
    lane.out.resize(static_cast<size_t>(outPerCall * 2));

    OutputFile file(out, &input->input());
    WavWriter output(file, outRate, outChannels);

    const uint64_t totalIn = input->frames() > 0 ? static_cast<uint64_t>(input->frames()) : 0;
    Progress progress(quiet, "s", totalIn / inRate);
    RunStats stats;
    CallTimer timer;
    uint64_t framesIn = 0, framesOut = 0;
    uint64_t expected = 0;
    bool inputDone = false;
    int flushCalls = 0;
    std::vector<int16_t> interleaved;

    while (!inputDone || framesOut < expected) {
        if (!inputDone) {
            uint64_t got = 0;
            if (mixing) {
                got = input->read(unmixed.data(), chunkFrames);
                mixDown(unmixed.data(), input->kind(), fileChannels, got, downmix,
                        reinterpret_cast<float*>(chunk.data()));
            } else {
                got = input->read(chunk.data(), chunkFrames);
            }
            framesIn += got;
            const size_t used = static_cast<size_t>(got) * inChannels * bytesPerSample(kind);
            std::memset(chunk.data() + used, 0, chunk.size() - used);  // silence after the end
            if (got < chunkFrames) {
                inputDone = true;
                // Rounded to the nearest frame, in 64 bits.
                expected = newRate ? (framesIn * outRate * 2 + inRate) / (2 * inRate) : framesIn;
                if (got == 0 && framesOut >= expected) break;
            }
        } else if (++flushCalls > kMaxFlushCalls) {
            failure("audio: the library delivered " + std::to_string(framesOut) + " of " + std::to_string(expected) +
                    " frames");
        }

        {
            AudioFrame src{libraryFormat(kind), chunk.data(), static_cast<uint32_t>(chunk.size()), inMode, inRate};
            AudioFrame dst{AUDIO_FORMAT_S16, lane.out.data(), static_cast<uint32_t>(lane.out.size() * 2), lane.mode,
                           outRate};
            Stopwatch call;
            const int32_t r = Vantrel_PCMResample(lane.lib->handle(), &src, &dst);
            timer.add(call);
            // NEED_MORE_INPUT: taken, out on a later call.
            if (r != RESULT_OK && !(r == RESULT_NEED_MORE_INPUT && newRate))
                failure("audio: the library refused " + std::to_string(inRate) + " Hz " + modeName(inMode) + " to " +
                        std::to_string(outRate) + " Hz " + modeName(outMode) + ": " + describeResult(r));
            if (dst.size > lane.out.size() * 2 || dst.size % (2 * lane.channels) != 0)
                failure("audio: the library reported " + std::to_string(dst.size) + " bytes of output");
            if (r == RESULT_OK)
                lane.pending.insert(lane.pending.end(), lane.out.begin(), lane.out.begin() + dst.size / 2);
        }

        // Write the frames produced, up to the expected length.
        uint64_t ready = lane.pending.size() / lane.channels;
        if (inputDone) ready = std::min<uint64_t>(ready, expected - std::min(expected, framesOut));
        if (ready == 0) continue;
        interleaved.resize(static_cast<size_t>(ready * outChannels));
        if (duplicate) {
            for (uint64_t i = 0; i < ready; ++i) interleaved[2 * i] = interleaved[2 * i + 1] = lane.pending[i];
        } else {
            std::copy(lane.pending.begin(), lane.pending.begin() + ready * outChannels, interleaved.begin());
        }
        lane.pending.erase(lane.pending.begin(), lane.pending.begin() + ready * lane.channels);
        if (options.compensateLevel && newRate)
            for (int16_t& v : interleaved) v = compensated(v);
        output.write(interleaved.data(), ready);
        framesOut += ready;
        progress.update(framesIn / inRate);
    }
    // Nothing to convert fails, as a Y4M without frames does.
    if (framesIn == 0) {
        if (!input->shortReason().empty()) failure(input->shown() + " " + input->shortReason() + "; nothing written");
        failure(input->shown() + " holds no sample frames; nothing written");
    }
    output.finish();
    file.commit();
    progress.finish();
    // A header with 64-bit sizes (RF64) would need room that a 16-bit WAV
    // of ordinary length does not have; the reader is told instead.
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
                {{"rate", true}, {"channels", true}, {"chunk-ms", true}, {"compensate-level", false}, {"quiet", false}},
                "audio");
    a.expectPositional(2, 2);
    AudioOptions o;
    if (a.has("rate")) o.rate = parseUnsigned(a.value("rate"), "--rate");
    if (a.has("rate") && (o.rate < kMinRate || o.rate > kMaxRate))
        usageError("audio: --rate must lie between 8000 and 48000 Hz");
    if (a.has("channels")) {
        const std::string c = a.value("channels");
        if (c == "mono-left")
            o.channels = ChannelChoice::MonoLeft;
        else if (c == "mono-right")
            o.channels = ChannelChoice::MonoRight;
        else if (c == "stereo")
            o.channels = ChannelChoice::Stereo;
        else
            usageError("audio: --channels must be mono-left, mono-right or stereo");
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
