/*
 * Feeds frames to g3api_swipe_touch_enroll and checks what a swipe earns. Frames are added one by
 * one, and a null frame means the finger has lifted, which ends the swipe, turns its travel into
 * progress and clears the frame count. Progress and the total frame count carry over from swipe to
 * swipe in the context, where the tests read them as a g3_swipe_touch_state. An enrolment has to
 * be open for all of this, so the fixture opens one before each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "algorithm/api/RoroAlgorithmAPI_further.h"
#include "algorithm/api/g3api_enroll.h"
#include "algorithm/api/g3api_extract.h"
#include "algorithm/api/g3api_swipe_touch.h"
#include "algorithm/match/g3_compress.h"
#include "unit/algorithm/session_test_util.h"
#include "unit/algorithm/swipe_test_util.h"

// Swipe enrolment by frames: sensor-sized windows slid over one large print.
namespace {

using session_util::Bytes;
using session_util::kHeight;
using session_util::kWidth;

Bytes touchWindowAt(int x0, int y0) {
    static const fpsynth::GreyImage print = swipe_util::bigPrintOf(6);
    return swipe_util::windowOf(print, x0, y0);
}

class AlgoSwipeTouch : public session_util::SessionTest {
  protected:
    void SetUp() override {
        SessionTest::SetUp();
        context_ = enroll_init();
        ASSERT_NE(context_, nullptr);
        ASSERT_EQ(set_enroll_context(context_, 1200, 5), G3_OK);
    }
    g3_enroll_context* ctx() const { return static_cast<g3_enroll_context*>(context_); }
    // The counters are held as raw bytes in the context, so they are copied out rather than cast.
    // The result is a snapshot: it keeps the values of a running swipe after fingerOff() has
    // changed the context.
    g3_swipe_touch_state state() const {
        g3_swipe_touch_state s{};
        std::memcpy(&s, ctx()->swipe_counters, sizeof(s));
        return s;
    }
    void setState(const g3_swipe_touch_state& s) {
        std::memcpy(ctx()->swipe_counters, &s, sizeof(s));
    }
    int frameAt(int x0, int y0) {
        Bytes frame = touchWindowAt(x0, y0);
        return g3api_swipe_touch_enroll(frame.data(), kWidth, kHeight, context_);
    }
    int fingerOff() { return g3api_swipe_touch_enroll(nullptr, kWidth, kHeight, context_); }
    // Frames `step` rows apart from row 20 of the print down.
    void swipe(int frames, int step) {
        // ASSERT_EQ needs a function returning void and leaves only this helper, not the test that
        // called it.
        for (int i = 0; i < frames; ++i) {
            const int r = frameAt(30, 20 + step * i);
            ASSERT_EQ(r, G3_SWIPE_FRAME_ADDED) << i;
        }
    }
};

TEST_F(AlgoSwipeTouch, ASecondFrameInTheSamePlaceIsNotAdded) {
    ASSERT_EQ(frameAt(30, 10), G3_SWIPE_FRAME_ADDED);
    EXPECT_EQ(frameAt(30, 10), G3_SWIPE_FRAME_NOT_ADDED);
    EXPECT_EQ(state().frame_count, 1);
    // The high score shows that the frame was matched and found not to have moved, rather than
    // failing to match.
    EXPECT_GT(state().score, 130);
    EXPECT_EQ(ctx()->environment->image_count, 1);
    ASSERT_EQ(frameAt(30, 16), G3_SWIPE_FRAME_ADDED);
    EXPECT_EQ(state().frame_count, 2);
    EXPECT_GT(state().y_travel, 0);
}

TEST_F(AlgoSwipeTouch, AFrameBeyondTheLimitIsNotAdded) {
    ctx()->paint_parameters[2] = 3;  // the frame limit
    swipe(3, 5);
    // Row 15 lies above the three frames at rows 20, 25 and 30, so the frame is turned away for
    // the limit and not for standing still.
    EXPECT_EQ(frameAt(30, 15), G3_SWIPE_FRAME_NOT_ADDED);
    EXPECT_EQ(state().frame_count, 3);
}

// One frame has no travel to measure, yet the swipe still earns a fixed 4. Its end clears the
// frame count and the image list, while total_frames keeps the 1.
TEST_F(AlgoSwipeTouch, ASingleFrameSwipeEarnsFour) {
    swipe(1, 0);
    EXPECT_EQ(fingerOff(), G3_SWIPE_ENROLLED);
    const g3_swipe_touch_state s = state();
    EXPECT_EQ(s.progress, 4);
    EXPECT_EQ(s.progress_before, 4);
    EXPECT_EQ(s.total_frames, 1);
    EXPECT_EQ(s.frame_count, 0);
    EXPECT_EQ(ctx()->environment->image_count, 0);
    EXPECT_EQ(ctx()->environment->spare, nullptr);
}

TEST_F(AlgoSwipeTouch, AShortSwipeEarnsItsTravelAndALongOneLessItsRedundancy) {
    swipe(5, 6);
    const g3_swipe_touch_state before = state();
    // Travel is read before the finger lifts, since ending the swipe resets its counters. The
    // longer axis counts, capped at 100, so one swipe earns at most 34: a travel of 24 gives 24 *
    // 34 / 100 = 8.
    const int travel = std::min(100, std::max(before.x_travel, before.y_travel));
    ASSERT_GT(travel, 0);
    EXPECT_EQ(fingerOff(), G3_SWIPE_SHORT);
    const int first = travel * 34 / 100;
    EXPECT_EQ(state().progress, first);

    // The first swipe's frames made the template; then that ground again in more
    // frames than a short swipe has.
    ASSERT_NE(ctx()->environment->result, nullptr);
    EXPECT_GE(ctx()->environment->result->view_count, 1);
    swipe(12, 2);
    const g3_swipe_touch_state again = state();
    const int second_travel = std::min(100, std::max(again.x_travel, again.y_travel));
    EXPECT_EQ(fingerOff(), G3_SWIPE_ENROLLED_REDUNDANT);
    const g3_swipe_touch_state after = state();
    EXPECT_GT(after.redundancy, 19);
    // The division truncates at each step, from left to right. With a second travel of 22 and a
    // redundancy of 50, 22 * 34 / 100 = 7 and 7 * 50 / 100 = 3 are added to the first swipe's
    // progress. The frame total is 5 + 12 = 17.
    EXPECT_EQ(after.progress, first + second_travel * 34 / 100 * (100 - after.redundancy) / 100);
    EXPECT_EQ(after.total_frames, 17);
}

TEST_F(AlgoSwipeTouch, ProgressPastNinetyNineCompletesTheEnrolment) {
    g3_swipe_touch_state s = state();
    // A swipe adds to progress_before, so presetting 96 lets the 4 of a single frame reach 100 and
    // complete the enrolment. After that a further frame is refused by state.
    s.progress_before = 96;
    setState(s);
    swipe(1, 0);
    EXPECT_EQ(fingerOff(), G3_ENROLL_COMPLETE);
    EXPECT_EQ(state().progress, 100);
    EXPECT_EQ(g_g3_algo_api_state, G3_API_ENROLLED);
    EXPECT_EQ(frameAt(30, 0), G3_ERR_STATE);
}

TEST_F(AlgoSwipeTouch, BadCallsAreRefused) {
    Bytes frame = touchWindowAt(0, 0);
    EXPECT_EQ(g3api_swipe_touch_enroll(frame.data(), kWidth, kHeight, nullptr), G3_ERR_NULL);
    // A zeroed buffer of the right size is refused for its content. Once the enrolment is closed
    // the same buffer gives G3_ERR_STATE instead, which shows that the state is checked before the
    // context is looked at.
    char not_a_context[sizeof(g3_enroll_context)] = {};
    EXPECT_EQ(g3api_swipe_touch_enroll(frame.data(), kWidth, kHeight, not_a_context),
              G3_ERR_MALFORMED);
    ASSERT_EQ(frameAt(0, 0), G3_SWIPE_FRAME_ADDED);
    EXPECT_EQ(g3api_swipe_touch_enroll(frame.data(), kWidth - 1, kHeight, context_), G3_ERR_LENGTH);
    closeEnrolment();
    EXPECT_EQ(g3api_swipe_touch_enroll(frame.data(), kWidth, kHeight, not_a_context), G3_ERR_STATE);
}

// The plain entry point drives the same enrolment, frame by frame.
TEST_F(AlgoSwipeTouch, ThePlainEntryPointRunsTheSwipeSteps) {
    Bytes frame = touchWindowAt(30, 10);
    EXPECT_EQ(swipe_touch_enroll(frame.data(), kWidth, kHeight, context_), G3_SWIPE_FRAME_ADDED);
    EXPECT_EQ(swipe_touch_enroll(frame.data(), kWidth, kHeight, context_),
              G3_SWIPE_FRAME_NOT_ADDED);
    EXPECT_EQ(state().frame_count, 1);
    // The second frame was not added, so the swipe ends with one frame and earns the same 4 as a
    // single-frame swipe.
    EXPECT_EQ(swipe_touch_enroll(nullptr, kWidth, kHeight, context_), G3_SWIPE_ENROLLED);
    EXPECT_EQ(state().progress, 4);
    EXPECT_EQ(swipe_touch_enroll(frame.data(), kWidth, kHeight, nullptr), G3_ERR_NULL);
}

}  // namespace
