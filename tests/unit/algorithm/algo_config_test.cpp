/*
 * Drives the numbered configuration settings, the version text and the feature switches, and
 * compares what the calls return with what they leave in shared globals. A typical test starts one
 * sensor type, which provides the option record behind g_opt, sets a value by id, then looks for
 * it through the getter and in g_opt or g_learning_policy. The globals outlive a test, so whatever
 * a test changes there has to be put back for the next one.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "algorithm/api/RoroAlgorithmAPI.h"
#include "algorithm/api/RoroAlgorithmAPI_further.h"
#include "algorithm/api/g3api_config.h"
#include "algorithm/api/g3api_state.h"
#include "algorithm/api/g3api_verify.h"
#include "algorithm/platform/g3_result.h"
#include "tests/unit/algorithm/sensor_started_util.h"

namespace {

// The algorithm started for a sensor type; the flags it shares put back after.
class AlgoConfigTest : public SensorStartedTest {
  protected:
    // stop() also runs here after tests that already stopped or never started, so it has to
    // tolerate both. The value 80 is the one api_state_test.cpp expects g_init_max_enroll to start
    // with.
    void TearDown() override {
        stop();
        g_fixed_pattern_enable = 0;
        g_verify_queue_alloc = 0;
        g_verify_queue_enable = 0;
        g_finger_on_state = 0;
        g_init_max_enroll = 80;
    }
};

// Reads up to the first zero byte, so a field must be zero-terminated within its G3_VERSION_FIELD
// bytes for the comparison to work.
std::string field(const unsigned char* text, int index) {
    return std::string(reinterpret_cast<const char*>(text) + index * G3_VERSION_FIELD);
}

TEST_F(AlgoConfigTest, VersionTextNamesTheSensorOrUnknown) {
    const struct {
        int type;
        const char* first;
    } cases[] = {{29, "DU528_1.7.21_R15.2"},
                 {23, "VA616_1.7.21_R15.2"},
                 {35, "Unknow_1.7.21_R15.2"},
                 {19, "RA520_1.7.21_R15.2"}};
    for (const auto& c : cases) {
        start(c.type);
        // Four spare bytes follow the text; the first must still hold 0xAA after the call, which
        // catches a write running one byte over.
        unsigned char out[G3_VERSION_TEXT + 4];
        std::memset(out, 0xAA, sizeof out);
        EXPECT_EQ(g3api_algorithm_do_other(G3_COMMAND_VERSION, nullptr, 0, out, G3_VERSION_TEXT),
                  G3_OK);
        EXPECT_EQ(field(out, 0), c.first);
        EXPECT_EQ(field(out, 1), "1.6.2.29");
        EXPECT_EQ(field(out, 2), "1.0.2.31");
        EXPECT_EQ(out[G3_VERSION_TEXT], 0xAA) << "nothing past the text";
        stop();
    }
}

TEST_F(AlgoConfigTest, VersionTextRefusesAShortOutput) {
    start(29);
    // One byte too few, and zeroed so that out[0] shows the text was not begun before the refusal.
    unsigned char out[G3_VERSION_TEXT - 1] = {};
    EXPECT_EQ(g3api_algorithm_do_other(G3_COMMAND_VERSION, nullptr, 0, out, sizeof out),
              G3_ERR_OUTPUT);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(g3api_algorithm_do_other(G3_COMMAND_VERSION, nullptr, 0, nullptr, 90), G3_ERR_NULL);
}

TEST_F(AlgoConfigTest, FixedPatternAndQueueSwitches) {
    start(29);
    const unsigned char on = 1;
    const unsigned char off = 0;
    // Switching the fixed pattern on also permits the verify queue, while the queue command
    // changes g_verify_queue_alloc alone.
    EXPECT_EQ(algorithm_do_other(G3_COMMAND_FIXED_PATTERN, &on, 1, nullptr, 0), G3_OK);
    EXPECT_EQ(g_fixed_pattern_enable, 1);
    EXPECT_EQ(g_verify_queue_alloc, 1);
    EXPECT_EQ(algorithm_do_other(G3_COMMAND_VERIFY_QUEUE, &off, 1, nullptr, 0), G3_OK);
    EXPECT_EQ(g_fixed_pattern_enable, 1);
    EXPECT_EQ(g_verify_queue_alloc, 0);
    // Missing data and zero length give different errors, and neither applies the value. An
    // unknown command such as 777 is answered with G3_OK.
    EXPECT_EQ(algorithm_do_other(G3_COMMAND_VERIFY_QUEUE, nullptr, 1, nullptr, 0), G3_ERR_NULL);
    EXPECT_EQ(algorithm_do_other(G3_COMMAND_VERIFY_QUEUE, &on, 0, nullptr, 0), G3_ERR_OUTPUT);
    EXPECT_EQ(g_verify_queue_alloc, 0);
    EXPECT_EQ(algorithm_do_other(777, nullptr, 0, nullptr, 0), G3_OK);
}

TEST_F(AlgoConfigTest, IdsSetAndGetTheirValues) {
    start(19);
    // Id 2002 keeps 16 bits: 70000 - 65536 = 4464. The values -5 and 300 come back whole, so ids
    // 2003 and 2004 are not narrowed to an unsigned 16-bit value or a byte.
    const struct {
        int id;
        int value;
        int read_back;
    } cases[] = {
        {2000, 3, 3}, {2001, 40, 40}, {2002, 70000, 4464}, {2003, -5, -5}, {2004, 300, 300}};
    for (const auto& c : cases) {
        EXPECT_EQ(set_algo_config(c.id, c.value), G3_OK) << c.id;
        int value = 0;
        EXPECT_EQ(g3api_get_algo_config(c.id, &value), G3_OK) << c.id;
        EXPECT_EQ(value, c.read_back) << c.id;
    }
    EXPECT_EQ(g_opt->keep_image, 3);
    EXPECT_EQ(g_init_max_enroll, 40);
    // One set of id 2002 reaches four places; the matching and learning thresholds must stay equal
    // to their policy slots.
    EXPECT_EQ(g_learning_policy[0], 4464);
    EXPECT_EQ(g_learning_policy[4], 4464);
    EXPECT_EQ(g_opt->match_threshold, 4464);
    EXPECT_EQ(g_opt->learn_threshold, 4464);
    EXPECT_EQ(g_opt->algo_config_2003, -5);
    EXPECT_EQ(g_opt->enrol_match_score, 300);
}

TEST_F(AlgoConfigTest, UnknownIdsAreRefused) {
    start(19);
    // The marker must survive a refused read: on an error the output is left unwritten.
    int value = 1234;
    EXPECT_EQ(g3api_get_algo_config(1999, &value), G3_ERR_PARAMETER);
    EXPECT_EQ(value, 1234);
    EXPECT_EQ(g3api_set_algo_config(2006, 1), G3_ERR_PARAMETER);
    EXPECT_EQ(g3api_get_algo_config(2000, nullptr), G3_ERR_NULL);
}

TEST_F(AlgoConfigTest, WithoutInitialisationNothingIsTouched) {
    int value = 7;
    EXPECT_EQ(g3api_set_algo_config(2000, 1), G3_ERR_NULL);
    EXPECT_EQ(g3api_get_algo_config(2000, &value), G3_ERR_NULL);
    EXPECT_EQ(value, 7);
}

// With a match_mode of 0 or more, threshold is the absolute value expected; with -1 it is an
// offset added to the type's predict_upper.
struct LevelCase {
    int type;
    int level;
    int threshold;
    int match_mode;  // -1: the type's own is kept
    int queue;       // -1: left alone
};

TEST_F(AlgoConfigTest, SecurityLevelsByType) {
    const LevelCase cases[] = {
        {29, 0, 800, 4, 1},   {29, 1, 900, 4, 1},  {29, 2, 1000, 3, 1},   {29, 3, 1100, 5, 0},
        {29, 4, 1300, 5, 0},  {29, 5, 1800, 5, 0}, {23, 0, 500, 4, 1},    {23, 2, 700, 3, 1},
        {23, 3, 800, 5, 0},   {23, 5, 1500, 5, 0}, {19, 0, -200, -1, -1}, {19, 2, 0, -1, -1},
        {19, 5, 400, -1, -1},
    };
    for (const LevelCase& c : cases) {
        start(c.type);
        g_verify_queue_alloc = 1;
        // Preset to the opposite of the expected value, so only a real write passes; for -1 it
        // starts at 1 and must stay 1.
        g_verify_queue_enable = c.queue == 1 ? 0 : 1;
        const int upper = g_opt->predict_upper;
        const int own_mode = g_opt->predictor_mode;
        EXPECT_EQ(set_algo_config(2005, c.level), G3_OK);
        // The sum is cut to 16 bits, so a negative one wraps: an upper of 100 with offset -200
        // would give 65436.
        const int expected =
            c.match_mode == -1 ? static_cast<uint16_t>(upper + c.threshold) : c.threshold;
        EXPECT_EQ(g_learning_policy[0], expected) << c.type << " " << c.level;
        EXPECT_EQ(g_learning_policy[4], expected);
        EXPECT_EQ(g_opt->match_threshold, expected);
        EXPECT_EQ(g_opt->learn_threshold, expected);
        EXPECT_EQ(g_learning_policy[1], c.level);
        EXPECT_EQ(g_opt->security_level_set, 1);
        EXPECT_EQ(g_opt->predictor_mode, c.match_mode == -1 ? own_mode : c.match_mode);
        EXPECT_EQ(g_verify_queue_enable, c.queue == -1 ? 1 : c.queue);
        stop();
    }
}

TEST_F(AlgoConfigTest, QueueLeftAloneWithoutPermission) {
    start(29);
    // The table above expects level 0 of type 29 to switch the queue on; without
    // g_verify_queue_alloc only the threshold and mode follow.
    g_verify_queue_alloc = 0;
    g_verify_queue_enable = 0;
    EXPECT_EQ(set_algo_config(2005, 0), G3_OK);
    EXPECT_EQ(g_opt->match_threshold, 800);
    EXPECT_EQ(g_opt->predictor_mode, 4);
    EXPECT_EQ(g_verify_queue_enable, 0);
}

TEST_F(AlgoConfigTest, RefusedLevelStillRecordsItself) {
    start(29);
    const int threshold = g_opt->match_threshold;
    // Level and set flag are stored even though 6 is refused, so reading id 2005 does not prove
    // that the level is in force.
    EXPECT_EQ(set_algo_config(2005, 6), G3_ERR_PARAMETER);
    EXPECT_EQ(g_learning_policy[1], 6);
    EXPECT_EQ(g_opt->security_level_set, 1);
    EXPECT_EQ(g_opt->match_threshold, threshold);
    int value = 0;
    EXPECT_EQ(g3api_get_algo_config(2005, &value), G3_OK);
    EXPECT_EQ(value, 6);
}

TEST_F(AlgoConfigTest, FingerOnKeepsTheLowByte) {
    // 0x1203 & 0xFF is 3; the upper byte is dropped.
    set_finger_on(0x1203);
    EXPECT_EQ(g_finger_on_state, 3);
    EXPECT_EQ(g3api_set_accuracy_level(), G3_OK);
}

}  // namespace
