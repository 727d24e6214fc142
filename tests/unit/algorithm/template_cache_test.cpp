/*
 * Checks how a cache of feature sets takes in probes and later passes them on to an enrolled
 * template. The fixture draws random fingers, copies chosen ones into the cache and notes their
 * addresses, so a test can tell a set that stayed from one that was merged or released. Adding
 * puts the newest or merged set in front and pushes the others back; learning takes a matching set
 * out of the cache and into the template. The noted addresses describe the cache only as it stood
 * when they were last taken.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "algorithm/match/g3_cache.h"
#include "algorithm/match/g3_compress.h"
#include "algorithm/platform/g3_result.h"
#include "unit/algorithm/feature_set_util.h"
#include "unit/algorithm/option_test_util.h"
#include "unit/algorithm/synthetic_features_util.h"

namespace {

using namespace feature_util;

// A touch that loses 3 points of the finger and shows 6 new ones.
synthetic::Touch cacheTouch(int rotation, int dx, int dy) {
    // The 5 is the number of bit flips per descriptor, drawn with repeats, so at most 5 of the 486
    // bits differ. A 40-point finger gives 37 + 6 = 43 points.
    return synthetic::Touch{rotation, dx, dy, 5, 3, 6};
}

class AlgoTemplateCache : public ::testing::Test {
  protected:
    void SetUp() override {
        for (int i = 0; i < 4; ++i) {
            fingers_.push_back(synthetic::finger(rng_, 40));
        }
        cache_.reset(g3_alloc_enroll_feature(G3_MAX_STORED_VIEWS));
    }

    // Puts copies of the given fingers into the cache, in order.
    void fill(std::initializer_list<int> fingers) {
        for (int f : fingers) {
            cache_->views[cache_->view_count++] = g3_clone_features(fingers_[f].get());
        }
        // Plain addresses, not owned. They are taken over the whole cache and not just the sets
        // added now, so after a second fill the indices still equal the cache slots.
        before_.assign(cache_->views, cache_->views + cache_->view_count);
    }

    Set touchOf(int finger, const synthetic::Touch& t) {
        return synthetic::touchOf(fingers_[finger].get(), rng_, t);
    }

    Option option_ = optionFor(19);
    std::mt19937 rng_{51};
    std::vector<Set> fingers_;
    Enroll cache_;
    std::vector<g3_features*> before_;
};

TEST_F(AlgoTemplateCache, AddingAStrangerToAFullCacheDropsTheLastSet) {
    fill({0, 1, 2});
    // No cached set comes from finger 3. With capacity 3 the order [0, 1, 2] becomes [stranger, 0,
    // 1], and set 2 falls off the end.
    Set stranger = touchOf(3, cacheTouch(5, 2, -1));
    EXPECT_EQ(g3_cache_add(cache_.get(), 3, stranger.get(), option_.get()), G3_OK);
    ASSERT_EQ(cache_->view_count, 3);
    EXPECT_EQ(cache_->views[1], before_[0]);
    EXPECT_EQ(cache_->views[2], before_[1]);
    ASSERT_EQ(cache_->views[0]->point_count, stranger->point_count);
    EXPECT_EQ(std::memcmp(cache_->views[0]->points, stranger->points,
                          sizeof(g3_feature_point) * stranger->point_count),
              0);
}

// A cache holding more sets than the capacity of this add keeps the first ones
// up to the capacity and releases the others.
TEST_F(AlgoTemplateCache, AddingToACacheAboveTheCapacityReleasesTheSetsBeyondIt) {
    fill({0, 1, 2, 3});
    // fill used all four fingers, so a probe that matches nothing needs a fifth.
    fingers_.push_back(synthetic::finger(rng_, 40));
    Set stranger = touchOf(4, cacheTouch(5, 2, -1));
    EXPECT_EQ(g3_cache_add(cache_.get(), 2, stranger.get(), option_.get()), G3_OK);
    ASSERT_EQ(cache_->view_count, 2);
    EXPECT_EQ(cache_->views[0]->point_count, stranger->point_count);
    EXPECT_EQ(cache_->views[1], before_[0]);
    for (int i = 2; i < 4; ++i) {
        // Slots past view_count must be cleared, not left with the addresses of released sets.
        EXPECT_EQ(cache_->views[i], nullptr) << i;
    }
}

TEST_F(AlgoTemplateCache, AProbeMatchingOneSetIsFoldedInAndThatSetComesFirst) {
    fill({0, 1, 2});
    const int points_before = fingers_[1]->point_count;
    Set probe = touchOf(1, cacheTouch(0, 1, 1));
    EXPECT_EQ(g3_cache_add(cache_.get(), 3, probe.get(), option_.get()), G3_OK);
    ASSERT_EQ(cache_->view_count, 3);
    // The merged set may have moved in memory; the others keep their order.
    EXPECT_EQ(cache_->views[1], before_[0]);
    EXPECT_EQ(cache_->views[2], before_[2]);
    EXPECT_GT(cache_->views[0]->point_count, points_before);
}

TEST_F(AlgoTemplateCache, TwoSetsOfTheProbesFingerAreMergedIntoOne) {
    fill({0});
    // release() hands the set over to the cache. The fill after it notes all three addresses, so
    // before_[2] is the copy of finger 2.
    cache_->views[cache_->view_count++] = touchOf(0, cacheTouch(-6, -2, 2)).release();
    fill({2});
    Set probe = touchOf(0, cacheTouch(3, 1, 0));
    EXPECT_EQ(g3_cache_add(cache_.get(), 8, probe.get(), option_.get()), G3_OK);
    // Three sets become two although the capacity of 8 was not reached: both sets of finger 0 and
    // the probe end up as one.
    ASSERT_EQ(cache_->view_count, 2);
    EXPECT_EQ(cache_->views[1], before_[2]);
    EXPECT_GT(cache_->views[0]->point_count, fingers_[0]->point_count);
}

TEST_F(AlgoTemplateCache, RefusesMissingArgumentsAndCapacityBeyondTheViews) {
    Set probe = touchOf(0, cacheTouch(0, 0, 0));
    EXPECT_EQ(g3_cache_add(nullptr, 3, probe.get(), option_.get()), G3_ERR_ARGUMENT);
    EXPECT_EQ(g3_cache_add(cache_.get(), 3, nullptr, option_.get()), G3_ERR_ARGUMENT);
    EXPECT_EQ(g3_cache_add(cache_.get(), 65, probe.get(), option_.get()), G3_ERR_ARGUMENT);
    EXPECT_EQ(g3_cache_add(cache_.get(), 0, probe.get(), option_.get()), G3_ERR_ARGUMENT);
    EXPECT_EQ(cache_->view_count, 0);
}

TEST_F(AlgoTemplateCache, LearningFromACacheThatDoesNotMatchChangesNothing) {
    fill({1, 2});
    Enroll enrolled(g3_alloc_enroll_feature(G3_MAX_STORED_VIEWS));
    enrolled->views[enrolled->view_count++] = g3_clone_features(fingers_[0].get());
    // The values are copied, since learning could alter points in place and leave the address the
    // same.
    const std::vector<g3_feature_point> view_before(
        enrolled->views[0]->points, enrolled->views[0]->points + enrolled->views[0]->point_count);
    EXPECT_EQ(g3_cache_learning(enrolled.get(), cache_.get(), option_.get()),
              G3_ERR_NOTHING_LEARNED);
    ASSERT_EQ(enrolled->view_count, 1);
    ASSERT_EQ(enrolled->views[0]->point_count, static_cast<int>(view_before.size()));
    EXPECT_EQ(std::memcmp(enrolled->views[0]->points, view_before.data(),
                          sizeof(g3_feature_point) * view_before.size()),
              0);
    EXPECT_EQ(enrolled->record_byte, 0);
    ASSERT_EQ(cache_->view_count, 2);
    EXPECT_EQ(cache_->views[0], before_[0]);
    EXPECT_EQ(cache_->views[1], before_[1]);
}

TEST_F(AlgoTemplateCache, AMatchingCachedSetTeachesTheTemplateAndLeaves) {
    fill({1});
    cache_->views[cache_->view_count++] = touchOf(0, cacheTouch(2, 1, -1)).release();
    // fill noted only finger 1, so the addresses are taken again with the touch of finger 0.
    before_.assign(cache_->views, cache_->views + cache_->view_count);
    Enroll enrolled(g3_alloc_enroll_feature(G3_MAX_STORED_VIEWS));
    enrolled->views[enrolled->view_count++] = g3_clone_features(fingers_[0].get());
    EXPECT_EQ(g3_cache_learning(enrolled.get(), cache_.get(), option_.get()), G3_OK);
    EXPECT_EQ(enrolled->record_byte, 1);
    EXPECT_GT(enrolled->views[0]->point_count, fingers_[0]->point_count);
    // The touch of finger 0 is used up; the set of finger 1 stays at its address.
    ASSERT_EQ(cache_->view_count, 1);
    EXPECT_EQ(cache_->views[0], before_[0]);
    // An empty cache teaches nothing.
    Enroll empty(g3_alloc_enroll_feature(G3_MAX_STORED_VIEWS));
    EXPECT_EQ(g3_cache_learning(enrolled.get(), empty.get(), option_.get()),
              G3_ERR_NOTHING_LEARNED);
}

}  // namespace
