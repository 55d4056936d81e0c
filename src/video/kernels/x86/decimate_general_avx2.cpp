// AVX2 row of the fast downscaler at any step, through its plane's column
// plan.  Every output is the scalar reference's byte.
#if defined(__i386__) || defined(__x86_64__)

#include <immintrin.h>

#include <cstddef>

#include "video/kernels/decimate_kernels.h"
#include "video/kernels/decimate_plan_rows.h"

namespace vantrel {

namespace {

// One chunk's outputs from kWindows windows at s, two windows to a 32-byte
// load: pshufb works within 128-bit lanes, each lane a window with its own
// shuffle (the plan's shuffles of a chunk lie window after window).  Every
// output comes from exactly one window, the others give zero: the chunk's
// outputs are the OR of the two lanes and, with an odd number of windows,
// of the last window's.  With a second sample, each window holds the
// rounded means of its bytes and those halfStep on: pavgb is the rule's
// (a + b + 1) >> 1.
// A chunk's shuffles: two windows to a register, and the last alone when
// there is an odd number of them.
template <int kWindows>
struct Shuffles {
    __m256i pairs[kWindows / 2 > 0 ? kWindows / 2 : 1];
    __m128i last;
};

template <int kWindows>
inline Shuffles<kWindows> shufflesAt(const uint8_t* masks) {
    Shuffles<kWindows> m;
#pragma GCC unroll 8
    for (int q = 0; q < kWindows / 2; ++q)
        m.pairs[q] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(masks + 32 * q));
    m.last = kWindows & 1 ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(masks + 16 * (kWindows - 1)))
                          : _mm_setzero_si128();
    return m;
}

template <int kWindows, bool kPair>
inline __m256i windowPairs(const uint8_t* s, size_t halfStep, const Shuffles<kWindows>& m) {
    __m256i both = _mm256_setzero_si256();
#pragma GCC unroll 8
    for (int q = 0; q < kWindows / 2; ++q) {
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 32 * q));
        if (kPair) v = _mm256_avg_epu8(v, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + halfStep + 32 * q)));
        both = _mm256_or_si256(both, _mm256_shuffle_epi8(v, m.pairs[q]));
    }
    return both;
}

template <int kWindows, bool kPair>
inline __m128i lastWindow(const uint8_t* s, size_t halfStep, const Shuffles<kWindows>& m) {
    const size_t last = 16 * (kWindows - 1);
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + last));
    if (kPair) v = _mm_avg_epu8(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + halfStep + last)));
    return _mm_shuffle_epi8(v, m.last);
}

template <int kWindows, bool kPair>
inline __m128i chunk(const uint8_t* s, size_t halfStep, const Shuffles<kWindows>& m) {
    __m128i out = _mm_setzero_si128();
    if (kWindows >= 2) {
        const __m256i both = windowPairs<kWindows, kPair>(s, halfStep, m);
        out = _mm_or_si128(_mm256_castsi256_si128(both), _mm256_extracti128_si256(both, 1));
    }
    if (kWindows & 1) out = _mm_or_si128(out, lastWindow<kWindows, kPair>(s, halfStep, m));
    return out;
}

// Chunks a and b, the next one, as one 32-byte store: the lanes of both
// regrouped, a's in the low half.
template <int kWindows, bool kPair>
inline __m256i chunkPair(const uint8_t* a, const uint8_t* b, size_t halfStep, const Shuffles<kWindows>& ma,
                         const Shuffles<kWindows>& mb) {
    __m256i out = _mm256_setzero_si256();
    if (kWindows >= 2) {
        const __m256i x = windowPairs<kWindows, kPair>(a, halfStep, ma);
        const __m256i y = windowPairs<kWindows, kPair>(b, halfStep, mb);
        out = _mm256_or_si256(_mm256_permute2x128_si256(x, y, 0x20), _mm256_permute2x128_si256(x, y, 0x31));
    }
    if (kWindows & 1) {
        // Locals first: clang's insert is a macro, and the template's
        // arguments would split its own.
        const __m128i lastA = lastWindow<kWindows, kPair>(a, halfStep, ma);
        const __m128i lastB = lastWindow<kWindows, kPair>(b, halfStep, mb);
        out = _mm256_or_si256(out, _mm256_inserti128_si256(_mm256_castsi128_si256(lastA), lastB, 1));
    }
    return out;
}

template <int kWindows, bool kPair>
inline void chunks(uint8_t* dst, const uint8_t* srcRow, int32_t columns, const DecimatePlan& plan) {
    // Locals, not the plan's fields: the stores could change those as far
    // as the compiler knows.
    const size_t halfStep = static_cast<size_t>(plan.halfStep);
    const int32_t full = plan.chunks, repeats = plan.repeats;
    const uint32_t* const first = plan.first;
    const uint8_t* const masks = plan.masks;
    constexpr size_t kMaskBytes = 16 * kWindows;
    int32_t c = 0;
    if (repeats >= 2) {
        // The leading chunks of a step that repeats every sixteen outputs:
        // one set of shuffles, kept in registers.
        const Shuffles<kWindows> m = shufflesAt<kWindows>(masks);
        const size_t advance = plan.advance;
        const uint8_t* s = srcRow;
        for (; c + 2 <= repeats; c += 2, s += 2 * advance)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 16 * size_t(c)),
                                chunkPair<kWindows, kPair>(s, s + advance, halfStep, m, m));
    }
    for (; c + 2 <= full; c += 2)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 16 * size_t(c)),
                            chunkPair<kWindows, kPair>(srcRow + first[c], srcRow + first[c + 1], halfStep,
                                                       shufflesAt<kWindows>(masks + kMaskBytes * c),
                                                       shufflesAt<kWindows>(masks + kMaskBytes * (c + 1))));
    if (c < full) {
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(dst + 16 * size_t(c)),
            chunk<kWindows, kPair>(srcRow + first[c], halfStep, shufflesAt<kWindows>(masks + kMaskBytes * c)));
        ++c;
    }
    if (plan.lastChunk)
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(dst + columns - 16),
            chunk<kWindows, kPair>(srcRow + first[c], halfStep, shufflesAt<kWindows>(masks + kMaskBytes * c)));
}

// This set's chunk loop, as decimateRowByPlan takes it.
struct Chunks {
    template <int kWindows, bool kPair>
    static void run(uint8_t* dst, const uint8_t* srcRow, int32_t columns, const DecimatePlan& plan) {
        chunks<kWindows, kPair>(dst, srcRow, columns, plan);
    }
};

}  // namespace

void decimateRow_avx2(uint8_t* dst, const uint8_t* srcRow, int32_t columns, const DecimatePlan& plan) {
    decimateRowByPlan<Chunks>(dst, srcRow, columns, plan);
}

void decimatePlane_avx2(const DecimateRows& rows, const DecimatePlan& plan) {
    if (decimateStepHasRow(plan.stepFixed, plan.halfStep))
        decimatePlaneFixed_avx2(rows, plan);
    else
        decimatePlaneByPlan<Chunks>(rows, plan);
}

}  // namespace vantrel

#endif
