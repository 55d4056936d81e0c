#pragma once

#include <cstdint>

namespace vantrel {

// Stereo into and out of the converter's two channel states: frames
// interleaved pairs of in go to left and right; frames samples of left and
// right go interleaved to out, which may sit at any address.
using SplitStereo = void(const int16_t* in, int16_t* left, int16_t* right, uint32_t frames);
using MergeStereo = void(const int16_t* left, const int16_t* right, uint8_t* out, uint32_t frames);

SplitStereo splitStereo_c;
MergeStereo mergeStereo_c;
#if defined(__i386__) || defined(__x86_64__)
SplitStereo splitStereo_sse2;
MergeStereo mergeStereo_sse2;
#elif defined(__aarch64__)
SplitStereo splitStereo_neon;
MergeStereo mergeStereo_neon;
#endif

}  // namespace vantrel
