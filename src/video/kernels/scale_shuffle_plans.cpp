// Plans of the horizontal row passes that gather their samples with byte
// shuffles.  A plan depends only on the table, so one form serves every
// instruction set that has the shuffle: 16-byte controls, each for one
// 16-byte load (the AVX2 rows take two controls as one 32-byte vector).
#include <cstddef>
#include <cstring>

#include "video/kernels/scale_kernels.h"

namespace vantrel {

bool planTwoTapShuffles(const int32_t* taps, const float* weights, int32_t tapCount, int32_t srcWidth, int32_t dstWidth,
                        void* work) {
    if (tapCount != 2 || srcWidth < 16 || dstWidth < 16) return false;
    const TwoTapShuffles plan = twoTapShuffles(dstWidth, work);
    const size_t g = static_cast<size_t>(plan.groups);
    for (size_t q = 0; q < g; ++q) {
        const int32_t* t = taps + q * 32;
        int32_t lo = t[0], hi = t[0];
        for (int i = 1; i < 32; ++i) {
            lo = t[i] < lo ? t[i] : lo;
            hi = t[i] > hi ? t[i] : hi;
        }
        // Keep the load inside the row: start it earlier at the right edge.
        const int32_t base = lo < srcWidth - 16 ? lo : srcWidth - 16;
        if (base < 0 || hi - base > 15) return false;
        plan.base[q] = base;
        uint8_t* c = plan.blocks + q * kTwoTapBlockBytes;
        float w[32];
        for (size_t i = 0; i < kTwoTapWeightsOffset; ++i) c[i] = 0x80;  // zero the upper bytes
        for (int k = 0; k < 2; ++k)
            for (int o = 0; o < 16; ++o) {
                // Control (k, o / 8): output o's byte at 32-bit element o % 8;
                // elements 0-3 in the first 16 bytes, 4-7 in the second.
                c[(2 * k + o / 8) * 32 + (o % 8) * 4] = static_cast<uint8_t>(t[2 * o + k] - base);
                w[k * 16 + o] = weights[q * 32 + 2 * o + k];
            }
        std::memcpy(c + kTwoTapWeightsOffset, w, sizeof w);
    }
    return true;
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
