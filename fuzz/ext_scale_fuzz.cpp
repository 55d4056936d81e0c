// Fuzz target: vantrel_scale on pictures the input describes (format, sizes
// from 1 to 80 a side, strides with padding, bottom-up planes, misaligned
// starts, method, allocations failing where the input says), each plane
// framed by canaries.  Aborts when a call writes outside its destination's
// rows, writes anything on failure, answers anything but RESULT_OK or
// RESULT_NO_MEMORY, or gives bytes that depend on the layout (a tight copy
// of the same pictures scaled on a second engine is the reference).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "ext/ext_engine.h"
#include "support/fake_companion.h"
#include "support/guarded_picture.h"
#include "vantrel_ext.h"

namespace {

struct Reader {
    const uint8_t* data;
    size_t size;
    uint8_t next() {
        if (!size) return 0;
        --size;
        return *data++;
    }
};

const uint32_t kFormats[] = {VANTREL_FORMAT_I420, VANTREL_FORMAT_YV12, VANTREL_FORMAT_NV12,
                             VANTREL_FORMAT_NV21, VANTREL_FORMAT_I422, VANTREL_FORMAT_I444};

GuardedLayout layout(Reader& in) {
    const uint8_t b = in.next();
    return {size_t(b % 9), (b & 0x10) != 0, size_t((b >> 5) % 7)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader in{data, size};
    const uint32_t format = kFormats[in.next() % 6];
    const uint32_t ws = 1 + in.next() % 80, hs = 1 + in.next() % 80;
    const uint32_t wd = 1 + in.next() % 80, hd = 1 + in.next() % 80;
    const uint32_t method = in.next() % 3;
    const GuardedLayout srcLayout = layout(in), dstLayout = layout(in);
    uint64_t failures = 0;
    for (int i = 0; i < 2; ++i) failures = failures << 8 | in.next();
    // Mostly no failure; otherwise a plan over the first sixteen allocations.
    if (failures % 4 != 0) failures = 0;

    GuardedPicture src(format, ws, hs, srcLayout);
    std::vector<uint8_t> bytes(src.tightSize());
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = in.size ? in.next() : uint8_t(i * 151 + 7);
    src.setTight(bytes);

    GuardedPicture tightSrc(format, ws, hs);
    tightSrc.setTight(bytes);
    GuardedPicture reference(format, wd, hd);
    {
        std::unique_ptr<VantrelEngine_> engine(new VantrelEngine_());
        fake_companion::reset();
        if (vantrel_scale(engine.get(), &tightSrc.picture, &reference.picture, method) != RESULT_OK) std::abort();
    }

    // Two calls on one engine: the second may reuse what the first kept.
    std::unique_ptr<VantrelEngine_> engine(new VantrelEngine_());
    for (int call = 0; call < 2; ++call) {
        GuardedPicture dst(format, wd, hd, dstLayout);
        const std::vector<uint8_t> before = dst.storage();
        fake_companion::reset();
        if (call == 0 && failures) fake_companion::failAllocationsByPlan(failures >> 2);
        const int32_t r = vantrel_scale(engine.get(), &src.picture, &dst.picture, method);
        fake_companion::reset();
        if (r == RESULT_NO_MEMORY) {
            if (dst.storage() != before) std::abort();
            continue;
        }
        if (r != RESULT_OK || !dst.outsideIntact() || dst.tight() != reference.tight()) std::abort();
    }
    return 0;
}
