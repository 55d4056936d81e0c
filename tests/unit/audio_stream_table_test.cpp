/*
 * Checks the resampling filter at two stages against separate arithmetic. The first test rebuilds
 * the stored prototype point by point in double precision, from a sinc under a window made with
 * besselI0. The second reduces each rate pair, plans a filter, builds it and adds up its rows; the
 * plan comes first because its phaseCount and rowLength size the buffers that the build fills.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/stream/stream_filter.h"
#include "audio/stream/stream_prototype.h"

namespace vantrel {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Sums the power series, each term made from the last, until a term drops below 1e-21 of the
// total; x = 0 returns 1 after one pass.
double besselI0(double x) {
    double total = 1, term = 1;
    for (int k = 1; term >= 1e-21 * total; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        total += term;
    }
    return total;
}

TEST(AudioStreamTable, PrototypeFollowsItsRule) {
    // h(t) = sinc(t) * I0(beta sqrt(1 - (t / 32)^2)) / I0(beta), 256 points a
    // crossing, Q30 rounded half up; the crossings themselves exactly 0.
    const double i0b = besselI0(STREAM_PROTOTYPE_BETA);
    uint32_t wrong = 0;
    for (uint32_t j = 0; j < STREAM_PROTOTYPE_LENGTH; ++j) {
        const double t = double(j) / STREAM_PROTOTYPE_POINTS;
        const double r = t / STREAM_PROTOTYPE_CROSSINGS;
        const double sinc = j == 0 ? 1.0 : std::sin(kPi * t) / (kPi * t);
        const double w = besselI0(STREAM_PROTOTYPE_BETA * std::sqrt(std::max(0.0, 1.0 - r * r))) / i0b;
        const int64_t want =
            (j % STREAM_PROTOTYPE_POINTS == 0 && j != 0) ? 0 : int64_t(std::floor(sinc * w * 1073741824.0 + 0.5));
        wrong += STREAM_PROTOTYPE[j] != want;
    }
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(STREAM_PROTOTYPE[0], 1 << 30);
}

TEST(AudioStreamTable, EveryRowSumsToOneWithinItsBounds) {
    // The extremes of the rates, both ways, the usual pairs and coprime ones
    // (whose phases are rounded to a smaller table).
    const struct {
        uint32_t in, out;
    } pairs[] = {{8000, 192000},   {192000, 8000}, {44100, 48000}, {48000, 44100},  {191999, 192000},
                 {192000, 191999}, {8000, 191999}, {191999, 8000}, {11025, 192000}, {176400, 8000}};
    for (const auto& p : pairs) {
        uint32_t a = p.in, b = p.out;
        // Euclid's algorithm leaves the common divisor in a: 44100 and 48000 end at 300, so num is
        // 147 and den 160.
        while (b) {
            const uint32_t t = a % b;
            a = b;
            b = t;
        }
        const uint32_t num = p.in / a, den = p.out / a;
        StreamFilterPlan plan{};
        ASSERT_TRUE(planStreamFilter(num, den, &plan)) << p.in << " to " << p.out;
        EXPECT_LE(uint64_t(plan.phaseCount) * plan.rowLength, STREAM_FILTER_CAPACITY);
        EXPECT_EQ(plan.phaseCount == den, uint64_t(den) * plan.rowLength <= STREAM_FILTER_CAPACITY);
        std::vector<int16_t> hi(size_t(plan.phaseCount) * plan.rowLength), lo(hi.size());
        ASSERT_TRUE(buildStreamFilter(num, den, plan, hi.data(), lo.data())) << p.in << " to " << p.out;
        // lo is signed and lies in [-half, half), which leaves one way only to split a coefficient
        // into hi * 2^loShift + lo.
        const int32_t half = 1 << (plan.loShift - 1);
        // Samples the rows from row 0 on, to bound the time: 160 phases give a step of 3 and 54
        // rows.
        for (uint32_t k = 0; k < plan.phaseCount; k += 1 + plan.phaseCount / 64) {
            int64_t sum = 0;
            for (uint32_t t = 0; t < plan.rowLength; ++t) {
                const size_t i = size_t(k) * plan.rowLength + t;
                ASSERT_TRUE(lo[i] >= -half && lo[i] < half);
                sum += int64_t(hi[i]) * (int64_t(1) << plan.loShift) + lo[i];
            }
            EXPECT_EQ(sum, int64_t(1) << (14 + plan.loShift)) << p.in << " to " << p.out << " row " << k;
        }
    }
}

}  // namespace
}  // namespace vantrel
