#pragma once

#include <cstdint>
#include <tuple>

#include "platform/cpu.h"
#include "platform/kernel_registry.h"

namespace vantrel {

// Where one output of the high-quality stream filter reads: the window
// index of its row's first tap, and the row.
struct StreamTap {
    uint32_t start;
    uint32_t row;
};

// The high-quality filter: for each of count taps, the dot product of row
// taps[k].row with the window from taps[k].start, as out[k] = H + ((L + 2^(s
// - 1)) >> s), s = loShift, where H sums hi[t] * x[t] and L sums lo[t] *
// x[t] over the row's rowLength taps (a multiple of 16; rows are 32-byte
// aligned).  The set-up bounds every partial sum of H and L within 32 bits,
// so integer sums in any order give the same value: the variants differ
// only in speed.
using StreamFilter = void(const int16_t* window, const int16_t* hi, const int16_t* lo, uint32_t rowLength,
                          uint32_t loShift, const StreamTap* taps, uint32_t count, int32_t* out);

// The interpolated quality's filter, the seven exports' rule on a row of
// coefficients laid out in window order (rowLength, a multiple of 16; rows
// 32-byte aligned): every product rounded on its own, (c x + 8192) >> 14,
// the terms summed, then saturate((((sum >> 2) * gain) + 4096) >> 13).  The
// terms are at most 2^16 and a row has fewer than 512, so the sums stay far
// inside 32 bits in any order.
using StreamWingFilter = void(const int16_t* window, const int16_t* rows, uint32_t rowLength, int32_t gain,
                              const StreamTap* taps, uint32_t count, int16_t* out);

// Interleaved 16-bit frames into channel windows and back: split writes
// channel c of frames frames of in to dst[c]; merge16 writes src[c][k] as
// the 16-bit sample c of frame k at out (any address, little-endian).
using StreamSplit = void(const int16_t* in, uint32_t channels, uint32_t frames, int16_t* const* dst);
using StreamMerge16 = void(const int16_t* const* src, uint32_t channels, uint32_t frames, uint8_t* out);
// The high-quality filter's Q14 values as 16-bit samples at out (any
// address): saturate((v + 8192) >> 14).  The set-up keeps every value 2^14
// below the 32-bit limit, so the add cannot wrap.
using StreamFinish16 = void(const int32_t* values, uint32_t count, uint8_t* out);

// The kernels one audio stream runs, chosen once when it is created.
struct StreamKernels {
    StreamFilter* filter = nullptr;
    StreamSplit* split = nullptr;
    StreamMerge16* merge16 = nullptr;
    StreamFinish16* finish16 = nullptr;
    StreamWingFilter* wingFilter = nullptr;

    static constexpr auto kSlots =
        std::make_tuple(&StreamKernels::filter, &StreamKernels::split, &StreamKernels::merge16,
                        &StreamKernels::finish16, &StreamKernels::wingFilter);
    static constexpr const char* kSlotNames[] = {"filter", "split", "merge16", "finish16", "wingFilter"};
};

StreamFilter streamFilter_c;
StreamSplit streamSplit_c;
StreamMerge16 streamMerge16_c;
StreamFinish16 streamFinish16_c;
StreamWingFilter streamWingFilter_c;
#if defined(__i386__) || defined(__x86_64__)
StreamWingFilter streamWingFilter_sse2, streamWingFilter_avx2;
StreamFilter streamFilter_sse2, streamFilter_avx2;
StreamSplit streamSplit_sse2;
StreamMerge16 streamMerge16_sse2;
StreamFinish16 streamFinish16_sse2;
#elif defined(__aarch64__)
StreamWingFilter streamWingFilter_neon;
StreamFilter streamFilter_neon;
StreamSplit streamSplit_neon;
StreamMerge16 streamMerge16_neon;
StreamFinish16 streamFinish16_neon;
#endif

// The stream's ladder, slowest first: each level sets what it improves on
// the levels below it.  Tests, fuzz targets and benchmarks go through it.
// No AVX-512 level yet: its filter waits for a machine that runs it to
// prove it against the reference (until then AVX-512 processors take AVX2's).
inline constexpr KernelLevel<StreamKernels> STREAM_KERNEL_LEVELS[] = {
    {"scalar", 0,
     [] {
         KernelAdds<StreamKernels> k;
         k.set(&StreamKernels::filter, streamFilter_c);
         k.set(&StreamKernels::split, streamSplit_c);
         k.set(&StreamKernels::merge16, streamMerge16_c);
         k.set(&StreamKernels::finish16, streamFinish16_c);
         k.set(&StreamKernels::wingFilter, streamWingFilter_c);
         return k;
     }()},
#if defined(__i386__) || defined(__x86_64__)
    {"sse2", CPU_SSE2,
     [] {
         KernelAdds<StreamKernels> k;
         k.set(&StreamKernels::filter, streamFilter_sse2);
         k.set(&StreamKernels::split, streamSplit_sse2);
         k.set(&StreamKernels::merge16, streamMerge16_sse2);
         k.set(&StreamKernels::finish16, streamFinish16_sse2);
         k.set(&StreamKernels::wingFilter, streamWingFilter_sse2);
         return k;
     }()},
    {"avx2", CPU_SSE2 | CPU_AVX2,
     [] {
         KernelAdds<StreamKernels> k;
         k.set(&StreamKernels::filter, streamFilter_avx2);
         k.set(&StreamKernels::wingFilter, streamWingFilter_avx2);
         return k;
     }()},
#elif defined(__aarch64__)
    {"neon", CPU_NEON,
     [] {
         KernelAdds<StreamKernels> k;
         k.set(&StreamKernels::filter, streamFilter_neon);
         k.set(&StreamKernels::split, streamSplit_neon);
         k.set(&StreamKernels::merge16, streamMerge16_neon);
         k.set(&StreamKernels::finish16, streamFinish16_neon);
         k.set(&StreamKernels::wingFilter, streamWingFilter_neon);
         return k;
     }()},
#endif
};
static_assert(groundedLadder(STREAM_KERNEL_LEVELS), "the scalar level sets every slot, every other improves one");

// Every level whose instructions are all in cpuFlags, bottom up.
StreamKernels selectStreamKernels(uint32_t cpuFlags);
// The same with the level that gave each slot, for benchmarks and reports.
KernelChoice<StreamKernels> describeStreamKernels(uint32_t cpuFlags);

// The last step of the interpolated quality's output, shared by the
// variants: static, so each kernel's file keeps a copy built with its own
// instruction set.
static inline int16_t streamWingFinish(int32_t sum, int32_t gain) {
    // |sum >> 2| * gain within 31 bits, as the seven exports' converter has it.
    const int32_t v = (((sum >> 2) * gain) + 4096) >> 13;
    return static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
}

}  // namespace vantrel
