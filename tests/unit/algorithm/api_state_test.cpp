/*
 * Checks which calls g3api_check_state() lets through in which state, by comparing it with a table
 * written out by hand. The state word is a global that the tests overwrite directly, and the
 * fixture saves and restores it around each one. The remaining tests cover the initial globals and
 * the sensor name and geometry tables, which need no started module.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>

#include "algorithm/api/g3api_sensors.h"
#include "algorithm/api/g3api_state.h"

namespace {

const int32_t kApiStates[] = {G3_API_UNINITIALISED, G3_API_READY, G3_API_ENROLLING, G3_API_ENROLLED,
                              G3_API_VERIFYING};

// The states in which each call goes ahead; every other state answers -1022.
const std::map<g3api_call, std::set<int32_t>>& allowedStates() {
    // Rows using this set belong to unguarded calls; a later test recognises them by the set
    // holding all five states.
    static const std::set<int32_t> any(std::begin(kApiStates), std::end(kApiStates));
    static const std::map<g3api_call, std::set<int32_t>> table = {
        {g3api_call::initialization, {G3_API_UNINITIALISED}},
        {g3api_call::uninitialization, any},
        {g3api_call::load_table, any},
        {g3api_call::extract_feature, any},
        {g3api_call::get_enroll_context, any},
        {g3api_call::enroll_init, {G3_API_READY}},
        {g3api_call::verify_init, {G3_API_READY}},
        {g3api_call::set_enroll_context, {G3_API_ENROLLING}},
        {g3api_call::enroll_ex, {G3_API_ENROLLING}},
        {g3api_call::enroll, {G3_API_ENROLLING}},
        {g3api_call::enroll_set_db, {G3_API_ENROLLING}},
        {g3api_call::swipe_touch_enroll, {G3_API_ENROLLING}},
        {g3api_call::get_enroll_template, {G3_API_ENROLLED}},
        {g3api_call::enroll_practice, {G3_API_ENROLLED}},
        {g3api_call::enroll_append_img, any},
        {g3api_call::enroll_uninit, {G3_API_ENROLLING, G3_API_ENROLLED}},
        {g3api_call::verify, {G3_API_VERIFYING}},
        {g3api_call::verify_uninit, {G3_API_VERIFYING}},
    };
    return table;
}

class AlgoApiState : public ::testing::Test {
  protected:
    // saved() also lets a test see the word as it was before the test body ran.
    void SetUp() override { saved_ = g_g3_algo_api_state; }
    void TearDown() override { g_g3_algo_api_state = saved_; }
    int32_t saved() const { return saved_; }

  private:
    int32_t saved_ = 0;
};

// These values hold only while no earlier test in the same process has left a global changed,
// which is why other fixtures put theirs back.
TEST_F(AlgoApiState, StartsUninitialisedWithItsInitialGlobals) {
    EXPECT_EQ(saved(), G3_API_UNINITIALISED);
    EXPECT_EQ(g_opt, nullptr);
    const int32_t order[] = {0, 1, 2, 3, 4};
    EXPECT_EQ(std::memcmp(g_match_index_array, order, sizeof(order)), 0);
    EXPECT_EQ(g_init_max_enroll, 80);
    EXPECT_EQ(g_learning, 2);
    EXPECT_EQ(g_nbl, 1);
    EXPECT_EQ(g_g3_enroll_db.in_use, 0);
    EXPECT_EQ(g_g3_enroll_db.slots[4].feature, nullptr);
    EXPECT_EQ(g_return_enrolltemplate, nullptr);
}

TEST_F(AlgoApiState, EveryCallInEveryState) {
    for (const auto& row : allowedStates()) {
        for (int32_t state : kApiStates) {
            g_g3_algo_api_state = state;
            EXPECT_EQ(g3api_check_state(row.first), row.second.count(state) != 0 ? 0 : -1022)
                << "call " << static_cast<int>(row.first) << " state " << state;
        }
    }
    // Requires one row per call: verify_uninit is the last enumerator, so its value plus one is
    // the number of calls, here 18. A call inserted before it without a row fails here.
    EXPECT_EQ(allowedStates().size(), static_cast<size_t>(g3api_call::verify_uninit) + 1);
}

TEST_F(AlgoApiState, SecondInitialisationIsRefusedAndUninitialisationAlwaysGoesAhead) {
    for (int32_t state : kApiStates) {
        g_g3_algo_api_state = state;
        EXPECT_EQ(g3api_check_state(g3api_call::initialization),
                  state == G3_API_UNINITIALISED ? 0 : -1022);
        EXPECT_EQ(g3api_check_state(g3api_call::uninitialization), 0) << state;
    }
}

TEST_F(AlgoApiState, AWordHoldingNoStateRefusesEveryGuardedCall) {
    // A value that is none of the five states: guarded calls must refuse it, while unguarded ones
    // go ahead without looking at the word.
    g_g3_algo_api_state = 6999;
    for (const auto& row : allowedStates()) {
        const bool unguarded = row.second.size() == std::size(kApiStates);
        EXPECT_EQ(g3api_check_state(row.first), unguarded ? 0 : -1022)
            << static_cast<int>(row.first);
    }
}

TEST(AlgoSensorTable, NamesAndGeometry) {
    EXPECT_STREQ(SENSOR_NAME[0], "Unknow");
    EXPECT_STREQ(SENSOR_NAME[11], "ET702old");
    EXPECT_STREQ(SENSOR_NAME[19], "RA520");
    EXPECT_STREQ(SENSOR_NAME[29], "DU528");
    EXPECT_STREQ(SENSOR_NAME[30], "DU528_G6");
    EXPECT_STREQ(SENSOR_NAME[36], "ZU617_G6");

    // In the order sensor width, sensor height, stretched width, stretched height. Having a name
    // does not imply having a geometry: types 11, 30 and 36 are named above but are expected to
    // give -1.
    const std::map<int, g3_sensor_geometry> known = {
        {5, {103, 52, 176, 88}}, {7, {70, 57, 128, 104}},  {9, {137, 40, 240, 70}},
        {19, {57, 46, 107, 86}}, {21, {120, 28, 210, 49}}, {29, {120, 25, 218, 53}}};
    // The range runs from negative types to far beyond the known ones, so the lookup must answer
    // -1 for each field there instead of reading outside its table.
    for (int type = -2; type < 160; ++type) {
        const g3_sensor_geometry g = g3_sensor_geometry_of(type);
        const auto it = known.find(type);
        const g3_sensor_geometry expected =
            it != known.end() ? it->second : g3_sensor_geometry{-1, -1, -1, -1};
        EXPECT_EQ(g.sensor_width, expected.sensor_width) << type;
        EXPECT_EQ(g.sensor_height, expected.sensor_height) << type;
        EXPECT_EQ(g.stretch_width, expected.stretch_width) << type;
        EXPECT_EQ(g.stretch_height, expected.stretch_height) << type;
    }
}

}  // namespace
