#include "video/kernels/decimate_kernels.h"
#include "video/kernels/decimate_plan_rows.h"

#include <cstddef>

namespace vantrel {

void decimateRow_c(uint8_t* dst, const uint8_t* srcRow, int32_t columns, int32_t stepFixed, int32_t halfStep) {
    // Position in 10-bit fixed point, summed in 64 bits: stepFixed * j leaves
    // 32 bits once a row is wider than about 2^21 samples.
    int64_t position = 0;
    for (int32_t j = 0; j < columns; ++j) {
        const size_t x = static_cast<size_t>(position >> 10);
        // Two bytes plus one: at most 511, a half rounded up.
        dst[j] = static_cast<uint8_t>((srcRow[x] + srcRow[x + halfStep] + 1) >> 1);
        position += stepFixed;
    }
}

void decimateRowHalf_c(uint8_t* dst, const uint8_t* srcRow, int32_t columns, const uint8_t*) {
    for (int32_t j = 0; j < columns; ++j) {
        const size_t x = 2 * static_cast<size_t>(j);
        dst[j] = static_cast<uint8_t>((srcRow[x] + srcRow[x + 1] + 1) >> 1);
    }
}

void decimateRowTwoThirds_c(uint8_t* dst, const uint8_t* srcRow, int32_t columns, const uint8_t*) {
    for (int32_t j = 0; j < columns; ++j) dst[j] = srcRow[static_cast<size_t>(j) / 2 * 3 + (j & 1)];
}

void decimateRowQuarter_c(uint8_t* dst, const uint8_t* srcRow, int32_t columns, const uint8_t*) {
    for (int32_t j = 0; j < columns; ++j) {
        const size_t x = 4 * static_cast<size_t>(j);
        dst[j] = static_cast<uint8_t>((srcRow[x] + srcRow[x + 2] + 1) >> 1);
    }
}

void decimateRowFourThirds_c(uint8_t* dst, const uint8_t* srcRow, int32_t columns, const uint8_t*) {
    decimateRow_c(dst, srcRow, columns, kDecimateFourThirdsStep.stepFixed, kDecimateFourThirdsStep.halfStep);
}

void decimateRowEightThirds_c(uint8_t* dst, const uint8_t* srcRow, int32_t columns, const uint8_t*) {
    decimateRow_c(dst, srcRow, columns, kDecimateEightThirdsStep.stepFixed, kDecimateEightThirdsStep.halfStep);
}

// Flattened: the rows inlined into the walk, no call a row.
__attribute__((flatten)) void decimatePlaneFixed_c(const DecimateRows& rows, const DecimatePlan& plan) {
    decimateFixedStepPlane<decimateRowHalf_c, decimateRowTwoThirds_c, decimateRowQuarter_c, decimateRowFourThirds_c,
                           decimateRowEightThirds_c>(rows, plan);
}

}  // namespace vantrel
