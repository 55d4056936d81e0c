#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

// A buffer framed by guard bands filled with a canary, optionally starting
// `misalign` bytes past a 64-byte boundary: a write outside [data, data+size)
// shows up in guardsIntact().
class GuardedBuffer {
public:
    static constexpr size_t kGuard = 256;
    static constexpr uint8_t kCanary = 0xA5;

    explicit GuardedBuffer(size_t size, size_t misalign = 0, uint8_t fill = kCanary)
        : size_(size), storage_(size + 2 * kGuard + 64 + misalign, kCanary) {
        uintptr_t base = reinterpret_cast<uintptr_t>(storage_.data()) + kGuard;
        base = (base + 63) & ~uintptr_t(63);
        offset_ = base - reinterpret_cast<uintptr_t>(storage_.data()) + misalign;
        std::memset(data(), fill, size_);
    }

    uint8_t* data() { return storage_.data() + offset_; }
    const uint8_t* data() const { return storage_.data() + offset_; }
    size_t size() const { return size_; }
    uint8_t& operator[](size_t i) { return data()[i]; }
    std::vector<uint8_t> contents() const { return std::vector<uint8_t>(data(), data() + size_); }

    bool guardsIntact() const {
        for (size_t i = 0; i < offset_; ++i)
            if (storage_[i] != kCanary) return false;
        for (size_t i = offset_ + size_; i < storage_.size(); ++i)
            if (storage_[i] != kCanary) return false;
        return true;
    }

private:
    size_t size_;
    std::vector<uint8_t> storage_;
    size_t offset_ = 0;
};
