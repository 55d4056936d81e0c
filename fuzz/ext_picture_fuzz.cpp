// The extended API's picture operations on random pictures: formats, sizes,
// strides (padded, either sign), misaligned planes, spoilt fields, through
// vantrel_picture_crop, vantrel_convert, vantrel_rotate and vantrel_repack.
// Planes lie in buffers whose bytes outside the declared rows hold a canary:
// any write there, any write on a refused call, or any difference between
// the processor's kernels and the scalar references aborts.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "ext/ext_engine.h"
#include "support/test_pictures.h"

namespace {

struct Reader {
    const uint8_t* data;
    size_t size, at = 0;
    uint32_t byte() { return at < size ? data[at++] : 0; }
    uint32_t below(uint32_t n) { return byte() % n; }
};

const uint32_t kFormats[] = {VANTREL_FORMAT_I420, VANTREL_FORMAT_YV12, VANTREL_FORMAT_NV12,  VANTREL_FORMAT_NV21,
                             VANTREL_FORMAT_I422, VANTREL_FORMAT_I444, VANTREL_FORMAT_BGRA,  VANTREL_FORMAT_RGBA,
                             VANTREL_FORMAT_ARGB, VANTREL_FORMAT_ABGR, VANTREL_FORMAT_RGB24, VANTREL_FORMAT_BGR24};
const uint32_t kMatrices[] = {1, 2, 5, 6, 9, 0, 3};

std::unique_ptr<TestPicture> makePicture(Reader& in, uint32_t format, uint32_t w, uint32_t h) {
    const uint32_t padding = in.below(4) == 0 ? in.below(40) : 0;
    auto p = std::make_unique<TestPicture>(format, w, h, padding, in.below(2) == 1, in.below(8));
    for (uint32_t plane = 0; plane < p->planes(); ++plane)
        for (uint32_t r = 0; r < p->rows(plane); ++r)
            for (uint32_t i = 0; i < p->bytesPerRow(plane); ++i) p->row(plane, r)[i] = uint8_t(in.byte() * 37 + r + i);
    p->picture.matrix = kMatrices[in.below(7)];
    p->picture.range = in.below(8) == 0 ? 2 : in.below(2);
    return p;
}

// One field spoilt now and then: a record that must be refused, or (for a
// source, which is only read) rows that still lie inside its buffer.
void spoil(Reader& in, VantrelPicture& p, bool source) {
    switch (in.below(16)) {
    case 0: p.structSize = in.byte(); break;
    case 1: p.plane[in.below(3)] = nullptr; break;
    case 2:
        if (source) p.stride[in.below(3)] /= 2;
        break;
    case 3:
        if (source) p.width += in.below(3);
        break;
    default: break;
    }
}

[[noreturn]] void fault(const char* what, int op) {
    std::fprintf(stderr, "ext picture fuzz: %s (operation %d)\n", what, op);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader in{data, size};
    const int op = int(in.below(4));
    const uint32_t w = 1 + in.below(80), h = 1 + in.below(40);
    const uint32_t srcFormat = kFormats[in.below(12)];
    const uint32_t transform = in.below(9);
    const bool quarter = op == 2 && (transform & 1);
    uint32_t dstFormat = kFormats[in.below(12)];
    if (op == 2 && in.below(4) != 0)
        dstFormat = quarter && srcFormat == VANTREL_FORMAT_I422 ? VANTREL_FORMAT_I420 : srcFormat;
    const uint32_t dw = quarter ? h : w, dh = quarter ? w : h;
    std::unique_ptr<TestPicture> src = makePicture(in, srcFormat, w, h);
    std::unique_ptr<TestPicture> dst = makePicture(in, dstFormat, dw + (in.below(16) == 0), dh);
    std::unique_ptr<TestPicture> ref = makePicture(in, dstFormat, dst->picture.width, dh);
    VantrelPicture s = src->picture, d = dst->picture;
    spoil(in, s, true);
    spoil(in, d, false);
    const std::vector<uint8_t> srcBefore = src->contents(), dstBefore = dst->contents();

    VantrelEngine_ engine, scalar(0);
    int32_t r = RESULT_OK, rr = RESULT_OK;
    switch (op) {
    case 0: {
        VantrelPicture window;
        r = vantrel_picture_crop(&s, in.below(w + 2), in.below(h + 2), 1 + in.below(w), 1 + in.below(h), &window);
        if (r == RESULT_OK && vantrel::validatePicture(&window, vantrel::PictureRole::Source) != RESULT_OK)
            fault("a crop gave an invalid window", op);
        break;
    }
    case 1:
        r = vantrel_convert(&engine, &s, &d);
        rr = vantrel_convert(&scalar, &s, &ref->picture);
        break;
    case 2:
        r = vantrel_rotate(&engine, &s, &d, transform);
        rr = vantrel_rotate(&scalar, &s, &ref->picture, transform);
        break;
    default:
        r = vantrel_repack(&engine, &s, &d);
        rr = vantrel_repack(&scalar, &s, &ref->picture);
        break;
    }
    if (!src->outsideIntact() || !dst->outsideIntact()) fault("a write outside the declared rows", op);
    if (src->contents() != srcBefore) fault("the source was written", op);
    if (r != RESULT_OK && dst->contents() != dstBefore) fault("a refused call wrote its destination", op);
    if (op != 0 && r == RESULT_OK && rr == RESULT_OK && dst->contents() != ref->contents())
        fault("the processor's kernels differ from the scalar references", op);
    return 0;
}
