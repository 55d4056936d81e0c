// Plans of the horizontal row passes that gather their samples with byte
// shuffles.  A plan depends only on the table, so one form serves every
// instruction set that has the shuffle: 16-byte controls, each for one
// 16-byte load (the AVX2 rows take two controls as one 32-byte vector).
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "video/kernels/scale_kernels.h"

namespace vantrel {

namespace {

// The 16-byte window of a group of sixteen two-tap outputs (their 32 taps t)
// inside the row, or false when they reach past sixteen bytes.
bool twoTapWindow(const int32_t* t, int32_t srcWidth, int32_t* base) {
    int32_t lo = t[0], hi = t[0];
    for (int i = 1; i < 32; ++i) {
        lo = t[i] < lo ? t[i] : lo;
        hi = t[i] > hi ? t[i] : hi;
    }
    // Keep the load inside the row: start it earlier at the right edge.
    *base = lo < srcWidth - 16 ? lo : srcWidth - 16;
    return *base >= 0 && hi - *base <= 15;
}

// The float block of a group (TwoTapShuffles): its four controls and its
// weights split by tap.
void twoTapFloatBlock(const int32_t* t, const float* weights, int32_t base, uint8_t* c) {
    float w[32];
    for (size_t i = 0; i < kTwoTapWeightsOffset; ++i) c[i] = 0x80;  // zero the upper bytes
    for (int k = 0; k < 2; ++k)
        for (int o = 0; o < 16; ++o) {
            // Control (k, o / 8): output o's byte at 32-bit element o % 8;
            // elements 0-3 in the first 16 bytes, 4-7 in the second.
            c[(2 * k + o / 8) * 32 + (o % 8) * 4] = static_cast<uint8_t>(t[2 * o + k] - base);
            w[k * 16 + o] = weights[2 * o + k];
        }
    std::memcpy(c + kTwoTapWeightsOffset, w, sizeof w);
}

// floor(x / y) for y > 0.
inline int64_t floorDiv(int64_t x, int64_t y) { return x >= 0 ? x / y : -((-x + y - 1) / y); }

// The m in [0, 2^15) with floor(d m / 2^15) = t[d + 255] for every d in
// -255..255 but 0, the least such, or -1.
int32_t formWeight(const int32_t* t) {
    int64_t lo = 0, hi = 32767;
    for (int32_t d = -255; d <= 255 && lo <= hi; ++d) {
        if (d == 0) continue;
        const int64_t v = t[d + 255];
        if (d > 0) {
            // v 2^15 <= d m < (v + 1) 2^15
            lo = std::max(lo, -floorDiv(-v * 32768, d));
            hi = std::min(hi, floorDiv(v * 32768 + 32767, d));
        } else {
            // -(v + 1) 2^15 < -d m <= -v 2^15
            lo = std::max(lo, floorDiv(-(v + 1) * 32768, -d) + 1);
            hi = std::min(hi, floorDiv(-v * 32768, -d));
        }
    }
    return lo <= hi ? static_cast<int32_t>(lo) : -1;
}

}  // namespace

bool twoTapIntegerForm(float w0, float w1, TwoTapIntegerForm* form) {
    // Finite weights in [0, 1]: every sum then converts in range.
    if (!(w0 >= 0.0f && w0 <= 1.0f && w1 >= 0.0f && w1 <= 1.0f)) return false;
    // The reference's byte f(a, b) for samples a (tap 0) and b (tap 1):
    // with base a, the form holds exactly when f(a, b) - a depends on
    // d = b - a alone, as t0[d], and m meets every floor(d m / 2^15) =
    // t0[d]; with base b, likewise for t1[-d] = t0[d] - d.  One pass over
    // all 65536 pairs of samples finds out: the rows a = 255 and a = 0 set
    // t0 (d <= 0 and d >= 0), and every other row is compared with it.
    float pb[256];
    for (int32_t b = 0; b < 256; ++b) pb[b] = static_cast<float>(b) * w1;
    const auto reference = [&pb](float pa, int32_t b) {
        float acc = 0.0f;
        acc = acc + pa;
        acc = acc + pb[b];
        return static_cast<int32_t>(static_cast<uint8_t>(static_cast<int32_t>(acc)));
    };
    int32_t t0[511];
    const float p255 = 255.0f * w0;
    for (int32_t b = 0; b < 256; ++b) t0[b] = reference(p255, b) - 255;
    if (t0[255] != 0) return false;  // f(a, a) = a
    for (int32_t b = 1; b < 256; ++b) t0[b + 255] = reference(0.0f * w0, b);
    if (reference(0.0f * w0, 0) != 0) return false;
    for (int32_t a = 1; a < 255; ++a) {
        const float pa = static_cast<float>(a) * w0;
        const int32_t* expected = t0 + 255 - a;
        int32_t wrong = 0;
        for (int32_t b = 0; b < 256; ++b) wrong |= (reference(pa, b) - a) ^ expected[b];
        if (wrong) return false;
    }
    // The lighter tap as the other one first: its m is the smaller.
    int32_t t1[511];
    for (int32_t d = -255; d <= 255; ++d) t1[255 - d] = t0[d + 255] - d;
    const int32_t first = w1 <= w0 ? 0 : 1;
    for (int32_t i = 0; i < 2; ++i) {
        const int32_t baseTap = first ^ i;
        const int32_t m = formWeight(baseTap == 0 ? t0 : t1);
        if (m < 0) continue;
        form->baseTap = baseTap;
        form->m = static_cast<int16_t>(m);
        return true;
    }
    return false;
}

bool planTwoTapShuffles(const int32_t* taps, const float* weights, int32_t tapCount, int32_t srcWidth, int32_t dstWidth,
                        void* work) {
    if (tapCount != 2 || srcWidth < 16 || dstWidth < 16) return false;
    const TwoTapShuffles plan = twoTapShuffles(dstWidth, work);
    const size_t g = static_cast<size_t>(plan.groups);
    for (size_t q = 0; q < g; ++q) {
        if (!twoTapWindow(taps + q * 32, srcWidth, &plan.base[q])) return false;
        twoTapFloatBlock(taps + q * 32, weights + q * 32, plan.base[q], plan.blocks + q * kTwoTapBlockBytes);
    }
    return true;
}

bool planTwoTapMixed(const int32_t* taps, const float* weights, int32_t tapCount, int32_t srcWidth, int32_t dstWidth,
                     void* work) {
    if (tapCount != 2 || srcWidth < 16 || dstWidth < 16) return false;
    const TwoTapMixed plan = twoTapMixed(dstWidth, work);
    // The table's weight pairs, each proved once: tables of whole and half
    // ratios have a few dozen.  A table of more is left to the float rows,
    // found out before any proof.
    constexpr int32_t kPairs = 64;
    float pairs[kPairs][2];
    int32_t pairCount = 0;
    const size_t g = static_cast<size_t>(plan.groups);
    // Each output's pair, in work after the plan, which it leaves room for.
    uint8_t* pairOf = plan.integer + g;
    if (pairOf + 16 * g > static_cast<uint8_t*>(work) + scaleHorizontalWorkBytes(srcWidth, dstWidth)) return false;
    for (size_t o = 0; o < 16 * g; ++o) {
        const float w0 = weights[2 * o], w1 = weights[2 * o + 1];
        // The pair of three outputs back first: whole and half ratios repeat
        // every two or three outputs.
        int32_t i = 0;
        if (o >= 3 && pairs[pairOf[o - 3]][0] == w0 && pairs[pairOf[o - 3]][1] == w1) i = pairOf[o - 3];
        while (i < pairCount && !(pairs[i][0] == w0 && pairs[i][1] == w1)) ++i;
        if (i == pairCount) {
            if (pairCount == kPairs) return false;
            pairs[i][0] = w0;
            pairs[i][1] = w1;
            ++pairCount;
        }
        pairOf[o] = static_cast<uint8_t>(i);
    }
    // Each proof costs about what a few thousand outputs of float rows do:
    // fewer than 32 outputs a pair, and the table is left to those.
    if (static_cast<int64_t>(pairCount) * 32 > dstWidth) return false;
    TwoTapIntegerForm forms[kPairs];
    bool holds[kPairs];
    for (int32_t i = 0; i < pairCount; ++i) holds[i] = twoTapIntegerForm(pairs[i][0], pairs[i][1], &forms[i]);
    int32_t integerGroups = 0;
    for (size_t q = 0; q < g; ++q) {
        const int32_t* t = taps + q * 32;
        const float* w = weights + q * 32;
        if (!twoTapWindow(t, srcWidth, &plan.base[q])) return false;
        bool integer = true;
        for (int o = 0; o < 16; ++o) integer = integer && holds[pairOf[16 * q + o]];
        uint8_t* block = plan.blocks + q * kTwoTapBlockBytes;
        plan.integer[q] = integer;
        if (!integer) {
            twoTapFloatBlock(t, w, plan.base[q], block);
            continue;
        }
        ++integerGroups;
        // Byte 2o of the control: output o's base sample, 2o + 1 its other
        // one; then the sixteen m.
        int16_t m[16];
        for (int o = 0; o < 16; ++o) {
            const TwoTapIntegerForm& form = forms[pairOf[16 * q + o]];
            block[2 * o] = static_cast<uint8_t>(t[2 * o + form.baseTap] - plan.base[q]);
            block[2 * o + 1] = static_cast<uint8_t>(t[2 * o + 1 - form.baseTap] - plan.base[q]);
            m[o] = form.m;
        }
        std::memcpy(block + 32, m, sizeof m);
    }
    // Without an integer group the float rows alone are as fast.
    return integerGroups > 0;
}

bool planTwoTapDyadic(const int32_t* taps, const float* weights, int32_t tapCount, int32_t srcWidth, int32_t dstWidth,
                      void* work) {
    if (tapCount != 2 || srcWidth < 16 || dstWidth < 16) return false;
    const int32_t shift = dyadicShift(weights, tapCount, dstWidth);
    if (shift < 0) return false;
    const int32_t groups = dstWidth / 16;
    if (64 + static_cast<uint64_t>(groups) * (kTwoTapDyadicBlockBytes + 4) >
        scaleHorizontalWorkBytes(srcWidth, dstWidth))
        return false;
    uint8_t* blocks = static_cast<uint8_t*>(work) + 64;
    int32_t* bases = reinterpret_cast<int32_t*>(blocks + static_cast<size_t>(groups) * kTwoTapDyadicBlockBytes);
    const float scale = static_cast<float>(1 << shift);
    for (int32_t q = 0; q < groups; ++q) {
        const int32_t* t = taps + static_cast<size_t>(q) * 32;
        const float* w = weights + static_cast<size_t>(q) * 32;
        int32_t lo = t[0], hi = t[0];
        for (int i = 1; i < 32; ++i) {
            lo = t[i] < lo ? t[i] : lo;
            hi = t[i] > hi ? t[i] : hi;
        }
        // Keep the load inside the row: start it earlier at the right edge.
        const int32_t base = lo < srcWidth - 16 ? lo : srcWidth - 16;
        if (base < 0 || hi - base > 15) return false;
        bases[q] = base;
        uint8_t* c = blocks + static_cast<size_t>(q) * kTwoTapDyadicBlockBytes;
        // Byte 2o + k of the control and of the m: output o's tap k.
        for (int i = 0; i < 32; ++i) {
            c[i] = static_cast<uint8_t>(t[i] - base);
            c[32 + i] = static_cast<uint8_t>(static_cast<int32_t>(w[i] * scale));
        }
    }
    *static_cast<int32_t*>(work) = shift;
    return true;
}

namespace {

// The row-taps plans of groups of N outputs (scale_kernels.h).
template <int N>
bool planRowTaps(const int32_t* taps, const float* weights, int32_t tapCount, int32_t srcWidth, int32_t dstWidth,
                 void* work) {
    constexpr int kQuarters = N / 4;
    if (tapCount < 3 || tapCount > kRowTapsMax || srcWidth < 16 || dstWidth < N) return false;
    const int32_t groups = rowTapsGroups<N>(dstWidth);
    const size_t groupBytes = rowTapsGroupBytes<N>(tapCount);
    if (static_cast<uint64_t>(groups) * (groupBytes + N) > scaleHorizontalWorkBytes(srcWidth, dstWidth)) return false;
    uint8_t* data = static_cast<uint8_t*>(work);
    uint8_t* bases = data + static_cast<size_t>(groups) * groupBytes;
    for (int32_t q = 0; q < groups; ++q) {
        uint8_t* g = data + static_cast<size_t>(q) * groupBytes;
        const size_t first = static_cast<size_t>(N * q < dstWidth - N ? N * q : dstWidth - N);
        int32_t base[kQuarters];
        for (int quarter = 0; quarter < kQuarters; ++quarter) {
            const int32_t* t = taps + (first + 4 * quarter) * tapCount;
            int32_t lo = t[0], hi = t[0];
            for (int32_t i = 1; i < 4 * tapCount; ++i) {
                lo = t[i] < lo ? t[i] : lo;
                hi = t[i] > hi ? t[i] : hi;
            }
            // Keep the load inside the row: start it earlier at the right edge.
            base[quarter] = lo < srcWidth - 16 ? lo : srcWidth - 16;
            if (base[quarter] < 0 || hi - base[quarter] > 15) return false;
        }
        std::memcpy(bases + N * static_cast<size_t>(q), base, N);
        for (int32_t k = 0; k < tapCount; ++k) {
            uint8_t* c = g + 8 * N * static_cast<size_t>(k);
            float w[N];
            for (int i = 0; i < 4 * N; ++i) c[i] = 0x80;  // zero the upper bytes
            for (int o = 0; o < N; ++o) {
                // Output o at 32-bit element o % 4 of control o / 4.
                const size_t entry = (first + o) * tapCount + k;
                c[(o / 4) * 16 + (o % 4) * 4] = static_cast<uint8_t>(taps[entry] - base[o / 4]);
                w[o] = weights[entry];
            }
            std::memcpy(c + 4 * N, w, 4 * N);
        }
    }
    return true;
}

}  // namespace

bool planRowTapShuffles(const int32_t* taps, const float* weights, int32_t tapCount, int32_t srcWidth, int32_t dstWidth,
                        void* work) {
    return planRowTaps<8>(taps, weights, tapCount, srcWidth, dstWidth, work);
}

bool planRowTapShufflesWide(const int32_t* taps, const float* weights, int32_t tapCount, int32_t srcWidth,
                            int32_t dstWidth, void* work) {
    return planRowTaps<16>(taps, weights, tapCount, srcWidth, dstWidth, work);
}

bool tableWithinOne(const int32_t*, const float* weights, int32_t tapCount, int32_t, int32_t dstWidth, void*) {
    for (int32_t x = 0; x < dstWidth; ++x)
        if (!weightsWithinOne(weights + static_cast<size_t>(x) * tapCount, tapCount)) return false;
    return true;
}

}  // namespace vantrel
