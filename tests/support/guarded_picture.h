#pragma once

// A picture in storage the test owns: every plane's rows |stride| bytes
// apart (padding allowed), top-down or bottom-up, from a misaligned start,
// with every byte outside the declared rows holding a canary, so a write
// outside them shows up.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ext/picture.h"
#include "support/test_random.h"
#include "vantrel_ext.h"

struct GuardedLayout {
    size_t pad = 0;         // bytes of stride beyond a row's
    bool bottomUp = false;  // negative strides
    size_t misalign = 0;    // of the first plane's start
};

class GuardedPicture {
public:
    static constexpr uint8_t kCanary = 0xA5;

    GuardedPicture(uint32_t format, uint32_t width, uint32_t height, GuardedLayout layout = {}) {
        vantrel_picture_init(&picture, format, width, height);
        const vantrel::FormatInfo& info = *vantrel::formatInfo(format);
        size_t at = 64 + layout.misalign;
        size_t offsets[4] = {};
        for (uint32_t p = 0; p < info.planeCount; ++p) {
            const vantrel::PlaneGeometry g = vantrel::planeGeometry(info, width, height, p);
            geometry_.push_back(g);
            offsets[p] = at;
            at += size_t(g.height) * (g.bytesPerRow + layout.pad) + 37;  // a gap between planes
            strides_.push_back(ptrdiff_t(g.bytesPerRow + layout.pad));
        }
        storage_.assign(at + 64, kCanary);
        for (uint32_t p = 0; p < info.planeCount; ++p) {
            const size_t s = size_t(strides_[p]);
            uint8_t* top = storage_.data() + offsets[p];
            if (layout.bottomUp) {
                picture.plane[p] = top + (geometry_[p].height - 1) * s;
                picture.stride[p] = -ptrdiff_t(s);
            } else {
                picture.plane[p] = top;
                picture.stride[p] = ptrdiff_t(s);
            }
        }
    }
    GuardedPicture(const GuardedPicture&) = delete;

    uint8_t* row(uint32_t plane, uint32_t r) const {
        return picture.plane[plane] + ptrdiff_t(r) * picture.stride[plane];
    }
    uint32_t planes() const { return uint32_t(geometry_.size()); }
    const vantrel::PlaneGeometry& geometry(uint32_t plane) const { return geometry_[plane]; }

    // Planes one after the other, rows tight.
    std::vector<uint8_t> tight() const {
        std::vector<uint8_t> out;
        for (uint32_t p = 0; p < planes(); ++p)
            for (uint32_t r = 0; r < geometry_[p].height; ++r)
                out.insert(out.end(), row(p, r), row(p, r) + geometry_[p].bytesPerRow);
        return out;
    }
    void setTight(const std::vector<uint8_t>& bytes) {
        size_t at = 0;
        for (uint32_t p = 0; p < planes(); ++p)
            for (uint32_t r = 0; r < geometry_[p].height; ++r) {
                for (uint32_t x = 0; x < geometry_[p].bytesPerRow; ++x) row(p, r)[x] = bytes[at + x];
                at += geometry_[p].bytesPerRow;
            }
    }
    size_t tightSize() const {
        size_t n = 0;
        for (const vantrel::PlaneGeometry& g : geometry_) n += size_t(g.height) * g.bytesPerRow;
        return n;
    }
    void fillRandom(test_random::Rng& rng) { setTight(rng.bytes(tightSize())); }
    void fill(uint8_t value) { setTight(std::vector<uint8_t>(tightSize(), value)); }

    // Whether every byte outside the declared rows still holds the canary.
    bool outsideIntact() const {
        std::vector<bool> inside(storage_.size(), false);
        for (uint32_t p = 0; p < planes(); ++p)
            for (uint32_t r = 0; r < geometry_[p].height; ++r) {
                const size_t o = size_t(row(p, r) - storage_.data());
                for (uint32_t x = 0; x < geometry_[p].bytesPerRow; ++x) inside[o + x] = true;
            }
        for (size_t i = 0; i < storage_.size(); ++i)
            if (!inside[i] && storage_[i] != kCanary) return false;
        return true;
    }

    // Every byte of the storage, rows and canaries alike.
    const std::vector<uint8_t>& storage() const { return storage_; }

    VantrelPicture picture;

private:
    std::vector<uint8_t> storage_;
    std::vector<vantrel::PlaneGeometry> geometry_;
    std::vector<ptrdiff_t> strides_;
};
