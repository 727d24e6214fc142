/*
 * Checks how enrolled fingerprint views are compared, merged and trimmed into a template, using
 * small hand-placed point sets and synthetic fingers from fixed seeds. Pairwise matching fills a
 * row and column table in the enrolment environment, and the choice of a base view reads that same
 * table. Merging takes a pairing between two views, moves new or better points into the target and
 * empties the source of whatever it absorbed. Whole templates are then folded, finalised or cut to
 * a byte limit, and the last tests cover the overlap and area measures. Options come from a sensor
 * type first, and single fields are overridden afterwards to isolate one rule.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "algorithm/api/g3_sensor_config.h"
#include "algorithm/match/g3_compress.h"
#include "algorithm/match/g3_enroll.h"
#include "algorithm/match/g3_match.h"
#include "algorithm/platform/g3_result.h"
#include "unit/algorithm/feature_set_util.h"
#include "unit/algorithm/synthetic_features_util.h"

namespace {

using namespace feature_util;

// The capacity is written after g3api_set_opt so that nothing the call stores for the sensor type
// can replace it. Tests that override further fields do so on the returned copy for the same
// reason.
g3_option fusionOption(int type, int capacity = 8) {
    g3_option o{};
    g3api_set_opt(static_cast<uint32_t>(type), &o);
    o.enrol_capacity = capacity;
    return o;
}

synthetic::Touch noisyTouch(int rotation, int dx, int dy) {
    synthetic::Touch t;
    t.rotation = rotation;
    t.dx = dx;
    t.dy = dy;
    t.flipped_bits = 5;
    t.dropped = 4;
    t.added = 4;
    return t;
}

// Passes no output buffer and reads back only the length, so a template can be measured without
// storing its bytes. The size tests derive their limits from this value instead of fixed numbers,
// which keeps them valid if the encoding changes.
int compressedLength(const g3_enroll_feature* ef, const g3_option& o) {
    int length = 0;
    g3_compress_enroll_feature(ef, nullptr, &length, &o);
    return length;
}

// Row r links to the listed columns.
void link(g3_enroll_environment* env, int row, const std::vector<int>& cols) {
    // Only cell [row][col] is set, not its mirror, so a link counts for the row view alone. Any
    // row that should be a candidate needs its own call.
    for (int col : cols) {
        env->cross[row][col] = 9;
    }
}

TEST(AlgoEnrollFusion, ABaseNeedsTwoLinksUnderSixViewsAndThreeFromSix) {
    const g3_option o = fusionOption(19);
    Environment env(g3_enroll_init(&o));
    env->view_count = 5;
    link(env.get(), 0, {1});
    link(env.get(), 2, {3, 4});
    link(env.get(), 4, {0, 1});
    EXPECT_EQ(choose_base(env->cross, env.get(), 0), 2);  // the first of the ties
    env->used[3] = 1;  // links count only to views of the level asked for
    EXPECT_EQ(choose_base(env->cross, env.get(), 0), 4);
    // Only view 3 is at level 1, and its row has no links, so there is no base.
    EXPECT_EQ(choose_base(env->cross, env.get(), 1), -1);
    env->used[3] = 0;
    env->view_count = 6;
    // Rows 2 and 4 still have two links each, which sufficed for five views but falls short of the
    // three needed for six.
    EXPECT_EQ(choose_base(env->cross, env.get(), 0), -1);
    link(env.get(), 5, {0, 2, 3});
    EXPECT_EQ(choose_base(env->cross, env.get(), 0), 5);
    env->view_count = 0;
    EXPECT_EQ(choose_base(env->cross, env.get(), 0), -1);
}

// The cell is the pair count when the views match well enough; only then are the
// pairs and the column view's counters kept.
TEST(AlgoEnrollFusion, ACrossTestCellHoldsThePairsOfAGoodMatchOnly) {
    struct Case {
        bool same_finger;
        int bridge_low;
        bool kept;
    };
    // The first two cases differ only in the bridge threshold, which the second sets out of reach.
    // The third keeps the low threshold but uses an unrelated finger, so there the match itself
    // must fail.
    const Case cases[] = {{true, 240, true}, {true, 1000000, false}, {false, 240, false}};
    for (const Case& c : cases) {
        g3_option o = fusionOption(19, 4);
        o.group_bridge_low = c.bridge_low;
        // Seeding inside the loop gives every case the same first finger, so the outcome depends
        // on the case's fields and not on its place in the table.
        std::mt19937 rng(11);
        Set finger = synthetic::finger(rng, 40);
        Set other = c.same_finger ? synthetic::touchOf(finger.get(), rng, noisyTouch(-8, 3, 2))
                                  : synthetic::finger(rng, 40);
        Environment env(g3_enroll_init(&o));
        env->views[0] = g3_clone_features(finger.get());
        env->views[1] = g3_clone_features(other.get());
        env->view_count = 2;
        // The probe passed in is the original set, while slot 1 holds a clone of it. The checks
        // below therefore show that the stored pairs point into the clone, which the environment
        // keeps, and not into the argument.
        ASSERT_EQ(cross_test(env.get(), 0, 1, other.get(), &o), G3_OK);
        const auto* detail = static_cast<g3_match_detail*>(env->details[0][1]);
        const auto* counters = static_cast<uint8_t*>(env->counters[0][1]);
        if (!c.kept) {
            EXPECT_EQ(env->cross[0][1], 0);
            EXPECT_EQ(detail, nullptr);
            EXPECT_EQ(counters, nullptr);
            continue;
        }
        ASSERT_NE(detail, nullptr);
        EXPECT_GE(detail->pair_count, 20);
        EXPECT_EQ(env->cross[0][1], detail->pair_count);
        ASSERT_NE(counters, nullptr);
        const g3_features* col = env->views[1];
        for (int i = 0; i < detail->pair_count; ++i) {
            const g3_feature_point* probe = detail->probe_points[i];
            // This range check must come before the subtraction below: the counters are indexed by
            // a point's position in the column view, which is meaningful only for a pointer into
            // that view's array.
            ASSERT_TRUE(probe >= col->points && probe < col->points + col->point_count);
            EXPECT_EQ(counters[probe - col->points], 1);
            EXPECT_EQ(detail->ref_points[i]->match_count, 1);
        }
        // The column view itself keeps its own counters.
        EXPECT_EQ(col->points[0].match_count, 0);
    }
}

TEST(AlgoEnrollFusion, NearPointsAddNothingAndFarOnesAreAppended) {
    g3_option o = fusionOption(19);
    Set target = makeSet({point(10, 10, 5), point(30, 30, 5), point(50, 10, 5, 100, 1)});
    // The offsets from the target points are (1, 2), (2, 0) and (0, 3), so the farthest is 3
    // pixels away and still counts as near. The later set tries 4 pixels, which is new.
    Set near = makeSet({point(11, 12, 5), point(32, 30, 5), point(50, 13, 5, 100, 1)});
    // union_feature takes the address of the pointer and may hand back a different block, so the
    // owner lets go first and takes over whatever comes back. Keeping the old pointer in the owner
    // could leave it dangling.
    g3_features* grown = target.release();
    ASSERT_EQ(union_feature(&grown, near.get(), nullptr, 0, &o), G3_OK);
    target.reset(grown);
    EXPECT_EQ(near->point_count, 0);
    ASSERT_EQ(target->point_count, 3);
    // The stored point keeps its own position; the near point at y 12 is dropped, not averaged in.
    EXPECT_EQ(target->points[0].y, 10);

    // Another polarity, or a little farther, is new.
    Set far = makeSet({point(10, 10, 5, 100, 1), point(34, 30, 5)});
    grown = target.release();
    ASSERT_EQ(union_feature(&grown, far.get(), nullptr, 0, &o), G3_OK);
    target.reset(grown);
    // After the call the source holds just the points that were new, so its count tells how many
    // were appended: 3 + 2 gives the 5 below, with the new ones at the end in their order.
    EXPECT_EQ(far->point_count, 2);
    ASSERT_EQ(target->point_count, 5);
    EXPECT_EQ(target->points[4].x, 34);
}

// A paired point that was matched more often takes its partner's place, and the
// partner's weak neighbours go.
TEST(AlgoEnrollFusion, AMoreOftenMatchedPartnerReplacesAndRevokesWeakNeighbours) {
    g3_option o = fusionOption(19);
    g3_feature_point strong = point(20, 20, 7, 300);
    strong.match_count = 40;
    g3_feature_point weak_neighbour = point(24, 22, 7, 300);
    // The strong point's lead is 40 - 5 = 35 over this neighbour but only 40 - 30 = 10 over the
    // fair one, so only this one is revoked.
    weak_neighbour.match_count = 5;
    g3_feature_point fair_neighbour = point(18, 17, 7, 300);
    fair_neighbour.match_count = 30;
    Set target = makeSet({point(21, 21, 9, 200), weak_neighbour, fair_neighbour});
    Set source = makeSet({strong});
    g3_match_detail detail{};
    g3_alloc_match_detail(&detail, 1);
    // Reference points belong to the target and probe points to the source, the same sides as row
    // and column in the cross test. Both are pointers into the sets' arrays, so they must be taken
    // before the union, which may move or compact them.
    detail.ref_points[0] = &target->points[0];
    detail.probe_points[0] = &source->points[0];
    detail.pair_count = 1;
    g3_features* grown = target.release();
    ASSERT_EQ(union_feature(&grown, source.get(), &detail, 0, &o), G3_OK);
    target.reset(grown);
    g3_free_match_detail(&detail);
    EXPECT_EQ(source->point_count, 0);
    ASSERT_EQ(target->point_count, 2);  // the weak neighbour was revoked and removed
    // The strong point sits in its partner's slot, and the fair neighbour has moved up from index
    // 2 to close the hole.
    EXPECT_EQ(target->points[0].x, 20);
    EXPECT_EQ(target->points[0].match_count, 40);
    EXPECT_EQ(target->points[1].match_count, 30);
}

// A paired point takes its partner's place when it was matched more often, or as
// often with a stronger response; with boundary networks it also fills a partner
// of response 0; a marked partner stays. A replaced partner revokes neighbours
// matched more than the gap less often than the new point.
TEST(AlgoEnrollFusion, ThePairedPointRulesAndTheirTies) {
    struct Case {
        int source_count;
        int source_response;
        int partner_count;
        int partner_response;
        int boundary_net;
        int reset_response;
        int neighbour_count;
        bool replaced;
        bool neighbour_revoked;
    };
    const Case cases[] = {
        {30, 100, 29, 100, 0, 0, 20, true, false},   // more often; gap not exceeded
        {30, 100, 29, 100, 0, 0, 19, true, true},    // gap exceeded
        {29, 100, 30, 100, 0, 0, 0, false, false},   // less often
        {30, 101, 30, 100, 0, 0, 0, true, true},     // as often, stronger
        {30, 100, 30, 100, 0, 0, 0, false, false},   // as often, as strong
        {30, 99, 30, 100, 0, 0, 0, false, false},    // as often, weaker
        {29, 50, 30, 0, 1, 0, 0, true, true},        // fills a blank partner
        {29, 50, 30, 0, 0, 0, 0, false, false},      // only with boundary networks
        {29, 0, 30, 0, 1, 0, 0, false, false},       // a blank source fills nothing
        {29, 50, 30, 5, 1, 0, 0, false, false},      // the partner is no blank
        {30, 100, 29, 8191, 0, 1, 0, false, false},  // a marked partner stays
        {30, 100, 29, 8191, 0, 0, 0, true, true},    // unmarked without the switch
    };
    for (const Case& c : cases) {
        g3_option o = fusionOption(19);
        o.boundary_net = c.boundary_net;
        o.reset_response = c.reset_response;
        o.learn_near_distance = 5;
        // With a gap of 10, a neighbour count of 20 against 30 survives because the difference
        // must exceed the gap, while 19 gives 11 and is revoked.
        o.learn_counter_gap = 10;
        g3_feature_point partner = point(20, 20, 9, c.partner_response);
        partner.match_count = static_cast<uint8_t>(c.partner_count);
        g3_feature_point neighbour = point(23, 22, 11, 100);
        neighbour.match_count = static_cast<uint8_t>(c.neighbour_count);
        // The incoming point has the same position as its partner, so the angle, 7 against 9, is
        // what tells afterwards which of the two was kept.
        g3_feature_point incoming = point(20, 20, 7, c.source_response);
        incoming.match_count = static_cast<uint8_t>(c.source_count);
        Set target = makeSet({partner, neighbour});
        Set source = makeSet({incoming});
        g3_match_detail detail{};
        g3_alloc_match_detail(&detail, 1);
        detail.ref_points[0] = &target->points[0];
        detail.probe_points[0] = &source->points[0];
        detail.pair_count = 1;
        g3_features* grown = target.release();
        ASSERT_EQ(union_feature(&grown, source.get(), &detail, 0, &o), G3_OK);
        target.reset(grown);
        g3_free_match_detail(&detail);
        const int row = static_cast<int>(&c - cases);
        // A paired point is used up whether it wins or loses; it is never appended as a new point
        // beside its partner.
        EXPECT_EQ(source->point_count, 0) << row;
        ASSERT_EQ(target->point_count, c.neighbour_revoked ? 1 : 2) << row;
        EXPECT_EQ(target->points[0].angle, c.replaced ? 7 : 9) << row;
    }
}

// The trim starts with a squared radius of 9: in the first sweep a point at that
// distance from a more often matched one loses a count, one farther away does
// not; the sweep stops once the revoked point brings the template to its limit.
TEST(AlgoEnrollFusion, TheSizeTrimStartsAtASquaredRadiusOfNine) {
    struct Case {
        int dx;
        int dy;
        int count_after;
    };
    // The squared distances are 8, 9, 10 and 13, so the cases straddle the starting radius and
    // show that 9 itself is included.
    const Case cases[] = {{2, 2, -1}, {3, 0, -1}, {3, 1, 0}, {3, 2, 0}};
    for (const Case& c : cases) {
        g3_option o = fusionOption(19);
        // Lets a view of three points stay in the template; a higher minimum could cost the whole
        // view instead of one point.
        o.min_match_points = 1;
        g3_feature_point a = point(10, 10, 5);
        a.match_count = 12;
        g3_feature_point b = point(10 + c.dx, 10 + c.dy, 5);
        b.match_count = 0;
        g3_feature_point r = point(50, 30, 5);
        r.match_count = 10;
        g3_feature_point s = point(53, 30, 5);
        // Counters are stored unsigned but read as signed, so -3 is kept as 253. This point lies
        // at squared distance 9 from r, and the count it loses in the first sweep is what gets it
        // removed, whereas b survives at -1.
        s.match_count = static_cast<uint8_t>(-3);
        Enroll ef(g3_alloc_enroll_feature(G3_MAX_STORED_VIEWS));
        ef->views[ef->view_count++] = makeSet({a, b, r, s}).release();
        // One below the present length, so dropping a single point is enough and the trim ends
        // before a wider radius could touch b.
        o.template_size_limit = compressedLength(ef.get(), o) - 1;
        ASSERT_EQ(g3_keep_feature_size(ef.get(), &o), G3_OK);
        ASSERT_EQ(ef->view_count, 1);
        const g3_features* view = ef->views[0];
        ASSERT_EQ(view->point_count, 3) << c.dx << "," << c.dy;  // s is gone
        EXPECT_EQ(static_cast<int8_t>(view->points[1].match_count), c.count_after)
            << c.dx << "," << c.dy;
    }
}

TEST(AlgoEnrollFusion, FusionFoldsAnOverlappingViewWithoutAddingItsNearPoints) {
    const g3_option o = fusionOption(29);
    std::mt19937 rng(3);
    Set finger = synthetic::finger(rng, 50);
    Enroll ef(g3_alloc_enroll_feature(G3_MAX_STORED_VIEWS));
    ef->views[ef->view_count++] = g3_clone_features(finger.get());
    // An exact copy of view 0 must fold into it without adding points, so the count stays at 50.
    // The unrelated view cannot be folded and moves from slot 2 to slot 1.
    ef->views[ef->view_count++] = g3_clone_features(finger.get());
    Set stranger = synthetic::finger(rng, 50);
    ef->views[ef->view_count++] = g3_clone_features(stranger.get());
    ASSERT_EQ(g3_enroll_fusion(ef.get(), &o), G3_OK);
    ASSERT_EQ(ef->view_count, 2);
    EXPECT_EQ(ef->views[0]->point_count, 50);
    EXPECT_EQ(ef->views[1]->point_count, 50);
    EXPECT_EQ(ef->views[1]->points[0].x, stranger->points[0].x);
}

TEST(AlgoEnrollFusion, AnExtraViewIdenticalToATemplateViewIsNotAddedTwice) {
    g3_option o = fusionOption(19, 4);
    o.template_mode = 4;  // keeps extra views
    std::mt19937 rng(8);
    Set a = synthetic::finger(rng, 20);
    Set b = synthetic::finger(rng, 20);
    g3_enroll_environment* env = g3_enroll_init(&o);
    ASSERT_NE(env->extras, nullptr);
    env->views[0] = g3_clone_features(a.get());
    env->view_count = 1;
    // The first extra duplicates view 0 and the second is new, so the final template should hold
    // view 0 followed by b.
    env->extras[0] = g3_clone_features(a.get());
    env->extras[1] = g3_clone_features(b.get());
    env->extra_count = 2;
    Enroll ef(g3_enroll_final(env, &o));
    ASSERT_NE(ef, nullptr);
    ASSERT_EQ(ef->view_count, 2);
    EXPECT_EQ(ef->views[1]->points[0].x, b->points[0].x);
    EXPECT_EQ(ef->views[0]->points[0].match_count, 0);  // counters times four
}

TEST(AlgoEnrollFusion, SizeTrimLeavesATemplateUnderTheLimitAloneAndBringsOneOverItUnder) {
    g3_option o = fusionOption(19);
    std::mt19937 rng(21);
    Enroll ef(g3_alloc_enroll_feature(G3_MAX_STORED_VIEWS));
    for (int i = 0; i < 3; ++i) {
        ef->views[ef->view_count++] = synthetic::finger(rng, 60).release();
    }
    ef->views[ef->view_count++] = synthetic::finger(rng, 6).release();
    for (int i = 0; i < ef->views[0]->point_count; ++i) {
        ef->views[0]->points[i].match_count = static_cast<uint8_t>(i % 3);
    }
    const int length = compressedLength(ef.get(), o);
    // A limit equal to the length counts as fitting, so the trim must leave both the views and the
    // encoded size unchanged.
    o.template_size_limit = length;
    ASSERT_EQ(g3_keep_feature_size(ef.get(), &o), G3_OK);
    EXPECT_EQ(ef->view_count, 4);
    EXPECT_EQ(compressedLength(ef.get(), o), length);

    o.template_size_limit = length / 3;
    ASSERT_EQ(g3_keep_feature_size(ef.get(), &o), G3_OK);
    EXPECT_LE(compressedLength(ef.get(), o), o.template_size_limit);
    for (int v = 0; v < ef->view_count; ++v) {
        EXPECT_GE(ef->views[v]->point_count, o.min_match_points);
        // Equal counts mean that revoked points were really taken out of the arrays and not just
        // marked.
        EXPECT_EQ(valid_feature_count(ef->views[v]), ef->views[v]->point_count);
    }
}

TEST(AlgoEnrollFusion, OverlapIsTheShareOfTheSecondSetsCellsTheFirstCovers) {
    const g3_option o = fusionOption(19);
    Set a = makeSet({point(0, 0, 0), point(63, 63, 0)});
    Set b = makeSet({point(1, 1, 0), point(40, 0, 0), point(0, 40, 0), point(62, 62, 0)});
    // b's four cells: two shared with a, two its own.
    EXPECT_EQ(counting_merge_percentage(a.get(), b.get(), &o), 50);
    // The measure is not symmetric, because the second set's cells are the divisor: both of a's
    // cells are covered by b, giving 2 of 2, while the call above gives 2 of 4.
    EXPECT_EQ(counting_merge_percentage(b.get(), a.get(), &o), 100);
    Set empty = makeSet({});
    // An empty second set has no cells to divide by, and the result is defined as 0.
    EXPECT_EQ(counting_merge_percentage(a.get(), empty.get(), &o), 0);
    Set one = makeSet({point(5, 5, 0)});
    EXPECT_EQ(counting_merge_percentage(one.get(), one.get(), &o), 100);
}

TEST(AlgoEnrollFusion, AreaCountsTheCellsAroundEveryChosenPoint) {
    Set set = makeSet({point(0, 0, 0), point(20, 20, 0), point(21, 21, 0)}, 64, 48);
    // Each point covers its cell and the eight around it. The corner point keeps 4 of its 9 after
    // clipping at the edges, and the other two share one cell, so their 9 count once.
    EXPECT_EQ(g3_feature_area(set.get(), nullptr), 4 + 9);
    const uint8_t first_only[3] = {1, 0, 0};
    EXPECT_EQ(g3_feature_area(set.get(), first_only), 4);
    int width = 0;
    int height = 0;
    g3_feature_area_length(set.get(), &width, &height);
    // The extent is the largest coordinate minus the smallest, 21 - 0, without adding one for the
    // end pixel.
    EXPECT_EQ(width, 21);
    EXPECT_EQ(height, 21);
    Set empty = makeSet({});
    g3_feature_area_length(empty.get(), &width, &height);
    // With no points the width comes out negative, not zero, so callers must allow for that before
    // using it as a size.
    EXPECT_EQ(width, -2048);
}

}  // namespace
