// vantrel_scale's bytes pinned: every method, every planar format, on every
// build (native, both Windows DLL builds under Wine, aarch64 under qemu) and
// every kernel variant.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ext/ext_engine.h"
#include "support/kernel_variants.h"
#include "support/guarded_picture.h"
#include "video/kernels/exact_scale_kernels.h"
#include "vantrel_ext.h"

namespace vantrel {
namespace {

// 64-bit FNV-1a: each byte is XORed in before the multiplication, which wraps modulo 2^64. The
// arithmetic is unsigned and the order of the bytes counts, so equal pictures hash alike on every
// build and a moved byte shows.
uint64_t fnv1a(const std::vector<uint8_t>& bytes) {
    uint64_t h = 0xCBF29CE484222325ull;
    for (uint8_t b : bytes) h = (h ^ b) * 0x100000001B3ull;
    return h;
}

// Fixed input whatever the run's seed.
std::vector<uint8_t> fixedBytes(size_t n) {
    std::vector<uint8_t> v(n);
    uint32_t state = 12345;
    for (uint8_t& b : v) {
        // The state wraps modulo 2^32, where the low bits of such a generator repeat after short
        // cycles. The shift and the cast therefore keep bits 23 to 30.
        state = state * 1103515245u + 12345u;
        b = static_cast<uint8_t>(state >> 23);
    }
    return v;
}

TEST(ExtScaleDigest, SameBytesOnEveryBuildAndProcessor) {
    const struct {
        uint32_t format, ws, hs, wd, hd, method;
        uint64_t digest;
    } cases[] = {
        {VANTREL_FORMAT_I420, 1920, 1080, 1280, 720, VANTREL_SCALE_EXACT, 0xe89ad570b475e3eeull},
        {VANTREL_FORMAT_I420, 1920, 1080, 1280, 720, VANTREL_SCALE_FAST, 0xd331c89a808e3c83ull},
        {VANTREL_FORMAT_I420, 1280, 720, 1920, 1080, VANTREL_SCALE_EXACT, 0x1f869c02c0747a32ull},
        {VANTREL_FORMAT_I420, 1920, 1080, 960, 540, VANTREL_SCALE_EXACT, 0x8c1504ac796c9ff3ull},
        {VANTREL_FORMAT_YV12, 1366, 768, 684, 386, VANTREL_SCALE_AUTO, 0x7598113ce8b969f0ull},
        {VANTREL_FORMAT_NV12, 1920, 1080, 480, 270, VANTREL_SCALE_EXACT, 0x33d7a0b34f669bc3ull},
        {VANTREL_FORMAT_NV12, 644, 364, 322, 182, VANTREL_SCALE_EXACT, 0x79ac74ab6ef1712dull},
        {VANTREL_FORMAT_NV12, 1920, 1080, 480, 270, VANTREL_SCALE_FAST, 0x9b5c9187a3dea69eull},
        {VANTREL_FORMAT_NV12, 1920, 1080, 480, 270, VANTREL_SCALE_AUTO, 0x5b6e7be48b29708aull},
        {VANTREL_FORMAT_NV21, 37, 23, 1, 1, VANTREL_SCALE_EXACT, 0x2fac381ae1710d96ull},
        {VANTREL_FORMAT_NV21, 1, 1, 50, 30, VANTREL_SCALE_EXACT, 0x972be65168fe9a9bull},
        {VANTREL_FORMAT_I422, 333, 177, 101, 250, VANTREL_SCALE_EXACT, 0x1f923d6030b827d7ull},
        {VANTREL_FORMAT_I422, 333, 177, 101, 250, VANTREL_SCALE_AUTO, 0x97523b55b5064e28ull},
        {VANTREL_FORMAT_I444, 640, 480, 17, 9, VANTREL_SCALE_EXACT, 0x13e71261651fe389ull},
        {VANTREL_FORMAT_I444, 64, 48, 1000, 3, VANTREL_SCALE_EXACT, 0xe47ea62618595b39ull},
    };
    for (const auto& c : cases) {
        // The source is padded and the destination is bottom-up, yet neither affects the digest,
        // because both sides are exchanged as tight bytes.
        GuardedPicture src(c.format, c.ws, c.hs, {3, false, 1});
        src.setTight(fixedBytes(src.tightSize()));
        for (const ExactScaleKernelVariant& v : runnableVariants(EXACT_SCALE_KERNEL_LEVELS, "digests", true)) {
            // Each variant gets a new engine built with the flags that variant requires, so its
            // kernels are the ones tested and no tables carry over from the variant before.
            std::unique_ptr<VantrelEngine_> engine(new VantrelEngine_(v.requiredFlags));
            GuardedPicture dst(c.format, c.wd, c.hd, {0, true, 0});
            ASSERT_EQ(vantrel_scale(engine.get(), &src.picture, &dst.picture, c.method), RESULT_OK);
            const uint64_t got = fnv1a(dst.tight());
            // A mismatch prints the digest in the table's own literal form, so an intended change
            // of output can be carried over directly. std::hex comes after the sizes, which stay
            // decimal.
            EXPECT_EQ(got, c.digest) << "format " << c.format << " " << c.ws << "x" << c.hs << " to " << c.wd << "x"
                                     << c.hd << " method " << c.method << " " << v.name << ": 0x" << std::hex << got
                                     << "ull";
        }
    }
}

}  // namespace
}  // namespace vantrel
