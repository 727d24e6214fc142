#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "algorithm/match/g3_match_geometry.h"
#include "algorithm/platform/g3_result.h"
#include "unit/algorithm/feature_set_util.h"

namespace {

using namespace feature_util;

// A point whose descriptor has the first `bits` bits of word `word` set.
g3_feature_point withBits(int x, int y, int word, int bits, int polarity = 0) {
    g3_feature_point p = point(x, y, 0, 100, polarity);
    for (int b = 0; b < bits; ++b) {
        p.descriptor[8 * word + b / 8] |= static_cast<uint8_t>(1u << (b % 8));
    }
    return p;
}

TEST(AlgoUniqueness, ALonePointIsAsUniqueAsCanBe) {
    Set set = makeSet({point(1, 1, 0)});
    ASSERT_EQ(fill_uniqueness(set.get(), 0), G3_OK);
    EXPECT_EQ(set->points[0].uniqueness, 255);  // (4 + 2 + 1 + 1) x 255 + 4, over 8
}

TEST(AlgoUniqueness, WeightsComeFromTheFourNearestDescriptors) {
    // A-B 8 bits, A-C 3 bits, B-C 11 bits; D has the other polarity, E shares A's
    // position: both count as far.
    Set set = makeSet({withBits(0, 0, 0, 0), withBits(5, 0, 0, 8), withBits(9, 0, 1, 3),
                       withBits(0, 9, 0, 0, 1), withBits(0, 0, 0, 0)});
    ASSERT_EQ(fill_uniqueness(set.get(), 0), G3_OK);
    EXPECT_EQ(set->points[0].uniqueness, (4 * 3 + 2 * 8 + 255 + 255 + 4) / 8);
    EXPECT_EQ(set->points[1].uniqueness, (4 * 8 + 2 * 8 + 11 + 255 + 4) / 8);
    EXPECT_EQ(set->points[2].uniqueness, (4 * 3 + 2 * 3 + 11 + 255 + 4) / 8);
    EXPECT_EQ(set->points[3].uniqueness, 255);
}

TEST(AlgoUniqueness, QuickModeComparesFewerWordsFourTimesOver) {
    // Type 3 compares 2 words when quick: the bits in word 2 are not seen.
    Set set = makeSet({withBits(0, 0, 0, 0), withBits(5, 0, 0, 2), withBits(9, 0, 2, 40)});
    ASSERT_EQ(fill_uniqueness(set.get(), 1), G3_OK);
    EXPECT_EQ(set->points[0].uniqueness, (4 * 0 + 2 * 8 + 255 + 255 + 4) / 8);
    set->descriptor_type = 1;  // one word
    ASSERT_EQ(fill_uniqueness(set.get(), 0), G3_OK);
    EXPECT_EQ(set->points[0].uniqueness, (4 * 2 + 2 * 40 + 255 + 255 + 4) / 8);
    clear_uniqueness(set.get());
    EXPECT_EQ(set->points[2].uniqueness, 0);
}

TEST(AlgoUniqueness, IdenticalNeighboursGiveTheLeastWeightOfOne) {
    Set set =
        makeSet({point(0, 0, 0), point(1, 0, 0), point(2, 0, 0), point(3, 0, 0), point(4, 0, 0)});
    ASSERT_EQ(fill_uniqueness(set.get(), 0), G3_OK);
    EXPECT_EQ(set->points[2].uniqueness, 1);  // (0 + 4) / 8 is 0, raised to 1
}

TEST(AlgoUniqueness, MapCellsHoldTheLargestWeightOfTheirPoints) {
    Set set = makeSet({withBits(5, 8, 0, 0), withBits(11, 8, 0, 60), withBits(12, 8, 1, 1),
                       withBits(-3, 8, 0, 30), withBits(30, 30, 2, 20)});
    set->map_width = 3;
    set->map_height = 2;
    ASSERT_EQ(create_uniqueness_map(set.get()), G3_OK);
    ASSERT_NE(set->uniqueness_map, nullptr);
    // x 5 and 11 fall in column 0 ((5 - 8) / 4 truncates to 0), x 12 in column 1;
    // x -3 and the point at (30, 30) lie outside the grid.
    EXPECT_EQ(set->uniqueness_map[0][0],
              std::max(set->points[0].uniqueness, set->points[1].uniqueness));
    EXPECT_EQ(set->uniqueness_map[0][1], set->points[2].uniqueness);
    EXPECT_EQ(set->uniqueness_map[0][2], 0);
    EXPECT_EQ(set->uniqueness_map[1][0], 0);
    EXPECT_GT(set->points[3].uniqueness, 0);
}

TEST(AlgoUniqueness, CommonPointsLookFarther) {
    g3_option o{};
    o.uniqueness_floor = 28;
    o.uniqueness_gain = 16;
    struct Case {
        int distance, uniqueness, ml, expected;
    };
    const Case cases[] = {
        {20, 48, 0, 20},     // b = 0
        {20, 40, 0, 28},     // b = -8: 20 + 8 x 16 / 16
        {100, 0, 0, 228},    // b = -128
        {300, 0, 0, 486},    // capped
        {100, 0, 1, 128},    // capped for learned descriptors
        {-50, 100, 0, -50},  // b >= 0 keeps even a strange distance
    };
    for (const Case& c : cases) {
        o.ml_descriptor = c.ml;
        EXPECT_EQ(adjust_dist_by_uniqueness(c.distance, c.uniqueness, &o), c.expected)
            << c.distance << " " << c.uniqueness;
    }
    o.uniqueness_gain = 3;
    EXPECT_EQ(adjust_dist_by_uniqueness(20, 40, &o), 21);  // 8 x 3 / 16 truncates
    o.uniqueness_gain = -100;
    EXPECT_EQ(adjust_dist_by_uniqueness(20, 40, &o), 1);
}

TEST(AlgoUniqueness, HammingDistanceCountsBitsOfUnalignedWords) {
    unsigned char a[33] = {};
    unsigned char b[33] = {};
    b[1 + 0] = 0xFF;   // word 0 of b + 1
    b[1 + 15] = 0x81;  // word 1
    b[1 + 16] = 0x01;  // word 2
    EXPECT_EQ(count_hamming_distance(a + 1, b + 1, 2, 0), 10);
    EXPECT_EQ(count_hamming_distance(a + 1, b + 1, 3, 0), 11);
    EXPECT_EQ(count_hamming_distance(a + 1, b + 1, 1, 1), 32);
    EXPECT_EQ(diff_feature(~0ull), 64);
    EXPECT_EQ(diff_feature(0), 0);
    EXPECT_EQ(get_match_round_num(), 2);
}

}  // namespace
