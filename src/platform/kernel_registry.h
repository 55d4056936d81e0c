#pragma once

// An engine's kernel table as a ladder of levels, written once for every
// engine.  Kernels is an aggregate of kernel pointers, each null unless set,
// that lists them for the ladder:
//   static constexpr auto kSlots = std::make_tuple(&Kernels::a, &Kernels::b);
//   static constexpr const char* kSlotNames[] = {"a", "b"};
// A level names the CpuFlag bits its kernels execute and only the slots it
// improves; the others are those of the levels below.  The first level is
// the scalar references and sets every slot, so no choice can leave one null.

#include <cstddef>
#include <cstdint>
#include <tuple>
#include <utility>

namespace vantrel {

template <typename Kernels>
struct KernelLevel {
    const char* name;
    uint32_t requiredFlags;
    Kernels adds;
};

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

// How many slots k sets.
template <typename Kernels>
constexpr size_t kernelsSet(const Kernels& k) {
    size_t n = 0;
    forEachKernelSlot<Kernels>([&](size_t, auto slot) { n += k.*slot != nullptr; });
    return n;
}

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
            if (level.adds.*slot == nullptr) return;
            c.kernels.*slot = level.adds.*slot;
            c.levels[i] = level.name;
        });
    }
    return c;
}

// A ladder whose first level, needing no instructions beyond the base,
// sets every slot: checked where each ladder is defined.
template <typename Kernels, size_t N>
constexpr bool groundedLadder(const KernelLevel<Kernels> (&ladder)[N]) {
    if (ladder[0].requiredFlags != 0 || kernelsSet(ladder[0].adds) != kernelSlotCount<Kernels>()) return false;
    // Every level above it improves something.
    for (size_t i = 1; i < N; ++i)
        if (kernelsSet(ladder[i].adds) == 0) return false;
    return true;
}

}  // namespace vantrel
