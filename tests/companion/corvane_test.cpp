#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "corvane.h"

namespace {

TEST(Corvane, AlignedBlocksAtEveryRequestedAlignment) {
    for (uint32_t alignment : {1u, 2u, 4u, 8u, 16u, 64u, 128u, 4096u}) {
        for (uint32_t size : {0u, 1u, 63u, 1000u, 1u << 20}) {
            void* p = ZT_Aligned_Malloc(size, alignment);
            ASSERT_NE(p, nullptr) << size << " at " << alignment;
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u);
            if (size) std::memset(p, 0xEE, size);
            ZT_Aligned_Free(p);
        }
    }
}

TEST(Corvane, RefusesWhatItCannotHonour) {
    EXPECT_EQ(ZT_Aligned_Malloc(100, 3), nullptr);
    EXPECT_EQ(ZT_Aligned_Malloc(100, 96), nullptr);
    // Size plus alignment must not wrap into a small block.
    void* p = ZT_Aligned_Malloc(0xFFFFFFF0u, 128);
    if (sizeof(void*) == 4) {
        EXPECT_EQ(p, nullptr);
    }
    if (p) ZT_Aligned_Free(p);
    ZT_Aligned_Free(nullptr);
}

TEST(Corvane, CopyAndZeroTouchExactlyTheirBytes) {
    uint8_t src[64], dst[64];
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

}  // namespace
