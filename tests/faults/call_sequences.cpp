/*
 * Describes calls into the library as plain data and carries them out one at a time. The builders
 * fill a Step and the sequence functions string steps into lists; runStep then makes the input
 * from the salt, puts a guarded destination in place, calls one export and returns what it left
 * behind. Whatever lasts from one step to the next lives behind the handle, so a list means what
 * its labels say only when its steps run in order on a single handle.
 */
#include "call_sequences.h"

#include <cstring>

#include "support/guarded_buffer.h"
#include "support/test_random.h"

namespace sequences {

// The values go into Step by position: six video fields, then seven audio fields left at 0. A
// field added to Step or moved within it has to be matched in all four builders.
Step clip(const char* what, uint32_t ws, uint32_t hs, uint32_t wd, uint32_t hd, uint32_t left, uint32_t top) {
    return Step{what, Kind::Clip, ws, hs, wd, hd, left, top, 0, 0, 0, 0, 0, 0, 0};
}

Step resample(const char* what, uint32_t ws, uint32_t hs, uint32_t wd, uint32_t hd) {
    return Step{what, Kind::Resample, ws, hs, wd, hd, 0, 0, 0, 0, 0, 0, 0, 0, 0};
}

// Conversion does not scale, so one width and height serve both source and destination.
Step rgb(const char* what, uint32_t w, uint32_t h) {
    return Step{what, Kind::Rgb, w, h, w, h, 0, 0, 0, 0, 0, 0, 0, 0, 0};
}

// There is no output format to choose, because runStep asks for S16 in every audio step.
Step pcm(const char* what, uint32_t inFormat, uint32_t inMode, uint32_t inRate, uint32_t inBytes, uint32_t outMode,
         uint32_t outRate, uint32_t outCapacity) {
    return Step{what, Kind::Pcm, 0, 0, 0, 0, 0, 0, inFormat, inMode, inRate, inBytes, outMode, outRate, outCapacity};
}

Outcome runStep(VantrelHandle handle, const Step& step, uint32_t salt, const CallHooks* hooks) {
    // The salt alone seeds the input, so a caller comparing two runs must give each step the same
    // salt in both.
    test_random::Rng rng(salt);
    Outcome out{};
    if (step.kind == Kind::Pcm) {
        std::vector<uint8_t> in = rng.bytes(step.inBytes);
        if (step.inFormat == AUDIO_FORMAT_F32) {
            // Samples in range, so that the conversion's clamping is not all
            // that is seen.
            for (size_t i = 0; i + 4 <= in.size(); i += 4) {
                // A draw of 0 gives -1.0, 10000 gives 0.0 and 20000 gives 1.0.
                const float f = static_cast<float>(rng.below(20001)) / 10000.0f - 1.0f;
                std::memcpy(&in[i], &f, 4);
            }
        }
        GuardedBuffer dst(step.outCapacity, 0, 0x77);
        AudioFrame a{step.inFormat, in.data(), step.inBytes, step.inMode, step.inRate};
        AudioFrame b{AUDIO_FORMAT_S16, dst.data(), step.outCapacity, step.outMode, step.outRate};
        // The hooks enclose the export alone. The input and destination already exist here, and
        // the result bytes are copied into a vector only after the second hook, when the heap
        // works again.
        if (hooks) hooks->before();
        out.result = Vantrel_PCMResample(handle, &a, &b);
        if (hooks) hooks->after();
        // The size field goes in as the capacity and is read back, so a caller can tell whether
        // the export changed it.
        out.dstSize = b.size;
        out.bytes = dst.contents();
        out.guardsIntact = dst.guardsIntact();
        return out;
    }
    const uint32_t dstFormat = step.kind == Kind::Rgb ? VIDEO_FORMAT_RGB32 : VIDEO_FORMAT_YUV420;
    // One full luma plane and two quarter-size chroma planes: 64 x 48 gives 4608 bytes.
    const uint32_t srcSize = step.srcWidth * step.srcHeight * 3 / 2;
    // RGB32 takes four bytes a pixel, so 64 x 32 gives 8192; a planar 32 x 16 destination takes
    // 768.
    const uint32_t dstSize =
        step.dstWidth * step.dstHeight * (step.kind == Kind::Rgb ? 4 : 3) / (step.kind == Kind::Rgb ? 1 : 2);
    std::vector<uint8_t> src = rng.bytes(srcSize);
    GuardedBuffer dst(dstSize, 0, 0x77);
    VideoFrame s{VIDEO_FORMAT_YUV420, src.data(), srcSize, step.srcWidth, step.srcHeight};
    VideoFrame d{dstFormat, dst.data(), dstSize, step.dstWidth, step.dstHeight};
    if (hooks) hooks->before();
    switch (step.kind) {
    case Kind::Clip: out.result = Vantrel_YUVClip(handle, &s, step.left, step.top, &d); break;
    case Kind::Resample: out.result = Vantrel_YUVResample(handle, &s, &d); break;
    // Only Rgb arrives here, as Pcm has returned above.
    default: out.result = Vantrel_YUVToRGB(handle, &s, &d); break;
    }
    if (hooks) hooks->after();
    out.dstSize = d.size;
    out.bytes = dst.contents();
    out.guardsIntact = dst.guardsIntact();
    return out;
}

std::vector<Step> videoSequence() {
    return {
        resample("general, first scratch buffer", 16, 16, 24, 24),
        clip("crop between scalings", 64, 48, 32, 16, 8, 4),
        resample("general, the buffer grows", 64, 48, 96, 64),
        resample("general, fits the buffer", 32, 32, 48, 40),
        rgb("conversion", 64, 32),
        resample("same-aspect reduction", 64, 48, 32, 24),
        resample("equal sizes", 32, 32, 32, 32),
        resample("general, grows again", 176, 144, 320, 240),
        resample("general reduction", 320, 240, 200, 120),
        clip("crop at the end", 64, 48, 64, 16, 0, 8),
    };
}

// Byte counts cover all channels: 1764 bytes are 441 stereo or 882 mono S16 samples, and 7680
// bytes are 960 stereo S32 or 1920 mono F32 samples.
std::vector<Step> audioSequence() {
    const uint32_t S16 = AUDIO_FORMAT_S16, S32 = AUDIO_FORMAT_S32, F32 = AUDIO_FORMAT_F32;
    return {
        pcm("equal rates, the first work buffer", S16, CHANNEL_MODE_STEREO, 44100, 1764, CHANNEL_MODE_MONO_LEFT, 44100),
        pcm("44.1 to 48 kHz, set-up", S16, CHANNEL_MODE_MONO_LEFT, 44100, 1764, CHANNEL_MODE_MONO_LEFT, 48000),
        pcm("44.1 to 48 kHz, stream", S16, CHANNEL_MODE_MONO_LEFT, 44100, 1764, CHANNEL_MODE_MONO_LEFT, 48000),
        pcm("44.1 to 48 kHz, stream", S16, CHANNEL_MODE_MONO_LEFT, 44100, 1764, CHANNEL_MODE_MONO_LEFT, 48000),
        pcm("equal rates between, larger input", S32, CHANNEL_MODE_STEREO, 48000, 7680, CHANNEL_MODE_MONO_RIGHT, 48000),
        pcm("44.1 to 48 kHz, the stream goes on", S16, CHANNEL_MODE_MONO_LEFT, 44100, 1764, CHANNEL_MODE_MONO_LEFT,
            48000),
        pcm("more samples per call: a larger block", F32, CHANNEL_MODE_MONO_LEFT, 48000, 7680, CHANNEL_MODE_MONO_LEFT,
            8000),
        pcm("reduction, stream", F32, CHANNEL_MODE_MONO_LEFT, 48000, 7680, CHANNEL_MODE_MONO_LEFT, 8000),
        pcm("reduction, stream", F32, CHANNEL_MODE_MONO_LEFT, 48000, 7680, CHANNEL_MODE_MONO_LEFT, 8000),
        pcm("back to the first rates", S16, CHANNEL_MODE_MONO_LEFT, 44100, 1764, CHANNEL_MODE_MONO_LEFT, 48000),
        pcm("8 to 48 kHz, mono to stereo", S16, CHANNEL_MODE_MONO_RIGHT, 8000, 320, CHANNEL_MODE_STEREO, 48000),
        pcm("8 to 48 kHz, stream", S16, CHANNEL_MODE_MONO_RIGHT, 8000, 320, CHANNEL_MODE_STEREO, 48000),
    };
}

std::vector<Step> mixedSequence() {
    std::vector<Step> v = videoSequence(), a = audioSequence(), out;
    // Audio goes first in each pair. With 12 audio and 10 video steps the result has 22, and the
    // last two audio steps run back to back.
    for (size_t i = 0; i < v.size() || i < a.size(); ++i) {
        if (i < a.size()) out.push_back(a[i]);
        if (i < v.size()) out.push_back(v[i]);
    }
    return out;
}

}  // namespace sequences
