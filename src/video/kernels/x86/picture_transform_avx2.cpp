// AVX2 rotation and repack kernels: the SSE2 transposes with two source
// rows a register (one a lane, 8 or 4 rows apart), so each round does
// twice the work and a lane ends as one half of a destination row; reversed
// rows by byte shuffles and a lane swap; means by pavgb and by pmaddubsw
// pair sums.  Edges go to the scalar references.
#include <immintrin.h>

#include "video/kernels/picture_kernels.h"
#include "video/kernels/transpose_blocks.h"

namespace vantrel {

namespace {

struct Unpack8 {
    static __m256i lo(__m256i a, __m256i b) { return _mm256_unpacklo_epi8(a, b); }
    static __m256i hi(__m256i a, __m256i b) { return _mm256_unpackhi_epi8(a, b); }
};
struct Unpack16 {
    static __m256i lo(__m256i a, __m256i b) { return _mm256_unpacklo_epi16(a, b); }
    static __m256i hi(__m256i a, __m256i b) { return _mm256_unpackhi_epi16(a, b); }
};
struct Unpack32 {
    static __m256i lo(__m256i a, __m256i b) { return _mm256_unpacklo_epi32(a, b); }
    static __m256i hi(__m256i a, __m256i b) { return _mm256_unpackhi_epi32(a, b); }
};
struct Unpack64 {
    static __m256i lo(__m256i a, __m256i b) { return _mm256_unpacklo_epi64(a, b); }
    static __m256i hi(__m256i a, __m256i b) { return _mm256_unpackhi_epi64(a, b); }
};

// The SSE2 file's round, in each lane (unrolled like it, for registers).
template <int n, int g, typename Unpack>
inline void interleave(__m256i* v) {
    __m256i out[n];
#pragma GCC unroll 16
    for (int j = 0; j < n / 2; ++j) {
        const int base = j / g * 2 * g, m = j % g;
        out[base + m] = Unpack::lo(v[base + 2 * m], v[base + 2 * m + 1]);
        out[base + g + m] = Unpack::hi(v[base + 2 * m], v[base + 2 * m + 1]);
    }
#pragma GCC unroll 16
    for (int j = 0; j < n; ++j) v[j] = out[j];
}

// Register i: source row i in the low lane, row i + n in the high one.
template <int n>
inline void loadRowPairs(__m256i* v, const uint8_t* src, ptrdiff_t srcStride) {
#pragma GCC unroll 16
    for (int i = 0; i < n; ++i)
        v[i] = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i * srcStride))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + (i + n) * srcStride)), 1);
}
template <int n>
inline void store(uint8_t* dst, ptrdiff_t dstStride, const __m256i* v) {
#pragma GCC unroll 16
    for (int j = 0; j < n; ++j) _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + j * dstStride), v[j]);
}

struct Block1 {
    static constexpr uint32_t rows = 16, cols = 16, bytes = 1;
    static void run(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride) {
        __m256i v[8];
        loadRowPairs<8>(v, src, srcStride);
        interleave<8, 4, Unpack8>(v);
        interleave<8, 2, Unpack16>(v);
        interleave<8, 1, Unpack32>(v);
// Register j: columns 2j and 2j + 1 of rows 0..7 (low lane) and of
// rows 8..15 (high lane); the quarters put each column together.
#pragma GCC unroll 16
        for (int j = 0; j < 8; ++j) {
            const __m256i c = _mm256_permute4x64_epi64(v[j], 0xD8);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * j * dstStride), _mm256_castsi256_si128(c));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + (2 * j + 1) * dstStride), _mm256_extracti128_si256(c, 1));
        }
    }
};
struct Block2 {
    static constexpr uint32_t rows = 16, cols = 8, bytes = 2;
    static void run(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride) {
        __m256i v[8];
        loadRowPairs<8>(v, src, srcStride);
        interleave<8, 4, Unpack16>(v);
        interleave<8, 2, Unpack32>(v);
        interleave<8, 1, Unpack64>(v);
        store<8>(dst, dstStride, v);
    }
};
struct Block4 {
    static constexpr uint32_t rows = 8, cols = 4, bytes = 4;
    static void run(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride) {
        __m256i v[4];
        loadRowPairs<4>(v, src, srcStride);
        interleave<4, 2, Unpack32>(v);
        interleave<4, 1, Unpack64>(v);
        store<4>(dst, dstStride, v);
    }
};

// Each lane's bytes by the shuffle, then the lanes swapped.
inline __m256i reverseBy(__m256i x, __m256i shuffle) {
    return _mm256_permute4x64_epi64(_mm256_shuffle_epi8(x, shuffle), 0x4E);
}

template <uint32_t bytes>
void reverseRow(uint8_t* dst, const uint8_t* src, uint32_t count, ReverseRow* rest) {
    constexpr uint32_t step = 32 / bytes;
    const __m256i shuffle = bytes == 1 ? _mm256_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 15, 14,
                                                          13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0)
                                       : _mm256_setr_epi8(14, 15, 12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1, 14, 15,
                                                          12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1);
    const __m256i dwords = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
    auto reversed = [&](uint32_t j) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + size_t(count - j - step) * bytes));
        return bytes == 4 ? _mm256_permutevar8x32_epi32(x, dwords) : reverseBy(x, shuffle);
    };
    uint32_t j = 0;
    for (; j + 2 * step <= count; j += 2 * step) {  // two loads in flight
        const __m256i a = reversed(j), b = reversed(j + step);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + size_t(j) * bytes), a);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + size_t(j + step) * bytes), b);
    }
    for (; j + step <= count; j += step)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + size_t(j) * bytes), reversed(j));
    if (j < count) rest(dst + size_t(j) * bytes, src, count - j);
}

}  // namespace

void transposePlane1_avx2(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride, uint32_t width,
                          uint32_t height) {
    transposeBlocks<Block1>(dst, dstStride, src, srcStride, width, height, transposePlane1_sse2);
}

void transposePlane2_avx2(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride, uint32_t width,
                          uint32_t height) {
    transposeBlocks<Block2>(dst, dstStride, src, srcStride, width, height, transposePlane2_sse2);
}

void transposePlane4_avx2(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride, uint32_t width,
                          uint32_t height) {
    transposeBlocks<Block4>(dst, dstStride, src, srcStride, width, height, transposePlane4_sse2);
}

void reverseRow1_avx2(uint8_t* dst, const uint8_t* src, uint32_t count) {
    reverseRow<1>(dst, src, count, reverseRow1_sse2);
}
void reverseRow2_avx2(uint8_t* dst, const uint8_t* src, uint32_t count) {
    reverseRow<2>(dst, src, count, reverseRow2_sse2);
}
void reverseRow4_avx2(uint8_t* dst, const uint8_t* src, uint32_t count) {
    reverseRow<4>(dst, src, count, reverseRow4_sse2);
}

void meanRows_avx2(uint8_t* out, const uint8_t* a, const uint8_t* b, uint32_t count) {
    uint32_t j = 0;
    for (; j + 32 <= count; j += 32) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + j));
        const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + j));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + j), _mm256_avg_epu8(x, y));
    }
    if (j < count) meanRows_sse2(out + j, a + j, b + j, count - j);
}

void meanBlocks_avx2(uint8_t* out, const uint8_t* a, const uint8_t* b, uint32_t width) {
    // Pair sums by pmaddubsw with ones (unsigned bytes, at most 510), the
    // four in 16 bits, then (sum + 2) >> 2.
    const __m256i ones = _mm256_set1_epi8(1), two = _mm256_set1_epi16(2);
    uint32_t j = 0;
    for (; 2 * j + 64 <= width; j += 32) {
        __m256i sum[2];
#pragma GCC unroll 16
        for (int h = 0; h < 2; ++h) {
            const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + 2 * j + 32 * h));
            const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + 2 * j + 32 * h));
            const __m256i s = _mm256_add_epi16(_mm256_maddubs_epi16(x, ones), _mm256_maddubs_epi16(y, ones));
            sum[h] = _mm256_srli_epi16(_mm256_add_epi16(s, two), 2);
        }
        // The pack takes lane by lane: the quarters back in order.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + j),
                            _mm256_permute4x64_epi64(_mm256_packus_epi16(sum[0], sum[1]), 0xD8));
    }
    if (2 * j < width) meanBlocks_sse2(out + j, a + 2 * j, b + 2 * j, width - 2 * j);
}

}  // namespace vantrel
