/*
 * Exercises the calls that work on stored fingerprint templates: checking, rating, growing and
 * rewriting them, listing them for an enrolment, and holding one as a fixed pattern, plus a direct
 * match of two raw images. The fixture enrols one finger and shares its packed bytes between
 * tests, so a test that alters them first takes a copy. Some calls keep their outcome in library
 * globals, which the tests read directly and the fixture partly resets. Failure cases look at the
 * error code and often also at what must stay unchanged.
 */
#include <gtest/gtest.h>

#include <vector>

#include "algorithm/api/RoroAlgorithmAPI_further.h"
#include "algorithm/api/g3_template.h"
#include "algorithm/api/g3api_config.h"
#include "algorithm/api/g3api_enroll.h"
#include "algorithm/api/g3api_template_extras.h"
#include "algorithm/platform/KernelSysLib.h"
#include "unit/algorithm/session_test_util.h"

namespace {

using session_util::Bytes;
using session_util::kHeight;
using session_util::kWidth;
using session_util::touchOf;
using session_util::verifyTemplateOf;

// A template of one finger, made once for the suite.
class TemplateExtras : public session_util::SessionTest {
  protected:
    // The base set-up runs first because the enrolment needs its session. Later tests find the
    // static bytes filled and skip the enrolment.
    void SetUp() override {
        SessionTest::SetUp();
        if (finger_.empty()) {
            finger_ = enrolFinger(4);
        }
    }
    // Fetching the reference also empties the global, and the buffer it hands over belongs to the
    // caller, hence KSFree. The flag needs its own reset because a refused set_fix_pattern_ref
    // leaves it at 1 with nothing stored to fetch.
    void TearDown() override {
        g3_feature_record out{};
        if (get_fix_pattern_ref(&out) == G3_OK) {
            KSFree(out.data);
        }
        g_fixed_pattern_enable = 0;
        SessionTest::TearDown();
    }

    // The caller releases the result with g3_free_enroll_feature. A failed unpack is recorded with
    // EXPECT, since ASSERT cannot be used in a function that returns a value, so the test goes on.
    static g3_enroll_feature* open(const Bytes& stored, uint8_t* easy) {
        g3_enroll_feature* ef = nullptr;
        EXPECT_EQ(g3_unpack_enroll_template(&ef, stored.data(), static_cast<int>(stored.size()),
                                            easy, g_opt),
                  G3_OK);
        return ef;
    }

    static Bytes finger_;
};

Bytes TemplateExtras::finger_;

TEST_F(TemplateExtras, SetDBOnlyInAnOpenEnrolment) {
    unsigned char* templates[] = {finger_.data()};
    int32_t sizes[] = {static_cast<int32_t>(finger_.size())};
    _verify_init_ list{templates, sizes, 1};
    void* context = openEnrolment();
    // The state is forced by hand to show that an open context is not enough: the algo_ call also
    // wants the global state to be enrolling, and a refusal must not move it.
    g_g3_algo_api_state = G3_API_READY;
    EXPECT_EQ(algo_enroll_setDB(context, &list), G3_ERR_STATE);
    EXPECT_EQ(g_g3_algo_api_state, G3_API_READY);
    g_g3_algo_api_state = G3_API_ENROLLING;
    EXPECT_EQ(enroll_setDB(nullptr, &list), G3_ERR_NULL);
    EXPECT_EQ(enroll_setDB(context, nullptr), G3_ERR_NULL);
    char not_a_context[64] = {'X', 'Y'};
    EXPECT_EQ(enroll_setDB(not_a_context, &list), G3_ERR_MALFORMED);

    auto* c = static_cast<g3_enroll_context*>(context);
    // The count says 6 while both arrays hold one entry, so the call has to refuse the count
    // before it reads the entries.
    _verify_init_ too_many{templates, sizes, 6};
    EXPECT_EQ(enroll_setDB(context, &too_many), G3_ERR_TOO_MANY_TEMPLATES);
    EXPECT_EQ(c->duplicate_flag, 0);
    EXPECT_EQ(g_g3_algo_api_state, G3_API_ENROLLING);
    EXPECT_EQ(enroll_setDB(context, &list), G3_OK);
    EXPECT_EQ(c->duplicate_flag, 1);
    EXPECT_EQ(g_g3_algo_api_state, G3_API_ENROLLING);
    EXPECT_NE(g_g3_enroll_db.slots[0].feature, nullptr);
}

TEST_F(TemplateExtras, CheckEnrollTemplate) {
    EXPECT_EQ(algo_check_enroll_template(finger_.data(), static_cast<int>(finger_.size())), G3_OK);
    EXPECT_EQ(algo_check_enroll_template(finger_.data(), 0x46001), G3_ERR_LENGTH);
    // A null template is reported as a length error here, not as G3_ERR_NULL as in enroll_setDB.
    EXPECT_EQ(algo_check_enroll_template(nullptr, 10), G3_ERR_LENGTH);
    Bytes damaged = finger_;
    // XOR with a non-zero value is certain to change the byte. Only a negative result is expected,
    // as no particular error code is promised.
    damaged[damaged.size() / 2] ^= 0x5A;
    EXPECT_LT(algo_check_enroll_template(damaged.data(), static_cast<int>(damaged.size())), 0);
}

TEST_F(TemplateExtras, MatchTwoImages) {
    const Bytes a = touchOf(4, 50);
    const Bytes b = touchOf(4, 51);
    const Bytes blank(a.size(), 128);
    // The starting values differ from the expected zeros, so an output the call never wrote would
    // show up.
    int score = -1;
    int dx = 99;
    int dy = 99;
    int rotation = 999;
    EXPECT_EQ(algo_match_two_image(a.data(), kWidth, kHeight, a.data(), kWidth, kHeight, &score,
                                   &dx, &dy, &rotation),
              G3_OK);
    EXPECT_GT(score, g_opt->match_threshold);
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(dy, 0);
    EXPECT_EQ(rotation, 0);
    // All four outputs may be null; the return value alone then reports the outcome.
    EXPECT_EQ(algo_match_two_image(a.data(), kWidth, kHeight, b.data(), kWidth, kHeight, nullptr,
                                   nullptr, nullptr, nullptr),
              G3_OK);
    // The result names the image that could not be used: -1 for the first, -2 for the second.
    EXPECT_EQ(algo_match_two_image(blank.data(), kWidth, kHeight, b.data(), kWidth, kHeight, &score,
                                   &dx, &dy, &rotation),
              -1);
    EXPECT_EQ(algo_match_two_image(a.data(), kWidth, kHeight, blank.data(), kWidth, kHeight, &score,
                                   &dx, &dy, &rotation),
              -2);
}

TEST_F(TemplateExtras, FixedPatternReferenceIsHandedOutOnce) {
    Bytes probe = verifyTemplateOf(touchOf(4, 60));
    ASSERT_FALSE(probe.empty());
    Bytes damaged = probe;
    damaged[1] ^= 0x7F;
    g3_feature_record bad{static_cast<uint32_t>(damaged.size()), damaged.data()};
    EXPECT_LT(set_fix_pattern_ref(&bad), 0);
    EXPECT_EQ(g_fixed_pattern_enable, 1);
    EXPECT_EQ(g_fixed_pattern_ref, nullptr);

    g3_feature_record good{static_cast<uint32_t>(probe.size()), probe.data()};
    EXPECT_EQ(set_fix_pattern_ref(&good), G3_OK);
    ASSERT_NE(g_fixed_pattern_ref, nullptr);
    // The count is saved now because get_fix_pattern_ref clears the global; it is compared below
    // with the template unpacked from the returned bytes.
    const int points = g_fixed_pattern_ref->point_count;
    EXPECT_EQ(set_fix_pattern_ref(&good), G3_ERR_ALREADY_ENROLLED);

    g3_feature_record out{};
    ASSERT_EQ(get_fix_pattern_ref(&out), G3_OK);
    EXPECT_EQ(g_fixed_pattern_ref, nullptr);
    EXPECT_EQ(g_fixed_pattern_enable, 0);
    g3_features* back = nullptr;
    ASSERT_EQ(g3_unpack_verify_template(&back, out.data, static_cast<int>(out.length), g_opt),
              G3_OK);
    EXPECT_EQ(back->point_count, points);
    g3_free_features(back);
    KSFree(out.data);
    EXPECT_EQ(get_fix_pattern_ref(&out), G3_ERR_EXTRACT);
    EXPECT_EQ(set_fix_pattern_ref(nullptr), G3_ERR_NULL);
}

// The first view has 104 points, 4 of them with angle -1, so 100 count; the second has 300. The
// largest share is 300 x 100 / 400 = 75. Counting the bad points would give 300 x 100 / 404 = 74,
// so the share proves that they are left out.
TEST(TemplateJudge, ValidPointsAndLargestShare) {
    g3_enroll_feature* ef = g3_alloc_enroll_feature(2);
    const int counts[] = {104, 300};
    for (int v = 0; v < 2; ++v) {
        g3_features* view = g3_alloc_features(counts[v]);
        view->point_count = counts[v];
        for (int i = 0; i < counts[v]; ++i) {
            view->points[i].angle = static_cast<int16_t>(v == 0 && i < 4 ? -1 : 10);
        }
        ef->views[ef->view_count++] = view;
    }
    EXPECT_EQ(illigel_features(ef->views[0]), 4);
    int fill = -1;
    int share = -1;
    int area = -1;
    judge_enroll_feature(ef, &fill, &share, &area);
    EXPECT_EQ(fill, 16);  // 400 x 100 / 2463
    EXPECT_EQ(share, 75);
    EXPECT_EQ(area, g3_enroll_area(ef));
    g3_free_enroll_feature(ef);

    // With no views there are no points to divide by, and the share must still come out as 0. Both
    // variables hold 16 and 75 from before, so the zeros were really written.
    g3_enroll_feature* empty = g3_alloc_enroll_feature(1);
    judge_enroll_feature(empty, &fill, &share, &area);
    EXPECT_EQ(fill, 0);
    EXPECT_EQ(share, 0);
    g3_free_enroll_feature(empty);
}

TEST_F(TemplateExtras, EvaluateQuality) {
    int fill = -1;
    int share = -1;
    int area = -1;
    const int length = static_cast<int>(finger_.size());
    EXPECT_EQ(g3api_evaluate_enroll_quality(finger_.data(), length, &fill, &share, nullptr),
              G3_ERR_NULL);
    ASSERT_EQ(g3api_evaluate_enroll_quality(finger_.data(), length, &fill, &share, &area), G3_OK);
    uint8_t easy = 0;
    g3_enroll_feature* ef = open(finger_, &easy);
    int f = 0;
    int s = 0;
    int a = 0;
    judge_enroll_feature(ef, &f, &s, &a);
    g3_free_enroll_feature(ef);
    EXPECT_EQ(fill, f);
    EXPECT_EQ(share, s);
    EXPECT_EQ(area, a);
    EXPECT_GT(fill, 0);
}

TEST_F(TemplateExtras, EasyModeOffRewritesInPlaceAndSkipsNullEntries) {
    uint8_t easy = 0;
    g3_enroll_feature* ef = open(finger_, &easy);
    unsigned char* packed = nullptr;
    int length = 0;
    ASSERT_EQ(g3_pack_enroll_template(ef, &packed, &length, 3, g_opt), G3_OK);
    g3_free_enroll_feature(ef);
    Bytes counted(packed, packed + length);
    KSFree(packed);

    unsigned char* templates[] = {nullptr, counted.data()};
    // The call writes the new length back into this array, which is why the buffer is resized from
    // sizes[1] before it is unpacked again.
    int32_t sizes[] = {0, length};
    _verify_init_ list{templates, sizes, 2};
    EXPECT_EQ(disable_easy_mode(&list), G3_OK);
    counted.resize(static_cast<size_t>(sizes[1]));
    g3_free_enroll_feature(open(counted, &easy));
    EXPECT_EQ(easy, 0);

    Bytes damaged = counted;
    damaged[damaged.size() / 2] ^= 0x11;
    // The list refers to the templates array itself, so changing the entry is enough; sizes[1]
    // already matches the damaged copy.
    templates[1] = damaged.data();
    EXPECT_LT(disable_easy_mode(&list), 0);
}

TEST_F(TemplateExtras, GrowingATemplate) {
    const Bytes blank(static_cast<size_t>(kWidth) * kHeight, 128);
    const unsigned char* none[] = {blank.data(), blank.data()};
    Bytes stored = finger_;
    int length = static_cast<int>(stored.size());
    // Blank images yield nothing to add, and the refusal must leave both the template bytes and
    // the length as they were.
    EXPECT_EQ(
        g3api_append_image_into_template(none, kWidth, kHeight, 2, stored.data(), &length, length),
        G3_ERR_VIEW_COUNT);
    EXPECT_EQ(stored, finger_);
    EXPECT_EQ(length, static_cast<int>(finger_.size()));

    const Bytes a = touchOf(4, 70);
    const Bytes b = touchOf(4, 71);
    const unsigned char* images[] = {blank.data(), a.data(), b.data()};
    const int mode = g_opt->predictor_mode;
    // The last argument is the buffer's capacity, here just the current length, while the pointer
    // before it carries the length in and out. Even on this failure the predictor mode must be
    // back at its earlier value.
    EXPECT_EQ(g3api_append_image_into_template(images, kWidth, kHeight, 3, stored.data(), &length,
                                               length),
              G3_ERR_OUTPUT)
        << "no room to grow";
    EXPECT_EQ(stored, finger_);
    EXPECT_EQ(g_opt->predictor_mode, mode);

    // The buffer is enlarged first, but length still tells how many bytes are template. After the
    // call it holds the grown size, to which the buffer is cut.
    stored.resize(G3_ENROLL_TEMPLATE_MAX);
    ASSERT_EQ(g3api_append_image_into_template(images, kWidth, kHeight, 3, stored.data(), &length,
                                               G3_ENROLL_TEMPLATE_MAX),
              G3_OK);
    EXPECT_EQ(g_opt->predictor_mode, mode);
    stored.resize(static_cast<size_t>(length));
    uint8_t easy = 0;
    g3_enroll_feature* before = open(finger_, &easy);
    g3_enroll_feature* after = open(stored, &easy);
    // Three images, one of them blank, add a single view, not one view per image.
    EXPECT_EQ(after->view_count, before->view_count + 1) << "the base becomes a view";
    g3_free_enroll_feature(before);
    g3_free_enroll_feature(after);
}

}  // namespace
