#pragma once

// Pictures for the extended API's tests and fuzz targets: planes in one
// buffer, each row followed by `padding` bytes and the whole framed by
// guard bands, all filled with a canary, optionally bottom-up (the last row
// first, negative strides).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ext/picture.h"
#include "support/test_random.h"
#include "vantrel_ext.h"

class TestPicture {
public:
    static constexpr uint8_t kCanary = 0xA5;
    static constexpr size_t kGuard = 64;

    TestPicture(uint32_t format, uint32_t width, uint32_t height, uint32_t padding = 0, bool bottomUp = false,
                uint32_t misalign = 0) {
        vantrel_picture_init(&picture, format, width, height);
        const vantrel::FormatInfo& info = *vantrel::formatInfo(format);
        size_t offsets[4] = {};
        size_t total = kGuard + misalign;
        for (uint32_t p = 0; p < info.planeCount; ++p) {
            const vantrel::PlaneGeometry g = vantrel::planeGeometry(info, width, height, p);
            stride_[p] = g.bytesPerRow + padding;
            rows_[p] = g.height;
            offsets[p] = total;
            total += stride_[p] * g.height + kGuard;
        }
        storage_.assign(total, kCanary);
        for (uint32_t p = 0; p < info.planeCount; ++p) {
            const vantrel::PlaneGeometry g = vantrel::planeGeometry(info, width, height, p);
            uint8_t* first = storage_.data() + offsets[p];
            bytesPerRow_[p] = g.bytesPerRow;
            base_[p] = first;
            picture.plane[p] = bottomUp ? first + stride_[p] * (g.height - 1) : first;
            picture.stride[p] = bottomUp ? -ptrdiff_t(stride_[p]) : ptrdiff_t(stride_[p]);
        }
        planes_ = info.planeCount;
    }
    TestPicture(const TestPicture&) = delete;

    // Row r (from the top) of plane p.
    uint8_t* row(uint32_t p, uint32_t r) { return picture.plane[p] + ptrdiff_t(r) * picture.stride[p]; }
    const uint8_t* row(uint32_t p, uint32_t r) const { return picture.plane[p] + ptrdiff_t(r) * picture.stride[p]; }
    uint32_t rows(uint32_t p) const { return rows_[p]; }
    uint32_t bytesPerRow(uint32_t p) const { return bytesPerRow_[p]; }
    uint32_t planes() const { return planes_; }

    void randomize(test_random::Rng& rng) {
        for (uint32_t p = 0; p < planes_; ++p)
            for (uint32_t r = 0; r < rows_[p]; ++r) rng.fill(row(p, r), bytesPerRow_[p]);
    }
    void fill(uint8_t value) {
        for (uint32_t p = 0; p < planes_; ++p)
            for (uint32_t r = 0; r < rows_[p]; ++r) std::memset(row(p, r), value, bytesPerRow_[p]);
    }
    // The declared rows, plane by plane, top row first.
    std::vector<uint8_t> contents() const {
        std::vector<uint8_t> out;
        for (uint32_t p = 0; p < planes_; ++p)
            for (uint32_t r = 0; r < rows_[p]; ++r) out.insert(out.end(), row(p, r), row(p, r) + bytesPerRow_[p]);
        return out;
    }
    // Whether every byte outside the declared rows still holds the canary.
    bool outsideIntact() const {
        std::vector<bool> inside(storage_.size(), false);
        for (uint32_t p = 0; p < planes_; ++p)
            for (uint32_t r = 0; r < rows_[p]; ++r) {
                const size_t at = size_t(row(p, r) - storage_.data());
                for (uint32_t i = 0; i < bytesPerRow_[p]; ++i) inside[at + i] = true;
            }
        for (size_t i = 0; i < storage_.size(); ++i)
            if (!inside[i] && storage_[i] != kCanary) return false;
        return true;
    }

    VantrelPicture picture;

private:
    std::vector<uint8_t> storage_;
    size_t stride_[4] = {};
    uint8_t* base_[4] = {};
    uint32_t rows_[4] = {};
    uint32_t bytesPerRow_[4] = {};
    uint32_t planes_ = 0;
};
