/*
 * Runs enrolment sessions on synthetic touches and checks results, progress, remaining images and
 * the global session state. A test opens a session through the fixture, feeds it touches one by
 * one, and reads the outcome of a step or the fields of the context and the options. Images that
 * count lower the remaining number; the last one completes the session, and then the template can
 * be fetched. Parameters and modes, set by numeric id, change how steps are judged. Options, state
 * and the last percentage are globals, so the order of opening and closing sessions matters.
 */
#include <gtest/gtest.h>

#include <vector>

#include "algorithm/api/g3_template.h"
#include "algorithm/api/g3api_enroll.h"
#include "algorithm/api/g3api_extract.h"
#include "unit/algorithm/session_test_util.h"

namespace {

using session_util::Bytes;
using session_util::enrolStep;
using session_util::touchOf;

// Touch 12 of every synthetic finger lands where touch 11 did: the enrolment
// finds it adds nothing.
constexpr uint64_t kRedundantTouch = 12;

struct Step {
    int result;
    int percentage;
};

class AlgoEnrolSession : public session_util::SessionTest {
  protected:
    Step step(uint64_t finger, uint64_t touch) {
        Bytes image = touchOf(finger, touch);
        return stepWith(image);
    }
    Step stepWith(Bytes& image) {
        // The percentage starts at -7, a value no step is expected to compute, so a test can tell
        // when a step leaves it unwritten.
        Step s{0, -7};
        s.result = enrolStep(context_, image, &s.percentage);
        return s;
    }
    int remaining() const { return static_cast<g3_enroll_context*>(context_)->remaining; }
};

TEST_F(AlgoEnrolSession, SixteenTouchesReportTheProgressOfEachAndCompleteOnTheLast) {
    openEnrolment();
    // 100 x k / 16 rounded down for k = 1 to 15: the third image gives 18.75 and so 18, the
    // fifteenth 93.75 and so 93.
    const int expected[] = {6, 12, 18, 25, 31, 37, 43, 50, 56, 62, 68, 75, 81, 87, 93};
    uint64_t touch = 0;
    for (int percentage : expected) {
        const Step s = step(1, touch);
        EXPECT_EQ(s.result, G3_ENROLL_MORE) << "touch " << touch;
        EXPECT_EQ(s.percentage, percentage) << "touch " << touch;
        // Goes from 11 straight to 13, so the 15 touches are 0 to 11 and 13 to 15, and the
        // redundant one does not disturb the count.
        touch += touch + 1 == kRedundantTouch ? 2 : 1;
    }
    EXPECT_EQ(g_g3_algo_api_state, G3_API_ENROLLING);
    const Step last = step(1, 20);
    EXPECT_EQ(last.result, G3_ENROLL_COMPLETE);
    EXPECT_EQ(last.percentage, 100);
    EXPECT_EQ(g_g3_algo_api_state, G3_API_ENROLLED);
    EXPECT_EQ(g_last_percentage, 0);  // touch mode never tracks it
}

TEST_F(AlgoEnrolSession, ARedundantTouchCountsUnderPolicyOneAndIsRejectedOtherwise) {
    struct Case {
        int policy;
        int result;
        int percentage;
        int remaining;
    };
    const Case cases[] = {
        {1, G3_ENROLL_REDUNDANT, 81, 3},
        {100, G3_REDUNDANT_REJECTED, 75, 4},
        {0, G3_REDUNDANT_REJECTED, 75, 4},
    };
    for (const Case& c : cases) {
        // Each policy gets a session of its own; images counted in the previous case would shift
        // the percentages.
        openEnrolment(16, c.policy);
        // Touches 0 to 10 here and touch 11 below make twelve counted images, 12 / 16 = 75
        // percent. Under policy 1 the redundant touch counts as the thirteenth, giving 81 percent
        // with 3 left; under the others 75 and 4 stand.
        for (uint64_t t = 0; t + 1 < kRedundantTouch; ++t) {
            ASSERT_EQ(step(2, t).result, G3_ENROLL_MORE);
        }
        ASSERT_EQ(step(2, kRedundantTouch - 1).percentage, 75);
        const Step redundant = step(2, kRedundantTouch);
        EXPECT_EQ(redundant.result, c.result) << "policy " << c.policy;
        EXPECT_EQ(redundant.percentage, c.percentage) << "policy " << c.policy;
        EXPECT_EQ(remaining(), c.remaining) << "policy " << c.policy;
        closeEnrolment();
    }
}

TEST_F(AlgoEnrolSession, AfterACountedRedundantTouchTheRearmedRuleRejectsTheNextUnderPolicyZero) {
    openEnrolment(16, 1);
    ASSERT_EQ(set_enroll_context(context_, 1252, 1), G3_OK);
    // Runs up to and including touch 12, which is counted under policy 1 and leaves
    // force_redundant raised.
    for (uint64_t t = 0; t <= kRedundantTouch; ++t) {
        step(3, t);
    }
    ASSERT_EQ(static_cast<g3_enroll_context*>(context_)->force_redundant, 1);
    // The policy changes in mid-session, while the flag is up. Touch 13 is then rejected because
    // of the flag, the rejection lowers it, and touch 14 counts as usual.
    ASSERT_EQ(set_enroll_context(context_, 1229, 0), G3_OK);
    const int before = remaining();
    const Step forced = step(3, 13);
    EXPECT_EQ(forced.result, G3_REDUNDANT_REJECTED);
    EXPECT_EQ(remaining(), before);
    EXPECT_EQ(static_cast<g3_enroll_context*>(context_)->force_redundant, 0);
    EXPECT_EQ(step(3, 14).result, G3_ENROLL_MORE);
}

TEST_F(AlgoEnrolSession, ATouchOfTenPointsIsRefusedAndOneOfElevenCounts) {
    const Bytes touch = touchOf(1, 3);
    Bytes ten = session_util::stripOf(touch, 8);
    Bytes eleven = session_util::stripOf(touch, 9);
    // Both strips go through the extractor alone first, so that a change in the number of points
    // it finds shows here and not as a puzzling failure of the limit tested below.
    g3_features* set = nullptr;
    ASSERT_EQ(g3_extract_image(ten.data(), session_util::kWidth, session_util::kHeight, &set),
              G3_OK);
    ASSERT_EQ(set->point_count, 10);
    g3_free_features(set);
    ASSERT_EQ(g3_extract_image(eleven.data(), session_util::kWidth, session_util::kHeight, &set),
              G3_OK);
    ASSERT_EQ(set->point_count, 11);
    g3_free_features(set);

    openEnrolment();
    const Step refused = stepWith(ten);
    EXPECT_EQ(refused.result, G3_TOO_FEW_POINTS);
    // A refused touch still writes the percentage: 0, as no image has counted yet.
    EXPECT_EQ(refused.percentage, 0);
    EXPECT_EQ(remaining(), 16);
    const Step counted = stepWith(eleven);
    EXPECT_EQ(counted.result, G3_ENROLL_MORE);
    EXPECT_EQ(remaining(), 15);

    // A uniform image fails in the extraction itself, a different result from too few points, and
    // leaves the count alone too.
    Bytes flat(touch.size(), 128);
    EXPECT_EQ(stepWith(flat).result, G3_ERR_EXTRACT);
    EXPECT_EQ(remaining(), 15);
}

TEST_F(AlgoEnrolSession, WithNoImageLeftAStepTakesNothing) {
    openEnrolment(0);
    // With nothing remaining from the start, the step returns without writing the percentage, and
    // the session does not turn to enrolled.
    const Step s = step(1, 0);
    EXPECT_EQ(s.result, G3_NOTHING_TO_TAKE);
    EXPECT_EQ(s.percentage, -7);
    EXPECT_EQ(g_g3_algo_api_state, G3_API_ENROLLING);
}

TEST_F(AlgoEnrolSession, TheParameterTable) {
    openEnrolment();
    struct Case {
        int id;
        int value;
        int result;
    };
    // The rows run in order on one context, so the checks after the loop see what the accepted
    // rows left behind: 1215 sets 80, then 1212 replaces it with 20. Some refused rows mark a
    // limit, such as 81 just past the accepted 80.
    const Case cases[] = {
        {1215, 81, G3_ERR_PARAMETER},
        {1215, 80, G3_OK},
        {1215, -1, G3_ERR_PARAMETER},
        {1212, 20, G3_OK},
        {1213, 81, G3_ERR_PARAMETER},
        {1214, 7, G3_OK},
        {1238, 2, G3_ERR_PARAMETER},
        {1238, 1, G3_OK},
        {1242, 2, G3_ERR_PARAMETER},
        {1242, 0, G3_OK},
        {1234, 1, G3_ERR_PARAMETER},
        {1235, 0, G3_OK},
        {1199, 0, G3_ERR_PARAMETER},
        {1201, 0, G3_ERR_PARAMETER},
        {1253, 0, G3_ERR_PARAMETER},
        {1266, 0, G3_ERR_PARAMETER},
        {1229, 1, G3_OK},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(set_enroll_context(context_, c.id, c.value), c.result)
            << c.id << " = " << c.value;
    }
    g3_enroll_context* ctx = static_cast<g3_enroll_context*>(context_);
    EXPECT_EQ(g_opt->enrol_capacity, 20);
    EXPECT_EQ(ctx->remaining, 20);
    EXPECT_EQ(g_opt->max_stored_views, 7);
    EXPECT_EQ(ctx->swipe_parameters[3], 1);

    // Adding images stays within the count and above nothing.
    ASSERT_EQ(set_enroll_context(context_, 1251, -25), G3_OK);
    EXPECT_EQ(ctx->remaining, 0);
    ASSERT_EQ(set_enroll_context(context_, 1251, 5), G3_OK);
    EXPECT_EQ(ctx->remaining, 5);
    ASSERT_EQ(set_enroll_context(context_, 1251, 50), G3_OK);
    EXPECT_EQ(ctx->remaining, 20);

    ASSERT_EQ(set_enroll_context(context_, 1230, 9), G3_OK);
    ASSERT_EQ(set_enroll_context(context_, 1231, 2), G3_OK);
    ASSERT_EQ(set_enroll_context(context_, 1232, 44), G3_OK);
    ASSERT_EQ(set_enroll_context(context_, 1233, 0x1FF), G3_OK);
    EXPECT_EQ(g_opt->redundant_offset, 9);
    EXPECT_EQ(g_opt->redundancy_mode, 2);
    EXPECT_EQ(g_opt->redundant_coverage, 44);
    EXPECT_EQ(g_easy_mode_count, 0xFF);
    ASSERT_EQ(set_enroll_context(context_, 1250, 33), G3_OK);
    EXPECT_EQ(ctx->swipe_parameters[17], 33);
    EXPECT_EQ(ctx->rearm_redundant, 33);
    ASSERT_EQ(set_enroll_context(context_, 1263, 77), G3_OK);
    EXPECT_EQ(ctx->paint_parameters[4], 77);
    int value = 0;
    // 1215 was itself last set to 80 but reads 20, because it reports the capacity that 1212
    // changed.
    ASSERT_EQ(get_enroll_context(context_, 1215, &value), G3_OK);
    EXPECT_EQ(value, 20);
    EXPECT_EQ(get_enroll_context(context_, 1300, &value), G3_ERR_PARAMETER);
}

TEST_F(AlgoEnrolSession, TheModesSetTheirCountsAndSwitches) {
    openEnrolment();
    g3_enroll_context* ctx = static_cast<g3_enroll_context*>(context_);
    // The modes are set one after another on the same context, so each has to overwrite what the
    // one before it left.
    ASSERT_EQ(set_enroll_context(context_, 1200, 2), G3_OK);
    EXPECT_EQ(g_opt->template_mode, 1);
    EXPECT_EQ(g_opt->max_stored_views, 0);
    EXPECT_EQ(g_opt->secondary_pairs, 1);
    EXPECT_EQ(ctx->remaining, 30);  // the type-19 sensor
    EXPECT_EQ(g_opt->enrol_capacity, 30);
    EXPECT_EQ(ctx->swipe_step, 18);
    // In mode 2 the limit on stored views is 0 and 1214 is refused, though the parameter table
    // test has it accepted in a freshly opened session.
    EXPECT_EQ(set_enroll_context(context_, 1214, 3), G3_ERR_PARAMETER);

    ASSERT_EQ(set_enroll_context(context_, 1200, 3), G3_OK);
    EXPECT_EQ(ctx->remaining, 50);
    EXPECT_EQ(g_opt->skip_enrol_tests, 1);
    EXPECT_EQ(ctx->swipe_parameters[5], 1);
    EXPECT_EQ(ctx->swipe_parameters[8], 5);
    EXPECT_EQ(ctx->swipe_parameters[17], 50);
    EXPECT_EQ(set_enroll_context(context_, 1234, -1), G3_ERR_PARAMETER);
    EXPECT_EQ(set_enroll_context(context_, 1234, 3), G3_OK);

    ASSERT_EQ(set_enroll_context(context_, 1200, 5), G3_OK);
    EXPECT_EQ(g_opt->template_mode, 9);
    EXPECT_EQ(g_opt->enrol_capacity, 50);
    EXPECT_EQ(ctx->remaining, 50);
    const int32_t painting[] = {130, 2, 50, 100, 10};
    EXPECT_TRUE(std::equal(painting, painting + 5, ctx->paint_parameters));
    Bytes touch = touchOf(1, 0);
    int percentage = 0;
    // In mode 5 the ordinary step takes nothing, even with 50 images remaining.
    EXPECT_EQ(enrolStep(context_, touch, &percentage), G3_NOTHING_TO_TAKE);
    EXPECT_EQ(ctx->remaining, 50);

    // Mode 3 set this switch to 1; returning to mode 0 has to bring it back to 0.
    ASSERT_EQ(set_enroll_context(context_, 1200, 0), G3_OK);
    EXPECT_EQ(g_opt->skip_enrol_tests, 0);
}

// Mode 2 on the type-19 sensor: 30 images, the second one builds the template and
// sets the reference height, so its computed value is the count's 6 percent. The
// reported value rises by 3 from a last value not below it, moves to it from at
// most 25 below, and rises by 25 from farther below.
TEST_F(AlgoEnrolSession, TheHeightModeMovesItsProgressTowardTheComputedValue) {
    struct Case {
        int last;
        int reported;
    };
    // The computed value is 2 x 100 / 30 = 6. From -19 it is 25 away and is reached at once; from
    // -20 it is 26 away, so the report gets to -20 + 25 = 5.
    const Case cases[] = {{6, 9}, {40, 43}, {5, 6}, {-19, 6}, {-20, 5}};
    for (const Case& c : cases) {
        openEnrolment();
        ASSERT_EQ(set_enroll_context(context_, 1200, 2), G3_OK);
        ASSERT_EQ(step(1, 0).result, G3_ENROLL_MORE);
        ASSERT_EQ(static_cast<g3_enroll_context*>(context_)->environment->result, nullptr);
        // The last value is planted between the steps: the first step leaves result null, so the
        // second is the one that builds the template and starts from this value.
        g_last_percentage = c.last;
        const Step second = step(1, 1);
        ASSERT_NE(static_cast<g3_enroll_context*>(context_)->environment->result, nullptr);
        EXPECT_EQ(second.result, G3_ENROLL_MORE) << c.last;
        EXPECT_EQ(second.percentage, c.reported) << c.last;
        EXPECT_EQ(g_last_percentage, c.reported) << c.last;
        closeEnrolment();
    }
}

TEST_F(AlgoEnrolSession, TheTemplateIsHandedOutOnceAndHeldUntilTheSessionEnds) {
    void* context = openEnrolment();
    int length = 7;
    EXPECT_EQ(get_enroll_template(context, &length), nullptr);  // still enrolling
    EXPECT_EQ(length, 0);
    // The bound of 20 ends the loop even if the session never completes; the null check below then
    // fails.
    for (uint64_t t = 0; g_g3_algo_api_state == G3_API_ENROLLING && t < 20; ++t) {
        step(2, t);
    }
    const unsigned char* first = get_enroll_template(context, &length);
    ASSERT_NE(first, nullptr);
    // A later call returns the same pointer but no length, so a caller must keep the length from
    // the first call.
    int again_length = -1;
    EXPECT_EQ(get_enroll_template(context, &again_length), first);
    EXPECT_EQ(again_length, -1);  // not written again
    EXPECT_EQ(static_cast<g3_enroll_context*>(context)->template_taken, 1);

    g3_enroll_feature* opened = nullptr;
    // Preset to 9, so the 0 expected below must have been written by the unpacking.
    uint8_t easy = 9;
    EXPECT_EQ(g3_unpack_enroll_template(&opened, first, length, &easy, g_opt), G3_OK);
    EXPECT_EQ(easy, 0);
    EXPECT_GT(opened->view_count, 0);
    g3_free_enroll_feature(opened);

    // Ending the session gives up the returned template, so first must not be used from here on.
    closeEnrolment();
    EXPECT_EQ(g_return_enrolltemplate, nullptr);
    EXPECT_EQ(g_g3_algo_api_state, G3_API_READY);
}

TEST_F(AlgoEnrolSession, EndingACompletedSessionWithoutTakingTheTemplateFreesItsWork) {
    openEnrolment(2);
    EXPECT_EQ(step(3, 0).result, G3_ENROLL_MORE);
    EXPECT_EQ(step(3, 1).result, G3_ENROLL_COMPLETE);
    closeEnrolment();  // the leak checker sees the environment go
    EXPECT_EQ(g_g3_algo_api_state, G3_API_READY);
}

TEST_F(AlgoEnrolSession, ATemplateLeftByASessionThatNeverEndedIsNotHandedOutAgain) {
    openEnrolment(2);
    step(1, 0);
    step(1, 1);
    int length = 0;
    ASSERT_NE(get_enroll_template(context_, &length), nullptr);
    // The algorithm is restarted without ending the session.
    unsigned char decision[64];
    algorithm_uninitialization(decision, 64);
    ASSERT_EQ(algorithm_initialization_by_sensor(decision, 64, session_util::kSensorType, 0),
              G3_OK);
    // The first session's context is kept here, because context_ is about to refer to the second
    // session.
    void* stale = context_;
    openEnrolment(2);
    step(2, 0);
    EXPECT_EQ(get_enroll_template(context_, &length), nullptr);  // still enrolling
    // Only while a session is open can the stale context still be ended.
    EXPECT_EQ(enroll_uninit(stale), G3_OK);
    // Ending the stale context affects the shared state, so enrolling is put back by hand before
    // closeEnrolment ends the second session.
    g_g3_algo_api_state = G3_API_ENROLLING;
    closeEnrolment();
}

TEST_F(AlgoEnrolSession, ACompletedSessionTakesPracticeAndAppendedImages) {
    openEnrolment(2);
    step(3, 0);
    step(3, 1);
    Bytes touch = touchOf(3, 2);
    int coverage = -1;
    const int capacity = g_opt->enrol_capacity;
    // Practice on a completed session raises the capacity by one, while the remaining number is
    // still 0 at the end of the test.
    EXPECT_EQ(enroll_practice(touch.data(), session_util::kWidth, session_util::kHeight, context_,
                              nullptr, &coverage),
              G3_OK);
    EXPECT_EQ(g_opt->enrol_capacity, capacity + 1);
    EXPECT_EQ(g3api_enroll_append_img(touch.data(), session_util::kWidth, session_util::kHeight,
                                      &coverage, context_),
              G3_ENROLL_MORE);
    // This is the ten-point strip used earlier: appended images face a minimum number of points as
    // well.
    Bytes few = session_util::stripOf(touchOf(1, 3), 8);
    EXPECT_EQ(g3api_enroll_append_img(few.data(), session_util::kWidth, session_util::kHeight,
                                      &coverage, context_),
              G3_TOO_FEW_POINTS);
    EXPECT_EQ(static_cast<g3_enroll_context*>(context_)->remaining, 0);
}

TEST_F(AlgoEnrolSession, TwoTemplatesOfOneFingerAreTheSameFingerAndOfTwoAreNot) {
    Bytes a = enrolFinger(1, 0);
    Bytes b = enrolFinger(1, 20);
    Bytes other = enrolFinger(2, 0);
    const auto check = [](Bytes& x, Bytes& y) {
        return enroll_duplicate_check(x.data(), y.data(), static_cast<int>(x.size()),
                                      static_cast<int>(y.size()), nullptr);
    };
    EXPECT_EQ(check(a, b), G3_SAME_FINGER);
    EXPECT_EQ(check(a, other), G3_NO_MATCH);
    // With a null last argument the pair above matched; a pointer supplies the threshold instead,
    // and at 2^30 the same pair no longer matches.
    const int unreachable = 1 << 30;
    EXPECT_EQ(enroll_duplicate_check(a.data(), b.data(), static_cast<int>(a.size()),
                                     static_cast<int>(b.size()), &unreachable),
              G3_NO_MATCH);
    EXPECT_EQ(enroll_duplicate_check(a.data(), nullptr, static_cast<int>(a.size()), 0, nullptr),
              G3_ERR_NULL);
    Bytes broken = a;
    broken[0] = 0x11;
    EXPECT_EQ(check(broken, b), G3_ERR_MALFORMED);
}

TEST_F(AlgoEnrolSession, AFingerAlreadyLoadedIsRefusedWhenTheContextChecksForIt) {
    Bytes known = enrolFinger(1);
    ASSERT_EQ(load({&known}), G3_OK);
    ASSERT_EQ(verify_uninit(), G3_OK);
    // Loaded again under the enrolment, as the duplicate set-up does.
    openEnrolment();
    // The known finger is loaded in the ready state, so enrolling is set aside by hand and
    // restored afterwards. The template then stays loaded while the session runs.
    g_g3_algo_api_state = G3_API_READY;
    ASSERT_EQ(load({&known}), G3_OK);
    g_g3_algo_api_state = G3_API_ENROLLING;
    static_cast<g3_enroll_context*>(context_)->duplicate_flag = 1;
    // With the flag up, a touch is compared with the loaded templates: finger 1 is refused, while
    // finger 2 goes on counting.
    EXPECT_EQ(step(1, 30).result, G3_ERR_ALREADY_ENROLLED);
    EXPECT_EQ(step(2, 0).result, G3_ENROLL_MORE);
    closeEnrolment();
    EXPECT_EQ(g_g3_enroll_db.slots[0].feature, nullptr);  // unloaded with the session
}

}  // namespace
