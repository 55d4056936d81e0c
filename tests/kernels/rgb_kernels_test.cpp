#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "kernels/rgb_pixel.h"
#include "platform/cpu.h"
#include "support/guarded_buffer.h"
#include "support/kernel_variants.h"
#include "support/test_random.h"
#include "video/kernels/rgb_kernels.h"
#include "video/video_engine.h"

namespace vantrel {
namespace {

struct Variant {
    const char* name;
    ConvertRowPairFn fn;
    uint32_t needs;  // CpuFlag bits
};

// The row-pair kernel of every level of the ladder the running processor
// can execute that adds one, the reference first.
std::vector<Variant> runnableVariants() {
    std::vector<Variant> out;
    for (const VideoKernelVariant& v : vantrel::runnableVariants(VIDEO_KERNEL_LEVELS, "rgb kernels"))
        if (v.adds.convertRowPairToRgb32) out.push_back({v.name, v.adds.convertRowPairToRgb32, v.requiredFlags});
    return out;
}

// An input row of exactly n bytes starting `misalign` bytes into its own
// heap block, so that a sanitizer sees any read past its end.
class InputRow {
public:
    InputRow(test_random::Rng& rng, size_t n, size_t misalign) : storage_(n + misalign), misalign_(misalign) {
        rng.fill(storage_.data() + misalign_, n);
    }
    const uint8_t* data() const { return storage_.data() + misalign_; }

private:
    std::vector<uint8_t> storage_;
    size_t misalign_;
};

struct RowPairOutput {
    GuardedBuffer upper, lower;
    RowPairOutput(size_t bytes, size_t misalign) : upper(bytes, misalign), lower(bytes, misalign) {}
};

TEST(RgbKernels, SelectionFollowsTheMask) {
    EXPECT_EQ(selectVideoKernels(0).convertRowPairToRgb32, &convertRowPairToRgb32_c);
#if defined(__i386__) || defined(__x86_64__)
    EXPECT_EQ(selectVideoKernels(CPU_SSE2).convertRowPairToRgb32, &convertRowPairToRgb32_sse2);
    EXPECT_EQ(selectVideoKernels(CPU_SSE2 | CPU_SSSE3).convertRowPairToRgb32, &convertRowPairToRgb32_sse2);
    EXPECT_EQ(selectVideoKernels(CPU_SSE2 | CPU_AVX2).convertRowPairToRgb32, &convertRowPairToRgb32_avx2);
    EXPECT_EQ(selectVideoKernels(CPU_ALL).convertRowPairToRgb32, &convertRowPairToRgb32_avx512);
    // AVX-512 without AVX2 (no such processor, but the mask allows it).
    EXPECT_EQ(selectVideoKernels(CPU_SSE2 | CPU_AVX512).convertRowPairToRgb32, &convertRowPairToRgb32_sse2);
    // The AVX2 kernel hands short rows to the SSE2 one, so needs both.
    EXPECT_EQ(selectVideoKernels(CPU_AVX2).convertRowPairToRgb32, &convertRowPairToRgb32_c);
#elif defined(__aarch64__)
    EXPECT_EQ(selectVideoKernels(CPU_NEON).convertRowPairToRgb32, &convertRowPairToRgb32_neon);
    EXPECT_EQ(selectVideoKernels(CPU_ALL).convertRowPairToRgb32, &convertRowPairToRgb32_neon);
#endif
}

// Random rows of every even width 16..272 (every tail length of the SIMD
// steps, the AVX-512 rows' pairs of 64-pixel steps included), plus the
// short rows a direct caller may pass, at several misalignments of inputs
// and targets: each variant's bytes equal the reference's, and nothing
// outside the two target rows changes.
TEST(RgbKernels, VariantsMatchReferenceOnEveryWidth) {
    const std::vector<Variant> variants = runnableVariants();
    test_random::Rng rng(31);
    std::vector<uint32_t> widths;
    for (uint32_t w = 0; w < 16; w += 2) widths.push_back(w);
    for (uint32_t w = 16; w <= 272; w += 2) widths.push_back(w);
    for (uint32_t width : widths) {
        const uint32_t chroma = width / 2;
        for (size_t misalign = 0; misalign < 4; ++misalign) {
            const InputRow upperLuma(rng, width, misalign), lowerLuma(rng, width, (misalign + 1) % 4);
            const InputRow u(rng, chroma, (misalign + 2) % 4), v(rng, chroma, (misalign + 3) % 4);
            RowPairOutput reference(width * 4, 0);
            convertRowPairToRgb32_c(reference.upper.data(), reference.lower.data(), upperLuma.data(), lowerLuma.data(),
                                    u.data(), v.data(), chroma);
            for (const Variant& variant : variants) {
                RowPairOutput out(width * 4, misalign);
                variant.fn(out.upper.data(), out.lower.data(), upperLuma.data(), lowerLuma.data(), u.data(), v.data(),
                           chroma);
                ASSERT_TRUE(out.upper.contents() == reference.upper.contents())
                    << variant.name << " width " << width << " misalign " << misalign;
                ASSERT_TRUE(out.lower.contents() == reference.lower.contents())
                    << variant.name << " width " << width << " misalign " << misalign;
                ASSERT_TRUE(out.upper.guardsIntact() && out.lower.guardsIntact())
                    << variant.name << " width " << width << " misalign " << misalign;
            }
        }
    }
}

// Every (Y, U, V) triple, 2^24 of them, through every variant: row pair
// (V, b) carries U = 0..255 along its chroma samples and the luma values
// 4b..4b+3 in each 2 x 2 block, so 256 x 64 row pairs of 512 columns
// cover every triple once.  The reference itself is held to the formula.
TEST(RgbKernelsExhaustive, EveryTripleGivesTheFormulasBytes) {
    const std::vector<Variant> variants = runnableVariants();
    const uint32_t chroma = 256, width = 2 * chroma;
    std::vector<uint8_t> u(chroma), v(chroma), upperLuma(width), lowerLuma(width);
    std::vector<uint8_t> expectedUpper(width * 4), expectedLower(width * 4);
    std::vector<uint8_t> upper(width * 4), lower(width * 4);
    for (uint32_t j = 0; j < chroma; ++j) u[j] = static_cast<uint8_t>(j);
    for (int vValue = 0; vValue < 256; ++vValue) {
        std::memset(v.data(), vValue, chroma);
        for (int block = 0; block < 64; ++block) {
            for (uint32_t j = 0; j < chroma; ++j) {
                for (int k = 0; k < 4; ++k) {
                    const int y = 4 * block + k;
                    (k < 2 ? upperLuma : lowerLuma)[2 * j + k % 2] = static_cast<uint8_t>(y);
                    const auto px = rgb_pixel::expected(y, static_cast<int>(j), vValue);
                    std::memcpy((k < 2 ? expectedUpper : expectedLower).data() + 8 * j + 4 * (k % 2), px.data(), 4);
                }
            }
            for (const Variant& variant : variants) {
                variant.fn(upper.data(), lower.data(), upperLuma.data(), lowerLuma.data(), u.data(), v.data(), chroma);
                if (upper == expectedUpper && lower == expectedLower) continue;
                // Name the first pixel that differs.
                for (uint32_t c = 0; c < 2 * width; ++c) {
                    const bool isLower = c >= width;
                    const uint32_t col = c % width;
                    const uint8_t* got = (isLower ? lower : upper).data() + 4 * col;
                    const uint8_t* want = (isLower ? expectedLower : expectedUpper).data() + 4 * col;
                    ASSERT_EQ(std::memcmp(got, want, 4), 0)
                        << variant.name << ": Y " << int((isLower ? lowerLuma : upperLuma)[col]) << " U " << col / 2
                        << " V " << vValue << " gives " << int(got[0]) << "," << int(got[1]) << "," << int(got[2])
                        << "," << int(got[3]) << ", wanted " << int(want[0]) << "," << int(want[1]) << ","
                        << int(want[2]) << "," << int(want[3]);
                }
            }
        }
    }
}

// Whole frames of awkward sizes through engines forced to each variant.
TEST(RgbKernels, LargeOddFramesMatchReference) {
    const std::vector<Variant> variants = runnableVariants();
    const struct { uint32_t width, height; } sizes[] = {{1366, 768}, {1922, 1082}, {1924, 16}, {16, 1000}};
    test_random::Rng rng(32);
    VideoEngine reference(0);
    for (const auto& size : sizes) {
        const uint32_t w = size.width, h = size.height;
        std::vector<uint8_t> src = rng.bytes(w * h * 3 / 2);
        VideoFrame s{VIDEO_FORMAT_YUV420, src.data(), static_cast<uint32_t>(src.size()), w, h};
        std::vector<uint8_t> want(w * h * 4);
        VideoFrame dw{VIDEO_FORMAT_RGB32, want.data(), w * h * 4, w, h};
        ASSERT_EQ(reference.convertToRgb32(&s, &dw), RESULT_OK);
        for (const Variant& variant : variants) {
            VideoEngine engine(variant.needs);
            ASSERT_EQ(engine.kernels().convertRowPairToRgb32, variant.fn) << variant.name;
            GuardedBuffer got(w * h * 4, 4);
            VideoFrame dg{VIDEO_FORMAT_RGB32, got.data(), w * h * 4, w, h};
            ASSERT_EQ(engine.convertToRgb32(&s, &dg), RESULT_OK);
            EXPECT_TRUE(got.contents() == want) << variant.name << " " << w << "x" << h;
            EXPECT_TRUE(got.guardsIntact()) << variant.name << " " << w << "x" << h;
        }
    }
}

}  // namespace
}  // namespace vantrel
