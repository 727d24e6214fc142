#ifndef ALGORITHM_API_G3API_STATE_H
#define ALGORITHM_API_G3API_STATE_H

#include <cstdint>

#include "algorithm/api/g3api_exchange.h"
#include "algorithm/features/g3_features.h"
#include "algorithm/platform/g3_option.h"

// The algorithm keeps one global state and takes no locks: its callers make one
// call at a time.

enum : int32_t {
    G3_API_UNINITIALISED = 0x7FFFFFFF,  // no option record
    G3_API_READY = 7000,                // option record and decision data loaded
    G3_API_ENROLLING = 7001,            // an enrolment context is open
    G3_API_ENROLLED = 7002,             // the enrolment has all its images
    G3_API_VERIFYING = 7003,            // enrol templates are loaded
};

extern int32_t g_g3_algo_api_state;

// The calls whose state the API state guards.
enum class g3api_call {
    initialization,
    uninitialization,
    load_table,
    extract_feature,
    enroll_init,
    set_enroll_context,
    get_enroll_context,
    enroll_ex,
    enroll,
    get_enroll_template,
    enroll_uninit,
    enroll_practice,
    enroll_append_img,
    enroll_set_db,
    swipe_touch_enroll,
    verify_init,
    verify,
    verify_uninit,
};

// 0 when the call is allowed in the current state, else -1022.
int g3api_check_state(g3api_call call);

// One loaded template and the counters that travel with it.
struct g3_enroll_slot {
    uint32_t word;  // cleared with the slot
    g3_enroll_feature* feature;
    uint8_t easy_mode_count;
};

struct g3_enroll_db {
    int32_t loaded_count;  // count of the last verify_init; a change resets the match order
    int32_t in_use;
    g3_enroll_slot slots[G3_MAX_LOADED_TEMPLATES];
};

extern g3_option* g_opt;
extern int32_t g_g3_sensor_type;
extern uint16_t g_learning_policy[7];
// The words of g_learning_policy that carry a meaning of their own.
enum g3_policy_word : int {
    G3_POLICY_MATCH_THRESHOLD = 0,
    G3_POLICY_SECURITY_LEVEL = 1,
    G3_POLICY_LEARN_THRESHOLD = 4,
    G3_POLICY_MATCHER_PARAMETER = 5,
};
extern int32_t g_match_index_array[G3_MAX_LOADED_TEMPLATES];
extern g3_enroll_db g_g3_enroll_db;
extern unsigned char* g_return_enrolltemplate;
extern uint8_t g_easy_mode_count;
extern int32_t g_last_percentage;
extern int32_t g_init_max_enroll;
extern int32_t g_learning;
extern int32_t g_nbl;
extern int32_t g_sensor_width;
extern int32_t g_sensor_height;
extern int32_t g_stretch_width;
extern int32_t g_stretch_height;

#endif
