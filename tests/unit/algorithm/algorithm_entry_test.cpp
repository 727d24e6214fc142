/*
 * Exercises the module's entry points from initialisation through enrolment and verification,
 * checking results together with the shared state word, option record and template store. The
 * fixture leaves the module ready for sensor type 19, and the tests that shut it down start it
 * again for that type before they end. One test walks the whole path, from sixteen touches to a
 * stored template and its verification. The last tests need no session and cover the accuracy
 * thresholds, which are plain globals.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "algorithm/api/g3api_enroll.h"
#include "algorithm/nets/ml_match_predictors.h"
#include "algorithm/weights/ml_weight_tables.h"
#include "unit/algorithm/session_test_util.h"

namespace {

using session_util::Bytes;
using session_util::enrolStep;
using session_util::touchOf;
using session_util::Verification;
using session_util::verifyTemplateOf;

// g3api_load_table takes its length in bytes, so the number of values is multiplied by the size of
// one.
constexpr size_t kPredictorBytes = WGT_IMAGE_MATCH_PREDICT_values * sizeof(int32_t);

const int32_t kEntryStates[] = {G3_API_UNINITIALISED, G3_API_READY, G3_API_ENROLLING,
                                G3_API_ENROLLED, G3_API_VERIFYING};

class AlgoEntryPoints : public session_util::SessionTest {};

// Every guarded entry point, called in every state it refuses, answers -1022 (or
// null) and leaves the state, the session and the loaded templates as they were.
TEST_F(AlgoEntryPoints, EveryGuardedCallInEveryStateItRefuses) {
    // A genuine context and touch are used so that a refusal comes from the state, not from a bad
    // argument.
    void* context = openEnrolment();
    Bytes touch = touchOf(1, 0);
    unsigned char dummy[32] = {};
    // The 32 zero bytes are no real template. They serve because the state is checked before the
    // record is read, and in_use staying 0 below confirms that nothing was loaded.
    unsigned char* templates[] = {dummy};
    int32_t sizes[] = {sizeof(dummy)};
    _verify_init_ load_record{templates, sizes, 1};
    Verification v(Bytes(16, 0x44));
    int percentage = 0;
    int coverage = 0;
    struct Row {
        std::string name;
        // States listed here are skipped by the loop: in them the call would really run, and
        // enroll_uninit, for one, would end the session the later rows still use.
        std::set<int32_t> allowed;
        std::function<int()> call;
    };
    // Calls that return a pointer report a refusal as null; this turns null into -1022 so that one
    // comparison serves all rows.
    const auto refusedAsNull = [](const void* pointer) { return pointer == nullptr ? -1022 : 0; };
    const std::vector<Row> rows = {
        {"algorithm_initialization_by_sensor",
         {G3_API_UNINITIALISED},
         [&] { return algorithm_initialization_by_sensor(dummy, 64, 19, 0); }},
        {"enroll_init", {G3_API_READY}, [&] { return refusedAsNull(enroll_init()); }},
        {"set_enroll_context",
         {G3_API_ENROLLING},
         [&] { return set_enroll_context(context, 1215, 5); }},
        {"enroll_ex", {G3_API_ENROLLING}, [&] { return enrolStep(context, touch, &percentage); }},
        {"enroll",
         {G3_API_ENROLLING},
         [&] {
             return enroll(touch.data(), session_util::kWidth, session_util::kHeight, context,
                           &percentage, &coverage);
         }},
        {"get_enroll_template",
         {G3_API_ENROLLED},
         [&] {
             // Starts at 5 so that the refusal has to write 0. If the length is left alone, the
             // row returns 0 and fails the comparison with G3_ERR_STATE.
             int length = 5;
             const void* t = get_enroll_template(context, &length);
             return length == 0 ? refusedAsNull(t) : 0;
         }},
        {"enroll_uninit",
         {G3_API_ENROLLING, G3_API_ENROLLED},
         [&] { return enroll_uninit(context); }},
        {"enroll_practice",
         {G3_API_ENROLLED},
         [&] {
             return enroll_practice(touch.data(), session_util::kWidth, session_util::kHeight,
                                    context, nullptr, &coverage);
         }},
        {"verify_init", {G3_API_READY}, [&] { return verify_init(&load_record); }},
        {"verify", {G3_API_VERIFYING}, [&] { return verify(&v.info); }},
        {"verify_uninit", {G3_API_VERIFYING}, [&] { return verify_uninit(); }},
    };
    g3_enroll_context* ctx = static_cast<g3_enroll_context*>(context);
    g3_option* const option = g_opt;
    for (const Row& row : rows) {
        for (int32_t state : kEntryStates) {
            if (row.allowed.count(state) != 0) {
                continue;
            }
            // The state word is written directly, so each state is tried without the calls that
            // normally lead to it.
            g_g3_algo_api_state = state;
            const int32_t capacity = g_opt->enrol_capacity;
            EXPECT_EQ(row.call(), G3_ERR_STATE) << row.name << " in " << state;
            EXPECT_EQ(g_g3_algo_api_state, state) << row.name;
            // An unchanged count shows that no touch was taken, even where the call was given a
            // valid image.
            EXPECT_EQ(ctx->remaining, session_util::kTouchesPerTemplate) << row.name;
            EXPECT_EQ(g_opt, option) << row.name;
            EXPECT_EQ(g_opt->enrol_capacity, capacity) << row.name;
            EXPECT_EQ(g_g3_enroll_db.in_use, 0) << row.name;
            EXPECT_EQ(v.info.matched_index, -1) << row.name;
        }
    }
    // The last row leaves the word at G3_API_ENROLLED. The enrolment opened above is still
    // running, so the word is set back to match it.
    g_g3_algo_api_state = G3_API_ENROLLING;
}

TEST_F(AlgoEntryPoints, AContextThatIsNoneOrNullIsRefusedBeforeAnythingChanges) {
    openEnrolment();
    // A zeroed context with only two magic bytes filled in: it is not null, so it passes the null
    // check and has to be refused by its contents with G3_ERR_MALFORMED.
    g3_enroll_context forged{};
    forged.magic[0] = 'R';
    forged.magic[1] = 'X';
    int value = 0;
    int percentage = 0;
    int coverage = 0;
    Bytes touch = touchOf(1, 0);
    EXPECT_EQ(set_enroll_context(&forged, 1215, 3), G3_ERR_MALFORMED);
    EXPECT_EQ(get_enroll_context(&forged, 1215, &value), G3_ERR_MALFORMED);
    EXPECT_EQ(enrolStep(&forged, touch, &percentage), G3_ERR_MALFORMED);
    EXPECT_EQ(enroll_uninit(&forged), G3_ERR_MALFORMED);
    EXPECT_EQ(set_enroll_context(nullptr, 1215, 3), G3_ERR_NULL);
    EXPECT_EQ(enroll_uninit(nullptr), G3_ERR_NULL);
    EXPECT_EQ(enrolStep(nullptr, touch, &percentage), G3_ERR_NULL);
    // Here the context is genuine and null pointers stand among the other arguments, which gives
    // G3_ERR_NULL instead.
    EXPECT_EQ(enroll_ex(touch.data(), session_util::kWidth, session_util::kHeight, context_,
                        nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, &coverage),
              G3_ERR_NULL);
    EXPECT_EQ(enroll(nullptr, session_util::kWidth, session_util::kHeight, context_, &percentage,
                     &coverage),
              G3_ERR_NULL);
    EXPECT_EQ(verify_init(nullptr), G3_ERR_NULL);
    // After all these refusals the session is still open and has all sixteen touches to go.
    EXPECT_EQ(g_g3_algo_api_state, G3_API_ENROLLING);
    EXPECT_EQ(static_cast<g3_enroll_context*>(context_)->remaining, 16);
}

TEST_F(AlgoEntryPoints, ASecondInitialisationChangesNothing) {
    g3_option* const option = g_opt;
    const int32_t width = g_sensor_width;
    // A marker that a real initialisation would overwrite. The refused call also names type 29,
    // whose width is 120 against 57 for type 19, so a partial start would show in g_sensor_width.
    g_learning_policy[0] = 777;
    unsigned char decision[64] = {};
    EXPECT_EQ(algorithm_initialization_by_sensor(decision, 64, 29, 0), G3_ERR_STATE);
    EXPECT_EQ(g_g3_algo_api_state, G3_API_READY);
    EXPECT_EQ(g_opt, option);
    EXPECT_EQ(g_opt->sensor_type, 19);
    EXPECT_EQ(g_learning_policy[0], 777);
    EXPECT_EQ(g_sensor_width, width);
}

TEST_F(AlgoEntryPoints, UninitialisationInAnyStateWritesTheDecisionDataBack) {
    for (int32_t state : kEntryStates) {
        g_g3_algo_api_state = state;
        g_learning_policy[0] = 701;
        // Slots 0 and 4 are swapped against the initial order 0, 1, 2, 3, 4, so default values
        // cannot pass for restored ones.
        g_match_index_array[0] = 4;
        g_match_index_array[4] = 0;
        unsigned char decision[64];
        std::memset(decision, 0xA5, sizeof(decision));
        algorithm_uninitialization(decision, 64);
        EXPECT_EQ(g_g3_algo_api_state, G3_API_UNINITIALISED);
        EXPECT_EQ(g_opt, nullptr);
        // Cleared between the two calls, so 701 can only return through the decision buffer. The
        // initialisation that follows also gives the next round an option record to release.
        g_learning_policy[0] = 0;
        ASSERT_EQ(algorithm_initialization_by_sensor(decision, 64, 19, 0), G3_OK) << state;
        EXPECT_EQ(g_learning_policy[0], 701) << state;
        EXPECT_EQ(g_match_index_array[0], 4) << state;
        EXPECT_EQ(g_match_index_array[4], 0) << state;
    }
}

TEST_F(AlgoEntryPoints, AShortDecisionBufferTakesOnlyItsLength) {
    unsigned char decision[64];
    std::memset(decision, 0xA5, sizeof(decision));
    // With a length of 10 the last byte written is index 9; index 10 must keep its 0xA5 although
    // the array is longer.
    algorithm_uninitialization(decision, 10);
    EXPECT_NE(decision[9], 0xA5);
    EXPECT_EQ(decision[10], 0xA5);
    ASSERT_EQ(algorithm_initialization_by_sensor(nullptr, 64, 19, 0), G3_OK);
    EXPECT_EQ(g_learning_policy[0], g_opt->match_threshold);  // nothing to read: defaults
}

TEST_F(AlgoEntryPoints, WeightTablesAreHandedOverByIdentifier) {
    EXPECT_EQ(g3api_load_table(2101, nullptr, kPredictorBytes), G3_ERR_OUTPUT);
    EXPECT_EQ(g3api_load_table(2101, WGT_IMAGE_MATCH_PREDICT, kPredictorBytes), G3_OK);
    // The option record holds the caller's own pointer, not a copy, so a table must stay alive for
    // as long as it is set.
    EXPECT_EQ(g_opt->predictor_table, WGT_IMAGE_MATCH_PREDICT);
    const int other = 5;
    // Another identifier is accepted with G3_OK but must not replace the predictor table.
    EXPECT_EQ(g3api_load_table(2100, &other, sizeof other), G3_OK);
    EXPECT_EQ(g_opt->predictor_table, WGT_IMAGE_MATCH_PREDICT);
}

// A predictor table is taken only when it holds every value the network of the
// sensor type reads; a type without a predictor reads none.
TEST_F(AlgoEntryPoints, APredictorTableShorterThanTheSensorTypesNetworkIsRefused) {
    // The size comes from the network's own weight count, so the limit tested follows the network
    // if its layers change.
    const size_t va616 = static_cast<size_t>(kPredictVA616.weights()) * sizeof(int32_t);
    const std::vector<unsigned char> va616_table(va616);
    struct Case {
        int type;
        const void* table;
        size_t length;
        int result;
    };
    // Each accepted length is paired with one just below it: one byte less for type 29, one value
    // less for type 23. Type 19 reads no predictor, so even a length of 0 passes.
    const Case cases[] = {
        {29, WGT_IMAGE_MATCH_PREDICT, kPredictorBytes, G3_OK},
        {29, WGT_IMAGE_MATCH_PREDICT, kPredictorBytes - 1, G3_ERR_LENGTH},
        {23, va616_table.data(), va616, G3_OK},
        {23, va616_table.data(), va616 - 4, G3_ERR_LENGTH},
        {19, WGT_IMAGE_MATCH_PREDICT, 0, G3_OK},
    };
    unsigned char decision[64] = {};
    for (const Case& c : cases) {
        // A fresh start for each case leaves predictor_table null, so after a refusal null shows
        // that the short table was not kept.
        algorithm_uninitialization(decision, 64);
        ASSERT_EQ(algorithm_initialization_by_sensor(decision, 64, c.type, 0), G3_OK);
        EXPECT_EQ(g3api_load_table(2101, c.table, c.length), c.result) << c.type << " " << c.length;
        EXPECT_EQ(g_opt->predictor_table, c.result == G3_OK ? c.table : nullptr) << c.type;
    }
}

TEST_F(AlgoEntryPoints, TheSensorTypeSetsTheGeometryAndTheOptionRecord) {
    struct Case {
        int type;
        int result;
        // In the order sensor width, sensor height, stretched width, stretched height. Type 3
        // starts although its geometry is -1 throughout, so G3_OK does not promise usable sizes.
        int32_t geometry[4];
    };
    const Case cases[] = {
        {29, G3_OK, {120, 25, 218, 53}},
        {3, G3_OK, {-1, -1, -1, -1}},
        {33, G3_ERR_TEMPLATE_LIMIT, {-1, -1, -1, -1}},  // its templates would not fit
    };
    for (const Case& c : cases) {
        unsigned char decision[64];
        algorithm_uninitialization(decision, 64);
        EXPECT_EQ(algorithm_initialization_by_sensor(decision, 64, c.type, 0), c.result);
        const int32_t geometry[] = {g_sensor_width, g_sensor_height, g_stretch_width,
                                    g_stretch_height};
        EXPECT_TRUE(std::equal(geometry, geometry + 4, c.geometry)) << c.type;
        EXPECT_EQ(g_g3_algo_api_state, c.result == G3_OK ? G3_API_READY : G3_API_UNINITIALISED);
        EXPECT_EQ(g_opt != nullptr, c.result == G3_OK) << c.type;
        // A failed start leaves the module uninitialised with g_opt null, so type 19 is started to
        // give the next round or the teardown a running module.
        if (c.result != G3_OK) {
            ASSERT_EQ(algorithm_initialization_by_sensor(decision, 64, 19, 0), G3_OK);
        }
    }
}

// The road of the module API: start, hand over the predictor table, enrol sixteen
// touches, store the template, stop; then for each touch start, load the stored
// template, extract, verify, end.
TEST_F(AlgoEntryPoints, AFingerEnrolledFromSixteenTouchesVerifiesAndOthersDoNot) {
    ASSERT_EQ(g3api_load_table(2101, WGT_IMAGE_MATCH_PREDICT, kPredictorBytes), G3_OK);
    void* context = openEnrolment();
    int result = G3_ENROLL_MORE;
    int images = 0;
    // The limit of 24 ends the loop if enrolment never completes. Redundant touches are counted in
    // images too, so the expected 16 means completion came exactly at the sixteenth step.
    for (uint64_t t = 0; result != G3_ENROLL_COMPLETE && t < 24; ++t) {
        Bytes touch = touchOf(1, t);
        int percentage = 0;
        result = enrolStep(context, touch, &percentage);
        ASSERT_TRUE(result == G3_ENROLL_MORE || result == G3_ENROLL_REDUNDANT ||
                    result == G3_ENROLL_COMPLETE)
            << result;
        ++images;
    }
    ASSERT_EQ(result, G3_ENROLL_COMPLETE);
    EXPECT_EQ(images, 16);
    int length = 0;
    const unsigned char* packed = get_enroll_template(context, &length);
    ASSERT_NE(packed, nullptr);
    // The template is read through a pointer the module handed out, so it is copied while the
    // session is still open.
    Bytes stored(packed, packed + length);
    closeEnrolment();
    unsigned char decision[64];
    algorithm_uninitialization(decision, 64);

    // One complete cycle per touch, as if the module had been restarted in between. A new start
    // makes a new option record, so the predictor table has to be handed over again before
    // verifying.
    const auto verifies = [&](uint64_t finger, uint64_t touch) {
        EXPECT_EQ(algorithm_initialization_by_sensor(decision, 64, 19, 0), G3_OK);
        EXPECT_EQ(g3api_load_table(2101, WGT_IMAGE_MATCH_PREDICT, kPredictorBytes), G3_OK);
        EXPECT_EQ(load({&stored}), G3_OK);
        Verification v(verifyTemplateOf(touchOf(finger, touch)));
        const int verdict = verify(&v.info);
        EXPECT_EQ(verify_uninit(), G3_OK);
        // A match may return a template improved by the new touch. It replaces the stored one, cut
        // to the reported length, so later touches are compared with the updated template.
        if (verdict == G3_OK && v.info.template_updated == 1) {
            stored.assign(v.updated.begin(), v.updated.begin() + v.info.updated_template_length);
        }
        algorithm_uninitialization(decision, 64);
        return verdict;
    };
    // Enrolment used touch numbers below 24, so these are images the template has not seen.
    for (uint64_t t : {40, 41, 42}) {
        EXPECT_EQ(verifies(1, t), G3_OK) << "touch " << t;
    }
    for (uint64_t finger : {2, 3}) {
        EXPECT_EQ(verifies(finger, 0), G3_NO_MATCH) << "finger " << finger;
    }
    ASSERT_EQ(algorithm_initialization_by_sensor(decision, 64, 19, 0), G3_OK);
}

class AlgoAccuracyLevels : public ::testing::Test {
  protected:
    // The values are written directly because set_accuracy_level() does nothing when the level is
    // already current: with level 1 in force it would leave a changed threshold as it is.
    void TearDown() override {
        g_accuracy_level = 1;
        g_accuracy_lower_threshold = 46;
        g_accuracy_match_threshold = 47;
        g_accuracy_upper_threshold = 79;
    }
};

TEST_F(AlgoAccuracyLevels, ALevelSetsItsThresholdsAndAnUnknownOneTheDefault) {
    EXPECT_EQ(set_accuracy_level(2), 0);
    EXPECT_EQ(g_accuracy_level, 2);
    EXPECT_EQ(g_accuracy_lower_threshold, 56);
    EXPECT_EQ(g_accuracy_match_threshold, 56);
    EXPECT_EQ(g_accuracy_upper_threshold, 86);
    // A value no level sets here; it survives only if repeating the current level skips the
    // assignment.
    g_accuracy_lower_threshold = 1;
    EXPECT_EQ(set_accuracy_level(2), 0);  // the current level: nothing
    EXPECT_EQ(g_accuracy_lower_threshold, 1);
    // An unknown level falls back to level 1 and still returns 0, so the result does not tell a
    // caller that the level was replaced.
    EXPECT_EQ(set_accuracy_level(9), 0);
    EXPECT_EQ(g_accuracy_level, 1);
    EXPECT_EQ(g_accuracy_lower_threshold, 46);
    EXPECT_EQ(g_accuracy_upper_threshold, 79);
    // The limit is strict: 45 is below the lower threshold of 46, while 46 itself is not.
    EXPECT_TRUE(IsUnderAttack(45));
    EXPECT_FALSE(IsUnderAttack(46));
    // Both arguments must pass. The second has to be below 47, so 46 passes and 47 fails; for the
    // first, 65 and 100 pass while 64 and 151 fail.
    EXPECT_TRUE(can_learning(100, 46));
    EXPECT_FALSE(can_learning(100, 47));
    EXPECT_FALSE(can_learning(151, 46));
    EXPECT_FALSE(can_learning(64, 46));
    EXPECT_TRUE(can_learning(65, 46));
}

TEST_F(AlgoAccuracyLevels, TheLowerThresholdFollowsTheScoresByBoundedSteps) {
    struct Case {
        int x;
        int y;
        int flag;
        int threshold;
        int remainder;
        int flag_after;
    };
    // Worked by hand from the rule with the level-1 thresholds 46 and 79.
    const Case cases[] = {
        {60, 40, 1, 62, -4, 0},   // falling below the lower threshold: step -2
        {60, 50, 1, 59, -10, 1},  // falling above it: step at least 1
        {60, 100, 1, 55, 0, 1},   // rising again: step 5
        {60, 100, 0, 58, 8, 1},   // rising first: step 2
        {47, 80, 0, 46, 1, 1},    // below the lower threshold: kept
        {90, 95, 0, 79, 5, 1},    // above the upper one: capped
    };
    for (const Case& c : cases) {
        // dyth() writes the new flag through the pointer, so it works on a copy of the constant
        // row. The flag ends at 0 only where y lies below 46.
        int flag = c.flag;
        const dyth_result r = dyth(c.x, c.y, &flag);
        EXPECT_EQ(r.threshold, c.threshold) << c.x << " " << c.y;
        EXPECT_EQ(r.remainder, c.remainder) << c.x << " " << c.y;
        EXPECT_EQ(flag, c.flag_after) << c.x << " " << c.y;
    }
}

}  // namespace
