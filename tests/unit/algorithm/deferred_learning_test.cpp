/*
 * Exercises g3api_learning, which takes a finished verification record and may teach the enrolled
 * template it matched. The fixture enrols one finger, loads it into slot 0 and builds records
 * whose score and learning mode are forced, so each test decides which condition stops the call.
 * The tests run from refused records, through probes that teach nothing, to learning from the
 * probe, from the best image in g_max_img_feat and from a cache. They share the loaded slots,
 * g_max_img_feat and g_nbl, so a change to these globals must be undone or reloaded before the
 * next test.
 */
#include <gtest/gtest.h>

#include <vector>

#include "algorithm/api/g3_template.h"
#include "algorithm/api/g3api_extract.h"
#include "algorithm/api/g3api_relearn.h"
#include "algorithm/api/g3api_verify.h"
#include "unit/algorithm/session_test_util.h"

// Learning a loaded template after its verification, from the verified probe or
// the touch's best image, and from a cache of earlier probes.
namespace {

using session_util::Bytes;
using session_util::touchOf;
using session_util::Verification;
using session_util::verifyTemplateOf;

constexpr int kHighScore = 5000;

class AlgoDeferredLearning : public session_util::SessionTest {
  protected:
    void SetUp() override {
        SessionTest::SetUp();
        // The enrolled bytes are static and kept for the whole suite, so only the first test pays
        // for enrolment. Loading is repeated for each test because learning changes the template
        // held in the slot.
        if (finger_.empty()) {
            finger_ = enrolFinger(1);
        }
        ASSERT_EQ(load({&finger_}), G3_OK);
    }

    void TearDown() override {
        g3_free_features(g_max_img_feat);
        // The pointer is global and outlives the test. Left set, it would hand freed features to
        // the next test that reads or frees it.
        g_max_img_feat = nullptr;
        SessionTest::TearDown();
    }

    // A verified touch of the loaded finger that asks for deferred learning.
    static Verification verified(uint64_t finger, uint64_t touch) {
        Verification v(verifyTemplateOf(touchOf(finger, touch)));
        v.info.learning_allowed = 2;
        v.info.score = kHighScore;
        return v;
    }

    static g3_enroll_feature* loaded() { return g_g3_enroll_db.slots[0].feature; }

    static Bytes finger_;
};

Bytes AlgoDeferredLearning::finger_;

TEST_F(AlgoDeferredLearning, RecordsThatCannotLearnGiveTheirCodes) {
    EXPECT_EQ(g3api_learning(nullptr, 0, nullptr, 0), G3_ERR_NULL);
    struct Case {
        const char* what;
        int learning_mode;
        int finger_index;
        bool drop_template;
        // A length of -1 keeps the length of the real probe, which lets 0 stand for an empty
        // template.
        int template_length;
        int expected;
    };
    const Case cases[] = {
        {"learning in verification", 1, 0, false, -1, G3_ERR_OUTPUT},
        {"no learning", 0, 0, false, -1, G3_ERR_OUTPUT},
        {"finger not loaded", 2, 1, false, -1, G3_ERR_NULL},
        {"finger index below 0", 2, -1, false, -1, G3_ERR_NULL},
        {"finger index beyond the slots", 2, G3_MAX_LOADED_TEMPLATES, false, -1, G3_ERR_NULL},
        {"no verify template", 2, 0, true, -1, G3_ERR_EXTRACT},
        {"empty verify template", 2, 0, false, 0, G3_ERR_EXTRACT},
    };
    for (const Case& c : cases) {
        Verification v = verified(1, 20);
        v.info.learning_allowed = c.learning_mode;
        if (c.drop_template) {
            v.info.verify_template = nullptr;
        }
        if (c.template_length >= 0) {
            v.info.verify_template_length = c.template_length;
        }
        // 7 is neither of the two results a completed call writes, so finding it afterwards shows
        // that the refused call left the field alone.
        v.info.template_updated = 7;
        EXPECT_EQ(g3api_learning(&v.info, c.finger_index, nullptr, 0), c.expected) << c.what;
        EXPECT_EQ(v.info.template_updated, 7) << c.what;
    }
    Verification broken = verified(1, 20);
    // The XOR changes the first byte whatever its value was, while pointer and length stay valid.
    // The refusal therefore comes from the content and has its own code.
    broken.probe[0] ^= 0x55;
    EXPECT_EQ(g3api_learning(&broken.info, 0, nullptr, 0), G3_ERR_MALFORMED);
}

TEST_F(AlgoDeferredLearning, AScoreNotAboveTheLearningThresholdLearnsNothing) {
    Verification v = verified(1, 21);
    // Equality is the edge case: the score has to be greater than the threshold, so this one still
    // returns G3_OK but clears the flag from 1 to 0.
    v.info.score = g_learning_policy[4];
    v.info.template_updated = 1;
    std::fill(v.updated.begin(), v.updated.end(), 0xA5);
    EXPECT_EQ(g3api_learning(&v.info, 0, nullptr, 0), G3_OK);
    EXPECT_EQ(v.info.template_updated, 0);
    // Comparing the whole buffer with its fill pattern shows that not one byte of output was
    // written.
    EXPECT_EQ(v.updated, Bytes(G3_ENROLL_TEMPLATE_MAX, 0xA5));
}

TEST_F(AlgoDeferredLearning, AnotherFingerOrLearningSwitchedOffLearnsNothing) {
    // The record claims a high score, but the probe is of finger 3 and the slot holds finger 1, so
    // a forced score alone does not cause learning.
    Verification stranger = verified(3, 0);
    EXPECT_EQ(g3api_learning(&stranger.info, 0, nullptr, 0), G3_OK);
    EXPECT_EQ(stranger.info.template_updated, 0);
    const int32_t saved = g_nbl;
    g_nbl = 2;
    // Touch 36 does teach the template in the next test, so here only the value of g_nbl can
    // account for the 0.
    Verification v = verified(1, 36);
    EXPECT_EQ(g3api_learning(&v.info, 0, nullptr, 0), G3_OK);
    EXPECT_EQ(v.info.template_updated, 0);
    // The checks above are EXPECTs, which do not leave the function on failure, so this restore is
    // still reached.
    g_nbl = saved;
}

// The caller's buffer is exactly the room a learned template may take.
TEST_F(AlgoDeferredLearning, AGoodProbeTeachesTheLoadedTemplateWhichStillOpens) {
    Verification v = verified(1, 36);
    ASSERT_EQ(g3api_learning(&v.info, 0, nullptr, 0), G3_OK);
    ASSERT_EQ(v.info.template_updated, 1);
    ASSERT_GT(v.info.updated_template_length, 0);
    ASSERT_LE(v.info.updated_template_length, G3_LEARNED_TEMPLATE_CAPACITY);
    g3_enroll_feature* opened = nullptr;
    uint8_t easy = 9;
    // Unpacking the output proves that it is a complete template, and the easy-mode count read
    // from it must agree with the loaded slot.
    EXPECT_EQ(g3_unpack_enroll_template(&opened, v.updated.data(), v.info.updated_template_length,
                                        &easy, g_opt),
              G3_OK);
    EXPECT_EQ(easy, g_g3_enroll_db.slots[0].easy_mode_count);
    g3_free_enroll_feature(opened);
}

TEST_F(AlgoDeferredLearning, TheBestImageIsTheProbeWhenTheRecordSaysSo) {
    Verification v = verified(3, 1);  // a stranger's probe, never opened
    v.info.matched_in_second_pass = 1;
    v.info.second_pass_score = kHighScore;
    v.info.template_updated = 7;
    EXPECT_EQ(g3api_learning(&v.info, 0, nullptr, 0), G3_OK);
    EXPECT_EQ(v.info.template_updated, 7);  // no best image: nothing done

    Bytes image = touchOf(1, 42);
    ASSERT_EQ(g3_extract_image(image.data(), session_util::kWidth, session_util::kHeight,
                               &g_max_img_feat),
              G3_OK);
    // Without a verify template the ordinary path returns G3_ERR_EXTRACT, as the case table shows.
    // Success here means that the probe came from the best image.
    v.info.verify_template = nullptr;
    ASSERT_EQ(g3api_learning(&v.info, 0, nullptr, 0), G3_OK);
    EXPECT_EQ(v.info.template_updated, 1);
    EXPECT_GT(v.info.updated_template_length, 0);
}

// A cache holding a probe of the finger teaches the template once per pass
// allowed; buffers are exactly the room the records promise.
TEST_F(AlgoDeferredLearning, TheCacheTeachesUpToItsLimitAndIsWrittenBack) {
    Bytes buffer(G3_ENROLL_TEMPLATE_BUFFER);
    g3_cache_record cache{0, 0, buffer.data()};
    for (uint64_t touch : {50, 51}) {
        Bytes cached = verifyTemplateOf(touchOf(1, touch));
        g3_verify_template_record record{cached.data(), static_cast<int32_t>(cached.size())};
        ASSERT_EQ(g3api_cache_add(&cache, &record, 8), G3_OK);
    }
    ASSERT_GT(cache.view_count, 0);
    // record_byte counts the cache passes already made, and the last argument of g3api_learning is
    // the limit it is compared with.
    const uint8_t passes = loaded()->record_byte;

    const Bytes before = buffer;
    const g3_cache_record unchanged = cache;
    Verification first = verified(1, 36);
    // The limit equals the count, so no pass remains: the probe teaches the template, but cache
    // and count stay as they were.
    ASSERT_EQ(g3api_learning(&first.info, 0, &cache, passes), G3_OK);
    EXPECT_EQ(first.info.template_updated, 1);
    EXPECT_EQ(loaded()->record_byte, passes);
    EXPECT_EQ(cache.view_count, unchanged.view_count);
    EXPECT_EQ(cache.length, unchanged.length);
    EXPECT_EQ(buffer, before);

    // A limit of 255 would allow a pass, but the length is one more than the buffer holds. The
    // cache is skipped and the probe is still learned.
    g3_cache_record too_long{G3_ENROLL_TEMPLATE_BUFFER + 1, cache.view_count, buffer.data()};
    Verification second = verified(1, 37);
    ASSERT_EQ(g3api_learning(&second.info, 0, &too_long, 255), G3_OK);
    EXPECT_EQ(second.info.template_updated, 1);
    EXPECT_EQ(loaded()->record_byte, passes);

    Verification third = verified(1, 38);
    // One pass is left, so the count rises by one and the cache comes back with fewer views.
    ASSERT_EQ(g3api_learning(&third.info, 0, &cache, passes + 1), G3_OK);
    EXPECT_EQ(third.info.template_updated, 1);
    EXPECT_EQ(loaded()->record_byte, passes + 1);
    EXPECT_LT(cache.view_count, unchanged.view_count);
    // A cache that still has views must unpack as a template with the same view count; one that
    // was used up must report length 0.
    if (cache.view_count > 0) {
        g3_enroll_feature* opened = nullptr;
        uint8_t easy = 0;
        EXPECT_EQ(g3_unpack_enroll_template(&opened, buffer.data(), cache.length, &easy, g_opt),
                  G3_OK);
        EXPECT_EQ(opened->view_count, cache.view_count);
        g3_free_enroll_feature(opened);
    } else {
        EXPECT_EQ(cache.length, 0);
    }
}

}  // namespace
