#pragma once

#include <cstdint>

namespace vantrel {

// The first two stages of an audio call, on the engine's work buffer: sample
// format to 16 bits, then the channel layout, both in place.
uint32_t bytesPerSample(uint32_t format);
uint32_t channelCount(uint32_t mode);

// Halves *length: every 32-bit sample of buffer becomes a 16-bit one.
int32_t convertSampleFormat(uint8_t* buffer, uint32_t capacity, uint32_t* length, uint32_t inputFormat,
                            uint32_t outputFormat);
// Halves *length (stereo to one channel) or doubles it (one channel to
// stereo); between the two single-channel codes nothing moves.
int32_t convertChannels(uint8_t* buffer, uint32_t capacity, uint32_t* length, uint32_t inputMode, uint32_t outputMode);

}  // namespace vantrel
