/*
 * Tests keypoint matching from whole synthetic touches down to single scoring rules. Feature sets
 * are either random fingers with a distorted copy, or a few points whose descriptors are built to
 * lie a known number of bits apart, so that the score can be predicted. g3_match pairs a reference
 * set with a probe set, moves the probe points into alignment in place, and reports pairs and
 * score through a Detail. Since the probe is changed, tests that need its original positions
 * rebuild it. The last tests cover score normalisation, the predictor grid and the context
 * prepared from the probe's image.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "algorithm/api/g3_sensor_config.h"
#include "algorithm/image/g3_sys.h"
#include "algorithm/match/g3_match.h"
#include "algorithm/platform/KernelSysLib.h"
#include "algorithm/platform/g3_result.h"
#include "unit/algorithm/feature_set_util.h"
#include "unit/algorithm/option_test_util.h"
#include "unit/algorithm/synthetic_features_util.h"

namespace {

using namespace feature_util;

// A detail whose arrays are freed with it.
struct Detail {
    // Zeroed at the start, so the destructor finds no leftover pointers when a test returns before
    // any match has filled it.
    g3_match_detail d{};
    ~Detail() { g3_free_match_detail(&d); }
};

// Bit 0 is the lowest bit of byte 0. Flipping inverts the bits rather than setting them, so the
// distance to the unflipped descriptor is exactly count, and a second call with the same range
// undoes the first.
void flipBits(g3_feature_point& p, int first, int count) {
    for (int b = first; b < first + count; ++b) {
        p.descriptor[b / 8] = static_cast<uint8_t>(p.descriptor[b / 8] ^ 1 << (b % 8));
    }
}

// A point with descriptor bits 0 .. bits-1 set, so that two such points lie
// |a - b| bits apart.
g3_feature_point coded(int x, int y, int angle, int bits, int polarity = 0) {
    g3_feature_point p = point(x, y, angle, 500, polarity);
    // For example, points coded with 100 and 300 bits share the first 100 and differ in the other
    // 200.
    flipBits(p, 0, bits);
    return p;
}

TEST(AlgoKeypointMatcher, GenuineTouchScoresFarAboveTheThresholdAndAnImpostorFarBelow) {
    const g3_option o = sensorOption(19);
    std::mt19937 rng(19);
    Set finger = synthetic::finger(rng, 60);
    synthetic::Touch touch;
    touch.rotation = 12;
    touch.dx = 5;
    touch.dy = -4;
    touch.flipped_bits = 6;
    touch.dropped = 8;
    touch.added = 8;
    Set genuine = synthetic::touchOf(finger.get(), rng, touch);
    // Drawn from the same generator further along its sequence, so this is a different finger,
    // while the fixed seed keeps the run repeatable.
    Set impostor = synthetic::finger(rng, 60);

    Detail pairs;
    int score = -1;
    ASSERT_EQ(g3_match(finger.get(), genuine.get(), &o, &pairs.d, &score), G3_OK);
    EXPECT_GT(score, 3 * o.match_threshold);
    // Of the 60 points 8 were dropped, which leaves 52 true partners; 40 allows for some that the
    // filters reject.
    EXPECT_GE(pairs.d.pair_count, 40);
    EXPECT_LE(std::abs(pairs.d.rotation - touch.rotation), 1);
    // Aligned in place: every pair now lies within the offset window.
    for (int i = 0; i < pairs.d.pair_count; ++i) {
        EXPECT_LE(std::abs(pairs.d.probe_points[i]->x - pairs.d.ref_points[i]->x), o.offset_window);
        EXPECT_LE(std::abs(pairs.d.probe_points[i]->y - pairs.d.ref_points[i]->y), o.offset_window);
    }

    Detail none;
    score = -1;
    ASSERT_EQ(g3_match(finger.get(), impostor.get(), &o, &none.d, &score), G3_OK);
    EXPECT_LT(score, o.match_threshold / 4);
}

TEST(AlgoKeypointMatcher, AnEmptySetGivesNoPairsAndLeavesTheScoreAlone) {
    const g3_option o = sensorOption(19);
    std::mt19937 rng(1);
    Set some = synthetic::finger(rng, 10);
    Set empty = makeSet({});
    for (int probe_empty = 0; probe_empty < 2; ++probe_empty) {
        Detail pairs;
        // Stale values are planted on purpose. The pair count must be reset, but the score is not
        // written, so a caller has to initialise it before the call.
        pairs.d.pair_count = 7;
        int score = 4242;
        g3_features* ref = probe_empty != 0 ? some.get() : empty.get();
        g3_features* probe = probe_empty != 0 ? empty.get() : some.get();
        EXPECT_EQ(g3_match(ref, probe, &o, &pairs.d, &score), G3_OK);
        EXPECT_EQ(pairs.d.pair_count, 0);
        EXPECT_EQ(score, 4242);
    }
}

// Two probe points at the same smallest distance: the earlier is best, the later
// second, so the ratio test fails; without a ratio the earlier one is taken.
TEST(AlgoKeypointMatcher, ATiedBestFailsTheRatioTestAndOtherwiseTheEarlierPointWins) {
    g3_option o = sensorOption(19);
    Set ref = makeSet({coded(30, 30, 40, 0)});
    for (int ratio : {720, 0}) {
        o.match_ratio = ratio;
        // Built anew for each ratio because a match may move the probe points. Both candidates are
        // 10 bits from the reference, so best and second best are equal.
        Set probe = makeSet({coded(30, 30, 40, 10), coded(50, 20, 40, 10)});
        Detail pairs;
        int score = -1;
        ASSERT_EQ(g3_match(ref.get(), probe.get(), &o, &pairs.d, &score), G3_OK);
        if (ratio != 0) {
            EXPECT_EQ(pairs.d.pair_count, 0);
            // Here the score is written as 0, unlike with an empty set, where it keeps the
            // caller's value.
            EXPECT_EQ(score, 0);
        } else {
            ASSERT_EQ(pairs.d.pair_count, 1);
            EXPECT_EQ(pairs.d.probe_points[0], &probe->points[0]);
            // A pair scores distance_base + 1 minus its distance, which is 10 bits here.
            EXPECT_EQ(score, o.distance_base - 10 + 1);
        }
    }
}

// The heavy pair decides the rotation; the two light ones turn otherwise and are
// dropped, and one pair alone gets no translation and no position pass.
TEST(AlgoKeypointMatcher, RotationFilteringDownToOnePairScoresThatPairAlone) {
    const g3_option o = sensorOption(19);
    // The pairs lie 0, 100 and 100 bits apart, and their angles differ by 0, 90 and 180 degrees,
    // so no two agree on a rotation and the exact match outweighs the others.
    Set ref = makeSet({coded(20, 20, 10, 0), coded(40, 40, 10, 0, 1), coded(60, 30, 10, 200)});
    Set probe =
        makeSet({coded(25, 23, 10, 0), coded(70, 60, 100, 100, 1), coded(10, 70, 190, 300)});
    Detail pairs;
    int score = -1;
    ASSERT_EQ(g3_match(ref.get(), probe.get(), &o, &pairs.d, &score), G3_OK);
    ASSERT_EQ(pairs.d.pair_count, 1);
    EXPECT_EQ(pairs.d.ref_points[0], &ref->points[0]);
    // The surviving pair is displaced by (5, 3), yet the offset stays 0 and the probe point keeps
    // x = 25, which shows that no translation was applied.
    EXPECT_EQ(pairs.d.offset_x, 0);
    EXPECT_EQ(pairs.d.offset_y, 0);
    EXPECT_EQ(probe->points[0].x, 25);
    // The distance is 0, so the pair earns the full distance_base + 1.
    EXPECT_EQ(score, o.distance_base + 1);
}

// Five pairs 100 bits apart, then reference points with a probe point of the
// same kind right beside them whose descriptor is their complement.
struct PenaltyCase {
    // Number of reference points that get an unlike neighbour in the probe.
    int strangers;
    int apart;  // bits between a stranger and its neighbour
    // Final score: the five pairs give 5 * 29 = 145 before any penalty.
    int expected;
};

class AlgoKeypointPenalty : public ::testing::TestWithParam<PenaltyCase> {};

g3_feature_point randomAt(std::mt19937& rng, int x, int y, int polarity) {
    g3_feature_point p = point(x, y, 30, 500, polarity);
    synthetic::randomDescriptor(rng, p);
    return p;
}

TEST_P(AlgoKeypointPenalty, FarNeighboursCostButNeverDriveTheScoreBelowZero) {
    const g3_option o = sensorOption(19);
    std::mt19937 rng(5);
    std::vector<g3_feature_point> ref_points;
    std::vector<g3_feature_point> probe_points;
    for (int i = 0; i < 5; ++i) {
        ref_points.push_back(randomAt(rng, 10 + 12 * i, 10, 0));
        probe_points.push_back(ref_points.back());
        // Exactly 100 bits separate each pair, whatever the random descriptor was.
        flipBits(probe_points.back(), 0, 100);
    }
    for (int i = 0; i < GetParam().strangers; ++i) {
        ref_points.push_back(randomAt(rng, 10 + 12 * i, 40, 1));
        g3_feature_point far = ref_points.back();
        // One pixel away in both directions, so the probe does hold a point where the reference
        // point lies, but with a different descriptor.
        far.x += 1;
        far.y += 1;
        // Inverting the first bits sets the distance exactly; only when all bits are flipped does
        // the neighbour become the complement. At 256 nothing is deducted, while 260 costs 130 and
        // leaves 15 of the 145.
        flipBits(far, 0, GetParam().apart);
        probe_points.push_back(far);
    }
    Set ref = makeSet(ref_points);
    Set probe = makeSet(probe_points);
    Detail pairs;
    int score = -1;
    ASSERT_EQ(g3_match(ref.get(), probe.get(), &o, &pairs.d, &score), G3_OK);
    // The strangers affect the score alone and must not appear as pairs.
    EXPECT_EQ(pairs.d.pair_count, 5);
    EXPECT_EQ(score, GetParam().expected);
}

// Pair scores 129 - 100 = 29 each; a stranger more than 256 apart costs half
// its distance.
INSTANTIATE_TEST_SUITE_P(Strangers, AlgoKeypointPenalty,
                         ::testing::Values(PenaltyCase{0, 0, 5 * 29}, PenaltyCase{1, 256, 5 * 29},
                                           PenaltyCase{1, 260, 5 * 29 - 130},
                                           PenaltyCase{3, synthetic::kDescriptorBits, 0}));

TEST(AlgoKeypointMatcher, AProbePointScoredAgainstAnEarlierViewCountsAsReused) {
    const g3_option o = sensorOption(19);
    std::mt19937 rng(7);
    Set finger = synthetic::finger(rng, 30);
    synthetic::Touch touch;
    touch.flipped_bits = 4;
    Set probe = synthetic::touchOf(finger.get(), rng, touch);
    // One flag per probe point, shared by both calls. The first call marks the points it scores,
    // and the second finds them marked.
    std::vector<uint8_t> used(static_cast<size_t>(probe->point_count), 0);
    Detail first;
    Detail second;
    int s1 = 0;
    int s2 = 0;
    ASSERT_EQ(
        _g3_match(finger.get(), probe.get(), &o, &first.d, 0, used.data(), nullptr, nullptr, &s1),
        G3_OK);
    ASSERT_EQ(
        _g3_match(finger.get(), probe.get(), &o, &second.d, 0, used.data(), nullptr, nullptr, &s2),
        G3_OK);
    EXPECT_EQ(first.d.reused_pairs, 0);
    // The same reference is matched twice, so the second call meets only points that were used
    // before, and its whole score counts as reused.
    EXPECT_EQ(second.d.reused_pairs, second.d.pair_count);
    EXPECT_EQ(second.d.reused_score, s2);
    // Reuse is reported separately and does not lower the score itself.
    EXPECT_EQ(s1, s2);
}

TEST(AlgoKeypointMatcher, QuickModeNeverPairsEveryFourthReferencePointFirst) {
    const g3_option o = sensorOption(19);
    std::mt19937 rng(4);
    // Four first-pass pairs are too few for the position pass to add the others.
    Set finger = synthetic::finger(rng, 6);
    Set probe = synthetic::touchOf(finger.get(), rng, synthetic::Touch{});
    Detail pairs;
    int score = 0;
    ASSERT_EQ(
        _g3_match(finger.get(), probe.get(), &o, &pairs.d, 1, nullptr, nullptr, nullptr, &score),
        G3_OK);
    // Reference points 0 and 4 are skipped, which leaves 1, 2, 3 and 5.
    EXPECT_EQ(pairs.d.pair_count, 4);
    for (int i = 0; i < pairs.d.pair_count; ++i) {
        // The pairs point into the reference array, so subtracting its start gives the index.
        EXPECT_NE((pairs.d.ref_points[i] - finger->points) % 4, 0);
    }
}

TEST(AlgoKeypointMatcher, NormalisedScoresMapOntoTheRangeAboveHigh) {
    struct Case {
        int score, low, high, expected;
    };
    // Score 700 lies halfway between 600 and 800 and comes out halfway between 800 and 900. Equal
    // bounds leave 500 unchanged, and with low above high both 700 and 550 give 550.
    const Case cases[] = {
        {500, 600, 600, 500}, {700, 600, 800, 850}, {600, 600, 800, 800},
        {900, 600, 800, 900}, {700, 800, 600, 550}, {550, 800, 600, 550},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(g3_normalize_score(c.score, c.low, c.high), c.expected)
            << c.score << " " << c.low << " " << c.high;
    }
}

TEST(AlgoKeypointMatcher, PredictorCellsTakeOnlySmallerDistancesInsideTheGrid) {
    const int width = 40;  // 6 x 6 cells
    const int height = 40;
    uint16_t** distances = G3CAllocUShortImage(6, 6);
    uint16_t** responses = G3CAllocUShortImage(6, 6);
    for (int i = 0; i < 36; ++i) {
        // The largest 16-bit value stands for an empty cell, so any smaller distance can replace
        // it.
        distances[i / 6][i % 6] = 0xFFFF;
    }
    Set probe =
        makeSet({point(0, 0, 0, 77), point(0, 0, 0, 88), point(0, 0, 0, 99)}, width, height);
    // Before alignment: 13, 17 (cell 1, 2); 11, 9 (cell 0, 0); 40, 12 (column 8).
    const int32_t before[9] = {13, 17, 0, 11, 9, 0, 40, 12, 0};
    output_p1_map(distances, responses, width, height, probe->points, &probe->points[0], before,
                  50);
    // Same cell, but 60 is larger than the 50 already stored, so nothing may change.
    output_p1_map(distances, responses, width, height, probe->points, &probe->points[0], before,
                  60);
    output_p1_map(distances, responses, width, height, probe->points, &probe->points[1], before, 5);
    // The smallest distance of all, but column 8 is outside the 6 columns of the grid and must be
    // ignored.
    output_p1_map(distances, responses, width, height, probe->points, &probe->points[2], before, 1);
    EXPECT_EQ(distances[2][1], 50);
    EXPECT_EQ(responses[2][1], 77);
    EXPECT_EQ(distances[0][0], 5);
    EXPECT_EQ(responses[0][0], 88);
    int touched = 0;
    for (int i = 0; i < 36; ++i) {
        // Counting the changed cells catches a stray write that the checks on the two named cells
        // would miss.
        touched += distances[i / 6][i % 6] != 0xFFFF ? 1 : 0;
    }
    EXPECT_EQ(touched, 2);
    G3FreeImage(distances);
    G3FreeImage(responses);
}

// The second sensor's path: candidate rotations after relational filtering,
// secondary pairs, deduplication, and a context prepared from the probe's image.
TEST(AlgoKeypointMatcher, ACandidateSearchFindsTheTouchOfTheSecondSensor) {
    const g3_option o = sensorOption(29);
    std::mt19937 rng(29);
    Set finger = synthetic::finger(rng, 60);
    synthetic::Touch touch;
    touch.rotation = -15;
    touch.dx = -6;
    touch.dy = 3;
    touch.flipped_bits = 10;
    touch.dropped = 6;
    touch.added = 6;
    Set genuine = synthetic::touchOf(finger.get(), rng, touch);
    const size_t pixels = static_cast<size_t>(genuine->width) * genuine->height;
    genuine->image = static_cast<uint8_t*>(KSAlloc(pixels));
    for (size_t i = 0; i < pixels; ++i) {
        // The product wraps at 256, which gives a repeating pattern with local contrast instead of
        // a flat image.
        genuine->image[i] = static_cast<uint8_t>(i * 7);
    }
    Detail pairs;
    int score = -1;
    ASSERT_EQ(g3_match(finger.get(), genuine.get(), &o, &pairs.d, &score), G3_OK);
    EXPECT_GT(score, 3 * o.match_threshold);
    // The rotation is reported as a positive angle, so the touch turned by -15 must come out near
    // 345.
    EXPECT_LE(std::abs(pairs.d.rotation - (360 + touch.rotation)), 1);
    Set impostor = synthetic::finger(rng, 60);
    score = -1;
    // The detail is optional: with a null pointer the score is still delivered.
    ASSERT_EQ(g3_match(finger.get(), impostor.get(), &o, nullptr, &score), G3_OK);
    EXPECT_LT(score, o.match_threshold / 4);
}

TEST(AlgoKeypointMatcher, TheContextIsPreparedOnceFromTheProbesImage) {
    Set set = makeSet({point(5, 5, 0)}, 20, 16);
    // Without an image there is nothing to prepare from, so no context is created.
    EXPECT_EQ(g3_create_extract_info(set.get()), nullptr);
    set->image = static_cast<uint8_t*>(KSAlloc(20 * 16));
    for (int i = 0; i < 20 * 16; ++i) {
        // A ramp from 0 to 228 in steps of 12 along each row, the same in every row.
        set->image[i] = static_cast<uint8_t>((i % 20) * 12);
    }
    for (int learned : {0, 1}) {
        g3_option o = sensorOption(19);
        o.ml_descriptor = learned;
        g3_extract_info* info = g3_create_extract_info(set.get());
        ASSERT_NE(info, nullptr);
        ASSERT_EQ(g3_prepare_extract_info(info, set.get(), &o), 1);
        if (learned != 0) {
            // The last pixel of the image, 19 * 12 = 228, shows that the copy reaches the final
            // row and column.
            EXPECT_EQ(info->bytes[15][19], set->image[15 * 20 + 19]);
            EXPECT_NE(info->ml_work, nullptr);
        } else {
            // Fixed-point scaling with 16 fractional bits; 0x8000 adds one half before the shift,
            // so grey level 12 becomes 386.
            EXPECT_EQ(info->image->rows[0][1], (12 * 2105376 + 0x8000) >> 16);
            // The ramp rises to the right and does not change downwards, so only the horizontal
            // gradient differs from 0.
            EXPECT_GT(info->gradient_x->rows[8][10], 0);
            EXPECT_EQ(info->gradient_y->rows[8][10], 0);
            const g3_matrix* first = info->image;
            ASSERT_EQ(g3_prepare_extract_info(info, set.get(), &o), 1);
            // The same matrix pointer after a second call shows that the prepared image was kept
            // and not built again.
            EXPECT_EQ(info->image, first);
        }
        g3_feature_point p = point(10, 8, 30);
        // The coordinates are passed with 16 fractional bits, so 10 << 16 and 8 << 16 name the
        // same place as the point itself.
        EXPECT_EQ(g3_describe_point(&p, info, 10 << 16, 8 << 16, &o), 0);  // stand-in refuses
        g3_free_extract_info(info);
    }
}

}  // namespace
