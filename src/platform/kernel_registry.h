#pragma once

// An engine's kernel table as a ladder of levels, written once for every
// engine.  Kernels is an aggregate of kernel pointers, each null unless set,
// that lists them for the ladder:
//   static constexpr auto kSlots = std::make_tuple(&Kernels::a, &Kernels::b);
//   static constexpr const char* kSlotNames[] = {"a", "b"};
// A level names the CpuFlag bits its kernels execute and only the slots it
// improves (KernelAdds::set, which records which); the others are those of
// the levels below.  The first level is the scalar references and sets
// every slot, so no choice can leave one null.

#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>

namespace vantrel {

template <typename Kernels>
constexpr size_t kernelSlotCount() {
    return std::tuple_size<decltype(Kernels::kSlots)>::value;
}

namespace registry_detail {
template <typename Kernels, typename F, size_t... I>
constexpr void forEachSlot(F& f, std::index_sequence<I...>) {
    (f(I, std::get<I>(Kernels::kSlots)), ...);
}
}  // namespace registry_detail

// f(index, member pointer) for every slot, in the order of kSlots.
template <typename Kernels, typename F>
constexpr void forEachKernelSlot(F f) {
    static_assert(sizeof(Kernels::kSlotNames) / sizeof(Kernels::kSlotNames[0]) == kernelSlotCount<Kernels>(),
                  "a name for every slot");
    registry_detail::forEachSlot<Kernels>(f, std::make_index_sequence<kernelSlotCount<Kernels>()>());
}

// The index of a slot in kSlots.
template <typename Kernels, typename Fn>
constexpr size_t kernelSlotIndex(Fn Kernels::*slot) {
    size_t index = kernelSlotCount<Kernels>();
    forEachKernelSlot<Kernels>([&](size_t i, auto candidate) {
        if constexpr (std::is_same<decltype(candidate), Fn Kernels::*>::value)
            if (candidate == slot) index = i;
    });
    return index;
}

template <typename T>
struct KernelSame {
    using type = T;
};

// What one level sets, and which slots those are: a mask rather than a look
// at the pointers, which GCC cannot compare with null at compile time when
// null checks are kept (-fsanitize=undefined).
template <typename Kernels>
struct KernelAdds {
    Kernels kernels{};
    uint64_t slots = 0;  // bit i: slot i of kSlots

    template <typename Fn>
    constexpr KernelAdds& set(Fn Kernels::*slot, typename KernelSame<Fn>::type kernel) {
        kernels.*slot = kernel;
        slots |= uint64_t(1) << kernelSlotIndex<Kernels>(slot);
        return *this;
    }
    constexpr size_t count() const {
        size_t n = 0;
        for (uint64_t m = slots; m; m &= m - 1) ++n;
        return n;
    }
};

template <typename Kernels>
struct KernelLevel {
    const char* name;
    uint32_t requiredFlags;
    KernelAdds<Kernels> adds;
};

// What a ladder gives for a mask, and which level gave each slot.
template <typename Kernels>
struct KernelChoice {
    Kernels kernels;
    const char* levels[kernelSlotCount<Kernels>()];
};

// Every level whose instructions the mask allows, bottom up, each over
// what the ones before it chose.
template <typename Kernels, size_t N>
constexpr KernelChoice<Kernels> chooseKernels(const KernelLevel<Kernels> (&ladder)[N], uint32_t cpuFlags) {
    KernelChoice<Kernels> c{};
    for (const KernelLevel<Kernels>& level : ladder) {
        if ((cpuFlags & level.requiredFlags) != level.requiredFlags) continue;
        forEachKernelSlot<Kernels>([&](size_t i, auto slot) {
            if (!(level.adds.slots >> i & 1)) return;
            c.kernels.*slot = level.adds.kernels.*slot;
            c.levels[i] = level.name;
        });
    }
    return c;
}

// A ladder whose first level, needing no instructions beyond the base,
// sets every slot: checked where each ladder is defined.
template <typename Kernels, size_t N>
constexpr bool groundedLadder(const KernelLevel<Kernels> (&ladder)[N]) {
    static_assert(kernelSlotCount<Kernels>() <= 64, "a bit a slot");
    // Kernels holds nothing but its slots, each named in kSlots.
    static_assert(sizeof(Kernels) == kernelSlotCount<Kernels>() * sizeof(void (*)()), "every member is a slot");
    if (ladder[0].requiredFlags != 0 || ladder[0].adds.count() != kernelSlotCount<Kernels>()) return false;
    // Every level above it improves something.
    for (size_t i = 1; i < N; ++i)
        if (ladder[i].adds.count() == 0) return false;
    return true;
}

}  // namespace vantrel
