/*
 * Pins the option record that g3api_set_opt fills for each sensor type. A fill starts from common
 * defaults and then applies the changes of the type, so the tests compare the 84 leading words
 * with a default table plus a short list of differences. The pointers behind those words lie
 * outside that comparison and are checked by name. Further tests cover types built on other types,
 * fields that must equal one another, unknown types and refilling a used record.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "algorithm/api/g3_sensor_config.h"
#include "algorithm/nets/IMLAdapters.h"

namespace {

// The 84 words of the record after the defaults step, by field number (1-based).
const int32_t kDefaults[84] = {0,    16,   1000, 0,      3,   9,   1792, 1,   2,   0,     // 1-10
                               2,    0,    1,    0,      0,   0,   0,    648, 0,   512,   // 11-20
                               5,    8,    7,    11,     1,   0,   0,    0,   700, 1024,  // 21-30
                               115,  7,    8,    660,    660, 5,   -1,   24,  0,   100,   // 31-40
                               990,  0,    0,    0,      1,   0,   18,   2,   82,  1,     // 41-50
                               128,  1200, 420,  0,      0,   0,   0,    0,   0,   16,    // 51-60
                               28,   35,   10,   20,     5,   240, 0,    550, 75,  1,     // 61-70
                               20,   240,  735,  170000, 0,   0,   0,    0,   0,   3000,  // 71-80
                               1792, 0,    0,    0};                                      // 81-84

using Words = std::map<int, int32_t>;

// Copies only the 32-bit words at the front. The pointer members that follow are left out, so two
// records can compare equal here and still differ in their bound predictor.
std::vector<int32_t> wordsOf(const g3_option& r) {
    std::vector<int32_t> words(84);
    std::memcpy(words.data(), &r, sizeof(int32_t) * 84);
    return words;
}

// Keys are 1-based field numbers, as in the default table: {2, 15} changes words[1], the word at
// byte offset 4. Field 1 takes the sensor type, for unknown types as well.
std::vector<int32_t> defaultsWith(uint32_t type, const Words& changes) {
    std::vector<int32_t> words(kDefaults, kDefaults + 84);
    words[0] = static_cast<int32_t>(type);
    for (const auto& change : changes) {
        words[change.first - 1] = change.second;
    }
    return words;
}

g3_option filled(uint32_t type, int* result = nullptr) {
    g3_option r;
    // Starts from zeroed memory, so a word the fill fails to write shows up as 0 wherever a
    // different value is expected.
    std::memset(&r, 0, sizeof(r));
    const int code = g3api_set_opt(type, &r);
    if (result != nullptr) {
        *result = code;
    }
    return r;
}

TEST(AlgoOptionRecord, FieldOrderIsTheRecordLayout) {
    EXPECT_EQ(offsetof(g3_option, smooth_sigma), 4u * 1);
    // Offsets count from 0 and field numbers from 1, so word 28 is field 29, with a default of
    // 700.
    EXPECT_EQ(offsetof(g3_option, match_ratio), 4u * 28);
    EXPECT_EQ(offsetof(g3_option, policy_word5), 4u * 42);
    EXPECT_EQ(offsetof(g3_option, learn_threshold), 4u * 72);
    EXPECT_EQ(offsetof(g3_option, option_332), 4u * 83);
    EXPECT_EQ(offsetof(g3_option, descriptor_net_table), 4u * 84);
    // The 84 words end at byte 336. The last pointer lies 32 bytes further on, which is room for
    // four pointers of 8 bytes, so this layout holds for 64-bit builds.
    EXPECT_EQ(offsetof(g3_option, predictor_state), 4u * 84 + 32);
}

TEST(AlgoOptionRecord, SensorTypeNineteenFieldByField) {
    int code = -1;
    const g3_option r = filled(19, &code);
    EXPECT_EQ(code, 0);
    // Only the listed fields may differ from the defaults; an unexpected change in any other word
    // fails too. Fields 7 and 81 move together to 1920, as do 34 and 35 to 620.
    EXPECT_EQ(wordsOf(r), defaultsWith(19, {{2, 15},
                                            {7, 1920},
                                            {29, 720},
                                            {34, 620},
                                            {35, 620},
                                            {37, 7},
                                            {38, 26},
                                            {41, 930},
                                            {73, 670},
                                            {81, 1920}}));
    EXPECT_EQ(r.boundary_net, 0);
    EXPECT_EQ(r.descriptor_net_table, nullptr);
    EXPECT_EQ(r.predictor_table, nullptr);
    EXPECT_EQ(r.descriptor_adapter, nullptr);
    EXPECT_EQ(r.match_predictor, nullptr);
    EXPECT_EQ(r.predictor_state, nullptr);
}

TEST(AlgoOptionRecord, SensorTypeTwentyNineFieldByField) {
    int code = -1;
    const g3_option r = filled(29, &code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(
        wordsOf(r),
        defaultsWith(29, {{2, 13},    {3, 840},   {4, 2},    {7, 1860},  {16, 400},  {17, 900},
                          {19, 3},    {24, 9},    {29, 900}, {31, 112},  {32, 8},    {33, 9},
                          {34, 1000}, {35, 1000}, {36, 6},   {37, 7},    {38, 6},    {39, 1},
                          {41, 750},  {44, 4},    {50, 3},   {52, 1300}, {54, 620},  {57, 1},
                          {59, 2},    {63, 4},    {66, 600}, {71, 80},   {73, 1000}, {74, 280000},
                          {75, 8},    {79, 1},    {80, 800}, {81, 1860}, {82, 3},    {84, 50}}));
    // The predictor function is bound by the fill, while its table stays null: the two are set
    // independently.
    EXPECT_EQ(r.match_predictor, &IMLmatch_predict_DU528_50x10);
    EXPECT_EQ(r.descriptor_adapter, nullptr);
    EXPECT_EQ(r.predictor_table, nullptr);
    EXPECT_EQ(r.descriptor_net_table, nullptr);
    EXPECT_EQ(r.predictor_state, nullptr);
}

// An unknown type is an error, yet the record is still filled with usable defaults and carries the
// refused type in its first field. Callers therefore have to look at the code, not at the
// contents, to notice the refusal.
TEST(AlgoOptionRecord, UnknownTypesAnswerWithTheDefaults) {
    for (uint32_t type : {0u, 1u, 6u, 10u, 15u, 37u, 148u, 200u, 0xFFFFFFFFu}) {
        int code = 0;
        const g3_option r = filled(type, &code);
        EXPECT_EQ(code, -1002) << type;
        EXPECT_EQ(wordsOf(r), defaultsWith(type, {})) << type;
        EXPECT_EQ(r.match_predictor, nullptr);
    }
    // Two ids outside the table write one more field before they are refused.
    int code = 0;
    EXPECT_EQ(wordsOf(filled(149, &code)), defaultsWith(149, {{73, 660}, {78, 8}}));
    EXPECT_EQ(code, -1002);
    EXPECT_EQ(wordsOf(filled(157, &code)), defaultsWith(157, {{46, 10}}));
    EXPECT_EQ(code, -1002);
    // The missing record is reported with its own code, even for a type that is known.
    EXPECT_EQ(g3api_set_opt(19, nullptr), -1007);
}

// Each variant number is its base plus 128, for example 19 + 128 = 147. The expected record is the
// base as filled, with the type and the two listed values replaced, so any other difference
// between the two fails.
TEST(AlgoOptionRecord, VariantRowsTakeTheirBaseWithOwnLearningAndPairFloor) {
    const struct {
        uint32_t variant, base;
        int32_t learn, floor;
    } rows[] = {{135, 7, 620, 8},  {136, 8, 660, 40},  {137, 9, 660, 20},
                {147, 19, 620, 8}, {153, 25, 580, 16}, {154, 26, 550, 20}};
    for (const auto& row : rows) {
        int code = -1;
        const g3_option v = filled(row.variant, &code);
        EXPECT_EQ(code, 0) << row.variant;
        g3_option expected = filled(row.base);
        expected.sensor_type = static_cast<int32_t>(row.variant);
        expected.learn_threshold = row.learn;
        expected.pair_score_floor = row.floor;
        EXPECT_EQ(wordsOf(v), wordsOf(expected)) << row.variant;
        // The learning threshold of a variant equals its match threshold. Type 147 has 620 for
        // both, whereas its base 19 learns at 670.
        EXPECT_EQ(v.learn_threshold, v.match_threshold) << row.variant;
    }
}

TEST(AlgoOptionRecord, RowsBuiltOnOtherRows) {
    // 14 is 7 with the default learning threshold; 24 is 21; 36 is 35 with its own.
    g3_option fourteen = filled(14);
    g3_option seven = filled(7);
    EXPECT_EQ(fourteen.learn_threshold, 735);
    // Levels the two fields that are meant to differ, so that the comparison covers all the
    // remaining words.
    fourteen.learn_threshold = seven.learn_threshold;
    fourteen.sensor_type = 7;
    EXPECT_EQ(wordsOf(fourteen), wordsOf(seven));

    g3_option twentyFour = filled(24);
    twentyFour.sensor_type = 21;
    EXPECT_EQ(wordsOf(twentyFour), wordsOf(filled(21)));
    // Checked separately because the word comparison does not reach the pointers.
    EXPECT_EQ(twentyFour.match_predictor, &IMLmatch_predict_ET523_55x10);

    const g3_option z = filled(36);
    EXPECT_EQ(z.scale, 1328);
    EXPECT_EQ(z.boundary_net, 55);
    EXPECT_EQ(z.match_max_distance, 43);
    EXPECT_EQ(z.predictor_mode, 1);
    EXPECT_EQ(z.border_margin, 9);
    EXPECT_EQ(z.enrol_capacity, 15);
    EXPECT_EQ(z.match_predictor, &IMLmatch_predict_ZU617_42x9);

    const g3_option twenty = filled(20);
    EXPECT_EQ(twenty.keep_image, 0);
    EXPECT_EQ(twenty.legacy_switch, 0);
    EXPECT_EQ(twenty.scale, 1127);
    EXPECT_EQ(twenty.match_max_distance, 127);
}

TEST(AlgoOptionRecord, DerivedFieldsFollowTheirSourcesForEveryKnownType) {
    for (uint32_t type = 0; type < 300; ++type) {
        int code = 0;
        const g3_option r = filled(type, &code);
        // Numbers without a row of their own are skipped, so the range can be scanned without
        // listing the known types.
        if (code != 0) {
            continue;
        }
        // The base and saved fields are copies of the final values. A type that changes the
        // threshold, scale or boundary setting after the copy was taken would fail here.
        EXPECT_EQ(r.base_match_threshold, r.match_threshold) << type;
        EXPECT_EQ(r.saved_scale, r.scale) << type;
        EXPECT_EQ(r.saved_boundary_net, r.boundary_net) << type;
        EXPECT_EQ(r.descriptor_adapter != nullptr, type == 36) << type;
    }
    const g3_option thirty = filled(30);
    // The descriptor switch alone does not imply an adapter: type 30 turns it on and still has
    // none, and only type 36 gets one.
    EXPECT_EQ(thirty.ml_descriptor, 1);
    EXPECT_EQ(thirty.descriptor_adapter, nullptr);
    EXPECT_EQ(filled(33).template_size_limit, 1200000);
}

TEST(AlgoOptionRecord, PredictorBindingByType) {
    const std::map<uint32_t, g3_match_predictor_fn> bound = {
        {21, IMLmatch_predict_ET523_55x10},   {22, IMLmatch_predict_ET525_17x17_dist486},
        {23, IMLmatch_predict_VA616_45x8},    {24, IMLmatch_predict_ET523_55x10},
        {28, IMLmatch_predict_ET525_dist486}, {29, IMLmatch_predict_DU528_50x10},
        {35, IMLmatch_predict_ZU617_42x9},    {36, IMLmatch_predict_ZU617_42x9}};
    for (uint32_t type = 0; type < 300; ++type) {
        const auto it = bound.find(type);
        // Every type missing from the map must have no predictor, which includes unknown numbers
        // and the variants such as 153.
        EXPECT_EQ(filled(type).match_predictor, it != bound.end() ? it->second : nullptr) << type;
    }
}

TEST(AlgoOptionRecord, RefillingForAnotherTypeLeavesNothingBehind) {
    g3_option r;
    std::memset(&r, 0, sizeof(r));
    ASSERT_EQ(g3api_set_opt(29, &r), 0);
    // Any non-null address will do as a leftover; the second fill has to clear it.
    r.predictor_table = &r;
    ASSERT_EQ(g3api_set_opt(19, &r), 0);
    EXPECT_EQ(r.match_predictor, nullptr);
    EXPECT_EQ(r.predictor_table, nullptr);
    // The record was not zeroed between the fills, so equality with a fresh one shows that no word
    // of type 29 survived.
    EXPECT_EQ(wordsOf(r), wordsOf(filled(19)));
}

TEST(AlgoOptionRecord, AllocatedRecordHoldsTheDefaults) {
    // The deleter frees the record even when an assertion leaves the test early.
    std::unique_ptr<g3_option, void (*)(g3_option*)> r(g3_alloc_option(), g3_free_option);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(wordsOf(*r), defaultsWith(0, {}));
    EXPECT_EQ(r->match_predictor, nullptr);
    // Freeing a null record must be harmless.
    g3_free_option(nullptr);
}

}  // namespace
