#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "algorithm/image/g3_sys.h"
#include "algorithm/match/g3_spot_finder.h"
#include "algorithm/match/g3_swipe.h"
#include "algorithm/platform/g3_result.h"
#include "unit/algorithm/feature_set_util.h"
#include "unit/algorithm/option_test_util.h"
#include "unit/algorithm/synthetic_features_util.h"

namespace {

using namespace feature_util;

TEST(AlgoSwipeChain, StepTransformsAreTakenInTheChainsFirstFrame) {
    g3_match_detail acc{};
    acc.offset_x = 10;
    acc.offset_y = -5;
    g3_match_detail step{};
    step.rotation = 30;
    step.offset_x = 7;
    step.offset_y = 3;
    merge_match_detail(&acc, &step);
    EXPECT_EQ(acc.rotation, 30);
    EXPECT_EQ(acc.offset_x, 17);
    EXPECT_EQ(acc.offset_y, -2);
    // After a quarter turn, a step along x is a step of minus y in the first frame,
    // and the rotation folds back into 0..359.
    acc = g3_match_detail{};
    acc.rotation = 90;
    step = g3_match_detail{};
    step.rotation = 300;
    step.offset_x = 4;
    merge_match_detail(&acc, &step);
    EXPECT_EQ(acc.offset_x, 0);
    EXPECT_EQ(acc.offset_y, -4);
    EXPECT_EQ(acc.rotation, 30);
}

int covered(unsigned char** map, int width, int height) {
    int n = 0;
    for (int i = 0; i < width * height; ++i) {
        n += map[0][i] == 255 ? 1 : 0;
    }
    return n;
}

TEST(AlgoSwipeArea, PaintersMarkTheirRectangles) {
    const int W = 10;
    const int H = 6;
    {
        Image map(G3CAllocByteImage(W, H));
        EXPECT_EQ(map_area(map.get()[0], W, H, 2, 1, 5, 3), 6);
        EXPECT_EQ(map_area(map.get()[0], W, H, 4, 2, 6, 4), 9);  // one cell already covered
        EXPECT_EQ(map_area(map.get()[0], W, H, 5, 0, 5, 6), 9);  // empty width
        EXPECT_EQ(covered(map.get(), W, H), 9);
    }
    {
        Image map(G3CAllocByteImage(W, H));
        int x = 1;
        int y = 5;
        EXPECT_EQ(g3_swipe_enroll_area_v1(map.get()[0], W, H, 3, 4, &x, &y), 12);
        EXPECT_EQ(y, 2);
        EXPECT_EQ(map.get()[2][1], 255);
        EXPECT_EQ(map.get()[1][1], 0);
    }
    {
        Image map(G3CAllocByteImage(W, H));
        int x = 7;
        int y = -9;
        EXPECT_EQ(g3_swipe_enroll_area_v2(map.get()[0], W, H, 4, 2, &x, &y), 8);
        EXPECT_EQ(x, 3);
        EXPECT_EQ(y, -2);
        EXPECT_EQ(map.get()[0][6], 255);
        EXPECT_EQ(map.get()[0][9], 255);
        EXPECT_EQ(map.get()[2][6], 0);
    }
    {
        Image map(G3CAllocByteImage(W, H));
        int x = 8;
        int y = 0;
        // Columns 8 and 9 only: the rest of the block lies past the map.
        EXPECT_EQ(g3_swipe_enroll_area_fill(map.get()[0], W, H, 4, 2, &x, &y), 12);
        EXPECT_EQ(y, 4);
    }
}

struct FreeSwipeEnvironment {
    void operator()(g3_enroll_environment* env) const {
        g3_free_enroll_feature(env->result);
        g3_free_enroll_environment(env);
    }
};
using SwipeEnvironment = std::unique_ptr<g3_enroll_environment, FreeSwipeEnvironment>;

synthetic::Touch slide(int dy) {
    return synthetic::Touch{0, 0, dy, 4, 2, 2};
}

TEST(AlgoSwipeChain, AChainStartsOnAGoodMatchAndBreaksOnAPoorOne) {
    const Option option = optionFor(19);
    const g3_option& o = *option;
    std::mt19937 rng(71);
    Set finger = synthetic::finger(rng, 40);
    Set stranger = synthetic::finger(rng, 40);
    Set other = synthetic::finger(rng, 40);
    SwipeEnvironment env(g3_enroll_init2());
    ASSERT_NE(env, nullptr);

    // The first image only becomes the previous one.
    Set first = synthetic::touchOf(finger.get(), rng, slide(0));
    EXPECT_EQ(g3_enroll_chain(first.get(), env.get(), &o), G3_OK);
    ASSERT_NE(env->last, nullptr);
    ASSERT_NE(env->result, nullptr);
    EXPECT_EQ(env->result->view_count, 0);
    EXPECT_EQ(env->chain, nullptr);

    // A good match makes the first image a view and starts the chain; the new
    // points are folded into that view.
    Set second = synthetic::touchOf(finger.get(), rng, slide(3));
    const int second_points = second->point_count;
    EXPECT_EQ(g3_enroll_chain(second.get(), env.get(), &o), G3_OK);
    ASSERT_EQ(env->result->view_count, 1);
    EXPECT_EQ(env->view_count, 1);
    ASSERT_NE(env->chain, nullptr);
    EXPECT_GT(env->result->views[0]->point_count, first->point_count);
    // The previous image is the second as it came; what the fold left of it is
    // only the points that were new.
    EXPECT_EQ(env->last->point_count, second_points);
    EXPECT_LT(second->point_count, second_points);

    // A poor match ends the running chain.
    EXPECT_EQ(g3_enroll_chain(stranger.get(), env.get(), &o), G3_OK);
    EXPECT_EQ(env->chain, nullptr);
    // With no chain running, a poor match answers that the image broke off.
    EXPECT_EQ(g3_enroll_chain(other.get(), env.get(), &o), G3_SWIPE_FOLDED);
    EXPECT_EQ(env->result->view_count, 1);
}

TEST(AlgoSwipeChain, AddedSwipeFeaturesBecomeTemplateViews) {
    const Option option = optionFor(19);
    std::mt19937 rng(72);
    Set finger = synthetic::finger(rng, 40);
    SwipeEnvironment env(g3_enroll_init(option.get()));
    ASSERT_NE(env, nullptr);
    Set first = synthetic::touchOf(finger.get(), rng, slide(0));
    EXPECT_EQ(g3_enroll_add_feature_swipe(first.get(), env.get(), option.get()), G3_OK);
    ASSERT_NE(env->result, nullptr);
    EXPECT_EQ(env->result->view_count, 1);
    // Another touch of the finger is fused into that view; a stranger stays apart.
    Set second = synthetic::touchOf(finger.get(), rng, slide(2));
    EXPECT_EQ(g3_enroll_add_feature_swipe(second.get(), env.get(), option.get()), G3_OK);
    ASSERT_EQ(env->result->view_count, 1);
    EXPECT_GT(env->result->views[0]->point_count, first->point_count);
    Set stranger = synthetic::finger(rng, 40);
    EXPECT_EQ(g3_enroll_add_feature_swipe(stranger.get(), env.get(), option.get()), G3_OK);
    EXPECT_EQ(env->result->view_count, 2);
}

TEST(AlgoFixPattern, PointsAtTheSamePlaceWithTheSameDescriptorAreRevoked) {
    g3_option o{};
    o.fixed_pattern_distance = 2;
    o.match_max_distance = 10;
    Set previous = makeNumberedSet(8);
    Set probe = makeNumberedSet(8);
    // Point 1 moved too far, point 2 of the other polarity, point 3 already
    // revoked before, point 6 with another descriptor; points 0, 4, 5 and 7 stay
    // where they were, 4 within the tolerance.
    probe->points[1].x += 3;
    probe->points[2].polarity ^= 1;
    probe->points[3].angle = -1;
    probe->points[4].y -= 2;
    for (int b = 0; b < 8; ++b) {
        probe->points[6].descriptor[b] = static_cast<uint8_t>(~probe->points[6].descriptor[b]);
    }
    int share = -1;
    EXPECT_EQ(g3_fix_pattern_finder(previous.get(), probe.get(), &o, &share), 4 * 128 / 8);
    EXPECT_EQ(share, 4 * 128 / 8);
    for (int i : {0, 4, 5, 7}) {
        EXPECT_EQ(probe->points[i].angle, -1) << i;
    }
    for (int i : {1, 2, 6}) {
        EXPECT_GE(probe->points[i].angle, 0) << i;
    }
    EXPECT_EQ(g3_fix_pattern_finder(previous.get(), probe.get(), nullptr, &share), 1);
    EXPECT_EQ(g3_fix_pattern_finder(nullptr, probe.get(), &o, &share), 0);
}

TEST(AlgoSpotFinder, MapCellsSaturateAtFourAndFallOneAStep) {
    g3_spd_info record{};
    record.active = 1;
    record.map_width = 6;
    record.map_height = 4;
    record.spot_map = G3CAllocByteImage(6, 4);
    record.margin_x = 1;
    record.margin_y = 1;
    Image edges(G3CAllocByteImage(4, 2));
    edges.get()[0][0] = 255;
    for (int capture = 0; capture < 6; ++capture) {
        add_to_spd_map(&record, edges.get(), 4, 2);
    }
    EXPECT_EQ(record.spot_map[1][1], 4);
    EXPECT_EQ(record.spot_map[1][2], 0);
    EXPECT_EQ(record.spot_map[0][0], 0);  // outside the margins, untouched
    edges.get()[0][0] = 0;
    add_to_spd_map(&record, edges.get(), 4, 2);
    EXPECT_EQ(record.spot_map[1][1], 3);

    // Points on a cell at or above the limit are revoked; those off the map stay.
    g3_option o{};
    o.fixed_pattern_distance = 2;
    Set set = makeSet({point(1, 1, 10), point(2, 1, 20), point(40, 1, 30), point(1, 1, 40)});
    g3_spd_revoke(&record, set.get(), &o);
    EXPECT_EQ(set->points[0].angle, -1);
    EXPECT_EQ(set->points[1].angle, 20);
    EXPECT_EQ(set->points[2].angle, 30);
    EXPECT_EQ(set->points[3].angle, -1);
    EXPECT_EQ(record.share, 50);
    g3_spd_info_uninit(&record);
    EXPECT_EQ(record.spot_map, nullptr);
    EXPECT_EQ(record.active, 0);
}

// A stable dark stripe in every capture, over a changing texture, ends up on the
// map; the texture does not.
TEST(AlgoSpotFinder, AStableEdgeInEveryCaptureIsMapped) {
    g3_option o = *optionFor(19);
    o.boundary_net = 0;
    o.scale = 1024;
    o.spot_percentile = 82;
    const int w = 40;
    const int h = 32;
    g3_spd_info record{};
    ASSERT_EQ(g3_spd_info_init(&record, w, h, &o), 0);
    EXPECT_EQ(record.map_width, w);
    EXPECT_EQ(record.map_height, h);
    std::mt19937 rng(5);
    int updated = 0;
    for (int capture = 0; capture < 6; ++capture) {
        record.current = G3AllocByteImage(w, h);
        record.width = w;
        record.height = h;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                record.current[y][x] = static_cast<unsigned char>(
                    x >= 18 && x < 22 ? 20 : 150 + static_cast<int>(rng() % 12));
            }
        }
        g3_spd_begin(&record, &o);
        const int found = g3_spd_finder(&record, &o);
        EXPECT_GE(found, 0);
        updated += found;
        g3_spd_end(&record);
        EXPECT_EQ(record.current, nullptr);
    }
    EXPECT_EQ(updated, 5);  // the first capture only starts the mean
    EXPECT_EQ(record.frames, 3);
    EXPECT_EQ(record.spot_map[h / 2][18], 4);
    EXPECT_EQ(record.spot_map[h / 2][4], 0);
    g3_spd_info_uninit(&record);
}

}  // namespace
