// Sound in and out.  WAV is read by the tool itself, front to back in one
// pass, so that it comes through pipes and its data size may be unknown (0
// or 0xFFFFFFFF: up to the end of the stream, as streaming writers leave
// it).  Other formats, and WAV encodings other than integer and float PCM,
// are read from regular files through libsndfile.  The output is 16-bit
// or float WAV, its header patched with the sizes at the end where the output can
// seek, and left at "up to the end" where it cannot.
#ifndef VANTREL_TOOL_SOUND_H
#define VANTREL_TOOL_SOUND_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "input_file.h"
#include "output_file.h"

namespace tool {

// The sample layouts the library takes; every input is read as one of them.
enum class SampleKind { S16, S32, F32 };
uint32_t bytesPerSample(SampleKind k);

// Where a channel plays, as far as the downmix tells them apart.
enum class Speaker {
    FrontLeft,
    FrontRight,
    FrontCentre,
    Lfe,
    BackLeft,
    BackRight,
    BackCentre,
    SideLeft,
    SideRight,
    FrontLeftOfCentre,
    FrontRightOfCentre,
    Other
};

// The most channels the tool takes.
constexpr uint32_t kMaxChannels = 8;

class SoundSource {
public:
    virtual ~SoundSource() = default;
    uint32_t channels() const { return channels_; }
    uint32_t rate() const { return rate_; }
    SampleKind kind() const { return kind_; }
    // "WAV", or libsndfile's name of the format.
    const std::string& formatName() const { return formatName_; }
    // "16-bit integer", "32-bit float", ...
    const std::string& sampleName() const { return sampleName_; }
    // The frames the input holds or promises; -1 when unknown.
    int64_t frames() const { return frames_; }
    // Each channel's speaker, from the file's channel map; empty without one.
    const std::vector<Speaker>& layout() const { return layout_; }
    const std::string& shown() const { return shown_; }
    const InputFile& input() const { return *input_; }

    // Reads up to `frames` whole sample frames in kind() layout; fewer only
    // at the end.  After the end, shortReason() is non-empty when the input
    // ended before what its header promised or inside a sample frame.
    virtual uint64_t read(void* to, uint64_t frames) = 0;
    const std::string& shortReason() const { return shortReason_; }

protected:
    uint32_t channels_ = 0, rate_ = 0;
    SampleKind kind_ = SampleKind::S16;
    const InputFile* input_ = nullptr;
    std::string formatName_, sampleName_, shown_;
    int64_t frames_ = -1;
    std::vector<Speaker> layout_;
    std::string shortReason_;
};

// "5.1 (FL FR FC LFE BL BR)", or "no channel map".
std::string layoutName(const std::vector<Speaker>& layout);

// Opens a sound input (failing with one line when it is none).
std::unique_ptr<SoundSource> openSound(const std::string& path);
std::unique_ptr<SoundSource> openSound(std::unique_ptr<InputFile> in);

// Why the tool cannot convert such a sound, in the words of both audio and
// info; empty when it can.
std::string unconvertibleReason(uint32_t channels, uint32_t rate);

// A speaker mask for a WAV header: the layout's own, or 0 when it has none
// that a mask can state; defaultMask gives the usual one for a count.
uint32_t maskOfSpeakers(const std::vector<Speaker>& layout, uint32_t channels);
uint32_t defaultMask(uint32_t channels);

class WavWriter {
public:
    // 16-bit integer or 32-bit float samples; the mask is written for more
    // than two channels.
    WavWriter(OutputFile& out, uint32_t rate, uint32_t channels, bool floatSamples = false, uint32_t channelMask = 0);
    void write(const void* samples, uint64_t frames);
    // Puts the sizes into the header where the output allows.
    void finish();
    // Whether the samples are more than a WAV header's 32-bit sizes can
    // state, which finish() then leaves at "up to the end".
    bool tooLong() const;

private:
    OutputFile& out_;
    uint32_t channels_, bytesPerSample_;
    size_t factAt_ = 0, dataAt_ = 40;  // offsets of the fact count and the data size
    uint64_t dataBytes_ = 0;
};

}  // namespace tool

#endif
