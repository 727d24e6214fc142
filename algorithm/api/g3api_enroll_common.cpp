/*
 * Holds the duplicate test, the progress figure and the unpredicted add, which work on the shared
 * option record, learning policy and loaded templates.
 */
#include "algorithm/api/g3api_enroll.h"
#include "algorithm/api/g3api_verify.h"
#include "algorithm/platform/g3_result.h"

// The enrolment steps that the touch, swipe and relearning enrolments all take.

int g3_enroll_known_finger(g3_features* features, int learning, const char* empty_log) {
    // Positions without a template are skipped. The first match failure ends the search, and so
    // does the first score at or above the threshold, so later templates may go unmatched.
    for (int position = 0; position < G3_MAX_LOADED_TEMPLATES; ++position) {
        int slot = -1;
        g3_enroll_feature* enrolled = g3_loaded_at(position, &slot, empty_log);
        if (enrolled == nullptr) {
            continue;
        }
        int learned = 0;
        int score = 0;
        if (g3_verify_one_finger(features, enrolled, &learned, learning, &score) != G3_OK) {
            return G3_ERR_NO_MEMORY;
        }
        if (score >= g_learning_policy[G3_POLICY_MATCH_THRESHOLD]) {
            return G3_ERR_ALREADY_ENROLLED;
        }
    }
    return G3_OK;
}

int g3_enroll_count_percentage(const g3_enroll_context* c) {
    const int64_t count = g_opt->enrol_capacity;
    // With 12 images and 9 remaining this gives 25. The 64-bit product cannot overflow, and a
    // remaining count above the capacity is reported as 0.
    const int64_t percentage = count > 0 ? (count - c->remaining) * 100 / count : 0;
    return static_cast<int>(percentage < 0 ? 0 : percentage);
}

int g3_enroll_add_unpredicted(g3_features* features, g3_enroll_environment* env,
                              int* coverage_out) {
    // g_opt is shared, so the mode must be put back on every path, including after a failed add.
    const int32_t saved = g_opt->predictor_mode;
    g_opt->predictor_mode = 0;
    const int result = g3_enroll_add_feature(features, env, coverage_out, g_opt);
    g_opt->predictor_mode = saved;
    return result;
}
