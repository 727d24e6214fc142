/*
 * Checks that a spot mask over the whole sensor area turns a matching touch into a non-match. One
 * enrolled finger is verified three times with the same probe: without a mask, under a full mask,
 * and after the mask module is shut down, when the first score must return exactly.
 */
#include <gtest/gtest.h>

#include <vector>

#include "algorithm/api/g3api_spd.h"
#include "unit/algorithm/session_test_util.h"

namespace {

using session_util::Bytes;
using session_util::kHeight;
using session_util::kWidth;
using session_util::touchOf;
using session_util::Verification;
using session_util::verifyTemplateOf;

class VerifySpotMask : public session_util::SessionTest {
  protected:
    // Also runs when an ASSERT leaves the test early, so the global mask state does not reach the
    // next test.
    void TearDown() override {
        g3api_uninit_spd();
        SessionTest::TearDown();
    }
};

TEST_F(VerifySpotMask, PointsOnTheMaskTakeNoPartInVerification) {
    Bytes finger = enrolFinger(3);
    unsigned char* templates[] = {finger.data()};
    int32_t sizes[] = {static_cast<int32_t>(finger.size())};
    _verify_init_ list{templates, sizes, 1};
    ASSERT_EQ(verify_init(&list), G3_OK);
    const Bytes probe = verifyTemplateOf(touchOf(3, 30));

    Verification plain(probe);
    plain.info.learning_allowed = 0;
    ASSERT_EQ(verify(&plain.info), G3_OK);

    ASSERT_EQ(g3api_init_spd(kWidth, kHeight), G3_OK);
    // The mask size comes from g_spd_info, so this has to follow g3api_init_spd.
    const Bytes everywhere(static_cast<size_t>(g_spd_info->mask_width) * g_spd_info->mask_height,
                           255);
    ASSERT_EQ(
        g3api_set_spd_mask(everywhere.data(), g_spd_info->mask_width, g_spd_info->mask_height),
        G3_OK);
    Verification masked(probe);
    masked.info.learning_allowed = 0;
    EXPECT_EQ(verify(&masked.info), G3_NO_MATCH);
    EXPECT_LT(masked.info.score, plain.info.score);

    g3api_uninit_spd();
    Verification again(probe);
    again.info.learning_allowed = 0;
    EXPECT_EQ(verify(&again.info), G3_OK);
    EXPECT_EQ(again.info.score, plain.info.score);
}

}  // namespace
