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
#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "commands.h"
#include "output_file.h"

namespace tool {

namespace {

constexpr uint32_t kMinRate = 8000, kMaxRate = 48000;
constexpr uint32_t kMinChunkMs = 5, kMaxChunkMs = 500;
// Enough for the converter's latency and look-ahead at any chunk size.
constexpr int kMaxFlushCalls = 1000;

class SoundFile {
public:
    SoundFile() = default;
    ~SoundFile() {
        if (file_) sf_close(file_);
    }
    SoundFile(const SoundFile&) = delete;
    SoundFile& operator=(const SoundFile&) = delete;
    void reset(SNDFILE* f) { file_ = f; }
    SNDFILE* get() const { return file_; }
    // Closes now, reporting a failure to finish the file.
    void close(const std::string& path) {
        SNDFILE* f = file_;
        file_ = nullptr;
        if (f && sf_close(f) != 0) failure("cannot write '" + path + "'");
    }

private:
    SNDFILE* file_ = nullptr;
};

enum class SampleKind { S16, S32, F32 };

// The library takes 16-bit, 32-bit integer and float samples; libsndfile
// hands any file over as one of those.
SampleKind kindOf(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_PCM_32: return SampleKind::S32;
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE: return SampleKind::F32;
    default: return SampleKind::S16;
    }
}

uint32_t libraryFormat(SampleKind k) {
    return k == SampleKind::S16 ? AUDIO_FORMAT_S16 : k == SampleKind::S32 ? AUDIO_FORMAT_S32 : AUDIO_FORMAT_F32;
}

uint32_t bytesPerSample(SampleKind k) { return k == SampleKind::S16 ? 2 : 4; }

// The stream through the library.  Mono made stereo at a new rate is
// resampled once as mono and duplicated here, which halves the work.
struct Lane {
    std::unique_ptr<Library> lib;
    uint32_t mode;      // output channel mode asked of the library
    uint32_t channels;  // samples per frame in this lane's output
    std::vector<int16_t> out;
    std::vector<int16_t> pending;  // produced, not yet written
};

uint32_t le32(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// libsndfile reads a WAV whose data chunk is cut short as far as it goes, and
// counts only the frames present.  The frames the header promises, from the
// RIFF chunks themselves; 0 when unknown (not WAV, or a streaming header).
uint64_t promisedWavFrames(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return 0;
    uint8_t head[12];
    uint64_t frames = 0;
    uint32_t blockAlign = 0;
    if (std::fread(head, 1, 12, f) == 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0) {
        uint8_t chunk[8];
        while (std::fread(chunk, 1, 8, f) == 8) {
            const uint32_t size = le32(chunk + 4);
            if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16) {
                uint8_t fmt[16];
                if (std::fread(fmt, 1, 16, f) != 16) break;
                blockAlign = fmt[12] | fmt[13] << 8;
                if (std::fseek(f, static_cast<long>(size - 16 + (size & 1)), SEEK_CUR) != 0) break;
            } else if (std::memcmp(chunk, "data", 4) == 0) {
                if (blockAlign && size != 0 && size != 0xFFFFFFFFu) frames = size / blockAlign;
                break;
            } else if (std::fseek(f, static_cast<long>(size + (size & 1)), SEEK_CUR) != 0) {
                break;
            }
        }
    }
    std::fclose(f);
    return frames;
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
    if (lowerExtension(out) != "wav") usageError("audio: the output must be a .wav file");

    SF_INFO info;
    std::memset(&info, 0, sizeof info);
    SoundFile input;
    input.reset(sf_open(in.c_str(), SFM_READ, &info));
    if (!input.get()) {
        FILE* probe = std::fopen(in.c_str(), "rb");
        if (!probe) failure("cannot open '" + in + "': " + std::strerror(errno));
        std::fclose(probe);
        failure("'" + in + "' is not a sound file that can be read: " + sf_strerror(nullptr));
    }
    if (info.channels < 1 || info.channels > 2)
        failure("'" + in + "' has " + std::to_string(info.channels) + " channels; only mono and stereo are supported");
    const uint64_t promised = promisedWavFrames(in);
    if (promised > static_cast<uint64_t>(info.frames))
        failure("'" + in + "' is truncated: its header promises " + std::to_string(promised) + " frames, it holds " +
                std::to_string(info.frames));
    const uint32_t inRate = static_cast<uint32_t>(info.samplerate);
    if (info.samplerate < static_cast<int>(kMinRate) || info.samplerate > static_cast<int>(kMaxRate))
        failure("'" + in + "' is at " + std::to_string(info.samplerate) +
                " Hz; the library converts from 8000 to 48000 Hz");
    const uint32_t outRate = options.rate ? options.rate : inRate;
    if (outRate < kMinRate || outRate > kMaxRate)
        usageError("audio: --rate must lie between 8000 and 48000 Hz");

    const uint32_t inChannels = static_cast<uint32_t>(info.channels);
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

    const SampleKind kind = kindOf(info.format);
    const uint32_t chunkFrames = inRate * options.chunkMs / 1000;
    const uint32_t chunkSamples = chunkFrames * inChannels;
    std::vector<uint8_t> chunk(static_cast<size_t>(chunkSamples) * bytesPerSample(kind));
    // Room for the most one call may produce, with a margin for the
    // converter's own estimate (a few samples above the exact ratio).
    const uint64_t outPerCall = static_cast<uint64_t>(chunkFrames) * outRate / inRate + 64;
    lane.out.resize(static_cast<size_t>(outPerCall * 2));

    OutputFile file(out);
    SF_INFO outInfo;
    std::memset(&outInfo, 0, sizeof outInfo);
    outInfo.samplerate = static_cast<int>(outRate);
    outInfo.channels = static_cast<int>(outChannels);
    outInfo.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SoundFile output;
    output.reset(sf_open_fd(file.descriptor(), SFM_WRITE, &outInfo, SF_TRUE));
    if (!output.get()) failure("cannot write '" + out + "': " + sf_strerror(nullptr));
    file.releaseDescriptor();

    const uint64_t totalIn = info.frames > 0 ? static_cast<uint64_t>(info.frames) : 0;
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
            sf_count_t got = 0;
            if (kind == SampleKind::S16)
                got = sf_readf_short(input.get(), reinterpret_cast<short*>(chunk.data()), chunkFrames);
            else if (kind == SampleKind::S32)
                got = sf_readf_int(input.get(), reinterpret_cast<int*>(chunk.data()), chunkFrames);
            else
                got = sf_readf_float(input.get(), reinterpret_cast<float*>(chunk.data()), chunkFrames);
            if (got < 0) got = 0;
            if (sf_error(input.get()) != SF_ERR_NO_ERROR)
                failure("'" + in + "': read error: " + sf_strerror(input.get()));
            framesIn += static_cast<uint64_t>(got);
            const size_t used = static_cast<size_t>(got) * inChannels * bytesPerSample(kind);
            std::memset(chunk.data() + used, 0, chunk.size() - used);  // silence after the end
            if (static_cast<uint32_t>(got) < chunkFrames) {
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
        if (sf_writef_short(output.get(), interleaved.data(), static_cast<sf_count_t>(ready)) !=
            static_cast<sf_count_t>(ready))
            failure("cannot write '" + out + "': " + sf_strerror(output.get()));
        framesOut += ready;
        progress.update(framesIn / inRate);
    }
    output.close(out);
    file.commit();
    progress.finish();
    stats.items = framesOut;
    stats.workUnits = static_cast<double>(framesIn);
    stats.librarySeconds = timer.seconds();
    stats.wallSeconds = wall.seconds();
    return stats;
}

int commandAudio(const std::vector<std::string>& args) {
    Arguments a(args, {{"rate", true}, {"channels", true}, {"chunk-ms", true}, {"quiet", false}}, "audio");
    a.expectPositional(2, 2);
    AudioOptions o;
    if (a.has("rate")) o.rate = parseUnsigned(a.value("rate"), "--rate");
    if (a.has("rate") && (o.rate < kMinRate || o.rate > kMaxRate))
        usageError("audio: --rate must lie between 8000 and 48000 Hz");
    if (a.has("channels")) {
        const std::string c = a.value("channels");
        if (c == "mono-left") o.channels = ChannelChoice::MonoLeft;
        else if (c == "mono-right") o.channels = ChannelChoice::MonoRight;
        else if (c == "stereo") o.channels = ChannelChoice::Stereo;
        else usageError("audio: --channels must be mono-left, mono-right or stereo");
    }
    if (a.has("chunk-ms")) o.chunkMs = parseUnsigned(a.value("chunk-ms"), "--chunk-ms");
    const RunStats s = runAudio(a.positional()[0], a.positional()[1], o, a.has("quiet"));
    if (!a.has("quiet"))
        std::printf("converted %llu frames to %llu frames: %s\n", static_cast<unsigned long long>(s.workUnits),
                    static_cast<unsigned long long>(s.items), a.positional()[1].c_str());
    return EXIT_OK;
}

}  // namespace tool
