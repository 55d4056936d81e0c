#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define GUARDED_BUFFER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GUARDED_BUFFER_ASAN 1
#endif
#endif
#ifdef GUARDED_BUFFER_ASAN
#include <sanitizer/asan_interface.h>
#endif

// A buffer framed by guard bands filled with a canary, optionally starting
// `misalign` bytes past a 64-byte boundary: a write outside [data, data+size)
// shows up in guardsIntact().  With Guards::Poisoned (the fuzz targets) the
// bands are poisoned too, so AddressSanitizer stops at the first byte read or
// written outside; the tests leave them readable, to look at what is there.
class GuardedBuffer {
public:
    static constexpr size_t kGuard = 256;
    static constexpr uint8_t kCanary = 0xA5;
    enum class Guards { Canary, Poisoned };

    explicit GuardedBuffer(size_t size, size_t misalign = 0, uint8_t fill = kCanary, Guards guards = Guards::Canary)
        : size_(size), storage_(size + 2 * kGuard + 64 + misalign, kCanary), poisoned_(guards == Guards::Poisoned) {
        uintptr_t base = reinterpret_cast<uintptr_t>(storage_.data()) + kGuard;
        base = (base + 63) & ~uintptr_t(63);
        offset_ = base - reinterpret_cast<uintptr_t>(storage_.data()) + misalign;
        std::memset(data(), fill, size_);
        poison(true);
    }
    ~GuardedBuffer() { poison(false); }
    // A copy would read the poisoned bands; a move keeps the storage in place.
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;
    GuardedBuffer(GuardedBuffer&&) noexcept = default;
    GuardedBuffer& operator=(GuardedBuffer&& other) noexcept {
        poison(false);
        size_ = other.size_;
        storage_ = std::move(other.storage_);
        offset_ = other.offset_;
        poisoned_ = other.poisoned_;
        return *this;
    }

    uint8_t* data() { return storage_.data() + offset_; }
    const uint8_t* data() const { return storage_.data() + offset_; }
    size_t size() const { return size_; }
    uint8_t& operator[](size_t i) { return data()[i]; }
    std::vector<uint8_t> contents() const { return std::vector<uint8_t>(data(), data() + size_); }
    void assign(const std::vector<uint8_t>& bytes) {
        if (!bytes.empty()) std::memcpy(data(), bytes.data(), bytes.size());
    }

    bool guardsIntact() const {
        poison(false);
        bool ok = true;
        for (size_t i = 0; i < offset_; ++i) ok = ok && storage_[i] == kCanary;
        for (size_t i = offset_ + size_; i < storage_.size(); ++i) ok = ok && storage_[i] == kCanary;
        poison(true);
        return ok;
    }

private:
    void poison(bool on) const {
#ifdef GUARDED_BUFFER_ASAN
        if (!poisoned_ || storage_.empty()) return;
        const uint8_t* begin = storage_.data();
        if (on) {
            ASAN_POISON_MEMORY_REGION(begin, offset_);
            ASAN_POISON_MEMORY_REGION(begin + offset_ + size_, storage_.size() - offset_ - size_);
        } else {
            ASAN_UNPOISON_MEMORY_REGION(begin, storage_.size());
        }
#else
        (void)on;
#endif
    }

    size_t size_;
    std::vector<uint8_t> storage_;
    size_t offset_ = 0;
    bool poisoned_ = false;
};
