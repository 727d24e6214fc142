/*
 * Exercises matching a probe against the built-in reference images, and the switches that put the
 * options into super-resolution or wet-to-normal mode and back. Matching state is split in two:
 * each g3_mlq_state holds its own scores, offsets and reference count, while the extracted
 * features sit in the global table g_qfeat. Each match call extends the references by a batch and
 * then scores the probe, so results build up over repeated calls. Releasing one state releases the
 * table for all of them.
 */
#include <gtest/gtest.h>

#include <vector>

#include "algorithm/api/RoroAlgorithmAPI.h"
#include "algorithm/api/g3api_mlq.h"
#include "algorithm/api/g3api_state.h"
#include "algorithm/platform/g3_result.h"
#include "tests/unit/algorithm/sensor_started_util.h"

namespace {

using Bytes = std::vector<unsigned char>;

class Mlq : public SensorStartedTest {
  protected:
    void SetUp() override { start(23); }
    void TearDown() override {
        // Runs even after a test has released the table itself, so this call has to tolerate a
        // table that is already gone. It comes before stop so that a test that ended early leaves
        // no features for the next one.
        mlq_rundb_uninit();
        stop();
    }
};

Bytes reference(int index) {
    Bytes image(G3_MLQ_WIDTH * G3_MLQ_HEIGHT);
    mlq_reference_image(index, image.data());
    return image;
}

// A score of -1 marks a reference that was not matched; any other value, zero included, counts as
// matched.
int matched(const g3_mlq_state* s) {
    int n = 0;
    for (int score : s->scores) {
        n += score != -1 ? 1 : 0;
    }
    return n;
}

TEST_F(Mlq, ReferencesFillFiveAtATimeThenTheLastFour) {
    g3_mlq_state* state = g3api_mlq_init();
    ASSERT_NE(state, nullptr);
    ASSERT_NE(g_qfeat, nullptr);
    EXPECT_EQ(matched(state), 0);
    const Bytes probe = reference(3);
    // Five calls add five references each, the sixth adds the remaining four (25 + 4 = 29), and
    // the seventh finds nothing left to add but must still succeed.
    const int expected[] = {5, 10, 15, 20, 25, 29, 29};
    for (int call = 0; call < 7; ++call) {
        ASSERT_EQ(g3api_match_mlq(state, probe.data()), G3_OK) << call;
        EXPECT_EQ(state->reference_count, expected[call]);
        EXPECT_EQ(matched(state), expected[call]);
        for (int j = 0; j < G3_MLQ_REFERENCES; ++j) {
            // Slots fill in index order without gaps, so after the second call exactly slots 0 to
            // 9 are set.
            EXPECT_EQ(g_qfeat[j] != nullptr, j < expected[call]) << j;
        }
    }
    for (int j = 0; j < G3_MLQ_REFERENCES; ++j) {
        if (j != 3) {
            EXPECT_GT(state->scores[3], state->scores[j]) << "the probe is reference 3";
        }
    }
    // The probe is the very image stored as reference 3, so the best alignment is no shift at all.
    EXPECT_EQ(state->offsets_x[3], 0);
    EXPECT_EQ(state->offsets_y[3], 0);
    EXPECT_EQ(g3api_mlq_uninit(state), G3_OK);
    EXPECT_EQ(g_qfeat, nullptr);
}

// The reference table is shared by the states: a new state keeps the references
// an earlier one counts on, and a reference the table no longer holds is not
// matched (-1), never scored against nothing.
TEST_F(Mlq, StatesShareTheReferenceTable) {
    const Bytes probe = reference(3);
    g3_mlq_state* first = g3api_mlq_init();
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(g3api_match_mlq(first, probe.data()), G3_OK);
    const int own = first->scores[3];
    ASSERT_GT(own, 0);

    g3_mlq_state* second = g3api_mlq_init();
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(g3api_match_mlq(first, probe.data()), G3_OK);
    EXPECT_EQ(first->reference_count, 10);
    EXPECT_EQ(first->scores[3], own);
    ASSERT_EQ(g3api_match_mlq(second, probe.data()), G3_OK);
    // The second state counts from zero although the table already holds ten entries: it covers
    // slots 0 to 4 only and reuses the features found there.
    EXPECT_EQ(second->reference_count, 5);
    EXPECT_EQ(second->scores[3], own);

    // Releasing the second state releases the table; a third starts a new one.
    EXPECT_EQ(g3api_mlq_uninit(second), G3_OK);
    EXPECT_EQ(g3api_match_mlq(first, probe.data()), G3_ERR_NULL);
    g3_mlq_state* third = g3api_mlq_init();
    ASSERT_NE(third, nullptr);
    ASSERT_EQ(g3api_match_mlq(first, probe.data()), G3_OK);
    EXPECT_EQ(first->reference_count, 15);
    for (int j = 0; j < G3_MLQ_REFERENCES; ++j) {
        // The first state goes on from its count of 10 and fills slots 10 to 14 of the new table.
        // Slots 0 to 9 are empty there, so their scores fall back to -1 even though they had been
        // matched before.
        EXPECT_EQ(first->scores[j] != -1, j >= 10 && j < 15) << j;
    }
    EXPECT_EQ(g3api_mlq_uninit(first), G3_OK);
    // The table went with the first state, so this release must succeed without one.
    EXPECT_EQ(g3api_mlq_uninit(third), G3_OK);
}

TEST_F(Mlq, NullArgumentsAreRefused) {
    g3_mlq_state* state = g3api_mlq_init();
    ASSERT_NE(state, nullptr);
    g3_features** table = g_qfeat;
    EXPECT_EQ(g3api_mlq_uninit(nullptr), G3_ERR_NULL);
    // A refused release must not take the shared table away from the state that still uses it.
    EXPECT_EQ(g_qfeat, table);
    EXPECT_EQ(g3api_match_mlq(state, nullptr), G3_ERR_NULL);
    EXPECT_EQ(g3api_match_mlq(nullptr, reference(0).data()), G3_ERR_NULL);
    // Refused calls do not use up a batch: the next valid call would still start at reference 0.
    EXPECT_EQ(state->reference_count, 0);
    EXPECT_EQ(g3api_mlq_uninit(state), G3_OK);
}

TEST_F(Mlq, WholeTableAtOnce) {
    ASSERT_EQ(mlq_rundb_init(), G3_OK);
    for (int j = 0; j < G3_MLQ_REFERENCES; ++j) {
        EXPECT_NE(g_qfeat[j], nullptr) << j;
    }
    mlq_rundb_uninit();
    EXPECT_EQ(g_qfeat, nullptr);
}

TEST_F(Mlq, SuperResolutionModeIsUndone) {
    // The caller passes the native size in width and height. The init call moves it to the native
    // fields and puts the enlarged size in its place; the uninit call moves it back.
    g3_resolution_sizes sizes{108, 21, 0, 0};
    const int scale = g_opt->scale;
    const int boundary = g_opt->boundary_net;
    ASSERT_EQ(g3api_super_resolution_init(&sizes), G3_OK);
    EXPECT_EQ(sizes.width, 151);
    EXPECT_EQ(sizes.height, 38);
    EXPECT_EQ(sizes.native_width, 108);
    EXPECT_EQ(sizes.native_height, 21);
    EXPECT_EQ(g_opt->scale, 1330);
    EXPECT_EQ(g_opt->boundary_net, 0);
    ASSERT_EQ(g3api_super_resolution_uninit(&sizes), G3_OK);
    EXPECT_EQ(sizes.width, 108);
    EXPECT_EQ(sizes.height, 21);
    EXPECT_EQ(g_opt->scale, scale);
    EXPECT_EQ(g_opt->boundary_net, boundary);
    EXPECT_EQ(g3api_super_resolution_init(nullptr), G3_ERR_NULL);
}

TEST_F(Mlq, WetToNormalSwitch) {
    g3api_wet_to_normal_init();
    EXPECT_EQ(g_opt->wet_to_normal, 1);
    g3api_wet_to_normal_uninit();
    EXPECT_EQ(g_opt->wet_to_normal, 0);
}

}  // namespace
