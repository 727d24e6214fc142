/*
 * Runs enroll_ex through swipe passes and checks its answers, the progress it reports and the
 * context it leaves behind. open() starts an enrolment with its settings, stepAt() feeds it one
 * window of the print, and finish() sends a null image, which ends the pass and folds or rolls
 * back what was kept. Movement, score and direction come back through a Cells, while the counters
 * are read straight from the context. A test that opens a second enrolment closes the first
 * beforehand, because context_ holds one pointer and TearDown releases only that one.
 */
#include <gtest/gtest.h>

#include <vector>

#include "algorithm/api/g3api_enroll.h"
#include "algorithm/api/g3api_enroll_swipe.h"
#include "algorithm/match/qm_lib.h"
#include "unit/algorithm/session_test_util.h"
#include "unit/algorithm/swipe_test_util.h"

// Swipe enrolment through enroll_ex: sensor-sized windows slid over one large
// print stand for the images of a finger swiped over the sensor.
namespace {

using session_util::Bytes;
using session_util::kHeight;
using session_util::kWidth;

constexpr int kMapWidth = 60;
constexpr int kMapHeight = 200;

// The print is made once and shared by the tests, so two windows agree pixel for pixel where they
// overlap and their true displacement is the difference of their corners. windowOf does no
// clipping, so the corner has to leave a whole window inside the 120 by 160 print.
Bytes enrolWindowAt(int x0, int y0) {
    static const fpsynth::GreyImage print = swipe_util::bigPrintOf(5);
    return swipe_util::windowOf(print, x0, y0);
}

// The outputs of one enroll_ex call. The -7 presets are values the tests do not expect back, so a
// call that leaves an output unwritten shows up; tests that reuse a Cells put -7 back into
// percentage for the same reason.
struct Cells {
    int percentage = -7;
    int dx = -7;
    int dy = -7;
    int score = -7;
    int direction = 0;
};

class AlgoSwipeEnrol : public session_util::SessionTest {
  protected:
    // Settings are applied after the mode and the image count, and before the first image. The
    // context is also kept in context_, so TearDown releases it when the test does not.
    g3_enroll_context* open(int mode, int count, std::vector<std::pair<int, int>> settings = {}) {
        context_ = enroll_init();
        EXPECT_NE(context_, nullptr);
        EXPECT_EQ(set_enroll_context(context_, 1200, mode), G3_OK);
        EXPECT_EQ(set_enroll_context(context_, 1215, count), G3_OK);
        for (const auto& [id, value] : settings) {
            EXPECT_EQ(set_enroll_context(context_, id, value), G3_OK) << id;
        }
        return ctx();
    }
    g3_enroll_context* ctx() const { return static_cast<g3_enroll_context*>(context_); }

    // A null image is passed on as a null pointer, with the sizes and outputs unchanged; that is
    // how finish() ends a pass.
    int step(Bytes* image, Cells& cells) {
        int coverage = 0;
        return enroll_ex(image != nullptr ? image->data() : nullptr, kWidth, kHeight, context_,
                         &cells.percentage, kMapWidth, kMapHeight, &cells.dx, &cells.dy,
                         &cells.score, &cells.direction, &coverage);
    }
    int stepAt(int x0, int y0, Cells& cells) {
        Bytes image = enrolWindowAt(x0, y0);
        return step(&image, cells);
    }
    int finish(Cells& cells) { return step(nullptr, cells); }
};

// The second window lies 2 columns and 3 rows from the first, so the plain answer is (2, 3).
// Setting 1239 negates dy, 1240 negates dx, and 1241 swaps the two, giving (3, 2).
TEST_F(AlgoSwipeEnrol, TheOrientationBytesTurnTheQuickMatchOffsets) {
    struct Case {
        int id;  // 0: none
        int dx;
        int dy;
    };
    const Case cases[] = {{0, 2, 3}, {1239, 2, -3}, {1240, -2, 3}, {1241, 3, 2}};
    for (const Case& c : cases) {
        open(1, 10,
             c.id != 0 ? std::vector<std::pair<int, int>>{{c.id, 1}}
                       : std::vector<std::pair<int, int>>{});
        Cells cells;
        ASSERT_EQ(stepAt(10, 10, cells), G3_ENROLL_MORE);
        EXPECT_EQ(cells.score, -1);  // nothing to place the first image against
        ASSERT_EQ(stepAt(12, 13, cells), G3_ENROLL_MORE);
        // The offsets mean something only if the image was really placed; the weak-image test
        // expects a score of 24 or less.
        EXPECT_GT(cells.score, 24);
        EXPECT_EQ(cells.dx, c.dx) << c.id;
        EXPECT_EQ(cells.dy, c.dy) << c.id;
        closeEnrolment();
    }
}

TEST_F(AlgoSwipeEnrol, ProgressIsTheShareOfImagesKeptAndAStillImageIsSkipped) {
    g3_enroll_context* c = open(1, 10);
    Cells cells;
    ASSERT_EQ(stepAt(20, 0, cells), G3_ENROLL_MORE);
    EXPECT_EQ(cells.percentage, 10);
    ASSERT_EQ(stepAt(20, 3, cells), G3_ENROLL_MORE);
    EXPECT_EQ(cells.percentage, 20);
    EXPECT_EQ(g_last_percentage, 20);
    // The same place again: strong match, no movement.
    cells.percentage = -7;
    // The skipped image still gets a percentage written, the unchanged 20, but uses up none of the
    // count: two of ten images are kept, so 8 remain.
    EXPECT_EQ(stepAt(20, 3, cells), G3_SWIPE_SKIPPED);
    EXPECT_EQ(cells.percentage, 20);
    EXPECT_EQ(c->remaining, 8);
    EXPECT_EQ(c->environment->image_count, 2);
    EXPECT_EQ(c->swipe_state->processed, 2);
}

TEST_F(AlgoSwipeEnrol, TheLastImageCompletesAndTheEndOfThePassFoldsItIn) {
    g3_enroll_context* c = open(1, 6);
    Cells cells;
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(stepAt(20, 4 * i, cells), G3_ENROLL_MORE) << i;
        // Integer division truncates, so six images report 16, 33, 50, 66, 83 and then 100.
        EXPECT_EQ(cells.percentage, (i + 1) * 100 / 6) << i;
        EXPECT_NE(c->swipe_state->status, 2);
    }
    // The sixth image uses up the count, yet the call still answers G3_ENROLL_MORE. Only status 2
    // tells that the pass is full; the API state stays at enrolling until the null image arrives.
    ASSERT_EQ(stepAt(20, 20, cells), G3_ENROLL_MORE);
    EXPECT_EQ(cells.percentage, 100);
    EXPECT_EQ(c->swipe_state->status, 2);
    EXPECT_EQ(g_g3_algo_api_state, G3_API_ENROLLING);
    // A further image finds none remaining but the pass complete: skipped.
    EXPECT_EQ(stepAt(20, 26, cells), G3_SWIPE_SKIPPED);

    cells.percentage = -7;
    EXPECT_EQ(finish(cells), G3_ENROLL_COMPLETE);
    EXPECT_EQ(cells.percentage, 100);
    EXPECT_EQ(g_g3_algo_api_state, G3_API_ENROLLED);
    // Folding turns the images of the pass into views, so the image list is empty afterwards while
    // the views and the packed template remain.
    EXPECT_EQ(c->environment->image_count, 0);
    EXPECT_GT(c->environment->view_count, 0);
    EXPECT_EQ(c->environment->spare, nullptr);
    int length = 0;
    EXPECT_NE(get_enroll_template(context_, &length), nullptr);
    EXPECT_GT(length, 0);
}

// Mode 5 fuses every kept image of a pass into one template: the pass ends in a
// template that verifies another window of the same print and not another
// finger.
TEST_F(AlgoSwipeEnrol, AModeFivePassEndsInATemplateOfTheFinger) {
    open(5, 6);
    Cells cells;
    for (int i = 0; i < 6; ++i) {
        ASSERT_EQ(stepAt(20, 4 * i, cells), G3_ENROLL_MORE) << i;
    }
    ASSERT_EQ(finish(cells), G3_ENROLL_COMPLETE);
    int length = 0;
    const unsigned char* packed = get_enroll_template(context_, &length);
    ASSERT_NE(packed, nullptr);
    ASSERT_GT(length, 0);
    // The packed bytes are copied because the template belongs to the enrolment session, which
    // closeEnrolment() ends before the template is loaded for verification.
    Bytes enrolled(packed, packed + length);
    closeEnrolment();

    ASSERT_EQ(load({&enrolled}), G3_OK);
    // The probe is one column off the enrolled windows and its row 9 falls between the enrolled
    // rows 8 and 12, so it is none of the images that built the template.
    session_util::Verification same(session_util::verifyTemplateOf(enrolWindowAt(21, 9)));
    same.info.learning_allowed = 0;
    EXPECT_EQ(verify(&same.info), G3_OK);
    session_util::Verification other(session_util::verifyTemplateOf(session_util::touchOf(9, 3)));
    other.info.learning_allowed = 0;
    EXPECT_EQ(verify(&other.info), G3_NO_MATCH);
}

// An image of another finger does not place: it is kept as weak, moved by the
// jitter pair its own quick-match point count picks.
TEST_F(AlgoSwipeEnrol, AWeakImageMovesByTheJitterPairOfItsBlock) {
    // The two tables are read together and hold the nine steps of -1, 0 or 1 in x and y. A block
    // of 20 points gives 20 % 9 = 2, which is the pair (-1, 1).
    const int shake_x[9] = {1, 0, -1, 1, 0, -1, 1, 0, -1};
    const int shake_y[9] = {1, 1, 1, 0, 0, 0, -1, -1, -1};
    g3_enroll_context* c = open(1, 10);
    Cells cells;
    ASSERT_EQ(stepAt(20, 0, cells), G3_ENROLL_MORE);
    Bytes other = session_util::touchOf(9, 3);
    // The quick-match extraction gets its own copy, so step() sees the touch as it was made
    // whatever the extraction does to its pixels.
    Bytes copy = other;
    qm_option* option = qm_alloc_option();
    qm_features block{};
    qm_extract(copy.data(), kWidth, kHeight, &block, option);
    qm_free_option(option);
    // Without points the index would be 0 and the expected pair (1, 1) would say nothing about the
    // block.
    ASSERT_GT(block.count, 0);
    EXPECT_EQ(step(&other, cells), G3_ENROLL_MORE);
    EXPECT_LE(cells.score, 24);
    EXPECT_EQ(cells.dx, shake_x[block.count % 9]);
    EXPECT_EQ(cells.dy, shake_y[block.count % 9]);
    EXPECT_EQ(c->swipe_state->weak_images, 1);
}

// Three of ten images make a pass that is too short. With 1242 set to 1 its end gives back all ten
// images and drops progress to 0; with 0 the three images are folded into views, 7 remain and
// progress stays at 30. Either way the image list and the processed count are cleared for the next
// pass.
TEST_F(AlgoSwipeEnrol, AShortPassRollsBackWhenAskedAndIsOtherwiseFoldedAsTooFast) {
    for (const int rollback : {1, 0}) {
        g3_enroll_context* c = open(1, 10, {{1237, 1}, {1242, rollback}});
        Cells cells;
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(stepAt(20, 4 * i, cells), G3_ENROLL_MORE) << i;
        }
        ASSERT_EQ(g_last_percentage, 30);
        const int result = finish(cells);
        if (rollback == 1) {
            EXPECT_EQ(result, G3_REDUNDANT_REJECTED);
            EXPECT_EQ(c->remaining, 10);
            EXPECT_EQ(cells.percentage, 0);
            EXPECT_EQ(c->environment->view_count, 0);
        } else {
            EXPECT_EQ(result, G3_SWIPE_TOO_FAST);
            EXPECT_EQ(c->remaining, 7);
            EXPECT_EQ(cells.percentage, 30);
            EXPECT_GT(c->environment->view_count, 0);
        }
        EXPECT_EQ(c->environment->image_count, 0);
        EXPECT_EQ(c->swipe_state->processed, 0);
        // Needed in each round, because the next open() overwrites context_.
        closeEnrolment();
    }
}

// An image that cannot be placed counts as weak; too many weak images in a
// pass stop it.
TEST_F(AlgoSwipeEnrol, TooManyWeakImagesStopThePassAndItsEndRollsBack) {
    g3_enroll_context* c = open(1, 10, {{1237, 1}, {1242, 1}});
    Cells cells;
    ASSERT_EQ(stepAt(20, 0, cells), G3_ENROLL_MORE);
    // A uniform grey image has no detail to place. With one image kept so far, this single weak
    // one is enough to stop the pass; it is not kept, so progress stays at 10.
    Bytes blank(static_cast<size_t>(kWidth) * kHeight, 128);
    EXPECT_EQ(step(&blank, cells), G3_SWIPE_TOO_FAST);
    EXPECT_EQ(cells.percentage, 10);
    EXPECT_EQ(c->swipe_state->status, G3_SWIPE_TOO_FAST);
    EXPECT_EQ(c->swipe_state->weak_images, 1);
    EXPECT_EQ(c->environment->image_count, 1);
    EXPECT_EQ(finish(cells), G3_REDUNDANT_REJECTED);
    EXPECT_EQ(c->remaining, 10);
    EXPECT_EQ(cells.percentage, 0);
}

// With match checks on, the end of a pass starts a chain of its images; a later
// image that the chain already covers is rejected.
TEST_F(AlgoSwipeEnrol, APassStartsAChainThatRejectsAnImageItCovers) {
    g3_enroll_context* c = open(1, 20, {{1238, 1}, {1244, 4}});
    Cells cells;
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(stepAt(20, 5 * i, cells), G3_ENROLL_MORE) << i;
    }
    // While the pass runs, its images only gather in the second list; the chain does not exist
    // until finish() builds it and empties that list.
    EXPECT_EQ(c->environment->second_count, 4);
    EXPECT_EQ(c->environment->swipe, nullptr);
    ASSERT_EQ(finish(cells), G3_SWIPE_FOLDED);
    ASSERT_NE(c->environment->swipe, nullptr);
    EXPECT_GE(c->environment->swipe->view_count, 1);
    EXPECT_EQ(c->environment->second_count, 0);

    const int remaining = c->remaining;
    cells.percentage = -7;
    // This is the same window as the second image of the pass, so the chain covers it. The
    // rejection reports the last percentage and leaves the remaining count alone, but is counted
    // as a match check.
    EXPECT_EQ(stepAt(20, 5, cells), G3_REDUNDANT_REJECTED);
    EXPECT_EQ(cells.percentage, g_last_percentage);
    EXPECT_EQ(c->remaining, remaining);
    EXPECT_EQ(c->swipe_state->match_checks, 1);
}

// A skipped image does not advance the count, so up to 30 windows are offered to get six kept. The
// check runs before kept is raised, so it still covers the call that keeps the fifth image; the
// direction is read after the sixth.
TEST_F(AlgoSwipeEnrol, DirectionIsDecidedOnlyOnceFiveImagesAreKept) {
    g3_enroll_context* c = open(3, 50);
    Cells cells;
    int kept = 0;
    for (int i = 0; i < 30 && kept < 6; ++i) {
        const int result = stepAt(30, 3 * i, cells);
        ASSERT_TRUE(result == G3_ENROLL_MORE || result == G3_SWIPE_SKIPPED) << i << " " << result;
        if (kept < 5) {
            EXPECT_EQ(cells.direction, 0) << i;
            EXPECT_EQ(c->swipe_state->draw_size_pending, 1);
        }
        kept += result == G3_ENROLL_MORE ? 1 : 0;
    }
    EXPECT_EQ(cells.direction, 2);
    EXPECT_EQ(c->swipe_state->draw_size_pending, 0);
    EXPECT_EQ(c->swipe_state->draw_size, kMapWidth);
    // Progress may run ahead of the share of images kept but not fall behind it: with 44 of 50
    // remaining, the floor is 6 * 100 / 50 = 12.
    EXPECT_GE(cells.percentage, (50 - c->remaining) * 100 / 50);
}

// The refusals cover a null output pointer, a map width of 0, and an image one column narrower
// than the first one taken. Only the one good image counts, so 9 of 10 remain.
TEST_F(AlgoSwipeEnrol, BadCallsAreRefusedAndChangeNothing) {
    g3_enroll_context* c = open(1, 10);
    int percentage = 0;
    int cell = 0;
    int coverage = 0;
    Bytes image = enrolWindowAt(0, 0);
    EXPECT_EQ(enroll_ex(image.data(), kWidth, kHeight, context_, &percentage, kMapWidth, kMapHeight,
                        nullptr, &cell, &cell, &cell, &coverage),
              G3_ERR_NULL);
    EXPECT_EQ(enroll_ex(image.data(), kWidth, kHeight, context_, &percentage, 0, kMapHeight, &cell,
                        &cell, &cell, &cell, &coverage),
              G3_NOTHING_TO_TAKE);
    Cells cells;
    ASSERT_EQ(stepAt(0, 0, cells), G3_ENROLL_MORE);
    Bytes smaller(static_cast<size_t>(kWidth - 1) * kHeight, 100);
    EXPECT_EQ(enroll_ex(smaller.data(), kWidth - 1, kHeight, context_, &percentage, kMapWidth,
                        kMapHeight, &cell, &cell, &cell, &cell, &coverage),
              G3_ERR_LENGTH);
    EXPECT_EQ(c->remaining, 9);
    closeEnrolment();

    // In mode 3, with 1234 and 1235 both 0, even a good image with a full map size is turned away.
    open(3, 10, {{1234, 0}, {1235, 0}});
    EXPECT_EQ(stepAt(0, 0, cells), G3_NOTHING_TO_TAKE);
}

}  // namespace
