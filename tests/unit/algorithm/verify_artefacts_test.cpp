/*
 * Checks that probe points lying on a sensor mask, or repeating the places of a reference capture,
 * are left out of verification. Each test first verifies a probe normally, then switches one
 * filter on and expects no match and a lower score, then switches it off and expects the first
 * score back. The filters live in globals that outlast a session, so the fixture clears them after
 * each test.
 */
#include <gtest/gtest.h>

#include <vector>

#include "algorithm/api/g3api_config.h"
#include "algorithm/api/g3api_spd.h"
#include "algorithm/api/g3api_template_extras.h"
#include "unit/algorithm/session_test_util.h"

namespace {

using session_util::Bytes;
using session_util::kHeight;
using session_util::kWidth;
using session_util::touchOf;
using session_util::Verification;
using session_util::verifyTemplateOf;

class VerifyArtefacts : public session_util::SessionTest {
  protected:
    // The pointer and size arrays are members, so they and the template bytes stay in place for as
    // long as the session does.
    void loadFinger() {
        finger_ = enrolFinger(3);
        templates_[0] = finger_.data();
        sizes_[0] = static_cast<int32_t>(finger_.size());
        _verify_init_ list{templates_, sizes_, 1};
        ASSERT_EQ(verify_init(&list), G3_OK);
    }

    static int run(const Bytes& probe, int* score) {
        Verification v(probe);
        // With learning off, the runs of one test leave the template alone, so their scores can be
        // compared.
        v.info.learning_allowed = 0;
        const int result = verify(&v.info);
        *score = v.info.score;
        return result;
    }

    // The filters are cleared before the base class takes the session down; a mask or reference
    // left behind would change the scores of the next test.
    void TearDown() override {
        g3_free_features(g_fixed_pattern_ref);
        g_fixed_pattern_ref = nullptr;
        g_fixed_pattern_enable = 0;
        g3api_uninit_spd();
        SessionTest::TearDown();
    }

    Bytes finger_;
    unsigned char* templates_[1] = {};
    int32_t sizes_[1] = {};
};

TEST_F(VerifyArtefacts, PointsOnTheMaskTakeNoPartInVerification) {
    loadFinger();
    const Bytes probe = verifyTemplateOf(touchOf(3, 30));

    Verification plain(probe);
    plain.info.learning_allowed = 0;
    ASSERT_EQ(verify(&plain.info), G3_OK);

    ASSERT_EQ(g3api_init_spd(kWidth, kHeight), G3_OK);
    // The mask uses its own size from g_spd_info, not that of the image, so g3api_init_spd must
    // come first. Filled with 255, it covers every point.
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

TEST_F(VerifyArtefacts, PointsRepeatingThePreviousCaptureTakeNoPart) {
    loadFinger();
    const Bytes probe = verifyTemplateOf(touchOf(3, 31));
    int plain = 0;
    ASSERT_EQ(run(probe, &plain), G3_OK);

    // The record only points at the probe's bytes, and the cast is needed because its field is not
    // const.
    g3_feature_record reference{static_cast<uint32_t>(probe.size()),
                                const_cast<unsigned char*>(probe.data())};
    ASSERT_EQ(g3api_set_fix_pattern_ref(&reference), G3_OK);
    int repeated = 0;
    EXPECT_EQ(run(probe, &repeated), G3_NO_MATCH) << "every point is where it was";
    EXPECT_LT(repeated, plain);
    ASSERT_NE(g_fixed_pattern_ref, nullptr);
    // Verifying filtered the probe's points, but that must not mark points in the stored
    // reference.
    EXPECT_EQ(illigel_features(g_fixed_pattern_ref), 0) << "the capture as it came is kept";

    const Bytes other = verifyTemplateOf(touchOf(3, 32));
    int fresh = 0;
    EXPECT_EQ(run(other, &fresh), G3_OK) << "another capture has its own places";

    // A single zero byte switches the comparison off, and the same probe scores as before.
    const unsigned char off = 0;
    ASSERT_EQ(g3api_algorithm_do_other(G3_COMMAND_FIXED_PATTERN, &off, 1, nullptr, 0), G3_OK);
    int again = 0;
    EXPECT_EQ(run(probe, &again), G3_OK);
    EXPECT_EQ(again, plain);
}

}  // namespace
