/*
 * Recomputes two int16 filter wings and their delta tables from a windowed-sinc formula and
 * compares the result with the stored tables, entry by entry. checkWing does the recomputation and
 * takes the window from besselI0. A second test pins chosen entries, the minima and the tail as
 * literal numbers, which do not depend on that formula.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "audio/wing_tables.h"

namespace vantrel {
namespace {

// Zeroth-order modified Bessel function of the first kind, by its series.
double besselI0(double x) {
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 500; ++k) {
        // Each factor turns term k-1 into term k, so no factorial is needed: for x = 9 the first
        // term is 4.5 squared, 20.25. For x = 0 it is 0 and the sum stays 1, as at a wing's last
        // entry.
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
        if (term < 1e-21 * sum) break;
    }
    return sum;
}

// Every entry of a wing and its deltas by the rule: Kaiser-windowed sinc,
// 256 points per zero crossing, rolloff 0.90, beta 9.0, entry 0 at 32767.
void checkWing(const int16_t* wing, const int16_t* deltas, int n) {
    const double pi = 3.14159265358979323846, rolloff = 0.90, beta = 9.0, l = 256.0;
    const double scale = 32767.0 / rolloff;
    int mismatches = 0;
    double closest = 1.0;
    for (int i = 0; i < n; ++i) {
        double r = rolloff;
        if (i > 0) {
            const double x = pi * i / l;
            const double w = std::sqrt(1.0 - (double(i) / (n - 1)) * (double(i) / (n - 1)));
            r = std::sin(x * rolloff) / x * besselI0(beta * w) / besselI0(beta);
        }
        // Adding 0.5 and truncating rounds positive values to nearest but pulls negative ones
        // toward zero: -2.3 becomes -1.8, then -1.
        const double v = r * scale + 0.5;
        closest = std::min(closest, std::fabs(v - std::round(v)));
        mismatches += wing[i] != static_cast<int>(std::trunc(v));
        const int next = i + 1 < n ? wing[i + 1] : 0;
        mismatches += deltas[i] != next - wing[i];
    }
    EXPECT_EQ(mismatches, 0);
    // No value near a rounding boundary: any evaluation order agrees.
    EXPECT_GT(closest, 3e-5);
}

TEST(WingTables, EveryEntryFollowsTheRule) {
    checkWing(SMALL_WING, SMALL_WING_DELTAS, SMALL_WING_LENGTH);
    checkWing(LARGE_WING, LARGE_WING_DELTAS, LARGE_WING_LENGTH);
}

TEST(WingTables, CheckValues) {
    const int16_t smallStart[] = {32767, 32766, 32764, 32760, 32755, 32749};
    const int16_t largeStart[] = {32767, 32766, 32764, 32761, 32756, 32750};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(SMALL_WING[i], smallStart[i]);
        EXPECT_EQ(LARGE_WING[i], largeStart[i]);
    }
    EXPECT_EQ(SMALL_WING[128], 22226);
    EXPECT_EQ(SMALL_WING[256], 3180);
    EXPECT_EQ(SMALL_WING[512], -2096);
    EXPECT_EQ(LARGE_WING[128], 22869);
    EXPECT_EQ(LARGE_WING[256], 3566);
    EXPECT_EQ(LARGE_WING[512], -3349);
    int firstNegative = 0;
    while (SMALL_WING[firstNegative] >= 0) ++firstNegative;
    // The sinc crosses zero at 256 / 0.90, about 284.4, so 285 is the first index below it.
    EXPECT_EQ(firstNegative, 285);
    EXPECT_EQ(SMALL_WING[285], -54);
    EXPECT_EQ(*std::min_element(SMALL_WING, SMALL_WING + SMALL_WING_LENGTH), -5303);
    EXPECT_EQ(*std::min_element(LARGE_WING, LARGE_WING + LARGE_WING_LENGTH), -7043);
    EXPECT_EQ(SMALL_WING[SMALL_WING_LENGTH - 1], -1);
    EXPECT_EQ(SMALL_WING_DELTAS[SMALL_WING_LENGTH - 1], 1);
    EXPECT_EQ(LARGE_WING[LARGE_WING_LENGTH - 1], 0);
}

}  // namespace
}  // namespace vantrel
