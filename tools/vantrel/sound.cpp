/*
 * Turns a path or an open input into a stream of whole sample frames, and writes such frames out
 * as WAV. openSound looks at the first 12 bytes: behind a RIFF WAVE header, readWavHeader walks
 * the chunks and leaves the input at the first data byte, from where WavSource decodes. Anything
 * else goes to libsndfile, which needs a regular file because it starts again from the beginning.
 * Speaker lists come out of the input's channel map and can be turned back into a mask for the
 * output. WavWriter puts out its header first with open-ended sizes, so finish() has to come after
 * the last write().
 */
#include "sound.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>

#include "common.h"

namespace tool {

namespace {

// The message in unconvertibleReason spells these two limits out as text, so a change here needs
// the same change there.
constexpr uint32_t kMinRate = 8000, kMaxRate = 192000;
// Used in both directions: as a data size in an input it means "up to the end", and WavWriter
// writes it as the placeholder that finish() replaces.
constexpr uint32_t kUnknownSize = 0xFFFFFFFFu;

// A WAV's fmt chunk, as far as the tool reads it itself.
struct WavFormat {
    uint16_t tag = 0;  // 1 integer PCM, 3 float; extensible resolved
    // blockAlign is the bytes of one frame over all channels, 6 for 24-bit stereo. Decoding takes
    // the sample width from blockAlign / channels; bits is only checked against that width and
    // shown to the user.
    uint32_t channels = 0, rate = 0, blockAlign = 0, bits = 0;
    uint32_t channelMask = 0;  // WAVE_FORMAT_EXTENSIBLE's speaker bits
};

// The speakers of a WAVE_FORMAT_EXTENSIBLE mask, lowest bit first; empty
// when the mask does not name one speaker per channel.
std::vector<Speaker> speakersOfMask(uint32_t mask, uint32_t channels) {
    // Indexed by the mask's bit number, so the order is that of the WAVE_FORMAT_EXTENSIBLE bits
    // and not that of the Speaker enum.
    static const Speaker kBits[] = {
        Speaker::FrontLeft,  Speaker::FrontRight, Speaker::FrontCentre,       Speaker::Lfe,
        Speaker::BackLeft,   Speaker::BackRight,  Speaker::FrontLeftOfCentre, Speaker::FrontRightOfCentre,
        Speaker::BackCentre, Speaker::SideLeft,   Speaker::SideRight};
    std::vector<Speaker> layout;
    // A bit above the table still adds an entry, Other, so that the channels after it keep their
    // places. Mask 0x3F gives FL FR FC LFE BL BR.
    for (uint32_t bit = 0; bit < 32; ++bit)
        if (mask & (1u << bit)) layout.push_back(bit < 11 ? kBits[bit] : Speaker::Other);
    // A mask of 0x3 on four channels names two speakers only. Rather than guess which channels
    // they are, the whole layout is dropped.
    if (layout.size() != channels) layout.clear();
    return layout;
}

// Decodes integer and float PCM straight from the input, front to back without seeking, which is
// what lets a WAV come through a pipe.
class WavSource : public SoundSource {
public:
    // Expects the input to stand at the first data byte and the format to have passed
    // readWavHeader: channels is not 0 and divides blockAlign, so the division below is exact.
    WavSource(std::unique_ptr<InputFile> in, const WavFormat& f, uint64_t dataBytes, bool sizeKnown)
        : in_(std::move(in)),
          bytesPer_(f.blockAlign / f.channels),
          blockAlign_(f.blockAlign),
          isFloat_(f.tag == 3),
          left_(dataBytes),
          sizeKnown_(sizeKnown) {
        channels_ = f.channels;
        rate_ = f.rate;
        formatName_ = "WAV";
        input_ = in_.get();
        shown_ = in_->shown();
        // The smallest layout that holds the samples: 1 and 2 bytes become S16, 3 and 4 bytes S32,
        // and both float widths F32. A 64-bit float is therefore named as such but delivered as
        // 32-bit.
        kind_ = isFloat_ ? SampleKind::F32 : bytesPer_ <= 2 ? SampleKind::S16 : SampleKind::S32;
        sampleName_ = isFloat_ ? std::to_string(bytesPer_ * 8) + "-bit float"
                               : std::to_string(f.bits) + "-bit " + (bytesPer_ == 1 ? "unsigned integer" : "integer");
        layout_ = speakersOfMask(f.channelMask, f.channels);
        // With a known size the count is what the header promises, 400 bytes of 16-bit stereo
        // being 100 frames, even if the input turns out shorter. Without one, a regular file's
        // remaining bytes give it, and a pipe leaves it at -1.
        if (sizeKnown_)
            frames_ = static_cast<int64_t>(dataBytes / blockAlign_);
        else if (in_->regular())
            frames_ = static_cast<int64_t>((in_->size() - in_->position()) / blockAlign_);
    }

    uint64_t read(void* to, uint64_t frames) override {
        uint64_t want = frames * blockAlign_;
        // Chunks may follow the samples, and reading past the data size would turn them into
        // sound.
        if (sizeKnown_) want = std::min(want, left_);
        raw_.resize(static_cast<size_t>(want));
        const size_t got = in_->read(raw_.data(), raw_.size());
        if (sizeKnown_) left_ -= got;
        // Only whole frames are converted and counted. Bytes of a split last frame are read but
        // never reach the caller.
        const uint64_t whole = got / blockAlign_;
        convert(to, whole * channels_);
        framesRead_ += whole;
        // The first end seen is the one reported; reads after it give 0.  A
        // data chunk that is all there but ends inside a sample frame gives
        // its whole frames, as sox and ffmpeg read it.
        if (shortReason_.empty() && (got < want || (sizeKnown_ && left_ == 0))) {
            // Take 16-bit stereo whose header promises 400 bytes, read in one go. If 202 arrive, 2
            // are left over and the reason is "inside sample frame 50"; if 200 arrive, it is "at
            // sample frame 50 of the 100". With an unknown size, an end between frames is the
            // normal end and gives no reason.
            if (got % blockAlign_ && !(sizeKnown_ && left_ == 0))
                shortReason_ = "ends inside sample frame " + std::to_string(framesRead_);
            else if (sizeKnown_ && left_ > 0)
                shortReason_ = "ends at sample frame " + std::to_string(framesRead_) + " of the " +
                               std::to_string(frames_) + " its header promises";
        }
        return whole;
    }

private:
    // Little-endian samples to the library's layouts, as libsndfile reads
    // them: 8-bit unsigned and 16-bit to 16-bit, 24-bit to the top of 32,
    // doubles rounded to float.
    void convert(void* to, uint64_t samples) {
        const uint8_t* p = raw_.data();
        if (kind_ == SampleKind::S16) {
            int16_t* out = static_cast<int16_t*>(to);
            // Unsigned 8-bit has its silence at 128, so 0 becomes -32768, 128 becomes 0 and 255
            // becomes 32512.
            for (uint64_t i = 0; i < samples; ++i, p += bytesPer_)
                out[i] = bytesPer_ == 1 ? static_cast<int16_t>((p[0] - 128) * 256) : static_cast<int16_t>(le16(p));
        } else if (kind_ == SampleKind::S32) {
            int32_t* out = static_cast<int32_t*>(to);
            // The three bytes of a 24-bit sample go to bits 8 to 31, which puts its sign bit at
            // the top: 0x800000 becomes the lowest int32_t and 1 becomes 256. The shifts are done
            // unsigned, so the top byte does not overflow a signed int.
            for (uint64_t i = 0; i < samples; ++i, p += bytesPer_)
                out[i] = static_cast<int32_t>(bytesPer_ == 3 ? (static_cast<uint32_t>(p[0]) << 8 |
                                                                static_cast<uint32_t>(p[1]) << 16 |
                                                                static_cast<uint32_t>(p[2]) << 24)
                                                             : le32(p));
        } else {
            float* out = static_cast<float*>(to);
            for (uint64_t i = 0; i < samples; ++i, p += bytesPer_) {
                if (bytesPer_ == 4) {
                    const uint32_t bits = le32(p);
                    // Copied as bits, since p need not be aligned for a float and a cast of the
                    // pointer would break the aliasing rules.
                    std::memcpy(&out[i], &bits, 4);
                } else {
                    const uint64_t bits = le32(p) | static_cast<uint64_t>(le32(p + 4)) << 32;
                    double d;
                    std::memcpy(&d, &bits, 8);
                    out[i] = static_cast<float>(d);
                }
            }
        }
    }

    std::unique_ptr<InputFile> in_;
    uint32_t bytesPer_, blockAlign_;
    bool isFloat_;
    // Data bytes the header still promises. Counted down only when sizeKnown_ is set, and
    // meaningless otherwise.
    uint64_t left_;
    bool sizeKnown_;
    uint64_t framesRead_ = 0;
    // The input's bytes before conversion. A member, so that its memory is reused from one read to
    // the next.
    std::vector<uint8_t> raw_;
};

std::string libsndfileSampleName(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8: return "8-bit signed integer";
    case SF_FORMAT_PCM_U8: return "8-bit unsigned integer";
    case SF_FORMAT_PCM_16: return "16-bit integer";
    case SF_FORMAT_PCM_24: return "24-bit integer";
    case SF_FORMAT_PCM_32: return "32-bit integer";
    case SF_FORMAT_FLOAT: return "32-bit float";
    case SF_FORMAT_DOUBLE: return "64-bit float";
    default: return "encoded (read as 16-bit)";
    }
}

// libsndfile has two names each for left, right and centre, which fall together here. Positions
// the downmix does not tell apart become Other, so the layout keeps one entry per channel.
Speaker speakerOfMap(int m) {
    switch (m) {
    case SF_CHANNEL_MAP_LEFT:
    case SF_CHANNEL_MAP_FRONT_LEFT: return Speaker::FrontLeft;
    case SF_CHANNEL_MAP_RIGHT:
    case SF_CHANNEL_MAP_FRONT_RIGHT: return Speaker::FrontRight;
    case SF_CHANNEL_MAP_CENTER:
    case SF_CHANNEL_MAP_FRONT_CENTER: return Speaker::FrontCentre;
    case SF_CHANNEL_MAP_LFE: return Speaker::Lfe;
    case SF_CHANNEL_MAP_REAR_LEFT: return Speaker::BackLeft;
    case SF_CHANNEL_MAP_REAR_RIGHT: return Speaker::BackRight;
    case SF_CHANNEL_MAP_REAR_CENTER: return Speaker::BackCentre;
    case SF_CHANNEL_MAP_SIDE_LEFT: return Speaker::SideLeft;
    case SF_CHANNEL_MAP_SIDE_RIGHT: return Speaker::SideRight;
    case SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER: return Speaker::FrontLeftOfCentre;
    case SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER: return Speaker::FrontRightOfCentre;
    default: return Speaker::Other;
    }
}

// Reads through libsndfile whatever WavSource does not take. It leaves shortReason() empty and
// fails outright on a read error instead.
class SndfileSource : public SoundSource {
public:
    SndfileSource(std::unique_ptr<InputFile> in) : in_(std::move(in)) {
        input_ = in_.get();
        shown_ = in_->shown();
        const int fd = in_->rewoundDescriptor();
        SF_INFO info;
        // libsndfile wants the format field to be 0 when it opens a file for reading, unless the
        // file is headerless.
        std::memset(&info, 0, sizeof info);
        // SF_FALSE leaves the descriptor with in_, which goes on owning it; otherwise sf_close
        // would close it as well.
        if (fd >= 0) file_ = sf_open_fd(fd, SFM_READ, &info, SF_FALSE);
        if (!file_) failure(shown_ + " is not a sound file that can be read (WAV, or a format libsndfile reads)");
        channels_ = info.channels > 0 ? static_cast<uint32_t>(info.channels) : 0;
        rate_ = info.samplerate > 0 ? static_cast<uint32_t>(info.samplerate) : 0;
        frames_ = info.frames >= 0 ? info.frames : -1;
        // Picks the layout that loses nothing for 24-bit and 32-bit integers. 8-bit, 16-bit and
        // all encoded formats are read as 16-bit, while doubles are narrowed to float.
        switch (info.format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_24:
        case SF_FORMAT_PCM_32: kind_ = SampleKind::S32; break;
        case SF_FORMAT_FLOAT:
        case SF_FORMAT_DOUBLE: kind_ = SampleKind::F32; break;
        default: kind_ = SampleKind::S16; break;
        }
        sampleName_ = libsndfileSampleName(info.format);
        SF_FORMAT_INFO major;
        std::memset(&major, 0, sizeof major);
        major.format = info.format & SF_FORMAT_TYPEMASK;
        sf_command(file_, SFC_GET_FORMAT_INFO, &major, sizeof major);
        formatName_ = major.name ? major.name : "sound";
        std::vector<int> map(channels_);
        // Without SF_TRUE the map holds no speakers from the file, and the layout stays empty,
        // which callers read as "no channel map".
        if (channels_ && sf_command(file_, SFC_GET_CHANNEL_MAP_INFO, map.data(),
                                    static_cast<int>(map.size() * sizeof(int))) == SF_TRUE) {
            for (int m : map) layout_.push_back(speakerOfMap(m));
        }
    }
    ~SndfileSource() override {
        // Runs before the members are destroyed, so the descriptor of in_ is still open while
        // libsndfile closes its side.
        if (file_) sf_close(file_);
    }

    uint64_t read(void* to, uint64_t frames) override {
        sf_count_t got = 0;
        const sf_count_t n = static_cast<sf_count_t>(frames);
        if (kind_ == SampleKind::S16)
            got = sf_readf_short(file_, static_cast<short*>(to), n);
        else if (kind_ == SampleKind::S32)
            got = sf_readf_int(file_, static_cast<int*>(to), n);
        else
            got = sf_readf_float(file_, static_cast<float*>(to), n);
        if (sf_error(file_) != SF_ERR_NO_ERROR) failure("cannot read " + shown_ + ": the file is damaged");
        return got > 0 ? static_cast<uint64_t>(got) : 0;
    }

private:
    std::unique_ptr<InputFile> in_;
    SNDFILE* file_ = nullptr;
};

// Reads a RIFF WAVE header up to the start of its data.  False: a WAV the
// tool does not decode itself (the caller hands regular files to
// libsndfile).
bool readWavHeader(InputFile& in, WavFormat* f, uint64_t* dataBytes, bool* sizeKnown) {
    const std::string notSound = in.shown() + " is not a sound file that can be read";
    bool haveFormat = false;
    // Walks chunk by chunk, with the input already past "RIFF", the size and "WAVE". It ends at
    // the data chunk, at an encoding the tool does not decode, or in a failure; other chunks are
    // skipped.
    for (;;) {
        uint8_t chunk[8];
        if (in.read(chunk, 8) != 8) failure(notSound + " (its WAV header is truncated)");
        const uint32_t size = le32(chunk + 4);
        if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) failure(notSound + " (no fmt chunk before its data)");
            *sizeKnown = size != 0 && size != kUnknownSize;
            *dataBytes = size;
            return true;
        }
        if (std::memcmp(chunk, "fmt ", 4) != 0) {
            if (!in.skip(size + (size & 1))) failure(notSound + " (its WAV header is truncated)");
            continue;
        }
        if (size < 16 || size > 4096) failure(notSound + " (a bad fmt chunk)");
        // RIFF pads a chunk of odd size with one byte that its size does not count. Reading it
        // here keeps the next chunk header in place.
        std::vector<uint8_t> fmt(size + (size & 1));
        if (in.read(fmt.data(), fmt.size()) != fmt.size()) failure(notSound + " (its WAV header is truncated)");
        f->tag = le16(&fmt[0]);
        f->channels = le16(&fmt[2]);
        f->rate = le32(&fmt[4]);
        f->blockAlign = le16(&fmt[12]);
        f->bits = le16(&fmt[14]);
        // WAVE_FORMAT_EXTENSIBLE: the sub-format GUID starts with the tag.
        if (f->tag == 0xFFFE && size >= 40) {
            f->channelMask = le32(&fmt[20]);
            f->tag = le16(&fmt[24]);
        }
        haveFormat = true;
        // WavSource divides by channels and by blockAlign, so zeros and an uneven split are turned
        // away here.
        if (f->channels == 0 || f->blockAlign == 0 || f->blockAlign % f->channels || f->rate == 0)
            failure(notSound + " (a bad fmt chunk)");
        const uint32_t bytes = f->blockAlign / f->channels;
        // Bits may be fewer than the bytes hold, such as 20 in 3 bytes, but not more. Other tags
        // and widths return false with f->tag set, which openSound uses in its message for pipes.
        const bool pcm = f->tag == 1 && bytes >= 1 && bytes <= 4 && f->bits <= bytes * 8 && f->bits > 0;
        const bool floats = f->tag == 3 && (bytes == 4 || bytes == 8);
        if (!pcm && !floats) return false;
    }
}

}  // namespace

uint32_t bytesPerSample(SampleKind k) { return k == SampleKind::S16 ? 2 : 4; }

std::unique_ptr<SoundSource> openSound(const std::string& path) { return openSound(std::make_unique<InputFile>(path)); }

std::unique_ptr<SoundSource> openSound(std::unique_ptr<InputFile> in) {
    uint8_t head[12];
    const size_t got = in->read(head, sizeof head);
    if (got == 0) failure(in->shown() + " is empty, not a sound file");
    // Fewer than 12 bytes cannot be a WAV header. When it matches, the input stands at the first
    // chunk, where readWavHeader expects it.
    const bool riff = got == 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0;
    if (riff) {
        WavFormat f;
        uint64_t dataBytes = 0;
        bool sizeKnown = false;
        if (readWavHeader(*in, &f, &dataBytes, &sizeKnown))
            return std::make_unique<WavSource>(std::move(in), f, dataBytes, sizeKnown);
        if (!in->regular())
            failure(in->shown() + ": WAV format tag " + std::to_string(f.tag) +
                    " is read from a file only; through a pipe the tool takes integer and float PCM");
    } else if (!in->regular()) {
        failure(in->shown() + " is not a WAV stream; other sound formats are read from files only");
    }
    // Reached by regular files only, since both branches above fail for a stream; SndfileSource
    // rewinds over the header bytes read so far.
    return std::make_unique<SndfileSource>(std::move(in));
}

std::string layoutName(const std::vector<Speaker>& layout) {
    if (layout.empty()) return "no channel map";
    // In the order of the Speaker enum, which indexes it. A new speaker needs an entry here and in
    // maskOfSpeakers.
    static const char* const kNames[] = {"FL", "FR", "FC", "LFE", "BL", "BR", "BC", "SL", "SR", "FLC", "FRC", "?"};
    std::string text;
    for (Speaker s : layout) text += std::string(text.empty() ? "" : " ") + kNames[static_cast<int>(s)];
    return text;
}

std::string unconvertibleReason(uint32_t channels, uint32_t rate) {
    if (channels < 1 || channels > kMaxChannels)
        return "it has " + std::to_string(channels) + " channels; the tool takes 1 to " + std::to_string(kMaxChannels) +
               " (more than 2 mixed down to stereo unless kept)";
    if (rate < kMinRate || rate > kMaxRate)
        return "it is at " + std::to_string(rate) + " Hz; the tool converts from 8000 to 192000 Hz";
    return std::string();
}

// The speaker bits of a WAVE_FORMAT_EXTENSIBLE mask; 0 (no map) when the
// layout names a speaker twice, one it has no bit for, or is missing.
uint32_t maskOfSpeakers(const std::vector<Speaker>& layout, uint32_t channels) {
    // The mask bit of each Speaker, in the enum's order: BackCentre is bit 8, while the two
    // of-centre speakers at the enum's end are bits 6 and 7.
    static const int kBit[] = {0, 1, 2, 3, 4, 5, 8, 9, 10, 6, 7, -1};
    if (layout.size() != channels) return 0;
    uint32_t mask = 0;
    // Starting at -1 lets bit 0 pass and refuses Other, whose bit is -1. Side speakers before back
    // ones fail too: SR is bit 10 and the BL after it bit 4.
    int last = -1;
    for (Speaker s : layout) {
        const int bit = kBit[static_cast<int>(s)];
        // The mask's order is the channels' order: each bit above the last.
        if (bit <= last) return 0;
        mask |= 1u << bit;
        last = bit;
    }
    return mask;
}

uint32_t defaultMask(uint32_t channels) {
    // Mono, stereo, 2.1, quad, 4.1, 5.1, 6.1, 7.1 (the speakers' usual sets).
    static const uint32_t kMasks[] = {0x4, 0x3, 0xB, 0x33, 0x3B, 0x3F, 0x13F, 0x63F};
    return channels >= 1 && channels <= 8 ? kMasks[channels - 1] : 0;
}

namespace {

// {xxxxxxxx-0000-0010-8000-00AA00389B71}: the sub-format GUIDs of PCM and float.
void putSubFormat(uint8_t* at, uint16_t tag) {
    static const uint8_t kTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                      0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    put16(at, tag);
    std::memcpy(at + 2, kTail, sizeof kTail);
}

}  // namespace

WavWriter::WavWriter(OutputFile& out, uint32_t rate, uint32_t channels, bool floatSamples, uint32_t channelMask)
    : out_(out), channels_(channels), bytesPerSample_(floatSamples ? 4 : 2) {
    // 16-bit mono and stereo: the plain 44-byte header.  Float takes
    // WAVE_FORMAT_IEEE_FLOAT with the fact chunk non-PCM data needs, and
    // more than two channels WAVE_FORMAT_EXTENSIBLE with their speaker mask.
    const bool extensible = channels > 2;
    const uint16_t tag = floatSamples ? 3 : 1;
    const uint32_t fmtSize = extensible ? 40 : floatSamples ? 18 : 16;
    // 80 bytes is exactly the longest header: 12 for RIFF, 48 for an extensible fmt chunk, 12 for
    // fact and 8 for the data chunk's start. Another field needs a larger array.
    uint8_t h[80] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
    // The sizes say "up to the end" until finish() knows them.
    put32(h + 4, kUnknownSize);
    put32(h + 16, fmtSize);
    put16(h + 20, extensible ? 0xFFFE : tag);
    put16(h + 22, channels);
    put32(h + 24, rate);
    put32(h + 28, rate * channels * bytesPerSample_);
    put16(h + 32, channels * bytesPerSample_);
    put16(h + 34, bytesPerSample_ * 8);
    size_t at = 36;
    if (fmtSize > 16) {
        // The bytes that follow cbSize itself: 0 for plain float, 22 for the extensible fields.
        put16(h + at, fmtSize - 18);  // cbSize
        at += 2;
    }
    if (extensible) {
        put16(h + at, bytesPerSample_ * 8);  // valid bits
        put32(h + at + 2, channelMask);
        putSubFormat(h + at + 6, tag);
        at += 22;
    }
    if (floatSamples) {
        std::memcpy(h + at, "fact", 4);
        put32(h + at + 4, 4);
        factAt_ = at + 8;
        put32(h + factAt_, kUnknownSize);
        at += 12;
    }
    std::memcpy(h + at, "data", 4);
    put32(h + at + 4, kUnknownSize);
    dataAt_ = at + 4;
    out_.write(h, at + 8);
}

void WavWriter::write(const void* samples, uint64_t frames) {
    const size_t bytes = static_cast<size_t>(frames * channels_ * bytesPerSample_);
    // Little-endian samples on a little-endian host: as they are.
    out_.write(samples, bytes);
    dataBytes_ += bytes;
}

// The RIFF size is the larger of the sizes to be written, so it alone is tested. Reaching
// kUnknownSize itself counts as too long, because that value would read as "up to the end".
bool WavWriter::tooLong() const { return dataBytes_ + dataAt_ - 4 >= kUnknownSize; }

void WavWriter::finish() {
    if (tooLong()) return;  // left "to the end"
    uint8_t riff[4], data[4], fact[4];
    // The RIFF size leaves out its own first 8 bytes. With the plain header dataAt_ is 40, so 100
    // data bytes give 136, in a file of 144.
    put32(riff, static_cast<uint32_t>(dataAt_ - 4 + dataBytes_));
    put32(data, static_cast<uint32_t>(dataBytes_));
    put32(fact, static_cast<uint32_t>(dataBytes_ / (channels_ * bytesPerSample_)));
    // The first patch tells whether the output can go back at all; if not, the open-ended sizes
    // stay. factAt_ is 0 when there is no fact chunk, and its count is in frames, not samples.
    if (!out_.patch(4, riff, 4)) return;
    if (factAt_) out_.patch(factAt_, fact, 4);
    out_.patch(dataAt_, data, 4);
}

}  // namespace tool
