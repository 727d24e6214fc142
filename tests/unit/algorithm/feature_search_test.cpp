/*
 * Exercises the lookups over feature sets and match lists: the partner of a point, the nearest
 * point, the bounding box, the weakest point and the marking of neighbours. Results are compared
 * as pointers into the sets, so the sets must stay alive and unmoved while a match list refers to
 * them. Many cases are built around ties and limits, because the choice among equals and the
 * inclusive or strict bounds are what callers can observe.
 */
#include <gtest/gtest.h>

#include <vector>

#include "algorithm/match/g3_match_geometry.h"
#include "unit/algorithm/match_pairs_util.h"

namespace {

using namespace feature_util;

TEST(AlgoFeatureSearch, MatchedPartnerIsFoundProbeColumnFirstPairByPair) {
    Pairs pairs({point(1, 1, 0), point(2, 2, 0)}, {point(3, 3, 0), point(4, 4, 0)}, {11, 22});
    g3_match_detail* d = pairs.detail();
    // The reference point of pair 0 is also the probe point of pair 1.
    d->probe_points[1] = d->ref_points[0];
    // Pair 0 is tested in both columns before pair 1. A scan of the whole probe column first would
    // meet the shared point in pair 1 and report 22 instead of 11.
    int32_t distance = 0;
    EXPECT_EQ(find_matched_feat(d->ref_points[0], d, &distance), &pairs.probe()->points[0]);
    EXPECT_EQ(distance, 11);
    EXPECT_EQ(find_matched_feat(&pairs.ref()->points[1], d, &distance), &pairs.ref()->points[0]);
    EXPECT_EQ(distance, 22);
    // It has the coordinates of a listed point but its own address, so this shows that points are
    // matched by address and not by value.
    g3_feature_point stranger = point(1, 1, 0);
    EXPECT_EQ(find_matched_feat(&stranger, d, nullptr), nullptr);
}

TEST(AlgoFeatureSearch, NearMatchedPairNeedsBothAxesStrictlyWithinTheLimit) {
    Pairs pairs({point(10, 10, 0), point(30, 30, 0)}, {point(0, 0, 0), point(0, 0, 0)}, {1, 1});
    // (39, 21) is 9 away from (30, 30) on both axes, so limit 10 accepts it and limit 9 does not.
    const g3_feature_point close = point(39, 21, 0);
    EXPECT_EQ(find_near_matched_feat(&close, pairs.detail(), 10), 1);
    EXPECT_EQ(find_near_matched_feat(&close, pairs.detail(), 9), -1);
    // (20, 20) is 10 away from both listed points on each axis, and the lower pair index wins.
    const g3_feature_point both = point(20, 20, 0);
    EXPECT_EQ(find_near_matched_feat(&both, pairs.detail(), 11), 0);
}

TEST(AlgoFeatureSearch, BoundsCoverRevokedPointsAndLeaveOutputsOfAnEmptySet) {
    Set set = makeSet({point(5, -3, 10), point(-7, 9, -1), point(2, 40, 0)});
    // Output order is least x, least y, greatest x, greatest y. The -7 comes from the revoked
    // point.
    int box[4] = {};
    EXPECT_EQ(find_feat_near_bound(set.get(), &box[0], &box[1], &box[2], &box[3]), 1);
    EXPECT_EQ(std::vector<int>(box, box + 4), (std::vector<int>{-7, -3, 5, 40}));
    Set empty = makeSet({});
    int untouched[4] = {1, 2, 3, 4};
    EXPECT_EQ(find_feat_near_bound(empty.get(), &untouched[0], &untouched[1], &untouched[2],
                                   &untouched[3]),
              0);
    EXPECT_EQ(untouched[3], 4);
}

TEST(AlgoFeatureSearch, NearestOfEqualPolarityBreaksTiesByTurnThenLateness) {
    // The turn is the shorter way round the circle: from 100 to 300 is 200 one way, hence 160.
    const g3_feature_point probe = point(0, 0, 100, 0, 1);
    Set set = makeSet({
        point(1, 0, 300, 0, 1),   // distance 1, turned 160
        point(0, 1, 90, 0, 1),    // distance 1, turned 10
        point(0, -1, 110, 0, 1),  // distance 1, turned 10: later wins
        point(0, 0, 100, 0, 0),   // closest, other polarity
        point(0, 0, -1, 0, 1),    // closest, revoked
    });
    int distance = 0;
    EXPECT_EQ(feat_is_near_new(set.get(), &probe, 9, &distance), &set->points[2]);
    EXPECT_EQ(distance, 1);

    // Distances are squared and the limit is inclusive: (3, 0) gives 9 and passes limit 9, while
    // (3, 1) gives 10. When nothing passes, the distance output holds the limit itself.
    Set far = makeSet({point(3, 0, 100, 0, 1), point(3, 1, 100, 0, 1)});
    EXPECT_EQ(feat_is_near_new(far.get(), &probe, 9, &distance), &far->points[0]);
    EXPECT_EQ(distance, 9);
    EXPECT_EQ(feat_is_near_new(far.get(), &probe, 8, &distance), nullptr);
    EXPECT_EQ(distance, 8);
}

TEST(AlgoFeatureSearch, NearestOfTwoSetsLeavesThePointItselfOut) {
    // The index picks b's first point, (10, 10), as the one to search around. Its neighbours at
    // distance 1 are one in each set, and the one in the second set wins as the later.
    Set a = makeSet({point(11, 10, 0), point(13, 10, 0)});
    Set b = makeSet({point(10, 10, 0), point(9, 10, 0), point(10, 13, -1)});
    EXPECT_EQ(feat_is_near_2(a.get(), b.get(), 0), &b->points[1]);  // later at distance 1
    b->points[1].angle = -1;
    EXPECT_EQ(feat_is_near_2(a.get(), b.get(), 0), &a->points[0]);
    // Both points of a are now 4 pixels away and b's remaining neighbour is revoked, so no
    // candidate is left.
    a->points[0].x = 14;
    a->points[1].x = 14;
    EXPECT_EQ(feat_is_near_2(a.get(), b.get(), 0), nullptr);
}

TEST(AlgoFeatureSearch, LowestResponseSkipsUsedPairedAndUnboundedPoints) {
    Set set = makeSet({point(0, 0, 0, 9000), point(0, 0, 0, 50), point(0, 0, -1, 1),
                       point(0, 0, 0, 60), point(0, 0, 0, 60), point(0, 0, 0, 8192)});
    Set other = makeSet({point(0, 0, 0)});
    g3_match_detail list{};
    g3_alloc_match_detail(&list, 1);
    list.pair_count = 1;
    list.ref_points[0] = &other->points[0];
    list.probe_points[0] = &set->points[1];
    // Response 1 is revoked and 50 is already paired, so 60 is the lowest left, and the first of
    // the two equal points wins. A null mark array means no point is marked as used.
    EXPECT_EQ(select_low_qty(set.get(), &list, nullptr), &set->points[3]);
    const uint8_t used[6] = {0, 0, 0, 1, 0, 0};
    EXPECT_EQ(select_low_qty(set.get(), &list, used), &set->points[4]);
    const uint8_t all[6] = {1, 1, 1, 1, 1, 1};
    EXPECT_EQ(select_low_qty(set.get(), &list, all), nullptr);
    g3_free_match_detail(&list);
}

TEST(AlgoFeatureSearch, NearbyProbePointsOfViewPointsInTheWidenedBoxAreMarked) {
    Set probe = makeSet({point(10, 10, 0), point(20, 10, 0), point(30, 30, 0)});
    // (7, 7) lies in the box widened by 3 and 3 x 3 + 3 x 3 > 9 from (10, 10);
    // (33, 30) is on the box edge and 9 from (30, 30).
    Set view = makeSet({point(7, 7, 0), point(33, 30, 0), point(20, 13, 0), point(50, 10, 0)});
    // There is one mark for each probe point, not for each view point. (20, 13) is 9 in squared
    // distance from (20, 10), so it sets the second mark.
    uint8_t marks[3] = {0, 0, 0};
    mark_nearby_feature(view.get(), probe.get(), marks);
    EXPECT_EQ(marks[0], 0);
    EXPECT_EQ(marks[1], 1);
    EXPECT_EQ(marks[2], 1);
}

}  // namespace
