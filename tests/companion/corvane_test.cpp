/*
 * Exercises the companion library's four memory functions through their public header. The first
 * two tests cover allocation, both the requests that must succeed and those that must give null.
 * The last two fill a destination with a known byte, copy or zero part of it, then check the bytes
 * asked for and their neighbours, so a write that is too short or too long fails.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "corvane.h"

namespace {

TEST(Corvane, AlignedBlocksAtEveryRequestedAlignment) {
    for (uint32_t alignment : {1u, 2u, 4u, 8u, 16u, 64u, 128u, 4096u}) {
        for (uint32_t size : {0u, 1u, 63u, 1000u, 1u << 20}) {
            void* p = ZT_Aligned_Malloc(size, alignment);
            ASSERT_NE(p, nullptr) << size << " at " << alignment;
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u);
            // Touching the whole block gives a heap checker the chance to notice one that is too
            // short. Size 0 must still yield a pointer that can be freed.
            if (size) std::memset(p, 0xEE, size);
            ZT_Aligned_Free(p);
        }
    }
}

TEST(Corvane, RefusesWhatItCannotHonour) {
    EXPECT_EQ(ZT_Aligned_Malloc(100, 3), nullptr);
    // 96 is a multiple of 32 but, like 3, not a power of two.
    EXPECT_EQ(ZT_Aligned_Malloc(100, 96), nullptr);
    // Size plus alignment must not wrap into a small block.
    void* p = ZT_Aligned_Malloc(0xFFFFFFF0u, 128);
    // In 32 bits 0xFFFFFFF0 + 128 wraps to 112. With 64-bit pointers the request may succeed or
    // fail, so either answer passes.
    if (sizeof(void*) == 4) {
        EXPECT_EQ(p, nullptr);
    }
    if (p) ZT_Aligned_Free(p);
    ZT_Aligned_Free(nullptr);
}

TEST(Corvane, CopyAndZeroTouchExactlyTheirBytes) {
    uint8_t src[64], dst[64];
    // Values 1 to 64 never equal 0 or the 0xAA fill, so copied, zeroed and untouched bytes stay
    // distinguishable.
    for (int i = 0; i < 64; ++i) src[i] = static_cast<uint8_t>(i + 1);
    std::memset(dst, 0xAA, sizeof dst);
    ZT_MemoryCopy(dst + 3, src, 40);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(dst[i], (i >= 3 && i < 43) ? src[i - 3] : 0xAA) << i;
    ZT_ZeroMemory(dst + 5, 10);
    for (int i = 5; i < 15; ++i) EXPECT_EQ(dst[i], 0);
    EXPECT_EQ(dst[4], src[1]);
    EXPECT_EQ(dst[15], src[12]);
    ZT_MemoryCopy(dst, src, 0);
    ZT_ZeroMemory(dst, 0);
    EXPECT_EQ(dst[0], 0xAA);
}

// Every length through several wide steps and their tails, lengths about
// the sizes where the copy changes method, at each source and destination
// offset within a vector: exactly the bytes asked for, guards untouched.
TEST(Corvane, CopyOfEveryAwkwardLengthAndOffset) {
    std::vector<uint32_t> sizes;
    for (uint32_t n = 1; n <= 300; ++n) sizes.push_back(n);
    for (uint32_t n : {1920u, 4095u, 4096u, 16383u, 16384u, 16385u, 65536u, 100000u}) sizes.push_back(n);
    constexpr uint32_t kGuard = 64;
    // 32 is the largest offset used below, so even the longest copy leaves a full guard above it.
    const uint32_t largest = 100000 + 32;
    std::vector<uint8_t> src(largest + 2 * kGuard), dst(largest + 2 * kGuard);
    uint32_t state = 1;
    // The top byte is taken because the low bits of such a generator repeat quickly.
    for (uint8_t& b : src) b = static_cast<uint8_t>((state = state * 1664525u + 1013904223u) >> 24);
    for (uint32_t size : sizes) {
        for (uint32_t srcOffset : {0u, 1u, 7u, 16u, 31u}) {
            for (uint32_t dstOffset : {0u, 3u, 8u, 17u, 32u}) {
                // Four offset pairs remain above 4096 bytes: source 0 or 16 with destination 0 or
                // 32.
                if (size > 4096 && (srcOffset % 16 || dstOffset % 16)) continue;  // enough for the long ones
                std::memset(dst.data(), 0xA5, dst.size());
                const uint8_t* from = src.data() + kGuard + srcOffset;
                uint8_t* to = dst.data() + kGuard + dstOffset;
                ZT_MemoryCopy(to, from, size);
                ASSERT_EQ(std::memcmp(to, from, size), 0) << size << " " << srcOffset << " " << dstOffset;
                for (uint8_t* p = dst.data(); p < to; ++p) ASSERT_EQ(*p, 0xA5) << size << " below";
                for (uint8_t* p = to + size; p < dst.data() + dst.size(); ++p)
                    ASSERT_EQ(*p, 0xA5) << size << " " << srcOffset << " " << dstOffset << " above";
            }
        }
    }
}

}  // namespace
