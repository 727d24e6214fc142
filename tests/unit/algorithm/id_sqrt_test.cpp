/*
 * Compares integer square roots with definitions written in 64-bit products, so no floating-point
 * root is needed as a reference. The rounded roots and their lookup tables are held to the nearest
 * root, the truncating ones to the floor. Exhaustive sweeps walk the argument upward and carry the
 * expected root along; beyond them come chosen boundary values and random samples with fixed
 * seeds, which make a failure repeatable.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <random>

#include "algorithm/id/idsys.h"

using namespace idsys;

namespace {

// The wide-integer definitions of the two kinds of root.
bool isNearestRoot(int64_t x, int64_t r) {
    // The nearest root r needs (r - 1/2)^2 < x < (r + 1/2)^2; for whole numbers the quarter drops
    // out and leaves r * r - r < x <= r * r + r. For r = 2 that is 3..6. Zero is handled apart
    // because 0 < 0 would reject its own root.
    return r >= 0 && (x == 0 ? r == 0 : r * r - r < x && x <= r * r + r);
}
// The products need 64 bits: for r = 65535, (r + 1) * (r + 1) is 2^32.
bool isFloorRoot(uint64_t x, uint64_t r) {
    return r * r <= x && (r + 1) * (r + 1) > x;
}

// Sweeps x = 0..last against the nearest root, which the sweep keeps from the
// definition, and returns the first x where root(x) differs (-1 for none).
template <typename Root>
int64_t firstNearestMismatch(int64_t last, Root root) {
    int64_t r = 0;
    for (int64_t x = 0; x <= last; ++x) {
        // Since x rises by one each time, r never has to go back.
        while (x > r * r + r) {
            ++r;
        }
        if (root(static_cast<int>(x)) != r) {
            return x;
        }
    }
    return -1;
}

}  // namespace

TEST(IdSqrt, TablesHoldRoundedRootsOfTheirBuckets) {
    // Entry k stands for the argument first + k * bucket. The ranges join without gaps: 256 + 48 *
    // 16 = 1024, where the next table starts, and the last one ends at 16384 + 384 * 128 = 65536.
    struct Table {
        const uint8_t* data;
        int size, first, bucket;
    };
    for (const Table& t :
         {Table{IDSqrt8.data(), 256, 0, 1}, Table{IDSqrt10.data(), 48, 256, 16},
          Table{IDSqrt12.data(), 96, 1024, 32}, Table{IDSqrt14.data(), 192, 4096, 64},
          Table{IDSqrt16.data(), 384, 16384, 128}}) {
        for (int k = 0; k < t.size; ++k) {
            const int64_t x = t.first + int64_t{k} * t.bucket;
            // Above 255 * 256 = 65280 the nearest root is 256, which a byte cannot hold, so the
            // table stores 255. This concerns the last entry, for argument 65408.
            const int64_t r = t.data[k] == 255 && x > 65280 ? 256 : t.data[k];
            EXPECT_TRUE(isNearestRoot(x, r)) << "argument " << x;
        }
    }
    const uint8_t head8[] = {0, 1, 1, 2, 2, 2, 2, 3};
    const uint8_t head10[] = {16, 16, 17, 17, 18};
    const uint8_t head16[] = {128, 128, 129, 129};
    EXPECT_TRUE(std::equal(std::begin(head8), std::end(head8), IDSqrt8.begin()));
    EXPECT_TRUE(std::equal(std::begin(head10), std::end(head10), IDSqrt10.begin()));
    EXPECT_TRUE(std::equal(std::begin(head16), std::end(head16), IDSqrt16.begin()));
    EXPECT_EQ(IDSqrt16[383], 255);
}

TEST(IdSqrt, ScaleTableIsTheRootOfPowersOfTwoInQ16) {
    // Entry 1 is round(65536 x 1.41421...) = 92682.
    const int32_t expected[] = {65536, 92682, 131072, 185364, 262144};
    // Entry k is 65536 times the root of 2^k, so two places on the value doubles.
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(MUL_TBL_2E16[k], expected[k]);
    }
}

TEST(IdSqrt, RoundedRootsMatchTheDefinitionOverTheirWholeRanges) {
    EXPECT_EQ(firstNearestMismatch(65535, IDsqrt_2e8), -1);
    EXPECT_EQ(firstNearestMismatch((1 << 20) - 1, IDsqrt_2e10), -1);
    EXPECT_EQ(firstNearestMismatch((1 << 24) - 1, IDsqrt_2e12), -1);
}

TEST(IdSqrt, RoundedRootsAtTheirTellingPoints) {
    struct Case {
        int x, root;
    };
    // A root r changes to r + 1 just after r * (r + 1): 6 still gives 2, 12 still gives 3, and 13
    // gives 4.
    for (const Case& c : {Case{2, 1}, Case{3, 2}, Case{6, 2}, Case{12, 3}, Case{13, 4},
                          Case{255, 16}, Case{256, 16}, Case{65025, 255}}) {
        EXPECT_EQ(IDsqrt_2e8(c.x), c.root) << c.x;
    }
    EXPECT_EQ(IDsqrt_2e10(65026), 255);
    // 65281 is 255 * 256 + 1, the first argument that rounds to 256.
    EXPECT_EQ(IDsqrt_2e10(65281), 256);
    EXPECT_EQ(IDsqrt_2e10(1048575), 1024);
    EXPECT_EQ(IDsqrt_2e12(1046530), 1023);
    EXPECT_EQ(IDsqrt_2e12(16777215), 4096);
}

TEST(IdSqrt, ArgumentsPastTheTablesStillGetTheirNearestRoot) {
    std::mt19937 gen(7);
    std::uniform_int_distribution<int> pick(1 << 16, INT32_MAX);
    for (int i = 0; i < 20000; ++i) {
        const int x = pick(gen);
        EXPECT_TRUE(isNearestRoot(x, IDsqrt_2e8(x))) << x;
        EXPECT_TRUE(isNearestRoot(x, IDsqrt_2e10(x))) << x;
        EXPECT_TRUE(isNearestRoot(x, IDsqrt_2e12(x))) << x;
    }
    EXPECT_TRUE(isNearestRoot(INT32_MAX, IDsqrt_2e12(INT32_MAX)));
    EXPECT_EQ(IDsqrt_2e8(-5), 0);
    EXPECT_EQ(IDsqrt_2e10(-5), 0);
    EXPECT_EQ(IDsqrt_2e12(INT32_MIN), 0);
}

// Every argument below 2^22, then every square and its neighbours up to 2^32 - 1
// (where a truncating root changes), and a random sample of the rest.
TEST(IdSqrt, TruncatingRootsMatchTheDefinition) {
    uint64_t r = 0;
    for (uint64_t x = 0; x < (1u << 22); ++x) {
        while ((r + 1) * (r + 1) <= x) {
            ++r;
        }
        ASSERT_EQ(isqrt(static_cast<uint32_t>(x)), r) << x;
        ASSERT_EQ(isqrt_v2(static_cast<int64_t>(x)), static_cast<int64_t>(r)) << x;
    }
    for (uint64_t s = 1; s <= 65536; ++s) {
        // The root s holds from s * s to s * s + 2 * s; for s = 2 the arguments are 3, 4, 6 and 8.
        for (const uint64_t x : {s * s - 1, s * s, s * s + s, s * s + 2 * s}) {
            // For s = 65536 just s * s - 1 fits in 32 bits; the cast below would cut the others.
            if (x <= UINT32_MAX) {
                ASSERT_TRUE(isFloorRoot(x, isqrt(static_cast<uint32_t>(x)))) << x;
                ASSERT_TRUE(isFloorRoot(x, isqrt_v2(static_cast<int64_t>(x)))) << x;
            }
        }
    }
    std::mt19937 gen(11);
    for (int i = 0; i < 200000; ++i) {
        const uint32_t x = gen();
        ASSERT_TRUE(isFloorRoot(x, isqrt(x))) << x;
        ASSERT_TRUE(isFloorRoot(x, isqrt_v2(x))) << x;
    }
}

// The whole 32-bit range, for a run that can spare a minute
// (--gtest_also_run_disabled_tests).
TEST(IdSqrt, DISABLED_TruncatingRootsOverEveryThirtyTwoBitArgument) {
    uint64_t r = 0;
    // The counter has 64 bits because a 32-bit one would wrap to 0 after UINT32_MAX and never end
    // the loop.
    for (uint64_t x = 0; x <= UINT32_MAX; ++x) {
        while ((r + 1) * (r + 1) <= x) {
            ++r;
        }
        ASSERT_EQ(isqrt(static_cast<uint32_t>(x)), r) << x;
        ASSERT_EQ(isqrt_v2(static_cast<int64_t>(x)), static_cast<int64_t>(r)) << x;
    }
}

TEST(IdSqrt, TruncatingRootsAtTheirTellingPoints) {
    EXPECT_EQ(isqrt(0), 0u);
    EXPECT_EQ(isqrt(3), 1u);
    EXPECT_EQ(isqrt(4), 2u);
    EXPECT_EQ(isqrt(4294967295u), 65535u);
    EXPECT_EQ(isqrt_v2(-5), 0);
    EXPECT_EQ(isqrt_v2(INT64_MIN), 0);
    EXPECT_EQ(isqrt_v2(4294967295), 65535);
    // Past 2^32 the root stays true.
    EXPECT_EQ(isqrt_v2(int64_t{1} << 40), int64_t{1} << 20);
    // 3037000499 is the largest whole number whose square fits in a signed 64-bit integer.
    EXPECT_EQ(isqrt_v2(INT64_MAX), 3037000499);
}
