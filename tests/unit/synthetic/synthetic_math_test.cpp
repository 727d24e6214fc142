/*
 * Compares the generator's own elementary functions with the C library's over a range of arguments
 * and at edge values, then checks its random source for range, repeatability and distribution.
 * Last come the derived seeds, which must not collide.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "emulator/synthetic/StableMath.h"
#include "emulator/synthetic/SynthRandom.h"

namespace {

using namespace fpsynth;

// The generator's own functions agree with the C library's to far below anything visible.
TEST(SyntheticMath, ElementaryFunctionsAgreeWithTheLibrary) {
    for (double x = -60.0; x <= 60.0; x += 0.0137) {
        EXPECT_NEAR(stableSin(x), std::sin(x), 1e-13) << x;
        EXPECT_NEAR(stableCos(x), std::cos(x), 1e-13) << x;
        // Compared as a ratio, because exp(60) is about 1e26 and no absolute tolerance would suit
        // both ends of the range.
        EXPECT_NEAR(stableExp(x) / std::exp(x), 1.0, 1e-13) << x;
    }
    // Steps of 0.25 are exact in binary, so the grid hits 0 exactly and covers both axes and the
    // origin.
    for (double y = -3.0; y <= 3.0; y += 0.25) {
        for (double x = -3.0; x <= 3.0; x += 0.25) {
            EXPECT_NEAR(stableAtan2(y, x), std::atan2(y, x), 1e-13) << y << "," << x;
        }
    }
}

TEST(SyntheticMath, EdgeValues) {
    EXPECT_EQ(stableAtan2(0.0, 0.0), 0.0);
    EXPECT_DOUBLE_EQ(stableAtan2(0.0, -1.0), kPi);
    EXPECT_DOUBLE_EQ(stableAtan2(1.0, 0.0), kPi / 2);
    EXPECT_DOUBLE_EQ(stableAtan2(-1.0, 0.0), -kPi / 2);
    EXPECT_EQ(stableExp(-1000.0), 0.0);
    EXPECT_TRUE(std::isnan(stableExp(std::nan(""))));
    EXPECT_TRUE(std::isnan(stableSin(HUGE_VAL)));
    // Turns too large for an integer still give a value in range.
    EXPECT_LE(std::fabs(stableCos(1e300)), 1.0);
}

TEST(SyntheticRandom, DrawsStayInRangeAndFollowTheSeed) {
    Random a(42);
    Random b(42);
    Random c(43);
    int differing = 0;
    double sum = 0.0;
    double squares = 0.0;
    constexpr int kDraws = 20000;
    for (int i = 0; i < kDraws; ++i) {
        const double u = a.uniform();
        EXPECT_EQ(u, b.uniform());
        differing += u != c.uniform() ? 1 : 0;
        ASSERT_GE(u, 0.0);
        ASSERT_LT(u, 1.0);
        const int k = a.below(7);
        // The result is not needed, but b must make the same calls as a, here and for normal(), or
        // their next uniform() draws would no longer match.
        b.below(7);
        ASSERT_GE(k, 0);
        ASSERT_LT(k, 7);
        const double n = a.normal();
        b.normal();
        sum += n;
        squares += n * n;
    }
    EXPECT_GT(differing, kDraws - 10);
    // The mean of 20000 draws strays by about 0.007, so 0.05 leaves ample room.
    EXPECT_NEAR(sum / kDraws, 0.0, 0.05);
    EXPECT_NEAR(squares / kDraws, 1.0, 0.05);
}

TEST(SyntheticRandom, DerivedSeedsAreDistinct) {
    // The set drops duplicates, so one collision lowers the count. Merely adding base and index
    // would fail: 0 + 1 equals 1 + 0.
    std::set<uint64_t> seeds;
    for (uint64_t base : {0ull, 1ull, 2ull}) {
        for (uint64_t index = 0; index < 1000; ++index) {
            seeds.insert(seedOf(base, index));
        }
    }
    EXPECT_EQ(seeds.size(), 3000u);
    EXPECT_EQ(seedOf(7, 3), seedOf(7, 3));
}

}  // namespace
