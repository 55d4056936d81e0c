// Fuzz target: the exact scaler's passes on rows, weights and windows from
// the input (the vertical rows also two at a time and with byte weights; the
// 2:1 reduction's single passes on some of the rows), by
// the scalar references and by what every level of the exact scaler's ladder
// this processor runs adds; any byte of difference, or a write past an
// output, aborts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <vector>

#include "support/kernel_variants.h"
#include "video/kernels/exact_scale_kernels.h"

namespace {

using vantrel::ExactScaleKernelVariant;

constexpr uint8_t kCanary = 0xA5;
constexpr size_t kGuard = 64;

struct Reader {
    const uint8_t* data;
    size_t size;
    uint8_t next() {
        if (!size) return 0;
        --size;
        return *data++;
    }
    uint16_t next16() { return uint16_t(next() | next() << 8); }
};

// count weights from the input, non-negative, summing to at most 1 << 14
// (the tables' sums are exactly that; smaller sums stay in range too).
std::vector<int16_t> weights(Reader& in, int32_t count) {
    std::vector<int16_t> w(static_cast<size_t>(count), 0);
    int32_t left = 16384;
    for (int32_t k = 0; k < count; ++k) {
        const int32_t v = k + 1 == count ? left : std::min<int32_t>(left, in.next16() % 16385);
        w[static_cast<size_t>(k)] = int16_t(v);
        left -= v;
    }
    return w;
}

void checkGuards(const std::vector<uint8_t>& out, size_t bytes) {
    for (size_t i = 0; i < kGuard; ++i)
        if (out[i] != kCanary || out[kGuard + bytes + i] != kCanary) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader in{data, size};
    static const std::vector<ExactScaleKernelVariant> variants =
        vantrel::runnableVariants(vantrel::EXACT_SCALE_KERNEL_LEVELS, "exact scale kernels");

    // Vertical: 1 to 40 rows of 1 to 200 samples, each its own allocation
    // ending with the row, so an over-read shows.
    const int32_t taps = 1 + in.next() % 40, width = 1 + in.next() % 200;
    std::vector<std::vector<uint8_t>> storage;
    std::vector<const uint8_t*> rows;
    for (int32_t k = 0; k < taps; ++k) {
        std::vector<uint8_t> row(static_cast<size_t>(width) + in.next() % 16);
        for (size_t i = 0; i < row.size(); ++i) row[i] = in.size ? in.next() : uint8_t(i * 151 + k);
        storage.push_back(std::move(row));
    }
    for (const std::vector<uint8_t>& row : storage) rows.push_back(row.data() + (row.size() - size_t(width)));
    const std::vector<int16_t> vw = weights(in, taps);
    std::vector<int16_t> expected(static_cast<size_t>(width));
    vantrel::exactVertical_c(expected.data(), rows.data(), vw.data(), taps, width);
    const size_t vBytes = 2 * static_cast<size_t>(width);
    for (const ExactScaleKernelVariant& v : variants) {
        if (!v.adds.vertical) continue;  // a level below has it
        std::vector<uint8_t> out(vBytes + 2 * kGuard, kCanary);
        v.adds.vertical(reinterpret_cast<int16_t*>(out.data() + kGuard), rows.data(), vw.data(), taps, width);
        checkGuards(out, vBytes);
        if (std::memcmp(out.data() + kGuard, expected.data(), vBytes) != 0) std::abort();
    }

    // Two outputs of one band: the second's weights from the input on the
    // rows from a start the input gives, 0 before it.
    const int32_t start = in.next() % taps;
    std::vector<int16_t> vw2(static_cast<size_t>(taps), 0);
    const std::vector<int16_t> tail = weights(in, taps - start);
    std::copy(tail.begin(), tail.end(), vw2.begin() + start);
    std::vector<int16_t> expected2(static_cast<size_t>(width));
    vantrel::exactVertical_c(expected2.data(), rows.data(), vw2.data(), taps, width);
    for (const ExactScaleKernelVariant& v : variants) {
        if (!v.adds.verticalTwo) continue;
        std::vector<uint8_t> out0(vBytes + 2 * kGuard, kCanary), out1(vBytes + 2 * kGuard, kCanary);
        v.adds.verticalTwo(reinterpret_cast<int16_t*>(out0.data() + kGuard),
                           reinterpret_cast<int16_t*>(out1.data() + kGuard), rows.data(), vw.data(), vw2.data(), taps,
                           width);
        checkGuards(out0, vBytes);
        checkGuards(out1, vBytes);
        if (std::memcmp(out0.data() + kGuard, expected.data(), vBytes) != 0) std::abort();
        if (std::memcmp(out1.data() + kGuard, expected2.data(), vBytes) != 0) std::abort();
    }

    // Byte weights on the first rows (at most 32): 128 units of 128 placed by
    // the input, the first and last rows one each, so none takes all.
    const int32_t byteTaps = std::min<int32_t>(taps, 32);
    if (byteTaps >= 2) {
        std::vector<int16_t> bw(static_cast<size_t>(byteTaps), 0);
        bw[0] = 128;
        bw[size_t(byteTaps - 1)] = int16_t(bw[size_t(byteTaps - 1)] + 128);
        for (int32_t unit = 2; unit < 128; ++unit) bw[in.next() % size_t(byteTaps)] += 128;
        if (!vantrel::exactByteWeights(bw.data(), byteTaps)) std::abort();
        std::vector<int16_t> expectedBytes(static_cast<size_t>(width));
        vantrel::exactVertical_c(expectedBytes.data(), rows.data(), bw.data(), byteTaps, width);
        for (const ExactScaleKernelVariant& v : variants) {
            if (!v.adds.verticalBytes) continue;
            std::vector<uint8_t> out(vBytes + 2 * kGuard, kCanary);
            v.adds.verticalBytes(reinterpret_cast<int16_t*>(out.data() + kGuard), rows.data(), bw.data(), byteTaps,
                                 width);
            checkGuards(out, vBytes);
            if (std::memcmp(out.data() + kGuard, expectedBytes.data(), vBytes) != 0) std::abort();
        }
    }

    // Horizontal: windows anywhere in a row that ends with the last one.
    const int32_t strides[] = {2, 4, 8, 16, 24, 32};
    const int32_t tapStride = strides[in.next() % 6], count = 1 + in.next() % 100;
    const int32_t n = tapStride + in.next() % 200;
    std::vector<int16_t> row(static_cast<size_t>(n));
    for (int16_t& s : row) s = int16_t(in.next16() % 32641);
    std::vector<int32_t> first(static_cast<size_t>(count));
    std::vector<int16_t> hw;
    for (int32_t j = 0; j < count; ++j) {
        first[size_t(j)] = int32_t(in.next16() % uint32_t(n - tapStride + 1));
        const std::vector<int16_t> wj = weights(in, tapStride);
        hw.insert(hw.end(), wj.begin(), wj.end());
    }
    std::vector<uint8_t> want(static_cast<size_t>(count));
    vantrel::exactHorizontal_c(want.data(), row.data(), first.data(), hw.data(), tapStride, count);
    for (const ExactScaleKernelVariant& v : variants) {
        if (!v.adds.horizontal) continue;
        std::vector<uint8_t> out(static_cast<size_t>(count) + 2 * kGuard, kCanary);
        v.adds.horizontal(out.data() + kGuard, row.data(), first.data(), hw.data(), tapStride, count);
        checkGuards(out, static_cast<size_t>(count));
        if (std::memcmp(out.data() + kGuard, want.data(), want.size()) != 0) std::abort();
    }

    // The 2:1 pass on 1 to 4 output rows from the vertical rows (repeated
    // where fewer), for any count up to a half of the row and one past it
    // (clamped reads), the output rows a stride from the input apart.
    const int32_t outputs = 1 + in.next() % vantrel::kExactHalfRows;
    std::vector<const uint8_t*> halfRows;
    for (int32_t k = 0; k < 2 * outputs + 2; ++k) halfRows.push_back(rows[size_t(k % taps)]);
    const int32_t halfCount = 1 + in.next() % (width / 2 + 1);
    const ptrdiff_t halfStride = halfCount + in.next() % 8;
    const size_t halfBytes = size_t(halfStride) * size_t(outputs - 1) + size_t(halfCount);
    std::vector<uint8_t> wantHalf(halfBytes, kCanary);
    vantrel::exactHalf_c(wantHalf.data(), halfStride, outputs, halfRows.data(), width, halfCount);
    for (const ExactScaleKernelVariant& v : variants) {
        if (!v.adds.half) continue;
        std::vector<uint8_t> out(halfBytes + 2 * kGuard, kCanary);
        v.adds.half(out.data() + kGuard, halfStride, outputs, halfRows.data(), width, halfCount);
        checkGuards(out, halfBytes);
        if (std::memcmp(out.data() + kGuard, wantHalf.data(), halfBytes) != 0) std::abort();
    }
    // And NV12's pairs: the same rows as width / 2 pairs.
    const int32_t pairWidth = width / 2;
    if (pairWidth >= 1) {
        const int32_t pairCount = 1 + in.next() % (pairWidth / 2 + 1);
        const ptrdiff_t pairStride = 2 * pairCount + in.next() % 8;
        const size_t pairBytes = size_t(pairStride) * size_t(outputs - 1) + 2 * size_t(pairCount);
        // Rows end with their samples: the pairs start width % 2 bytes in.
        std::vector<const uint8_t*> shifted;
        for (const uint8_t* row : halfRows) shifted.push_back(row + width % 2);
        const uint8_t* const* pairRows = shifted.data();
        std::vector<uint8_t> wantPairs(pairBytes, kCanary);
        vantrel::exactHalfPairs_c(wantPairs.data(), pairStride, outputs, pairRows, pairWidth, pairCount);
        for (const ExactScaleKernelVariant& v : variants) {
            if (!v.adds.halfPairs) continue;
            std::vector<uint8_t> out(pairBytes + 2 * kGuard, kCanary);
            v.adds.halfPairs(out.data() + kGuard, pairStride, outputs, pairRows, pairWidth, pairCount);
            checkGuards(out, pairBytes);
            if (std::memcmp(out.data() + kGuard, wantPairs.data(), pairBytes) != 0) std::abort();
        }
    }
    return 0;
}
