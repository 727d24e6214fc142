/*
 * Checks a whole verification session: loading up to five templates, the order in which they are
 * tried, the decision by threshold, learning after a match, the second pass over a stacked image,
 * and the queues of earlier feature sets. A session runs from load through one or more verify
 * calls to verify_uninit, and g_match_index_array carries the order of the slots from one session
 * to the next. Many tests therefore set that order or the thresholds in g_learning_policy and
 * g_opt directly. Most runs switch learning off to keep scores repeatable.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "algorithm/api/g3_template.h"
#include "algorithm/api/g3api_extract.h"
#include "algorithm/api/g3api_verify.h"
#include "algorithm/image/g3_sys.h"
#include "unit/algorithm/session_test_util.h"

namespace {

using session_util::Bytes;
using session_util::touchOf;
using session_util::Verification;
using session_util::verifyTemplateOf;

using SessionOrder = std::array<int, 5>;

// A copy by value, so a whole order can be compared in one check and later matches do not change
// it.
SessionOrder order() {
    SessionOrder o{};
    std::copy(g_match_index_array, g_match_index_array + 5, o.begin());
    return o;
}

void setOrder(const SessionOrder& o) {
    std::copy(o.begin(), o.end(), g_match_index_array);
}

// Templates of two fingers, made once for the whole suite.
class AlgoVerifySession : public session_util::SessionTest {
  protected:
    void SetUp() override {
        SessionTest::SetUp();
        // Only the first test that runs pays for enrolment. The templates are shared by the tests
        // after it, so a test that needs a damaged one must work on a copy.
        if (!templates_made_) {
            finger_a_ = enrolFinger(1);
            finger_b_ = enrolFinger(2);
            templates_made_ = true;
        }
    }

    static int run(Verification& v) { return verify(&v.info); }

    static Bytes finger_a_;
    static Bytes finger_b_;
    static bool templates_made_;
};

Bytes AlgoVerifySession::finger_a_;
Bytes AlgoVerifySession::finger_b_;
bool AlgoVerifySession::templates_made_ = false;

TEST_F(AlgoVerifySession, MoreThanFiveTemplatesOrANegativeCountAreRefused) {
    // Six entries for the same template: the count alone is refused, whatever the contents.
    std::vector<Bytes*> six(6, &finger_a_);
    EXPECT_EQ(load(six), G3_ERR_TOO_MANY_TEMPLATES);
    EXPECT_EQ(load({}), G3_OK);
    EXPECT_EQ(verify_uninit(), G3_OK);
    _verify_init_ negative{nullptr, nullptr, -1};
    EXPECT_EQ(verify_init(&negative), G3_ERR_LENGTH);
    // A refused load leaves the state at ready, as if no session had been opened.
    EXPECT_EQ(g_g3_algo_api_state, G3_API_READY);
}

TEST_F(AlgoVerifySession, AScoreExactlyAtTheThresholdMatchesAndOneBelowDoesNot) {
    ASSERT_EQ(load({&finger_a_}), G3_OK);
    Verification first(verifyTemplateOf(touchOf(1, 31)));
    first.info.learning_allowed = 0;
    ASSERT_EQ(run(first), G3_OK);
    const int score = first.info.score;
    ASSERT_GT(score, g_opt->match_threshold);

    // Entry 0 is the score a match needs. Setting it to the score just measured, and then to one
    // more, tests both sides of the comparison with the same probe.
    g_learning_policy[0] = static_cast<uint16_t>(score);
    Verification at(first.probe);
    at.info.learning_allowed = 0;
    EXPECT_EQ(run(at), G3_OK);
    EXPECT_EQ(at.info.matched_index, 0);
    EXPECT_EQ(at.info.score, score);

    g_learning_policy[0] = static_cast<uint16_t>(score + 1);
    Verification below(first.probe);
    below.info.learning_allowed = 0;
    EXPECT_EQ(run(below), G3_NO_MATCH);
    EXPECT_EQ(below.info.matched_index, -1);
    EXPECT_EQ(below.info.score, score);  // reported all the same
    EXPECT_EQ(below.info.template_updated, 0);
}

TEST_F(AlgoVerifySession, OfTwoEqualTemplatesTheOneTriedFirstWins) {
    ASSERT_EQ(load({&finger_a_, &finger_a_}), G3_OK);
    Verification first(verifyTemplateOf(touchOf(1, 32)));
    first.info.learning_allowed = 0;
    ASSERT_EQ(run(first), G3_OK);
    EXPECT_EQ(first.info.matched_index, 0);
    EXPECT_EQ(order(), (SessionOrder{0, 1, 2, 3, 4}));

    // Both slots hold the same template and score the same, so only the order of trying can
    // decide: with slot 1 first, slot 1 wins.
    setOrder({1, 0, 2, 3, 4});
    Verification second(first.probe);
    second.info.learning_allowed = 0;
    ASSERT_EQ(run(second), G3_OK);
    EXPECT_EQ(second.info.matched_index, 1);
    EXPECT_EQ(second.info.score, first.info.score);
}

// A pass stops at the first score of at least three times the match threshold:
// the better template tried after it is then never matched. The probe is the
// first touch that the first template matches with a multiple of three, so that a
// threshold of a third of the score meets the bound exactly.
TEST_F(AlgoVerifySession, APassStopsAtAScoreOfThreeTimesTheMatchThreshold) {
    Bytes closer = enrolFinger(1, 30);  // holds the probe's own touch
    // Loads one template by itself, verifies the probe and closes the session again, so the two
    // scores do not influence each other. The result of the run is ignored, since a failed match
    // still reports its score.
    const auto scoreAlone = [&](Bytes* stored, const Bytes& probe) {
        EXPECT_EQ(load({stored}), G3_OK);
        Verification v(probe);
        v.info.learning_allowed = 0;
        run(v);
        EXPECT_EQ(verify_uninit(), G3_OK);
        return v.info.score;
    };
    Bytes probe;
    int first = 0;
    int second = 0;
    for (uint64_t touch = 31; touch < 46; ++touch) {
        probe = verifyTemplateOf(touchOf(1, touch));
        first = scoreAlone(&finger_a_, probe);
        second = scoreAlone(&closer, probe);
        // The first score must divide by three, be a match by itself and be lower than that of the
        // closer template; otherwise the two cases below could not be told apart. If no touch
        // fits, the checks after the loop stop the test.
        if (first % 3 == 0 && first >= g_learning_policy[0] && second > first) {
            break;
        }
    }
    ASSERT_EQ(first % 3, 0);
    ASSERT_GT(second, first);
    ASSERT_GE(first, g_learning_policy[0]);
    struct Case {
        int match_threshold;
        int matched_index;
        int score;
    };
    // With a threshold of first / 3 the bound equals the first score, so the pass stops at slot 0.
    // One more raises the bound by 3: a score of 600 meets 3 * 200 but not 3 * 201 = 603, so slot
    // 1 is tried too and wins.
    const Case cases[] = {{first / 3, 0, first}, {first / 3 + 1, 1, second}};
    for (const Case& c : cases) {
        g_opt->match_threshold = c.match_threshold;
        // A match moves its slot to the front and a load with the same count keeps that, so each
        // case has to start from the plain order.
        setOrder({0, 1, 2, 3, 4});
        ASSERT_EQ(load({&finger_a_, &closer}), G3_OK);
        Verification v(probe);
        v.info.learning_allowed = 0;
        EXPECT_EQ(run(v), G3_OK);
        EXPECT_EQ(v.info.matched_index, c.matched_index) << c.match_threshold;
        EXPECT_EQ(v.info.score, c.score) << c.match_threshold;
        ASSERT_EQ(verify_uninit(), G3_OK);
    }
}

TEST_F(AlgoVerifySession, AMatchMovesItsSlotFirstAndOnlyANewCountResetsTheOrder) {
    ASSERT_EQ(load({&finger_a_, &finger_a_, &finger_b_}), G3_OK);
    Verification v(verifyTemplateOf(touchOf(2, 33)));
    ASSERT_EQ(run(v), G3_OK);
    EXPECT_EQ(v.info.matched_index, 2);
    // Slot 2 goes to the front and the others move back by one without changing places among
    // themselves.
    EXPECT_EQ(order(), (SessionOrder{2, 0, 1, 3, 4}));
    ASSERT_EQ(verify_uninit(), G3_OK);

    // The templates have changed places, but the load looks only at their number, so the order
    // learned from the previous set remains.
    ASSERT_EQ(load({&finger_b_, &finger_a_, &finger_a_}), G3_OK);  // same count: kept
    EXPECT_EQ(order(), (SessionOrder{2, 0, 1, 3, 4}));
    ASSERT_EQ(verify_uninit(), G3_OK);
    ASSERT_EQ(load({&finger_b_, &finger_a_}), G3_OK);  // another count: reset
    EXPECT_EQ(order(), (SessionOrder{0, 1, 2, 3, 4}));
}

TEST_F(AlgoVerifySession, AnOrderThatPutsUnloadedSlotsFirstStillReachesTheLoadedOne) {
    // This first session makes the count of 1 the last one seen. Without it the load below could
    // count as a new number and reset the order set by hand.
    ASSERT_EQ(load({&finger_a_}), G3_OK);
    ASSERT_EQ(verify_uninit(), G3_OK);
    setOrder({3, 1, 4, 0, 2});  // as a decision-data file may hold it
    ASSERT_EQ(load({&finger_a_}), G3_OK);
    Verification v(verifyTemplateOf(touchOf(1, 34)));
    EXPECT_EQ(run(v), G3_OK);
    EXPECT_EQ(v.info.matched_index, 0);
    // Slots 3, 1 and 4 are empty and are passed over until slot 0 matches. Moving 0 to the front
    // of [3, 1, 4, 0, 2] gives [0, 3, 1, 4, 2].
    EXPECT_EQ(order(), (SessionOrder{0, 3, 1, 4, 2}));
}

TEST_F(AlgoVerifySession, TheFingerIndexNarrowsTheSearch) {
    ASSERT_EQ(load({&finger_b_, &finger_a_}), G3_OK);
    const Bytes probe = verifyTemplateOf(touchOf(1, 35));
    struct Case {
        int finger_index;
        int result;
        int matched;
    };
    // -1 searches all slots, and a slot number searches just that one: slot 0 holds the other
    // finger and fails. Values outside the slots, 5 and -2, give no match rather than an error.
    const Case cases[] = {{-1, G3_OK, 1},
                          {1, G3_OK, 1},
                          {0, G3_NO_MATCH, -1},
                          {5, G3_NO_MATCH, -1},
                          {-2, G3_NO_MATCH, -1}};
    for (const Case& c : cases) {
        Verification v(probe);
        v.info.finger_index = c.finger_index;
        v.info.learning_allowed = 0;
        EXPECT_EQ(run(v), c.result) << c.finger_index;
        EXPECT_EQ(v.info.matched_index, c.matched) << c.finger_index;
    }
    Verification out_of_range(probe);
    out_of_range.info.finger_index = 5;
    // The 99 shows that the score is overwritten even when no slot is searched.
    out_of_range.info.score = 99;
    run(out_of_range);
    EXPECT_EQ(out_of_range.info.score, 0);  // nothing was matched
}

TEST_F(AlgoVerifySession, ALearnedTemplateReopensWithTheEnrolmentKeyAndStillMatches) {
    ASSERT_EQ(load({&finger_a_}), G3_OK);
    Verification v(verifyTemplateOf(touchOf(1, 36)));
    ASSERT_EQ(run(v), G3_OK);
    // Entry 4 is the score above which a match may teach the template, so without this check a
    // missing update below would say little.
    ASSERT_GT(v.info.score, g_learning_policy[4]);
    ASSERT_EQ(v.info.template_updated, 1);
    ASSERT_GT(v.info.updated_template_length, 0);
    ASSERT_LE(v.info.updated_template_length, G3_LEARNED_TEMPLATE_CAPACITY);
    EXPECT_EQ(v.updated[0], 0x44);

    // The output buffer is larger than the template, and only the reported length is valid data.
    Bytes learned(v.updated.begin(), v.updated.begin() + v.info.updated_template_length);
    g3_enroll_feature* opened = nullptr;
    // The 7 is a value the call must replace; the check below expects 0.
    uint8_t easy = 7;
    ASSERT_EQ(g3_unpack_enroll_template(&opened, learned.data(), static_cast<int>(learned.size()),
                                        &easy, g_opt),
              G3_OK);
    EXPECT_EQ(easy, 0);
    g3_free_enroll_feature(opened);
    ASSERT_EQ(verify_uninit(), G3_OK);
    // The learned bytes must also work as an ordinary stored template, here against a touch that
    // neither enrolment nor learning has seen.
    ASSERT_EQ(load({&learned}), G3_OK);
    Verification again(verifyTemplateOf(touchOf(1, 37)));
    EXPECT_EQ(run(again), G3_OK);
}

TEST_F(AlgoVerifySession, WithoutRoomForTheLearnedTemplateTheMatchStandsWithoutIt) {
    ASSERT_EQ(load({&finger_a_}), G3_OK);
    Verification v(verifyTemplateOf(touchOf(1, 38)));
    // Without an output buffer only the return code tells of the match. The index and score stay
    // at -1 and 0, so a caller must not read them as a failed match.
    v.info.updated_template_out = nullptr;
    EXPECT_EQ(run(v), G3_OK);
    EXPECT_EQ(v.info.template_updated, 0);
    EXPECT_EQ(v.info.updated_template_length, 0);
    EXPECT_EQ(v.info.matched_index, -1);
    EXPECT_EQ(v.info.score, 0);
}

TEST_F(AlgoVerifySession, AMatchAboveTheLearningThresholdThatTeachesNoViewStillMatches) {
    ASSERT_EQ(load({&finger_a_}), G3_OK);
    // Two separate bounds are at work: the score passes g_learning_policy[4], so learning is
    // attempted, but each view must also reach learn_threshold. When none does, the match keeps
    // its index and score and no template is written.
    g_opt->learn_threshold = 1 << 30;  // no view can reach it
    Verification v(verifyTemplateOf(touchOf(1, 39)));
    EXPECT_EQ(run(v), G3_OK);
    EXPECT_GT(v.info.score, g_learning_policy[4]);
    EXPECT_EQ(v.info.matched_index, 0);
    EXPECT_EQ(v.info.template_updated, 0);
}

TEST_F(AlgoVerifySession, AnotherFingerDoesNotMatchAndABrokenProbeGivesItsCode) {
    ASSERT_EQ(load({&finger_a_, &finger_b_}), G3_OK);
    Verification stranger(verifyTemplateOf(touchOf(3, 0)));
    EXPECT_EQ(run(stranger), G3_NO_MATCH);
    EXPECT_EQ(stranger.info.matched_index, -1);
    EXPECT_LT(stranger.info.score, g_learning_policy[0]);
    // No queue took part either, which -1 stands for.
    EXPECT_EQ(stranger.info.queue_index, -1);

    Bytes broken = verifyTemplateOf(touchOf(1, 40));
    broken[0] = 0x11;
    Verification bad(broken);
    EXPECT_EQ(run(bad), G3_ERR_MALFORMED);
    // A probe without any bytes counts as no match, unlike one that has bytes but cannot be
    // parsed.
    Verification none{Bytes{}};
    EXPECT_EQ(run(none), G3_NO_MATCH);
    EXPECT_EQ(verify(nullptr), G3_ERR_NULL);
}

TEST_F(AlgoVerifySession, TemplatesThatDoNotOpenLeaveTheirSlotsEmpty) {
    Bytes broken = finger_a_;
    // One changed byte in the middle of a copy is enough to keep the template from opening.
    broken[broken.size() / 2] ^= 0x5A;
    // One byte above the largest size accepted.
    Bytes huge(G3_ENROLL_TEMPLATE_MAX + 1, 0);
    ASSERT_EQ(load({&broken, nullptr, &huge, &finger_a_}), G3_OK);
    // The load succeeds and counts all four slots, empty ones included. Templates are not moved up
    // to fill gaps, so the index reported for a match is the caller's own position, here 3.
    EXPECT_EQ(g_g3_enroll_db.in_use, 4);
    EXPECT_EQ(g_g3_enroll_db.slots[0].feature, nullptr);
    EXPECT_EQ(g_g3_enroll_db.slots[1].feature, nullptr);
    EXPECT_EQ(g_g3_enroll_db.slots[2].feature, nullptr);
    EXPECT_NE(g_g3_enroll_db.slots[3].feature, nullptr);
    Verification v(verifyTemplateOf(touchOf(1, 41)));
    EXPECT_EQ(run(v), G3_OK);
    EXPECT_EQ(v.info.matched_index, 3);
}

TEST_F(AlgoVerifySession, TheSecondPassMatchesTheStackedImage) {
    ASSERT_EQ(load({&finger_a_}), G3_OK);
    // The stack holds a touch of the finger; the probe itself is a stranger's.
    Bytes stacked = touchOf(1, 42);
    Bytes out(G3_VERIFY_TEMPLATE_CAPACITY);
    // Stacking takes two calls with the same image: the first starts the stack, and the second,
    // with stack_continue set, adds to it and produces the features that the second pass needs.
    _extract_info e{};
    e.image = stacked.data();
    e.template_out = out.data();
    e.width = session_util::kWidth;
    e.height = session_util::kHeight;
    e.template_capacity = G3_VERIFY_TEMPLATE_CAPACITY;
    e.stack_enable = 1;
    ASSERT_EQ(extract_feature(&e), G3_OK);  // starts the stack
    e.stack_continue = 1;
    ASSERT_EQ(extract_feature(&e), G3_OK);  // adds to it: features now
    ASSERT_NE(g_max_img_feat, nullptr);

    Verification v(verifyTemplateOf(touchOf(3, 1)));
    v.info.learning_allowed = 0;
    EXPECT_EQ(run(v), G3_NO_MATCH);
    // The same request is run again with only this flag changed, so the stacked features alone
    // turn the result into a match.
    v.info.second_pass = 1;
    EXPECT_EQ(run(v), G3_OK);
    EXPECT_EQ(v.info.matched_in_second_pass, 1);
    // The ordinary score is still the stranger's and too low; the score that decided is reported
    // in its own field.
    EXPECT_LT(v.info.score, g_learning_policy[0]);
    EXPECT_GE(v.info.second_pass_score, g_learning_policy[0]);
    // The stack is global and would otherwise be there for later tests to match against, so it is
    // released and cleared here.
    G3FreeImage(g_max_img);
    g_max_img = nullptr;
    g3_free_features(g_max_img_feat);
    g_max_img_feat = nullptr;
}

TEST(AlgoMatchingOrder, ASlotMovesToTheFrontAndTheOthersKeepTheirOrder) {
    struct Case {
        SessionOrder before;
        int count;
        int slot;
        SessionOrder after;
    };
    // Only the first count entries are searched and shifted. With count 3 and slot 0, [3, 1, 0]
    // becomes [0, 3, 1], and the 2 and 4 behind it stay. A slot not found among them leaves the
    // order as it is.
    const Case cases[] = {
        {{0, 1, 2, 3, 4}, 5, 2, {2, 0, 1, 3, 4}}, {{0, 1, 2, 3, 4}, 5, 4, {4, 0, 1, 2, 3}},
        {{0, 1, 2, 3, 4}, 5, 0, {0, 1, 2, 3, 4}}, {{3, 1, 0, 2, 4}, 3, 0, {0, 3, 1, 2, 4}},
        {{0, 1, 2, 3, 4}, 1, 2, {0, 1, 2, 3, 4}},  // count below the slot
        {{0, 1, 2, 3, 4}, 3, 3, {0, 1, 2, 3, 4}},  // not among the first three
    };
    for (const Case& c : cases) {
        SessionOrder o = c.before;
        SortMatchingIndex(o.data(), c.count, c.slot);
        EXPECT_EQ(o, c.after) << "slot " << c.slot << " count " << c.count;
    }
}

class AlgoVerifyQueue : public session_util::SessionTest {
  protected:
    void TearDown() override {
        // The queues go first, while the session around them still stands.
        free_queue_list();
        SessionTest::TearDown();
    }
    // The caller owns the returned set and has to free it; it stays null if the extraction gives
    // none.
    static g3_features* featuresOf(uint64_t finger, uint64_t touch) {
        Bytes image = touchOf(finger, touch);
        g3_features* set = nullptr;
        g3_extract_image(image.data(), session_util::kWidth, session_util::kHeight, &set);
        return set;
    }
};

TEST_F(AlgoVerifyQueue, AFullQueueDropsItsOldestAndASearchFindsTheFingerItHolds) {
    ASSERT_EQ(alloc_queue_list(), G3_OK);
    g3_features* stranger = featuresOf(2, 0);
    g3_features* known = featuresOf(3, 0);
    for (int i = 0; i < G3_QUEUE_ENTRIES; ++i) {
        // The same set is added each time, yet the entries have different addresses, as the checks
        // below rely on: the queue keeps copies, and the test still owns its set.
        ASSERT_EQ(add_queue(&g_queue_list[3], stranger), G3_OK);
    }
    const g3_features* oldest = g_queue_list[3].entries[0];
    const g3_features* second = g_queue_list[3].entries[1];
    ASSERT_EQ(add_queue(&g_queue_list[3], known), G3_OK);
    EXPECT_EQ(g_queue_list[3].count, G3_QUEUE_ENTRIES);
    EXPECT_NE(g_queue_list[3].entries[0], oldest);
    // The former second entry is now first, so the entries have moved up by one and the new set
    // went in at the end.
    EXPECT_EQ(g_queue_list[3].entries[0], second);
    EXPECT_EQ(add_queue(nullptr, known), G3_ERR_OUTPUT);

    g3_features* probe = featuresOf(3, 1);
    int hit = -1;
    int score = 0;
    ASSERT_EQ(queue_match(probe, &hit, &score), G3_OK);
    // The hit is the index of the queue, not of the entry in it: the known finger was added to
    // queue 3.
    EXPECT_EQ(hit, 3);
    EXPECT_GT(score, 399);
    g3_features* nobody = featuresOf(1, 0);
    // A value no search here would give, to show that a search without a hit does not write to it.
    hit = 9;
    ASSERT_EQ(queue_match(nobody, &hit, &score), G3_OK);
    EXPECT_EQ(hit, 9);  // no hit leaves it alone
    EXPECT_EQ(queue_match(nullptr, &hit, &score), G3_ERR_OUTPUT);
    for (g3_features* set : {stranger, known, probe, nobody}) {
        g3_free_features(set);
    }
}

}  // namespace
