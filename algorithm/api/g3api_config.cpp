/*
 * Changes and reports the settings of a running algorithm through numeric identifiers. Most values
 * live in the shared option record g_opt, while the thresholds and security level are also held in
 * g_learning_policy, so setters that touch a threshold go through setThreshold to keep the two in
 * step. A security level is turned into a threshold and, for two sensor types, a predictor mode
 * and a verify queue switch as well. The command entry point is separate: it reports version text
 * or takes a one-byte switch, and does not use g_opt.
 */
#include "algorithm/api/g3api_config.h"

#include <cstring>

#include "algorithm/api/g3api_sensors.h"
#include "algorithm/api/g3api_state.h"
#include "algorithm/api/g3api_verify.h"
#include "algorithm/platform/g3_result.h"
#include "algorithm/platform/plat_log_linux.h"

uint8_t g_fixed_pattern_enable = 0;
uint8_t g_finger_on_state = 0;

namespace {

constexpr const char* kTag = "ETS-ALGOAPI";
// Appended in this order after the sensor name, giving a first field that ends in "_1.7.21_R15.2".
constexpr const char* kVersionSuffixes[] = {"_", "1.7.21", "_R", "15.2"};
constexpr const char* kApiVersion = "1.6.2.29";
constexpr const char* kNetworkVersion = "1.0.2.31";

// Types without a released name of their own report the first entry.
bool namedType(int type) {
    return (type >= 1 && type <= 9) || type == 14 || (type >= 16 && type <= 30) || type == 33 ||
           type == 34;
}

// Appends only what still fits in the 30-byte field, keeping one byte for the terminator; longer
// text is cut. The field must already be terminated, because its used length is measured first.
void appendField(char* field, const char* text) {
    const size_t used = std::strlen(field);
    const size_t room = G3_VERSION_FIELD - 1 - used;
    std::strncat(field, text, room);
}

void writeVersion(unsigned char* out) {
    // Zero filling makes each field start as an empty string and gives the copied 90 bytes a
    // defined value after each text.
    char text[G3_VERSION_TEXT] = {};
    const int type = g_g3_sensor_type;
    appendField(text, SENSOR_NAME[namedType(type) ? type : 0]);
    for (const char* suffix : kVersionSuffixes) {
        appendField(text, suffix);
    }
    appendField(text + G3_VERSION_FIELD, kApiVersion);
    appendField(text + 2 * G3_VERSION_FIELD, kNetworkVersion);
    std::memcpy(out, text, G3_VERSION_TEXT);
}

// Matching and learning share one threshold here, written to both the policy table and the option
// record. Needs a non-null g_opt, which g3api_set_algo_config checks before any path leads here.
void setThreshold(uint16_t threshold) {
    g_learning_policy[G3_POLICY_MATCH_THRESHOLD] = threshold;
    g_learning_policy[G3_POLICY_LEARN_THRESHOLD] = threshold;
    g_opt->match_threshold = threshold;
    g_opt->learn_threshold = threshold;
}

struct LevelRow {
    int32_t threshold;
    int32_t match_mode;
    bool queue;
};

// One row per security level, 0 to 5, for sensor type 29; the next table serves type 23.
// Thresholds rise with the level, and the queue is on for the lowest three only.
constexpr LevelRow kLevelsDU528[] = {{800, 4, true},   {900, 4, true},   {1000, 3, true},
                                     {1100, 5, false}, {1300, 5, false}, {1800, 5, false}};
constexpr LevelRow kLevelsVA616[] = {{500, 4, true},  {600, 4, true},   {700, 3, true},
                                     {800, 5, false}, {1000, 5, false}, {1500, 5, false}};
// Offsets added to predict_upper, indexed by level: with predict_upper at 900, level 0 gives 700,
// level 2 gives 900 and level 5 gives 1300.
constexpr int kOtherTypeSteps[] = {-200, -100, 0, 100, 200, 400};
constexpr int kLevelCount = 6;

int setSecurityLevel(int value) {
    // The unsigned 16-bit form lets one upper-bound test refuse a negative such as -1, which
    // becomes 65535.
    const uint16_t level = static_cast<uint16_t>(value);
    g_learning_policy[G3_POLICY_SECURITY_LEVEL] = level;
    g_opt->security_level_set = 1;
    if (level >= kLevelCount) {
        return G3_ERR_PARAMETER;
    }
    const int type = g_g3_sensor_type;
    // Other sensor types change their thresholds only; predictor mode and queue switch keep their
    // values.
    if (type != 29 && type != 23) {
        const uint16_t upper = static_cast<uint16_t>(g_opt->predict_upper);
        setThreshold(static_cast<uint16_t>(upper + kOtherTypeSteps[level]));
        return G3_OK;
    }
    const LevelRow& row = type == 29 ? kLevelsDU528[level] : kLevelsVA616[level];
    setThreshold(static_cast<uint16_t>(row.threshold));
    g_opt->predictor_mode = row.match_mode;
    // The queue switch follows the row only when the allocation flag is set; otherwise it keeps
    // its value.
    if (g_verify_queue_alloc != 0) {
        g_verify_queue_enable = row.queue ? 1 : 0;
    }
    return G3_OK;
}

}  // namespace

int g3api_set_accuracy_level() {
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "992401==>");
    return G3_OK;
}

int g3api_algorithm_do_other(int command, const unsigned char* input, int input_length,
                             unsigned char* output, int output_capacity) {
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "992501==>");
    switch (command) {
        case G3_COMMAND_VERSION:
            if (output == nullptr) {
                return G3_ERR_NULL;
            }
            // The version reply is a fixed 90 bytes, three fields of 30, so a smaller buffer is
            // refused outright and nothing is written.
            if (output_capacity < G3_VERSION_TEXT) {
                return G3_ERR_OUTPUT;
            }
            writeVersion(output);
            return G3_OK;
        case G3_COMMAND_FIXED_PATTERN:
        case G3_COMMAND_VERIFY_QUEUE:
            if (input == nullptr) {
                return G3_ERR_NULL;
            }
            if (input_length < 1) {
                return G3_ERR_OUTPUT;
            }
            if (command == G3_COMMAND_FIXED_PATTERN) {
                g_fixed_pattern_enable = input[0];
            }
            g_verify_queue_alloc = input[0];
            return G3_OK;
        default:
            return G3_OK;
    }
}

int g3api_set_algo_config(int id, int value) {
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "994601==>%d %d", id, value);
    if (g_opt == nullptr) {
        return G3_ERR_NULL;
    }
    switch (id) {
        case G3_CONFIG_KEEP_IMAGE:
            g_opt->keep_image = value;
            break;
        case G3_CONFIG_MAX_ENROLL:
            // Read by g3api_enroll_init when a session starts, and at once as the upper limit for
            // image counts set on a running session.
            g_init_max_enroll = value;
            break;
        case G3_CONFIG_THRESHOLD:
            // Only the low 16 bits are kept: 65537 is stored as 1.
            setThreshold(static_cast<uint16_t>(value));
            break;
        case G3_CONFIG_SPARE:
            g_opt->algo_config_2003 = value;
            break;
        case G3_CONFIG_REDUNDANCY:
            g_opt->enrol_match_score = value;
            break;
        case G3_CONFIG_SECURITY_LEVEL:
            return setSecurityLevel(value);
        default:
            return G3_ERR_PARAMETER;
    }
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "9946FF==>");
    return G3_OK;
}

int g3api_get_algo_config(int id, int* value_out) {
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "995101==>%d", id);
    if (g_opt == nullptr) {
        return G3_ERR_NULL;
    }
    int value = 0;
    switch (id) {
        case G3_CONFIG_KEEP_IMAGE:
            value = g_opt->keep_image;
            break;
        case G3_CONFIG_MAX_ENROLL:
            value = g_init_max_enroll;
            break;
        case G3_CONFIG_THRESHOLD:
            value = g_learning_policy[G3_POLICY_MATCH_THRESHOLD];
            break;
        case G3_CONFIG_SPARE:
            value = g_opt->algo_config_2003;
            break;
        case G3_CONFIG_REDUNDANCY:
            value = g_opt->enrol_match_score;
            break;
        case G3_CONFIG_SECURITY_LEVEL:
            value = g_learning_policy[G3_POLICY_SECURITY_LEVEL];
            break;
        default:
            return G3_ERR_PARAMETER;
    }
    // Tested after the identifier, so an unknown id reports a parameter error even when the result
    // pointer is null.
    if (value_out == nullptr) {
        return G3_ERR_NULL;
    }
    *value_out = value;
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "9951FF==>%d", value);
    return G3_OK;
}

void g3api_set_finger_on(int flag) {
    // Only the low byte counts, so a flag of 256 is stored as 0.
    const uint8_t low = static_cast<uint8_t>(flag);
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "993701==>%d", low);
    g_finger_on_state = low;
}
