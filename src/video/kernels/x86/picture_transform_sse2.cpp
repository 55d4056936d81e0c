// SSE2 rotation and repack kernels: transposes of 16 x 16 bytes (their
// rests 8 x 8), 8 x 8 pairs and 4 x 4 pixels by rounds of unpacks, reversed rows by word and
// dword shuffles, means by pavgb and by sums in 16 bits.  Edges go to the
// scalar references.
#include <emmintrin.h>

#include "video/kernels/picture_kernels.h"
#include "video/kernels/transpose_blocks.h"
#include "video/kernels/x86/transpose_sse2.h"

namespace vantrel {

namespace {

struct Unpack8 {
    static __m128i lo(__m128i a, __m128i b) { return _mm_unpacklo_epi8(a, b); }
    static __m128i hi(__m128i a, __m128i b) { return _mm_unpackhi_epi8(a, b); }
};
struct Unpack16 {
    static __m128i lo(__m128i a, __m128i b) { return _mm_unpacklo_epi16(a, b); }
    static __m128i hi(__m128i a, __m128i b) { return _mm_unpackhi_epi16(a, b); }
};
struct Unpack32 {
    static __m128i lo(__m128i a, __m128i b) { return _mm_unpacklo_epi32(a, b); }
    static __m128i hi(__m128i a, __m128i b) { return _mm_unpackhi_epi32(a, b); }
};
struct Unpack64 {
    static __m128i lo(__m128i a, __m128i b) { return _mm_unpacklo_epi64(a, b); }
    static __m128i hi(__m128i a, __m128i b) { return _mm_unpackhi_epi64(a, b); }
};

// One round over n registers in groups of 2g: pair (2m, 2m + 1) of a group
// gives its low halves to register m of the group, its high halves to
// register g + m.  Rounds with g = n/2, n/4, .. 1 and elements doubling
// turn n rows of n elements into the n columns.  Every loop here is
// unrolled, so the arrays stay in registers: rolled, they go through the
// stack and the transposes take three times as long.
template <int n, int g, typename Unpack>
inline void interleave(__m128i* v) {
    __m128i out[n];
#pragma GCC unroll 16
    for (int j = 0; j < n / 2; ++j) {
        const int base = j / g * 2 * g, m = j % g;
        out[base + m] = Unpack::lo(v[base + 2 * m], v[base + 2 * m + 1]);
        out[base + g + m] = Unpack::hi(v[base + 2 * m], v[base + 2 * m + 1]);
    }
#pragma GCC unroll 16
    for (int j = 0; j < n; ++j) v[j] = out[j];
}

template <int n>
inline void load(__m128i* v, const uint8_t* src, ptrdiff_t srcStride) {
#pragma GCC unroll 16
    for (int i = 0; i < n; ++i) v[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i * srcStride));
}
template <int n>
inline void store(uint8_t* dst, ptrdiff_t dstStride, const __m128i* v) {
#pragma GCC unroll 16
    for (int j = 0; j < n; ++j) _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + j * dstStride), v[j]);
}

struct Block1 {
    static constexpr uint32_t rows = 16, cols = 16, bytes = 1;
    static void run(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride) {
        __m128i v[16];
        load<16>(v, src, srcStride);
        interleave<16, 8, Unpack8>(v);
        interleave<16, 4, Unpack16>(v);
        interleave<16, 2, Unpack32>(v);
        interleave<16, 1, Unpack64>(v);
        store<16>(dst, dstStride, v);
    }
};
// The rests of the 16-row strips: 8 x 8 bytes, two columns a register.
struct Block1x8 {
    static constexpr uint32_t rows = 8, cols = 8, bytes = 1;
    static void run(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride) {
        __m128i v[8], c[4];
#pragma GCC unroll 8
        for (int i = 0; i < 8; ++i) v[i] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + i * srcStride));
        transpose8x8(v, c);
#pragma GCC unroll 4
        for (int j = 0; j < 4; ++j) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 2 * j * dstStride), c[j]);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + (2 * j + 1) * dstStride), _mm_unpackhi_epi64(c[j], c[j]));
        }
    }
};
void transposeEights(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride, uint32_t width,
                     uint32_t height) {
    transposeBlocks<Block1x8>(dst, dstStride, src, srcStride, width, height, transposePlane1_c);
}

struct Block2 {
    static constexpr uint32_t rows = 8, cols = 8, bytes = 2;
    static void run(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride) {
        __m128i v[8];
        load<8>(v, src, srcStride);
        interleave<8, 4, Unpack16>(v);
        interleave<8, 2, Unpack32>(v);
        interleave<8, 1, Unpack64>(v);
        store<8>(dst, dstStride, v);
    }
};
struct Block4 {
    static constexpr uint32_t rows = 4, cols = 4, bytes = 4;
    static void run(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride) {
        __m128i v[4];
        load<4>(v, src, srcStride);
        interleave<4, 2, Unpack32>(v);
        interleave<4, 1, Unpack64>(v);
        store<4>(dst, dstStride, v);
    }
};

inline __m128i reverseWords(__m128i x) {
    return _mm_shuffle_epi32(_mm_shufflehi_epi16(_mm_shufflelo_epi16(x, 0x1B), 0x1B), 0x4E);
}
struct Reverse1 {
    static __m128i run(__m128i x) { return reverseWords(_mm_or_si128(_mm_slli_epi16(x, 8), _mm_srli_epi16(x, 8))); }
};
struct Reverse2 {
    static __m128i run(__m128i x) { return reverseWords(x); }
};
struct Reverse4 {
    static __m128i run(__m128i x) { return _mm_shuffle_epi32(x, 0x1B); }
};

// dst's elements j.. from the 16 bytes that end count - j elements into
// src; the rest, src's first elements, to the reference.
template <uint32_t bytes, typename Reverse>
void reverseRow(uint8_t* dst, const uint8_t* src, uint32_t count, ReverseRow* rest) {
    constexpr uint32_t step = 16 / bytes;
    uint32_t j = 0;
    for (; j + step <= count; j += step) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + size_t(count - j - step) * bytes));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + size_t(j) * bytes), Reverse::run(x));
    }
    if (j < count) rest(dst + size_t(j) * bytes, src, count - j);
}

// Sums of the byte pairs of x, as 16-bit words.
inline __m128i pairSums(__m128i x) {
    return _mm_add_epi16(_mm_and_si128(x, _mm_set1_epi16(0x00FF)), _mm_srli_epi16(x, 8));
}

}  // namespace

void transposePlane1_sse2(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride, uint32_t width,
                          uint32_t height) {
    transposeBlocks<Block1>(dst, dstStride, src, srcStride, width, height, transposeEights);
}

void transposePlane2_sse2(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride, uint32_t width,
                          uint32_t height) {
    transposeBlocks<Block2>(dst, dstStride, src, srcStride, width, height, transposePlane2_c);
}

void transposePlane4_sse2(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride, uint32_t width,
                          uint32_t height) {
    transposeBlocks<Block4>(dst, dstStride, src, srcStride, width, height, transposePlane4_c);
}

void reverseRow1_sse2(uint8_t* dst, const uint8_t* src, uint32_t count) {
    reverseRow<1, Reverse1>(dst, src, count, reverseRow1_c);
}
void reverseRow2_sse2(uint8_t* dst, const uint8_t* src, uint32_t count) {
    reverseRow<2, Reverse2>(dst, src, count, reverseRow2_c);
}
void reverseRow4_sse2(uint8_t* dst, const uint8_t* src, uint32_t count) {
    reverseRow<4, Reverse4>(dst, src, count, reverseRow4_c);
}

void meanRows_sse2(uint8_t* out, const uint8_t* a, const uint8_t* b, uint32_t count) {
    uint32_t j = 0;
    for (; j + 16 <= count; j += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + j));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + j));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), _mm_avg_epu8(x, y));  // (x + y + 1) >> 1
    }
    if (j < count) meanRows_c(out + j, a + j, b + j, count - j);
}

void meanBlocks_sse2(uint8_t* out, const uint8_t* a, const uint8_t* b, uint32_t width) {
    // The four samples summed in 16 bits (at most 1022), then (sum + 2) >> 2:
    // exact, where a mean of two pavgb means would round twice.
    const __m128i two = _mm_set1_epi16(2);
    uint32_t j = 0;
    for (; 2 * j + 32 <= width; j += 16) {
        __m128i sum[2];
#pragma GCC unroll 16
        for (int h = 0; h < 2; ++h) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 2 * j + 16 * h));
            const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 2 * j + 16 * h));
            sum[h] = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(pairSums(x), pairSums(y)), two), 2);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), _mm_packus_epi16(sum[0], sum[1]));
    }
    if (2 * j < width) meanBlocks_c(out + j, a + 2 * j, b + 2 * j, width - 2 * j);
}

}  // namespace vantrel
