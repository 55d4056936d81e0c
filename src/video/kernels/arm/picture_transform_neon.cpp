// NEON rotation and repack kernels: transposes of 16 x 16 bytes (their
// rests 8 x 8), 8 x 8
// pairs and 4 x 4 pixels by rounds of zips, reversed rows by vrev and a
// half swap, means by vrhadd and by pairwise long adds narrowed with
// rounding.  Edges go to the scalar references.
#include <arm_neon.h>

#include "video/kernels/picture_kernels.h"
#include "video/kernels/transpose_blocks.h"

namespace vantrel {

namespace {

// lo gives a0 b0 a1 b1 up to a7 b7, and hi carries on with a8 b8 up to a15 b15, so the two results
// together hold every byte of a and b once.
struct Zip8 {
    static uint8x16_t lo(uint8x16_t a, uint8x16_t b) { return vzip1q_u8(a, b); }
    static uint8x16_t hi(uint8x16_t a, uint8x16_t b) { return vzip2q_u8(a, b); }
};
// The casts only relabel the register. Zipping 16-bit lanes keeps each two-byte unit whole,
// whether it is one pixel or a pair built by a Zip8 round.
struct Zip16 {
    static uint8x16_t lo(uint8x16_t a, uint8x16_t b) {
        return vreinterpretq_u8_u16(vzip1q_u16(vreinterpretq_u16_u8(a), vreinterpretq_u16_u8(b)));
    }
    static uint8x16_t hi(uint8x16_t a, uint8x16_t b) {
        return vreinterpretq_u8_u16(vzip2q_u16(vreinterpretq_u16_u8(a), vreinterpretq_u16_u8(b)));
    }
};
struct Zip32 {
    static uint8x16_t lo(uint8x16_t a, uint8x16_t b) {
        return vreinterpretq_u8_u32(vzip1q_u32(vreinterpretq_u32_u8(a), vreinterpretq_u32_u8(b)));
    }
    static uint8x16_t hi(uint8x16_t a, uint8x16_t b) {
        return vreinterpretq_u8_u32(vzip2q_u32(vreinterpretq_u32_u8(a), vreinterpretq_u32_u8(b)));
    }
};
// With two lanes to a register this joins halves: lo is the low half of a then that of b, hi the
// two high halves. It is the last round of every 16-byte transpose here.
struct Zip64 {
    static uint8x16_t lo(uint8x16_t a, uint8x16_t b) {
        return vreinterpretq_u8_u64(vzip1q_u64(vreinterpretq_u64_u8(a), vreinterpretq_u64_u8(b)));
    }
    static uint8x16_t hi(uint8x16_t a, uint8x16_t b) {
        return vreinterpretq_u8_u64(vzip2q_u64(vreinterpretq_u64_u8(a), vreinterpretq_u64_u8(b)));
    }
};

// The same on 8-byte registers, for the rests of the 16-row strips.
struct ZipHalf8 {
    static uint8x8_t lo(uint8x8_t a, uint8x8_t b) { return vzip1_u8(a, b); }
    static uint8x8_t hi(uint8x8_t a, uint8x8_t b) { return vzip2_u8(a, b); }
};
struct ZipHalf16 {
    static uint8x8_t lo(uint8x8_t a, uint8x8_t b) {
        return vreinterpret_u8_u16(vzip1_u16(vreinterpret_u16_u8(a), vreinterpret_u16_u8(b)));
    }
    static uint8x8_t hi(uint8x8_t a, uint8x8_t b) {
        return vreinterpret_u8_u16(vzip2_u16(vreinterpret_u16_u8(a), vreinterpret_u16_u8(b)));
    }
};
// An 8-byte register has two 32-bit lanes, so this round completes the columns and no wider zip is
// needed.
struct ZipHalf32 {
    static uint8x8_t lo(uint8x8_t a, uint8x8_t b) {
        return vreinterpret_u8_u32(vzip1_u32(vreinterpret_u32_u8(a), vreinterpret_u32_u8(b)));
    }
    static uint8x8_t hi(uint8x8_t a, uint8x8_t b) {
        return vreinterpret_u8_u32(vzip2_u32(vreinterpret_u32_u8(a), vreinterpret_u32_u8(b)));
    }
};

// One round over n registers in groups of 2g: pair (2m, 2m + 1) of a group
// gives its zip1 to register m of the group, its zip2 to register g + m.
// Rounds with g = n/2, n/4, .. 1 and elements doubling turn n rows of n
// elements into the n columns.  Every loop here is unrolled, so the arrays
// stay in registers.
template <int n, int g, typename Zip, typename V>
inline void interleave(V* v) {
    // The results need an array of their own, because writing into v would overwrite registers
    // that later pairs still have to read.
    V out[n];
#pragma GCC unroll 16
    for (int j = 0; j < n / 2; ++j) {
        // With n = 16, g = 4 and j = 5, base is 8 and m is 1: registers 10 and 11 are zipped into
        // 9 and 13.
        const int base = j / g * 2 * g, m = j % g;
        out[base + m] = Zip::lo(v[base + 2 * m], v[base + 2 * m + 1]);
        out[base + g + m] = Zip::hi(v[base + 2 * m], v[base + 2 * m + 1]);
    }
#pragma GCC unroll 16
    for (int j = 0; j < n; ++j) v[j] = out[j];
}

template <int n>
inline void load(uint8x16_t* v, const uint8_t* src, ptrdiff_t srcStride) {
#pragma GCC unroll 16
    // Each row loads a full 16 bytes whatever n is, so n rows must hold elements of 16 / n bytes
    // to make a square block.
    for (int i = 0; i < n; ++i) v[i] = vld1q_u8(src + i * srcStride);
}
template <int n>
inline void store(uint8_t* dst, ptrdiff_t dstStride, const uint8x16_t* v) {
#pragma GCC unroll 16
    for (int j = 0; j < n; ++j) vst1q_u8(dst + j * dstStride, v[j]);
}

struct Block1 {
    static constexpr uint32_t rows = 16, cols = 16, bytes = 1;
    static void run(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride) {
        uint8x16_t v[16];
        load<16>(v, src, srcStride);
        // The order of rounds matters. Register 0 holds rows 0..1 of columns 0..7 after this
        // round, then rows 0..3 of columns 0..3, rows 0..7 of columns 0..1, and finally all 16
        // rows of column 0.
        interleave<16, 8, Zip8>(v);
        interleave<16, 4, Zip16>(v);
        interleave<16, 2, Zip32>(v);
        interleave<16, 1, Zip64>(v);
        store<16>(dst, dstStride, v);
    }
};
// Loads and stores are 8 bytes wide, so a block touches only its own 8 columns, and three rounds
// suffice for 8 rows.
struct Block1x8 {
    static constexpr uint32_t rows = 8, cols = 8, bytes = 1;
    static void run(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride) {
        uint8x8_t v[8];
#pragma GCC unroll 8
        for (int i = 0; i < 8; ++i) v[i] = vld1_u8(src + i * srcStride);
        interleave<8, 4, ZipHalf8>(v);
        interleave<8, 2, ZipHalf16>(v);
        interleave<8, 1, ZipHalf32>(v);
#pragma GCC unroll 8
        for (int j = 0; j < 8; ++j) vst1_u8(dst + j * dstStride, v[j]);
    }
};
// Serves as the rest handler of transposePlane1_neon, hence the same parameters as the plane
// functions. What does not fill an 8 x 8 block goes on to transposePlane1_c.
void transposeEights(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride, uint32_t width,
                     uint32_t height) {
    transposeBlocks<Block1x8>(dst, dstStride, src, srcStride, width, height, transposePlane1_c);
}

// Starts at Zip16 so that the two bytes of an element are never separated.
struct Block2 {
    static constexpr uint32_t rows = 8, cols = 8, bytes = 2;
    static void run(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride) {
        uint8x16_t v[8];
        load<8>(v, src, srcStride);
        interleave<8, 4, Zip16>(v);
        interleave<8, 2, Zip32>(v);
        interleave<8, 1, Zip64>(v);
        store<8>(dst, dstStride, v);
    }
};
// For rows a, b, c, d the first round makes a0 b0 a1 b1 and c0 d0 c1 d1 in registers 0 and 1, and
// the second joins their low halves into column 0: a0 b0 c0 d0.
struct Block4 {
    static constexpr uint32_t rows = 4, cols = 4, bytes = 4;
    static void run(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride) {
        uint8x16_t v[4];
        load<4>(v, src, srcStride);
        interleave<4, 2, Zip32>(v);
        interleave<4, 1, Zip64>(v);
        store<4>(dst, dstStride, v);
    }
};

// Elements reversed in each half, then the halves swapped.
struct Reverse1 {
    static uint8x16_t run(uint8x16_t x) {
        // Bytes 0..15 become 7..0, 15..8 here; the vext by 8 then puts the upper half first,
        // giving 15..0.
        const uint8x16_t r = vrev64q_u8(x);
        return vextq_u8(r, r, 8);
    }
};
// Pairs 0..7 become 3 2 1 0 7 6 5 4, then 7..0, while the two bytes inside each pair keep their
// order.
struct Reverse2 {
    static uint8x16_t run(uint8x16_t x) {
        const uint8x16_t r = vreinterpretq_u8_u16(vrev64q_u16(vreinterpretq_u16_u8(x)));
        return vextq_u8(r, r, 8);
    }
};
struct Reverse4 {
    static uint8x16_t run(uint8x16_t x) {
        const uint8x16_t r = vreinterpretq_u8_u32(vrev64q_u32(vreinterpretq_u32_u8(x)));
        return vextq_u8(r, r, 8);
    }
};

// Writes dst forwards while reading src from its end. The rows must not be the same memory: in a
// row longer than one step, the first store would overwrite elements still to be read.
template <uint32_t bytes, typename Reverse>
void reverseRow(uint8_t* dst, const uint8_t* src, uint32_t count, ReverseRow* rest) {
    constexpr uint32_t step = 16 / bytes;
    uint32_t j = 0;
    // The condition also keeps the unsigned count - j - step from wrapping below zero. With 20
    // single bytes, the one step loads src 4..19 into dst 0..15.
    for (; j + step <= count; j += step)
        vst1q_u8(dst + size_t(j) * bytes, Reverse::run(vld1q_u8(src + size_t(count - j - step) * bytes)));
    // The elements left are the first count - j of src, so src is passed without an offset; in the
    // 20-byte case the scalar row reverses src 0..3 into dst 16..19.
    if (j < count) rest(dst + size_t(j) * bytes, src, count - j);
}

}  // namespace

void transposePlane1_neon(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride, uint32_t width,
                          uint32_t height) {
    transposeBlocks<Block1>(dst, dstStride, src, srcStride, width, height, transposeEights);
}

void transposePlane2_neon(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride, uint32_t width,
                          uint32_t height) {
    transposeBlocks<Block2>(dst, dstStride, src, srcStride, width, height, transposePlane2_c);
}

void transposePlane4_neon(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride, uint32_t width,
                          uint32_t height) {
    transposeBlocks<Block4>(dst, dstStride, src, srcStride, width, height, transposePlane4_c);
}

void reverseRow1_neon(uint8_t* dst, const uint8_t* src, uint32_t count) {
    reverseRow<1, Reverse1>(dst, src, count, reverseRow1_c);
}
void reverseRow2_neon(uint8_t* dst, const uint8_t* src, uint32_t count) {
    reverseRow<2, Reverse2>(dst, src, count, reverseRow2_c);
}
void reverseRow4_neon(uint8_t* dst, const uint8_t* src, uint32_t count) {
    reverseRow<4, Reverse4>(dst, src, count, reverseRow4_c);
}

void meanRows_neon(uint8_t* out, const uint8_t* a, const uint8_t* b, uint32_t count) {
    uint32_t j = 0;
    // vrhadd gives (a + b + 1) >> 1 without losing the carry: 1 and 2 give 2, 254 and 255 give
    // 255.
    for (; j + 16 <= count; j += 16) vst1q_u8(out + j, vrhaddq_u8(vld1q_u8(a + j), vld1q_u8(b + j)));
    if (j < count) meanRows_c(out + j, a + j, b + j, count - j);
}

// width counts source samples, of which each output takes two from a and two from b. Averaging
// rounded means instead would round twice: 0, 1 over 0, 0 gives 0 here but 1 that way.
void meanBlocks_neon(uint8_t* out, const uint8_t* a, const uint8_t* b, uint32_t width) {
    // The four samples summed in 16 bits, then narrowed by (sum + 2) >> 2.
    uint32_t j = 0;
    // Each step reads 32 samples of both rows for 16 outputs. At width 40 one step runs, and the
    // scalar code gets the last 8 samples with out advanced by 16.
    for (; 2 * j + 32 <= width; j += 16) {
        // vpaddl sums neighbours within a, and vpadal adds the matching pairs of b. A sum is at
        // most 4 * 255 = 1020, which narrows to 255, so no bits are lost.
        const uint16x8_t low = vpadalq_u8(vpaddlq_u8(vld1q_u8(a + 2 * j)), vld1q_u8(b + 2 * j));
        const uint16x8_t high = vpadalq_u8(vpaddlq_u8(vld1q_u8(a + 2 * j + 16)), vld1q_u8(b + 2 * j + 16));
        vst1q_u8(out + j, vcombine_u8(vrshrn_n_u16(low, 2), vrshrn_n_u16(high, 2)));
    }
    // An odd width always ends here, since the steps consume multiples of 32, so the unpaired last
    // sample is left to meanBlocks_c.
    if (2 * j < width) meanBlocks_c(out + j, a + 2 * j, b + 2 * j, width - 2 * j);
}

}  // namespace vantrel
