/*
 * Checks the steps that find one common rotation and offset for paired feature points and weed out
 * the pairs that disagree with it. Two small builders make pairs with chosen angle or position
 * differences; the tests run the voting functions on them and read back the offset, the mark bits
 * and the live count. Marks stay in the pair data between calls and marked pairs stop voting, so
 * several tests rely on the order of their calls. Offset voting is also compared over random
 * rounds with a plain histogram search written here.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "algorithm/match/g3_match_geometry.h"
#include "algorithm/platform/g3_angle_tables.h"
#include "algorithm/platform/g3_result.h"
#include "unit/algorithm/match_pairs_util.h"

namespace {

using namespace feature_util;

// A pair at distance 128 weighs (128 - 128) / 16 + 1 = 1. The empty initialiser leaves the
// remaining fields zero.
g3_option votingOption() {
    g3_option o{};
    o.distance_base = 128;
    o.offset_window = 2;
    o.window_voting = 1;
    return o;
}

// Pairs whose probe angle differs from the reference angle 10 by diffs[i], each
// with weight 1 (distance equal to the base).
Pairs rotationPairs(const std::vector<int>& diffs, int distance = 128) {
    std::vector<g3_feature_point> ref;
    std::vector<g3_feature_point> probe;
    for (int d : diffs) {
        ref.push_back(point(0, 0, 10));
        // The modulo stands for negative turns: 358 gives 368 % 360 = 8, which is 2 below the
        // reference. A diff under -10 would leave a negative angle, as % keeps the sign.
        probe.push_back(point(0, 0, (10 + d) % 360));
    }
    // Pairs cannot be copied, so the temporary is returned directly and built in the caller's
    // object.
    return Pairs(ref, probe, std::vector<int>(diffs.size(), distance));
}

TEST(AlgoMatchGeometry, AngleArithmeticFoldsAcrossTheWrap) {
    struct Case {
        int (*f)(int, int);
        int a, b, expected;
    };
    // add_rotation folds a sum into 0..359 and angle_diff gives the shorter arc, at most 180. The
    // angle_abs_diff rows expect a - b folded into 0..359, so the argument order matters there: 5,
    // 10 gives 355 but 10, 5 gives 5.
    const Case cases[] = {
        {add_rotation, 350, 20, 10}, {add_rotation, 10, -20, 350}, {add_rotation, 359, 1, 0},
        {add_rotation, 180, 180, 0}, {add_rotation, -1, 0, 359},   {add_rotation, 0, 0, 0},
        {angle_diff, 10, 350, 20},   {angle_diff, 350, 10, 20},    {angle_diff, 0, 180, 180},
        {angle_diff, 0, 181, 179},   {angle_diff, 359, 0, 1},      {angle_abs_diff, 5, 10, 355},
        {angle_abs_diff, 10, 5, 5},  {angle_abs_diff, 0, 359, 1},  {angle_abs_diff, 7, 7, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.f(c.a, c.b), c.expected) << c.a << ", " << c.b;
    }
}

TEST(AlgoMatchGeometry, RotationChoiceSpansTheWrap) {
    const g3_option o = votingOption();
    // 358 has to count as -2, next to 2, for the mean to be 0; as plain numbers the two are 356
    // apart and would share no window of 7.
    Pairs across = rotationPairs({358, 2});
    EXPECT_EQ(choose_rotation(across.detail(), 7, &o), 0);
    // -3 and -1: the mean -2 + 0.5 truncates to -1, folded to 359.
    Pairs below = rotationPairs({357, 359});
    EXPECT_EQ(choose_rotation(below.detail(), 7, &o), 359);
    Pairs above = rotationPairs({1, 3});
    EXPECT_EQ(choose_rotation(above.detail(), 7, &o), 2);
}

TEST(AlgoMatchGeometry, RotationChoiceTakesTheHeaviestWindowOfUnmarkedPairs) {
    const g3_option o = votingOption();
    Pairs pairs = rotationPairs({90, 90, 90, 200, 201});
    EXPECT_EQ(choose_rotation(pairs.detail(), 7, &o), 90);
    // Marked pairs stay in the arrays but lose their vote, so the window with 200 and 201 becomes
    // the heaviest.
    for (int i = 0; i < 3; ++i) {
        pairs.detail()->distances[i] |= G3_PAIR_MARK;
    }
    EXPECT_EQ(choose_rotation(pairs.detail(), 7, &o), 201);  // (0 + 1 + 1) / 2 from 200
    // Closer descriptors weigh more: 200 at distance 0 weighs 9, 201 weighs 1.
    pairs.detail()->distances[3] = 0;
    // (0 x 9 + 1 x 1 + 10 / 2) / 10 = 0, so the weighted mean stays at 200.
    EXPECT_EQ(choose_rotation(pairs.detail(), 7, &o), 200);
    // With no pairs there is nothing to vote on and the rotation falls back to 0.
    pairs.detail()->pair_count = 0;
    EXPECT_EQ(choose_rotation(pairs.detail(), 7, &o), 0);
}

TEST(AlgoMatchGeometry, EqualWindowsGoToTheFirst) {
    const g3_option o = votingOption();
    // 100 comes first in pair order, yet 50 wins: "first" means the smaller angle.
    Pairs pairs = rotationPairs({100, 50});
    EXPECT_EQ(choose_rotation(pairs.detail(), 7, &o), 50);
}

// Probe x minus reference x of pair i is dx[i].
Pairs offsetPairs(const std::vector<int>& dx) {
    std::vector<g3_feature_point> ref;
    std::vector<g3_feature_point> probe;
    for (size_t i = 0; i < dx.size(); ++i) {
        ref.push_back(point(100, 50, 0));
        // y moves against x, so reading the wrong field shows up as a wrong sign.
        probe.push_back(point(100 + dx[i], 50 - dx[i], 0));
    }
    return Pairs(ref, probe, std::vector<int>(dx.size(), 128));
}

TEST(AlgoMatchGeometry, OffsetFilterStoresTheOffsetAndMarksFarPairs) {
    const g3_option o = votingOption();
    Pairs pairs = offsetPairs({5, 20, 5, 6});
    ASSERT_EQ(filter_offset_fields(pairs.detail(), G3_FIELD_X, 3, &o), G3_OK);
    EXPECT_EQ(pairs.detail()->offset_x, 5);  // (0 + 0 + 1 + 3 / 2) / 3 past 5
    EXPECT_FALSE(pairs.marked(0));
    // 20 lies 15 from the stored offset 5, beyond the window of 3, while 6 lies only 1 away.
    EXPECT_TRUE(pairs.marked(1));
    EXPECT_FALSE(pairs.marked(3));

    // The votes left are -5, -5 and -6: -6 + (0 + 1 + 1 + 3 / 2) / 3 = -5.
    ASSERT_EQ(filter_offset_fields(pairs.detail(), G3_FIELD_Y, 3, &o), G3_OK);
    EXPECT_EQ(pairs.detail()->offset_y, -5);  // the marked pair no longer votes
    // 77 is a value no vote here could give, so it shows that the angle field succeeds without
    // writing offset_x.
    pairs.detail()->offset_x = 77;
    ASSERT_EQ(filter_offset_fields(pairs.detail(), G3_FIELD_ANGLE, 3, &o), G3_OK);
    EXPECT_EQ(pairs.detail()->offset_x, 77);
}

TEST(AlgoMatchGeometry, OffsetFilterRoundsHalvesUpAndTakesTheFirstEqualWindow) {
    const g3_option o = votingOption();
    // The mean -6.5 becomes -7 + (1 + 2 / 2) / 2 = -6, so a half goes up even below zero.
    Pairs halves = offsetPairs({-7, -6});
    filter_offset_fields(halves.detail(), G3_FIELD_X, 3, &o);
    EXPECT_EQ(halves.detail()->offset_x, -6);

    // No window of 3 holds both 0 and 10. Each weighs 1, the lower one wins and the other pair is
    // marked.
    Pairs apart = offsetPairs({0, 10});
    filter_offset_fields(apart.detail(), G3_FIELD_X, 3, &o);
    EXPECT_EQ(apart.detail()->offset_x, 0);
    EXPECT_TRUE(apart.marked(1));

    apart.detail()->distances[0] |= G3_PAIR_MARK;
    // A nonzero start value proves that the offset is reset, not just left alone.
    apart.detail()->offset_x = 9;
    filter_offset_fields(apart.detail(), G3_FIELD_X, 3, &o);
    EXPECT_EQ(apart.detail()->offset_x, 0);  // no unmarked pair
}

TEST(AlgoMatchGeometry, BestOffsetMarksPairsBeyondTheWindowAndCountsThem) {
    g3_option o = votingOption();
    const std::vector<int32_t> offsets = {3, 3, 4, 30};
    // The reference x is 100, so these are the offsets plus 100. The offsets cast the votes;
    // marking compares the rotated x with the reference x plus the chosen offset.
    const std::vector<int32_t> rotated = {103, 103, 104, 130};
    Pairs pairs = offsetPairs({0, 0, 0, 0});
    int live = 4;
    EXPECT_EQ(
        choose_best_offset(pairs.detail(), offsets.data(), rotated.data(), G3_FIELD_X, &live, &o),
        3);  // m = 1024 / 3 = 341 rounds to 0
    EXPECT_EQ(live, 3);
    // 130 is 27 from 100 + 3, beyond the offset window of 2, while 104 is 1 away.
    EXPECT_TRUE(pairs.marked(3));
    EXPECT_FALSE(pairs.marked(2));

    Pairs unvoted = offsetPairs({0, 0, 0, 0});
    // Without voting the offset is fixed at 0, but marking still takes place.
    o.window_voting = 0;
    live = 4;
    EXPECT_EQ(
        choose_best_offset(unvoted.detail(), offsets.data(), rotated.data(), G3_FIELD_X, &live, &o),
        0);
    EXPECT_EQ(live, 0);  // every rotated x lies more than 2 from 0 + 100

    // The previous call marked every pair. 7 differs from the real pair count on purpose: marked
    // pairs must not be subtracted twice, nor the count worked out anew.
    live = 7;
    EXPECT_EQ(
        choose_best_offset(unvoted.detail(), offsets.data(), rotated.data(), G3_FIELD_X, &live, &o),
        0);
    EXPECT_EQ(live, 7);
}

struct Vote {
    int value;
    int weight;
};

struct Winner {
    bool found = false;
    int smallest = 0;
    int64_t sum = 0;
    int64_t weighted = 0;
};

// The plain histogram search: bins from the smallest to the largest value, every
// window start from the first bin to the one whose window ends on the last bin.
Winner histogramSearch(const std::vector<Vote>& votes, int window) {
    Winner w;
    // The votes must not be empty, since the first one seeds both bounds.
    int smallest = votes[0].value;
    int largest = votes[0].value;
    for (const Vote& v : votes) {
        smallest = std::min(smallest, v.value);
        largest = std::max(largest, v.value);
    }
    std::vector<int64_t> bins(static_cast<size_t>(largest - smallest + 1), 0);
    for (const Vote& v : votes) {
        bins[v.value - smallest] += v.weight;
    }
    const int count = static_cast<int>(bins.size());
    w.smallest = smallest;
    // When the window is wider than the histogram, the single start 0 remains and the inner loop
    // stops at the last bin.
    for (int start = 0; start <= std::max(0, count - window); ++start) {
        int64_t sum = 0;
        int64_t weighted = 0;
        for (int b = start; b < std::min(count, start + window); ++b) {
            sum += bins[b];
            // b counts from the smallest value, so the caller must add smallest back to the mean.
            weighted += b * bins[b];
        }
        // The strict comparison keeps the earliest of equal windows. As the best sum starts at 0,
        // found stays false when no window has a positive total.
        if (sum > w.sum) {
            w = {true, smallest, sum, weighted};
        }
    }
    return w;
}

// Weights of both signs, so that windows gain and lose votes at either edge.
TEST(AlgoMatchGeometry, OffsetVotingAgreesWithThePlainHistogram) {
    g3_option o = votingOption();
    // The fixed seed makes the sequence repeatable, so the round number in a failure message is
    // enough to find the case again.
    std::mt19937 random(21);
    for (int round = 0; round < 400; ++round) {
        const int n = 1 + static_cast<int>(random() % 12);
        const int window = 1 + static_cast<int>(random() % 8);
        o.offset_window = window;
        std::vector<int> dx;
        std::vector<int> distances;
        std::vector<Vote> votes;
        for (int i = 0; i < n; ++i) {
            dx.push_back(static_cast<int>(random() % 61) - 30);
            distances.push_back(static_cast<int>(random() % 200));
            // Weights run from 9 at distance 0 down to (128 - 199) / 16 + 1 = -3 at distance 199.
            votes.push_back({dx.back(), (128 - distances.back()) / 16 + 1});
        }
        const Winner w = histogramSearch(votes, window);
        Pairs filtered = offsetPairs(dx);
        // Each function gets its own pairs, because both set marks and a marked pair would drop
        // out of the second vote.
        Pairs chosen = offsetPairs(dx);
        std::vector<int32_t> rotated;
        for (int i = 0; i < n; ++i) {
            filtered.detail()->distances[i] = distances[i];
            chosen.detail()->distances[i] = distances[i];
            rotated.push_back(100 + dx[i]);
        }
        filter_offset_fields(filtered.detail(), G3_FIELD_X, window, &o);
        int live = n;
        const int best =
            choose_best_offset(chosen.detail(), dx.data(), rotated.data(), G3_FIELD_X, &live, &o);
        // Without a winning window both offsets are expected to be 0 and no pair may be marked.
        int filter_offset = 0;
        int best_offset = 0;
        if (w.found) {
            filter_offset = static_cast<int>(w.smallest + (w.weighted + w.sum / 2) / w.sum);
            // m is the mean in steps of 1/1024. The two constants round halves away from zero: 512
            // gives 1, and -512 gives (-512 + 511) >> 10 = -1.
            const int64_t m = w.weighted * 1024 / w.sum;
            best_offset =
                static_cast<int>(w.smallest + (m < 1 ? (m + 511) >> 10 : (m + 512) >> 10));
        }
        ASSERT_EQ(filtered.detail()->offset_x, filter_offset) << round;
        ASSERT_EQ(best, best_offset) << round;
        for (int i = 0; i < n; ++i) {
            ASSERT_EQ(filtered.marked(i), w.found && std::abs(dx[i] - filter_offset) > window)
                << round << " " << i;
            ASSERT_EQ(chosen.marked(i), w.found && std::abs(dx[i] - best_offset) > window)
                << round << " " << i;
        }
    }
}

// Four reference points of a square and the same square moved: every pair
// agrees with the three others.
std::vector<g3_feature_point> square(int dx, int dy) {
    return {point(dx, dy, 30), point(20 + dx, dy, 60), point(dx, 20 + dy, 90),
            point(20 + dx, 20 + dy, 120)};
}

TEST(AlgoMatchGeometry, RelationalFilterKeepsPairsThatAgreeWithTwoOthers) {
    std::vector<g3_feature_point> ref = square(0, 0);
    std::vector<g3_feature_point> probe = square(5, 7);
    // The stray pair goes in the middle, so that removing it forces the later pairs to move up.
    ref.insert(ref.begin() + 2, point(40, 40, 10));
    probe.insert(probe.begin() + 2, point(200, -100, 10));
    Pairs pairs(ref, probe, {1, 2, 3, 4, 5});
    keypoint_relational_filtering(pairs.detail());
    ASSERT_EQ(pairs.detail()->pair_count, 4);
    EXPECT_EQ(pairs.detail()->distances[1], 2);
    EXPECT_EQ(pairs.detail()->distances[2], 4);
    // Slot 2 now holds the former pair 3. The pointers still lead into the point sets, which are
    // not rearranged.
    EXPECT_EQ(pairs.detail()->ref_points[2], &pairs.ref()->points[3]);
    EXPECT_EQ(pairs.detail()->probe_points[3], &pairs.probe()->points[4]);

    // Each of two pairs has a single partner, one short of the two it needs, so even a perfect
    // match is dropped.
    Pairs two(square(0, 0), square(5, 7), {1, 2});
    keypoint_relational_filtering(two.detail());
    EXPECT_EQ(two.detail()->pair_count, 0);
}

TEST(AlgoMatchGeometry, RelationalFilterWantsTurnedPointsTurnedAlike) {
    std::vector<g3_feature_point> probe = square(5, 7);
    probe[0].angle = 45;  // turned 15 degrees against the three others
    Pairs pairs(square(0, 0), probe, {1, 2, 3, 4});
    keypoint_relational_filtering(pairs.detail());
    // The positions still fit the square, so the turn of 45 - 30 = 15 degrees, against 0 for the
    // others, is what removes pair 0.
    ASSERT_EQ(pairs.detail()->pair_count, 3);
    EXPECT_EQ(pairs.detail()->distances[0], 2);
}

TEST(AlgoMatchGeometry, AngleTablesAndDirection) {
    // The sine and cosine tables are indexed by whole degrees and hold 65536 for 1.0, rounded: sin
    // 1 x 65536 = 1143.8 is stored as 1144.
    EXPECT_EQ(COS_2E16[0], 65536);
    EXPECT_EQ(COS_2E16[60], 32768);
    EXPECT_EQ(COS_2E16[90], 0);
    EXPECT_EQ(COS_2E16[180], -65536);
    EXPECT_EQ(SIN_2E16[30], 32768);
    EXPECT_EQ(SIN_2E16[270], -65536);
    EXPECT_EQ(SIN_2E16[1], 1144);
    // The index is a ratio in steps of 1/128 and the entry is eight times the angle: atan(1/128) =
    // 0.45 degrees gives 3.6, stored as 4, and ratio 1 gives 45 x 8 = 360.
    EXPECT_EQ(ATAN_X8[0], 0);
    EXPECT_EQ(ATAN_X8[1], 4);
    EXPECT_EQ(ATAN_X8[128], 360);
    struct Case {
        int y, x, degrees;
    };
    // Results are whole degrees in 0..359. An angle just below zero, as for -1, 1000, must come
    // out as 0 and not 360, and the undefined 0, 0 is pinned to 270.
    const Case cases[] = {{0, 0, 270},  {0, -5, 180},  {-1, 1000, 0}, {5, 5, 45},
                          {5, -5, 135}, {-5, -5, 225}, {-5, 5, 315},  {3, 0, 90},
                          {-3, 0, 270}, {0, 7, 0},     {1, 2, 27},    {-1, 2, 333}};
    for (const Case& c : cases) {
        EXPECT_EQ(g3_atan2(c.y, c.x), c.degrees) << c.y << ", " << c.x;
    }
}

}  // namespace
