// The sample-rate converter against its scalar reference, a plain copy of
// the output bytes and the peer libraries that are installed, on the same
// streams in the same call sizes.  Names: Resample/<pair>_<layout>/<impl>;
// Quality/<pair>/<impl> computes quality figures (see runQuality), once;
// its time means nothing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "audio/audio_engine.h"
#include "audio/kernels/audio_kernels.h"
#include "audio/kernels/stream_kernels.h"
#include "audio/stream/audio_stream.h"
#include "platform/cpu.h"
#include "support/kernel_variants.h"

#ifdef VANTREL_HAVE_SAMPLERATE
#include <samplerate.h>
#endif
#ifdef VANTREL_HAVE_SPEEXDSP
#include <speex/speex_resampler.h>
#endif
#ifdef VANTREL_HAVE_SOXR
#include <soxr.h>
#endif

namespace {

// Rates are in Hz and perCall is the frames fed per process() call, 20 ms of input in each pair:
// 882 / 44100 = 160 / 8000 = 0.02 s.
struct Pair {
    uint32_t in, out, perCall;
};
const Pair kPairs[] = {{44100, 48000, 882}, {48000, 44100, 960}, {48000, 8000, 960}, {8000, 48000, 160}};

// One streaming converter: interleaved 16-bit in, interleaved 16-bit out;
// returns the frames produced.
class Converter {
public:
    virtual ~Converter() = default;
    // Both frames and capacity count frames, not samples or bytes. A converter may carry history
    // from call to call, so one object must see a single stream in order, and a call may return
    // fewer frames than the ratio suggests, or none.
    virtual size_t process(const int16_t* in, size_t frames, int16_t* out, size_t capacity) = 0;
};

class VantrelConverter : public Converter {
public:
    VantrelConverter(uint32_t cpuFlags, const Pair& p, unsigned channels)
        : engine_(cpuFlags), pair_(p), channels_(channels) {}
    size_t process(const int16_t* in, size_t frames, int16_t* out, size_t capacity) override {
        const uint32_t mode = channels_ == 2 ? CHANNEL_MODE_STEREO : CHANNEL_MODE_MONO_LEFT;
        AudioFrame i{AUDIO_FORMAT_S16, const_cast<int16_t*>(in), uint32_t(frames * channels_ * 2), mode, pair_.in};
        AudioFrame o{AUDIO_FORMAT_S16, out, uint32_t(capacity * channels_ * 2), mode, pair_.out};
        return engine_.process(&i, &o) == RESULT_OK ? o.size / 2 / channels_ : 0;
    }

private:
    vantrel::AudioEngine engine_;
    Pair pair_;
    unsigned channels_;
};

// The extended API's stream in one quality, its kernels those of cpuFlags.
class StreamConverter : public Converter {
public:
    StreamConverter(uint32_t cpuFlags, const Pair& p, unsigned channels, uint32_t quality) {
        const vantrel::StreamConfig config{p.in, p.out, channels, AUDIO_FORMAT_S16, AUDIO_FORMAT_S16, quality};
        vantrel::AudioStream::create(config, cpuFlags, &stream_);
    }
    ~StreamConverter() override { delete stream_; }
    size_t process(const int16_t* in, size_t frames, int16_t* out, size_t capacity) override {
        uint32_t written = 0;
        if (!stream_ || stream_->process(in, uint32_t(frames), out, uint32_t(capacity), &written) != RESULT_OK)
            return 0;
        return written;
    }

private:
    vantrel::AudioStream* stream_ = nullptr;
};

class CopyConverter : public Converter {
public:
    CopyConverter(const Pair& p, unsigned channels) : pair_(p), channels_(channels) {}
    size_t process(const int16_t* in, size_t frames, int16_t* out, size_t) override {
        const size_t produced = frames * pair_.out / pair_.in;
        const size_t bytes = produced * channels_ * 2;
        // When the output is longer than the input, the input is copied again until the output is
        // full: 8000 to 48000 mono turns 320 bytes in into 1920 out, six copies. The last copy is
        // cut to what remains.
        for (size_t done = 0; done < bytes;) {
            const size_t n = std::min(bytes - done, frames * channels_ * 2);
            std::memcpy(reinterpret_cast<uint8_t*>(out) + done, in, n);
            done += n;
        }
        return produced;
    }

private:
    Pair pair_;
    unsigned channels_;
};

#ifdef VANTREL_HAVE_SAMPLERATE
class SamplerateConverter : public Converter {
public:
    SamplerateConverter(const Pair& p, unsigned channels, int type) : pair_(p), channels_(channels) {
        int error = 0;
        state_ = src_new(type, int(channels), &error);
    }
    ~SamplerateConverter() override { src_delete(state_); }
    size_t process(const int16_t* in, size_t frames, int16_t* out, size_t capacity) override {
        inF_.resize(frames * channels_);
        outF_.resize(capacity * channels_);
        src_short_to_float_array(in, inF_.data(), int(inF_.size()));
        SRC_DATA d{};
        d.data_in = inF_.data();
        d.input_frames = long(frames);
        d.data_out = outF_.data();
        d.output_frames = long(capacity);
        d.src_ratio = double(pair_.out) / pair_.in;
        src_process(state_, &d);
        src_float_to_short_array(outF_.data(), out, int(d.output_frames_gen * channels_));
        return size_t(d.output_frames_gen);
    }

private:
    SRC_STATE* state_;
    Pair pair_;
    unsigned channels_;
    std::vector<float> inF_, outF_;
};
#endif

#ifdef VANTREL_HAVE_SPEEXDSP
class SpeexConverter : public Converter {
public:
    SpeexConverter(const Pair& p, unsigned channels, int quality) {
        int error = 0;
        state_ = speex_resampler_init(channels, p.in, p.out, quality, &error);
    }
    ~SpeexConverter() override { speex_resampler_destroy(state_); }
    size_t process(const int16_t* in, size_t frames, int16_t* out, size_t capacity) override {
        spx_uint32_t inLen = spx_uint32_t(frames), outLen = spx_uint32_t(capacity);
        speex_resampler_process_interleaved_int(state_, in, &inLen, out, &outLen);
        return outLen;
    }

private:
    SpeexResamplerState* state_;
};
#endif

#ifdef VANTREL_HAVE_SOXR
class SoxrConverter : public Converter {
public:
    SoxrConverter(const Pair& p, unsigned channels, unsigned long recipe) {
        soxr_error_t error = nullptr;
        // Interleaved 16-bit on both sides leaves the sample format conversion to soxr, inside the
        // measured call.
        const soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
        const soxr_quality_spec_t q = soxr_quality_spec(recipe, 0);
        // One thread, so that the figures compare with the other converters, which run on the
        // calling thread.
        const soxr_runtime_spec_t rt = soxr_runtime_spec(1);
        state_ = soxr_create(p.in, p.out, channels, &error, &io, &q, &rt);
    }
    ~SoxrConverter() override { soxr_delete(state_); }
    size_t process(const int16_t* in, size_t frames, int16_t* out, size_t capacity) override {
        size_t used = 0, done = 0;
        soxr_process(state_, in, frames, &used, out, capacity, &done);
        return done;
    }

private:
    soxr_t state_;
};
#endif

using Factory = std::unique_ptr<Converter> (*)(const Pair&, unsigned);

// Vantrel's variants (make is null: an engine forced to requiredFlags) come
// from the engine's variant table, the streams' (stream set: a stream of
// quality streamQuality with the kernels of requiredFlags) from the
// stream kernels' table; the baselines and peers follow.
struct Impl {
    std::string name;
    Factory make;
    uint32_t requiredFlags;
    bool stream = false;
    uint32_t streamQuality = 0;
    bool quality = true;  // computes quality figures (one variant of each rule)
    std::unique_ptr<Converter> create(const Pair& p, unsigned ch) const {
        if (make) return make(p, ch);
        if (stream) return std::make_unique<StreamConverter>(requiredFlags, p, ch, streamQuality);
        return std::make_unique<VantrelConverter>(requiredFlags, p, ch);
    }
};

// clang-format off
const Impl kPeers[] = {
    {"memcpy", [](const Pair& p, unsigned ch) -> std::unique_ptr<Converter> {
         return std::make_unique<CopyConverter>(p, ch);
     }, 0},
#ifdef VANTREL_HAVE_SAMPLERATE
    {"libsamplerate_fastest", [](const Pair& p, unsigned ch) -> std::unique_ptr<Converter> {
         return std::make_unique<SamplerateConverter>(p, ch, SRC_SINC_FASTEST);
     }, 0},
    {"libsamplerate_best", [](const Pair& p, unsigned ch) -> std::unique_ptr<Converter> {
         return std::make_unique<SamplerateConverter>(p, ch, SRC_SINC_BEST_QUALITY);
     }, 0},
#endif
#ifdef VANTREL_HAVE_SPEEXDSP
    {"speexdsp_q0", [](const Pair& p, unsigned ch) -> std::unique_ptr<Converter> {
         return std::make_unique<SpeexConverter>(p, ch, 0);
     }, 0},
    {"speexdsp_q3", [](const Pair& p, unsigned ch) -> std::unique_ptr<Converter> {
         return std::make_unique<SpeexConverter>(p, ch, 3);
     }, 0},
    {"speexdsp_q10", [](const Pair& p, unsigned ch) -> std::unique_ptr<Converter> {
         return std::make_unique<SpeexConverter>(p, ch, 10);
     }, 0},
#endif
#ifdef VANTREL_HAVE_SOXR
    {"soxr_quick", [](const Pair& p, unsigned ch) -> std::unique_ptr<Converter> {
         return std::make_unique<SoxrConverter>(p, ch, SOXR_QQ);
     }, 0},
    {"soxr_low", [](const Pair& p, unsigned ch) -> std::unique_ptr<Converter> {
         return std::make_unique<SoxrConverter>(p, ch, SOXR_LQ);
     }, 0},
    {"soxr_high", [](const Pair& p, unsigned ch) -> std::unique_ptr<Converter> {
         return std::make_unique<SoxrConverter>(p, ch, SOXR_HQ);
     }, 0},
#endif
};
// clang-format on

std::vector<Impl> allImpls() {
    std::vector<Impl> impls;
    for (const vantrel::AudioKernelVariant& v :
         vantrel::runnableVariants(vantrel::AUDIO_KERNEL_LEVELS, "bench_audio", true))
        impls.push_back({v.name, nullptr, v.requiredFlags, false, 0, v.requiredFlags == 0});
    // The streams with the processor's kernels, and the high quality at
    // every level of the stream kernels' ladder.
    const char* qualities[] = {"stream_compatible", "stream_interpolated", "stream_high"};
    for (uint32_t q = 0; q < 3; ++q) impls.push_back({qualities[q], nullptr, vantrel::detectCpuFlags(), true, q, true});
    for (const vantrel::StreamKernelVariant& v :
         vantrel::runnableVariants(vantrel::STREAM_KERNEL_LEVELS, "bench_audio", true))
        impls.push_back({std::string("stream_high_") + v.name, nullptr, v.requiredFlags, true, 2, false});
    for (const Impl& peer : kPeers) impls.push_back(peer);
    return impls;
}
const std::vector<Impl> kImpls = allImpls();

// Music-like input: a few tones and a little noise, different per channel.
std::vector<int16_t> makeStream(size_t frames, unsigned channels, uint32_t rate) {
    std::vector<int16_t> v(frames * channels);
    uint32_t noise = 12345;
    for (size_t k = 0; k < frames; ++k)
        for (unsigned c = 0; c < channels; ++c) {
            noise = noise * 1664525u + 1013904223u;
            const double t = double(k) / rate;
            const double s = 6000 * std::sin(2 * M_PI * (440 + 110 * c) * t) + 4000 * std::sin(2 * M_PI * 3150 * t) +
                             int32_t(noise >> 20) - 2048;
            v[k * channels + c] = int16_t(s);
        }
    return v;
}

void runResample(benchmark::State& state, Pair pair, unsigned channels, const Impl* impl) {
    if ((vantrel::detectCpuFlags() & impl->requiredFlags) != impl->requiredFlags) {
        state.SkipWithError("not supported by this processor");
        return;
    }
    constexpr size_t kChunks = 32;
    const std::vector<int16_t> stream = makeStream(pair.perCall * kChunks, channels, pair.in);
    const size_t capacity = size_t(pair.perCall) * pair.out / pair.in + 64;
    std::vector<int16_t> out(capacity * channels);
    std::unique_ptr<Converter> converter = impl->create(pair, channels);
    size_t chunk = 0, produced = 0;
    for (auto _ : state) {
        produced +=
            converter->process(stream.data() + chunk * pair.perCall * channels, pair.perCall, out.data(), capacity);
        benchmark::ClobberMemory();
        chunk = (chunk + 1) % kChunks;
    }
    const double samples = double(produced) * channels;
    state.SetItemsProcessed(int64_t(samples));
    state.SetBytesProcessed(int64_t(samples * 2));
    state.counters["ns_per_sample"] =
        benchmark::Counter(samples * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Feeds `input` in calls of perCall frames and returns everything produced.
std::vector<int16_t> convertAll(Converter& c, const std::vector<int16_t>& input, uint32_t perCall, const Pair& p) {
    std::vector<int16_t> all, out(size_t(perCall) * p.out / p.in + 64);
    for (size_t k = 0; k + perCall <= input.size(); k += perCall) {
        const size_t n = c.process(input.data() + k, perCall, out.data(), out.size());
        all.insert(all.end(), out.begin(), out.begin() + n);
    }
    return all;
}

// Residual of the best fit a sin + b cos + c at angular frequency w, and
// the fitted tone's power.  sin and cos of w k come from a rotation, which
// over these lengths stays within 1e-10 of the library functions.
void fitTone(const std::vector<int16_t>& y, size_t from, double w, double* residual, double* tone) {
    const double cw = std::cos(w), sw = std::sin(w);
    double ss = 0, cc = 0, sc = 0, s1 = 0, c1 = 0, ys = 0, yc = 0, y1 = 0, n = 0;
    double s = std::sin(w * from), c = std::cos(w * from);
    for (size_t k = from; k < y.size(); ++k) {
        const double v = y[k];
        // clang-format off
        ss += s * s; cc += c * c; sc += s * c; s1 += s; c1 += c;
        ys += v * s; yc += v * c; y1 += v; n += 1;
        // clang-format on
        const double s2 = s * cw + c * sw;
        c = c * cw - s * sw;
        s = s2;
    }
    // Solve the 3x3 normal equations by Cramer's rule.
    const double m[3][3] = {{ss, sc, s1}, {sc, cc, c1}, {s1, c1, n}}, r[3] = {ys, yc, y1};
    auto det = [](const double a[3][3]) {
        return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
               a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    };
    double x[3];
    const double d = det(m);
    for (int j = 0; j < 3; ++j) {
        double t[3][3];
        std::memcpy(t, m, sizeof t);
        for (int i = 0; i < 3; ++i) t[i][j] = r[i];
        x[j] = det(t) / d;
    }
    double e = 0;
    s = std::sin(w * from);
    c = std::cos(w * from);
    for (size_t k = from; k < y.size(); ++k) {
        const double f = x[0] * s + x[1] * c + x[2];
        e += (y[k] - f) * (y[k] - f);
        const double s2 = s * cw + c * sw;
        c = c * cw - s * sw;
        s = s2;
    }
    *residual = e / n;
    *tone = (x[0] * x[0] + x[1] * x[1]) / 2;
}

struct Fit {
    double residual, tone;
};

// The best fit near `hz` at the output rate.  The converters' rounded steps
// move a tone by a few parts in 10^5, and the fit's error grows fast away
// from the true frequency (its lobe is about 1e-4 of it wide here): a fine
// first grid, then narrower ones around the best point so far.  The first
// quarter of the output (the filters filling) is left out.
Fit searchTone(const std::vector<int16_t>& y, double hz, uint32_t rate) {
    Fit best{1e300, 1};
    const double w0 = 2 * M_PI * hz / rate;
    double centre = w0, span = w0 * 1e-3;
    for (int round = 0; round < 5; ++round) {
        const int steps = round == 0 ? 200 : 20;
        const double from = centre - span;
        for (int i = 0; i <= steps; ++i) {
            const double w = from + 2 * span * i / steps;
            Fit f;
            fitTone(y, y.size() / 4, w, &f.residual, &f.tone);
            if (f.residual < best.residual) {
                best = f;
                centre = w;
            }
        }
        span = 2 * span / steps;
    }
    return best;
}

constexpr double kToneAmplitude = 16384;

// Two seconds of a tone at the input rate, through a fresh converter.
std::vector<int16_t> convertTone(const Impl& impl, const Pair& pair, double hz) {
    std::vector<int16_t> tone(size_t(pair.in) * 2);
    for (size_t k = 0; k < tone.size(); ++k)
        tone[k] = int16_t(std::lround(kToneAmplitude * std::sin(2 * M_PI * hz * double(k) / pair.in)));
    std::unique_ptr<Converter> c = impl.create(pair, 1);
    return convertAll(*c, tone, pair.perCall, pair);
}

// Where a frequency lands once sampled at `rate`.
double folded(double hz, double rate) {
    const double x = std::fmod(hz, rate);
    return x > rate / 2 ? rate - x : x;
}

// Quality figures of one converter on one pair, computed (not timed):
// gain at DC; THD+N of a 1 kHz tone; the gain at the band edge (90% of the
// lower Nyquist frequency) against the gain at 1 kHz; and aliasing against
// the gain at 1 kHz, at the band edge's mirror across the lower Nyquist
// frequency (110% of it), where a converter's stop band has begun.  On the
// way down that is an input tone above the output's Nyquist frequency, which
// folds back onto the band edge (48000 to 8000: 4400 Hz, heard at 3600 Hz);
// where the input cannot hold it (48000 to 44100) the tone halfway between
// the two Nyquist frequencies.  On the way up it is the image of a tone at
// the band edge (8000 to 48000: 3600 Hz, its image at 4400 Hz).
void runQuality(benchmark::State& state, Pair pair, const Impl* impl) {
    if ((vantrel::detectCpuFlags() & impl->requiredFlags) != impl->requiredFlags) {
        state.SkipWithError("not supported by this processor");
        return;
    }
    const double lowNyquist = std::min(pair.in, pair.out) / 2.0;
    const double edgeHz = 0.9 * lowNyquist;
    const double mirrorHz = 2 * lowNyquist - edgeHz;
    const bool down = pair.out < pair.in;
    const double aliasTone = !down                             ? edgeHz
                             : mirrorHz < 0.95 * pair.in / 2.0 ? mirrorHz
                                                               : (pair.in / 2.0 + pair.out / 2.0) / 2;
    const double aliasHz = down ? folded(aliasTone, pair.out) : folded(pair.in - aliasTone, pair.out);
    double dcGain = 0, thdn = 0, edgeGain = 0, alias = 0;
    bool aliasBelow = false;
    for (auto _ : state) {
        const size_t frames = pair.in * 2;
        std::unique_ptr<Converter> dc = impl->create(pair, 1);
        const std::vector<int16_t> out = convertAll(*dc, std::vector<int16_t>(frames, 10000), pair.perCall, pair);
        double sum = 0;
        const size_t from = out.size() / 4;
        for (size_t k = from; k < out.size(); ++k) sum += out[k];
        dcGain = sum / double(out.size() - from) / 10000.0;

        const Fit passband = searchTone(convertTone(*impl, pair, 1000.0), 1000.0, pair.out);
        thdn = 10 * std::log10(passband.residual / passband.tone);
        const Fit edge = searchTone(convertTone(*impl, pair, edgeHz), edgeHz, pair.out);
        edgeGain = 10 * std::log10(edge.tone / passband.tone);
        const Fit aliased = searchTone(convertTone(*impl, pair, aliasTone), aliasHz, pair.out);
        // An output that rounds to silence reads as a tone of half a step.
        aliasBelow = aliased.tone < 0.125;
        alias = 10 * std::log10(std::max(aliased.tone, 0.125) / passband.tone);
    }
    state.counters["dc_gain"] = dcGain;
    state.counters["thdn_db"] = thdn;
    state.counters["edge_gain_db"] = edgeGain;
    state.counters["edge_hz"] = edgeHz;
    state.counters["alias_db"] = alias;
    state.counters["alias_below"] = aliasBelow ? 1 : 0;
    state.counters["alias_tone_hz"] = aliasTone;
    state.counters["alias_at_hz"] = aliasHz;
}

std::string pairName(const Pair& p) { return std::to_string(p.in) + "to" + std::to_string(p.out); }

int registerAll() {
    for (const Pair& p : kPairs)
        for (unsigned ch : {1u, 2u})
            for (const Impl& impl : kImpls) {
                const std::string name = "Resample/" + pairName(p) + (ch == 1 ? "_mono/" : "_stereo/") + impl.name;
                benchmark::RegisterBenchmark(name.c_str(), runResample, p, ch, &impl);
            }
    for (const Pair& p : kPairs)
        for (const Impl& impl : kImpls) {
            if (impl.name == "memcpy" || !impl.quality) continue;  // the variants give the scalar bytes
            const std::string name = "Quality/" + pairName(p) + "/" + impl.name;
            benchmark::RegisterBenchmark(name.c_str(), runQuality, p, &impl)->Iterations(1);
        }
    return 0;
}

// Initialising this constant registers the benchmarks before main() runs.
const int kRegistered = registerAll();

}  // namespace
