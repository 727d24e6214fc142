/*
 * Checks the integer rotation and shift of feature points against coordinates worked out by hand.
 * The functions change a set in place, so later expectations in a test build on what the earlier
 * calls left behind. A positive turn is subtracted from a point's angle, the result is folded into
 * 0 to 359, and a negative angle marks a revoked point. Most tests turn about the image's own
 * centre, while the last two map into an enlarged frame and check it through ep_to_vp or by its
 * corners.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "algorithm/match/g3_match_geometry.h"
#include "unit/algorithm/feature_set_util.h"

namespace {

using namespace feature_util;

// With the centre at (50, 50) an offset (dx, dy) becomes (dy, -dx). The third point has offset
// (-40, -30), which turns into (-30, 40) and lands on (20, 90).
TEST(AlgoFeatureRotation, QuarterTurnAboutTheImageCentreIsExact) {
    Set set = makeSet({point(60, 50, 30), point(50, 70, 350), point(10, 20, -1)}, 100, 100);
    g3_rotate_feature_new10_2(set.get(), 90);
    // Minus 90 degrees with y downwards: right of the centre goes up.
    EXPECT_EQ(set->points[0].x, 50);
    EXPECT_EQ(set->points[0].y, 40);
    // 30 - 90 is -60, folded up by 360. Without the fold the negative angle would make the point
    // read as revoked.
    EXPECT_EQ(set->points[0].angle, 300);
    EXPECT_EQ(set->points[1].x, 70);
    EXPECT_EQ(set->points[1].y, 50);
    EXPECT_EQ(set->points[1].angle, 260);
    EXPECT_EQ(set->points[2].x, 20);
    EXPECT_EQ(set->points[2].y, 90);
    EXPECT_EQ(set->points[2].angle, -1);  // a revoked point stays revoked

    g3_rotate_feature_new10_2(set.get(), -90);
    EXPECT_EQ(set->points[0].x, 60);
    EXPECT_EQ(set->points[0].angle, 30);
    EXPECT_EQ(set->points[1].angle, 350);
}

// The odd 31 x 17 size puts the centre between whole coordinates, so a centre rounded differently
// on the way in and out would show up as a shift.
TEST(AlgoFeatureRotation, NoTurnLeavesTheSetAlone) {
    Set set = makeSet({point(7, 9, 359), point(-3, 4, -5)}, 31, 17);
    g3_rotate_feature_new10_2(set.get(), 0);
    g3_rotate_feature(set.get(), 0);
    g3_rotate_feature_new10(set.get(), 0);
    EXPECT_EQ(set->points[0].x, 7);
    EXPECT_EQ(set->points[0].y, 9);
    EXPECT_EQ(set->points[0].angle, 359);
    EXPECT_EQ(set->points[1].x, -3);
    EXPECT_EQ(set->points[1].angle, -5);
}

TEST(AlgoFeatureRotation, RotationRoundsHalvesAwayFromZero) {
    // 30 degrees: Q10 cosine 887, sine 512. (3, 0) about the origin lands on
    // x = 2661 / 1024 (2.6 -> 3), y = -1536 / 1024 (-1.5 -> -2).
    int32_t x = 3;
    int32_t y = 0;
    g3_rotate_kf(&x, &y, 887, -512, 0, 0);
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, -2);
    // The opposite sine gives 1.5, which goes to 2. Together with the -1.5 case this rules out
    // plain flooring after adding a half.
    x = 3;
    y = 0;
    g3_rotate_kf(&x, &y, 887, 512, 0, 0);
    EXPECT_EQ(y, 2);
}

TEST(AlgoFeatureRotation, WholePixelRotationAndAngleFold) {
    Set set = makeSet({point(30, 20, 10), point(20, 20, 200)}, 40, 40);
    g3_rotate_feature(set.get(), 90);
    EXPECT_EQ(set->points[0].x, 20);
    EXPECT_EQ(set->points[0].y, 10);
    EXPECT_EQ(set->points[0].angle, 280);
    // This point sits on the centre (20, 20), so only its angle changes: 200 - 90.
    EXPECT_EQ(set->points[1].angle, 110);
    g3_rotate_feature(set.get(), -170);
    EXPECT_EQ(set->points[0].angle, 90);  // 280 + 170 - 360
}

// The offset is subtracted after the turn: (60, 50) turns to (50, 40), then 50 - 5 is 45 and 40 +
// 4 is 44. The plain shift subtracts too, so the negated offset brings the turned position back.
TEST(AlgoFeatureRotation, RotateAndShiftAppliesTheDetailsTransform) {
    Set set = makeSet({point(60, 50, 30)}, 100, 100);
    g3_match_detail detail{};
    detail.rotation = 90;
    detail.offset_x = 5;
    detail.offset_y = -4;
    g3_rotate_and_shift_feature(set.get(), &detail, 1);
    EXPECT_EQ(set->points[0].x, 45);
    EXPECT_EQ(set->points[0].y, 44);
    EXPECT_EQ(set->points[0].angle, 300);
    g3_shift_feature(set.get(), -5, 4);
    EXPECT_EQ(set->points[0].x, 50);
    EXPECT_EQ(set->points[0].y, 40);
}

// Into the enlarged frame and back lands within a pixel of the start.
TEST(AlgoFeatureRotation, EnlargedFrameRotationIsUndoneByTheInverseMapping) {
    const int width = 120;
    const int height = 53;
    for (int r : {0, 17, 90, 135, 200, 333}) {
        std::vector<g3_feature_point> points;
        for (int i = 0; i < 12; ++i) {
            points.push_back(point((i * 29) % width, (i * 17) % height, i));
        }
        Set set = makeSet(points, width, height);
        g3_rotate_feature_new10(set.get(), r);
        for (int i = 0; i < 12; ++i) {
            int x = 0;
            int y = 0;
            ep_to_vp(set->points[i].x, set->points[i].y, &x, &y, 0, 0, r, width, height);
            EXPECT_LE(std::abs(x - points[i].x), 1) << r << " " << i;
            EXPECT_LE(std::abs(y - points[i].y), 1) << r << " " << i;
        }
    }
}

TEST(AlgoFeatureRotation, EnlargedFrameHoldsTheTurnedImage) {
    // A quarter turn of 120 x 53 gives a 53 x 120 frame: the top-left corner
    // goes to the bottom-left.
    Set set = makeSet({point(0, 0, 0), point(120, 53, 0)}, 120, 53);
    g3_rotate_feature_new10(set.get(), 90);
    EXPECT_EQ(set->points[0].x, 0);
    EXPECT_EQ(set->points[0].y, 120);
    EXPECT_EQ(set->points[1].x, 53);
    EXPECT_EQ(set->points[1].y, 0);
}

}  // namespace
