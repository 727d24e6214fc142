/*
 * Checks matching a probe against a template of several views, the predictor that shifts a view's
 * score, learning from a match, and enrolment from a series of touches. Each test builds random
 * fingers from its own fixed seed and derives probes from them, so the order of the draws decides
 * which points a test sees. Learning takes the detail list that a match has filled, so
 * g3_match_enroll must come before g3_learning on the same template and list. Thresholds are
 * mostly read from the option, and some tests set them relative to a score measured just before.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <memory>
#include <random>
#include <vector>

#include "algorithm/api/g3_sensor_config.h"
#include "algorithm/match/g3_compress.h"
#include "algorithm/match/g3_enroll.h"
#include "algorithm/match/g3_match.h"
#include "algorithm/platform/g3_result.h"
#include "unit/algorithm/feature_set_util.h"
#include "unit/algorithm/option_test_util.h"
#include "unit/algorithm/synthetic_features_util.h"

namespace {

using namespace feature_util;

struct FreeList {
    void operator()(g3_match_detail_list* list) const { g3_free_match_detail_list(list); }
};
using List = std::unique_ptr<g3_match_detail_list, FreeList>;

// touchOf starts its loop at the dropped count, so it is always the first points of the finger
// that go missing. seed_offset only raises that count: an offset of 5 on a 60-point finger drops 8
// and adds 3, which leaves 55 points.
synthetic::Touch learningTouch(int rotation, int dx, int dy, int seed_offset = 0) {
    synthetic::Touch t;
    t.rotation = rotation;
    t.dx = dx;
    t.dy = dy;
    t.flipped_bits = 5;
    t.dropped = 3 + seed_offset;
    t.added = 3;
    return t;
}

// A template owning the given views.
Enroll templateOf(std::initializer_list<g3_features*> views) {
    Enroll ef(g3_alloc_enroll_feature(G3_MAX_STORED_VIEWS));
    for (g3_features* view : views) {
        // The template takes over the raw pointers, so callers pass a fresh clone or a released
        // set, never one that a Set still holds.
        ef->views[ef->view_count++] = view;
    }
    return ef;
}

// The first `count` points of a set.
Set firstPoints(const g3_features* set, int count) {
    Set part = makeSet({}, set->width, set->height);
    // The resize is given the address of the pointer and may replace it, so the set is taken out
    // of its owner first and wrapped again at the end. count must not exceed the points of the
    // source set.
    g3_features* grown = part.release();
    g3_realloc_features(&grown, count);
    for (int i = 0; i < count; ++i) {
        grown->points[i] = set->points[i];
    }
    grown->point_count = count;
    return Set(grown);
}

TEST(AlgoTemplateMatch, AViewBelowTheLeastPairsCountsNothingAndFreesItsClaims) {
    const g3_option o = sensorOption(19);
    std::mt19937 rng(31);
    Set finger = synthetic::finger(rng, 40);
    Set probe = synthetic::touchOf(finger.get(), rng, learningTouch(6, 2, -3));
    // View 0 gets the first min_match_points + 3 points of the finger. The probe lacks points 0 to
    // 2, and the loop below spoils the descriptors of points 0 to 3, so min_match_points - 1
    // points remain that can truly pair: one too few.
    Enroll ef = templateOf({firstPoints(finger.get(), o.min_match_points + 3).release(),
                            g3_clone_features(finger.get())});
    Enroll single = templateOf({g3_clone_features(finger.get())});
    // Only the first few points of view 0 are in the probe at all.
    for (int i = 0; i < 4; ++i) {
        synthetic::randomDescriptor(rng, ef->views[0]->points[i]);
    }
    List list(g3_alloc_match_detail_list(ef->view_count));
    int total = 0;
    ASSERT_EQ(g3_match_enroll(ef.get(), probe.get(), list.get(), &o, &total), G3_OK);
    EXPECT_EQ(list->details[0], nullptr);
    EXPECT_EQ(list->sets[0], nullptr);
    ASSERT_NE(list->details[1], nullptr);
    // Had view 0 kept its claims on probe points, the pairs of view 1 that use the same points
    // would be counted as reused here and the total would fall below that of the single view.
    EXPECT_EQ(list->details[1]->reused_pairs, 0);
    EXPECT_EQ(list->pair_total, list->details[1]->pair_count);
    int alone = 0;
    ASSERT_EQ(g3_match_enroll(single.get(), probe.get(), nullptr, &o, &alone), G3_OK);
    EXPECT_EQ(total, alone);
    EXPECT_GT(list->overlap_percent, 50);
}

TEST(AlgoTemplateMatch, AProbePointCountsOnceAcrossViewsAndTheProbeStaysPut) {
    const g3_option o = sensorOption(19);
    std::mt19937 rng(32);
    Set finger = synthetic::finger(rng, 40);
    Set probe = synthetic::touchOf(finger.get(), rng, learningTouch(-10, -4, 5));
    const Set before(g3_clone_features(probe.get()));
    Enroll twice = templateOf({g3_clone_features(finger.get()), g3_clone_features(finger.get())});
    Enroll once = templateOf({g3_clone_features(finger.get())});
    List list(g3_alloc_match_detail_list(2));
    int total = 0;
    int alone = 0;
    ASSERT_EQ(g3_match_enroll(twice.get(), probe.get(), list.get(), &o, &total), G3_OK);
    ASSERT_EQ(g3_match_enroll(once.get(), probe.get(), nullptr, &o, &alone), G3_OK);
    // The first view alone already passes three times the match threshold, yet the second view is
    // still matched, as its details below show.
    EXPECT_GT(alone, 3 * o.match_threshold);
    EXPECT_EQ(total, alone);
    ASSERT_NE(list->details[1], nullptr);
    // Both views are the same finger, so each pair of the second uses a probe point the first has
    // claimed and adds nothing to the total.
    EXPECT_EQ(list->details[1]->reused_pairs, list->details[1]->pair_count);
    EXPECT_EQ(std::memcmp(before->points, probe->points,
                          sizeof(g3_feature_point) * static_cast<size_t>(probe->point_count)),
              0);
}

TEST(AlgoTemplateMatch, AnImpostorScoresNothingAndAnEmptyProbeLeavesZero) {
    const g3_option o = sensorOption(19);
    std::mt19937 rng(33);
    Enroll ef =
        templateOf({synthetic::finger(rng, 40).release(), synthetic::finger(rng, 40).release()});
    Set impostor = synthetic::finger(rng, 40);
    // Starting from -1 shows that the call itself writes the score, also when the result is 0.
    int score = -1;
    ASSERT_EQ(g3_match_enroll(ef.get(), impostor.get(), nullptr, &o, &score), G3_OK);
    EXPECT_LT(score, o.match_threshold / 4);
    Set empty = makeSet({});
    score = -1;
    ASSERT_EQ(g3_match_enroll(ef.get(), empty.get(), nullptr, &o, &score), G3_OK);
    EXPECT_EQ(score, 0);
}

// A predictor that answers what the test sets, and notes the grid it was given.
int g_predicted = 0;
int g_grid_width = 0;
// A grid width of -1 marks a call that came without a first map, which the width check in the test
// would then catch.
int predictorStandIn(void* const maps[4], int width, int, const void*) {
    g_grid_width = maps[0] != nullptr ? width : -1;
    return g_predicted;
}

// The predictor moves a view's score by its confidence times the score range
// (1300 - 620): +300 is confidence 521, so +354; -300 gives -353 (truncated).
TEST(AlgoTemplateMatch, ThePredictorMovesAScoreBelowTheUpperEndByItsConfidence) {
    struct Case {
        int mode;
        int predicted;
        int shift;
    };
    // Mode 3 applies shifts both ways, mode 4 ignores the negative one and mode 5 the positive
    // one. For +300 the shift is 521 * 680 / 1000 = 354; a prediction of 5000 has the full
    // confidence of 1000 and moves the score by the whole range, 680.
    const Case cases[] = {{3, 300, 354}, {3, -300, -353}, {4, -300, 0},
                          {5, 300, 0},   {5, -300, -353}, {3, 5000, 680}};
    std::mt19937 rng(40);
    Set finger = synthetic::finger(rng, 8);
    // A default Touch changes nothing, so the probe equals the finger. With 8 points the score
    // must still land between view_min_score and predict_upper, which the two range checks below
    // make sure of.
    Set probe = synthetic::touchOf(finger.get(), rng, synthetic::Touch{});
    for (const Case& c : cases) {
        g3_option o = sensorOption(29);
        o.match_predictor = predictorStandIn;
        uint8_t state = 0;
        o.predictor_state = &state;
        Enroll ef = templateOf({g3_clone_features(finger.get())});
        int plain = 0;
        o.predictor_mode = c.mode;
        // The score without the predictor's shift, as the base for the comparison. g_predicted
        // still holds the value of the previous case here and is set only afterwards.
        ASSERT_EQ(g3_match_enroll_perfect(ef.get(), probe.get(), nullptr, &o, 0, &plain), G3_OK);
        ASSERT_GE(plain, o.view_min_score);
        ASSERT_LT(plain, o.predict_upper);
        g_predicted = c.predicted;
        int adjusted = 0;
        ASSERT_EQ(g3_match_enroll(ef.get(), probe.get(), nullptr, &o, &adjusted), G3_OK);
        EXPECT_EQ(adjusted - plain, c.shift) << c.mode << " " << c.predicted;
        EXPECT_EQ(state, 1);
        // For the default width of 107 this is 91 / 4 = 22 cells, rounded down.
        EXPECT_EQ(g_grid_width, (probe->width - 16) / 4);
    }
}

// With a score range of 1000 the shift is the confidence itself (one less, by
// the truncation, when the predictor is negative): both ends of every segment.
TEST(AlgoTemplateMatch, TheConfidenceRunsThroughItsSegments) {
    struct Case {
        int predicted;
        int confidence;
    };
    // Neighbours such as 102 and 103 lie on either side of a segment's end. The last step is a
    // jump, from 997 at 1767 to 1000 at 1768, and larger predictions stay at 1000.
    const Case cases[] = {
        {0, 0},       {102, 198},   {103, 200}, {215, 398},  {216, 400},  {353, 598},   {354, 600},
        {561, 799},   {562, 800},   {752, 899}, {753, 900},  {1175, 979}, {1176, 980},  {1767, 997},
        {1768, 1000}, {9000, 1000}, {-1, 1},    {-103, 200}, {-561, 799}, {-1767, 997},
    };
    std::mt19937 rng(40);
    Set finger = synthetic::finger(rng, 8);
    Set probe = synthetic::touchOf(finger.get(), rng, synthetic::Touch{});
    g3_option o = sensorOption(29);
    o.match_predictor = predictorStandIn;
    o.predictor_mode = 3;
    Enroll ef = templateOf({g3_clone_features(finger.get())});
    int plain = 0;
    ASSERT_EQ(g3_match_enroll_perfect(ef.get(), probe.get(), nullptr, &o, 0, &plain), G3_OK);
    ASSERT_GT(plain, 0);
    // The range is predict_upper - view_min_score, so these two lines make it exactly 1000 and put
    // the plain score at its lower end, where a shift still applies.
    o.view_min_score = plain;
    o.predict_upper = plain + 1000;
    for (const Case& c : cases) {
        g_predicted = c.predicted;
        int adjusted = 0;
        ASSERT_EQ(g3_match_enroll(ef.get(), probe.get(), nullptr, &o, &adjusted), G3_OK);
        // A prediction of -1 has confidence 1 and so shifts by 0; -561 has confidence 799 and
        // shifts by -798.
        const int shift = c.predicted >= 0 ? c.confidence : 1 - c.confidence;
        EXPECT_EQ(adjusted - plain, shift) << c.predicted;
    }
}

// Below the learning threshold the template keeps every point as it was; only
// the counters of the paired points rise.
TEST(AlgoTemplateLearning, BelowTheThresholdOnlyTheCountersChange) {
    g3_option o = sensorOption(19);
    std::mt19937 rng(34);
    Set finger = synthetic::finger(rng, 40);
    Set probe = synthetic::touchOf(finger.get(), rng, learningTouch(4, 3, 3));
    Enroll ef = templateOf({g3_clone_features(finger.get())});
    List list(g3_alloc_match_detail_list(1));
    int score = 0;
    ASSERT_EQ(g3_match_enroll(ef.get(), probe.get(), list.get(), &o, &score), G3_OK);
    ASSERT_NE(list->details[0], nullptr);
    // One above the score just measured, so the match is good but falls short of learning by the
    // least possible amount.
    o.learn_threshold = score + 1;
    std::vector<bool> paired(static_cast<size_t>(finger->point_count), false);
    for (int i = 0; i < list->details[0]->pair_count; ++i) {
        // ref_points point into the view's own point array, so the difference is the point's
        // index. This is noted before g3_learning gets to work on the list and the view.
        paired[list->details[0]->ref_points[i] - ef->views[0]->points] = true;
    }
    EXPECT_EQ(g3_learning(ef.get(), list.get(), &o), G3_ERR_NOTHING_LEARNED);
    ASSERT_EQ(ef->view_count, 1);
    const g3_features* view = ef->views[0];
    ASSERT_EQ(view->point_count, finger->point_count);
    for (int i = 0; i < view->point_count; ++i) {
        g3_feature_point expected = finger->points[i];
        // Setting only this field before comparing whole points byte by byte means a change to any
        // other field fails the test.
        expected.match_count = paired[i] ? 1 : 0;
        EXPECT_EQ(std::memcmp(&view->points[i], &expected, sizeof(expected)), 0) << i;
    }
}

TEST(AlgoTemplateLearning, AboveTheThresholdTheViewGainsTheProbesNewPoints) {
    g3_option o = sensorOption(19);
    std::mt19937 rng(35);
    Set finger = synthetic::finger(rng, 40);
    synthetic::Touch t = learningTouch(0, 0, 0);
    // The probe has 37 old points and 6 new ones in the finger's own position. The view must grow
    // from 40 to at least 44, so up to two of the new points may be left out.
    t.added = 6;
    Set probe = synthetic::touchOf(finger.get(), rng, t);
    Enroll ef = templateOf({g3_clone_features(finger.get())});
    List list(g3_alloc_match_detail_list(1));
    int score = 0;
    ASSERT_EQ(g3_match_enroll(ef.get(), probe.get(), list.get(), &o, &score), G3_OK);
    ASSERT_GE(score, o.learn_threshold);
    EXPECT_EQ(g3_learning(ef.get(), list.get(), &o), G3_OK);
    // Learning has taken the set out of the list, so the list must not be used as if it still held
    // it.
    EXPECT_EQ(list->sets[0], nullptr);
    EXPECT_GE(ef->views[0]->point_count, finger->point_count + 4);
    EXPECT_EQ(g3_learning(ef.get(), nullptr, &o), G3_ERR_ARGUMENT);
}

// A whole enrolment of touches of one finger makes a template that the next
// touch matches and another finger does not.
TEST(AlgoTemplateLearning, AnEnrolmentOfTouchesGivesATemplateThatKnowsItsFinger) {
    g3_option o = sensorOption(19);
    o.enrol_capacity = 8;
    std::mt19937 rng(36);
    Set finger = synthetic::finger(rng, 60);
    g3_enroll_environment* env = g3_enroll_init(&o);
    const int turns[8] = {0, 8, -6, 14, -12, 3, -3, 20};
    for (int i = 0; i < 8; ++i) {
        // dx runs through -1, 0, 1 and dy through 2, 1, 0, -1. Touch 5, for example, is turned by
        // 3 degrees and shifted by (1, 1).
        Set t =
            synthetic::touchOf(finger.get(), rng, learningTouch(turns[i], i % 3 - 1, 2 - i % 4));
        int coverage = -1;
        const int added = g3_enroll_add_feature(t.get(), env, &coverage, &o);
        // The touches overlap heavily, so either answer is right; anything else is a failure.
        EXPECT_TRUE(added == G3_OK || added == G3_ADDED_REDUNDANT) << added;
    }
    Enroll ef(g3_enroll_final(env, &o));
    ASSERT_NE(ef, nullptr);
    EXPECT_GE(ef->view_count, 1);
    // This touch drops 8 points instead of 3 and uses a turn that was not enrolled.
    Set next = synthetic::touchOf(finger.get(), rng, learningTouch(-9, 3, -2, 5));
    Set stranger = synthetic::finger(rng, 60);
    int genuine = 0;
    int impostor = 0;
    ASSERT_EQ(g3_match_enroll(ef.get(), next.get(), nullptr, &o, &genuine), G3_OK);
    ASSERT_EQ(g3_match_enroll(ef.get(), stranger.get(), nullptr, &o, &impostor), G3_OK);
    EXPECT_GT(genuine, 2 * o.match_threshold);
    EXPECT_LT(impostor, o.match_threshold / 4);
}

TEST(AlgoTemplateLearning, AddingTheLastImageAgainIsRedundant) {
    g3_option o = sensorOption(19);
    o.enrol_capacity = 4;
    std::mt19937 rng(37);
    Set finger = synthetic::finger(rng, 40);
    Environment env(g3_enroll_init(&o));
    int coverage = 0;
    EXPECT_EQ(g3_enroll_add_feature(finger.get(), env.get(), nullptr, &o), G3_ERR_ARGUMENT);
    EXPECT_EQ(g3_enroll_add_feature(finger.get(), env.get(), &coverage, &o), G3_OK);
    EXPECT_EQ(g3_enroll_add_feature(finger.get(), env.get(), &coverage, &o), G3_ADDED_REDUNDANT);
    // The refused call stored nothing, while the redundant image was stored despite its code: two
    // views, with scores between them in both directions.
    EXPECT_EQ(env->view_count, 2);
    EXPECT_GT(env->cross[0][1], 0);
    EXPECT_GT(env->cross[1][0], 0);
}

// More images than the environment's lists hold are refused, not written past
// the lists' end.
TEST(AlgoTemplateLearning, StoredViewsStopAtTheEnvironmentsCapacity) {
    g3_option o = sensorOption(19);
    // The smaller enrol_capacity has to stop the third image, although max_stored_views would
    // allow ten. Every image is a different finger, so none is turned away as redundant.
    o.enrol_capacity = 2;
    o.max_stored_views = 10;
    o.redundancy_mode = 3;
    std::mt19937 rng(38);
    Environment env(g3_enroll_init(&o));
    int coverage = 0;
    for (int i = 0; i < 2; ++i) {
        Set other = synthetic::finger(rng, 20);
        EXPECT_EQ(g3_enroll_add_feature(other.get(), env.get(), &coverage, &o), G3_OK);
    }
    Set third = synthetic::finger(rng, 20);
    EXPECT_EQ(g3_enroll_add_feature(third.get(), env.get(), &coverage, &o), G3_ERR_NO_MEMORY);
    EXPECT_EQ(env->view_count, 2);
}

TEST(AlgoTemplateLearning, FusedEnrolmentReportsCoverageAndStillFusesARedundantImage) {
    g3_option o = sensorOption(29);
    std::mt19937 rng(39);
    Set finger = synthetic::finger(rng, 50);
    Environment env(g3_enroll_init(&o));
    int coverage = -1;
    EXPECT_EQ(g3_enroll_add_feature(finger.get(), env.get(), &coverage, &o), G3_OK);
    // The first image has nothing before it to overlap with, so coverage is 0 rather than the -1
    // it started with.
    EXPECT_EQ(coverage, 0);
    ASSERT_NE(env->result, nullptr);
    EXPECT_EQ(env->result->view_count, 1);
    Set again = synthetic::touchOf(finger.get(), rng, learningTouch(0, 1, 0));
    EXPECT_EQ(g3_enroll_add_feature(again.get(), env.get(), &coverage, &o), G3_ADDED_REDUNDANT);
    EXPECT_GE(coverage, o.redundant_coverage);
    EXPECT_EQ(env->result->view_count, 1);  // folded into the first view
    // The fused result is released by hand, and clearing the pointer keeps the environment from
    // being left with a freed address when it goes.
    g3_free_enroll_feature(env->result);
    env->result = nullptr;
}

}  // namespace
