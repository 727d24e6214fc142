#ifndef ALGORITHM_API_G3API_ENROLL_H
#define ALGORITHM_API_G3API_ENROLL_H

#include <cstdint>

#include "algorithm/api/g3api_state.h"
#include "algorithm/match/g3_enroll.h"

// An enrolment session: one touch image per step until the template is complete,
// then the packed template handed out, then the session's end.

enum : int {
    G3_SWIPE_PARAMETER_BYTES = 20,
    G3_PAINT_PARAMETERS = 5,
    G3_SWIPE_COUNTER_BYTES = 44,
    G3_SWIPE_HISTORY = 200,
};

// The bytes of the context's swipe parameters.
enum g3_swipe_byte : int {
    G3_SWIPE_NEGATE_Y = 0,
    G3_SWIPE_NEGATE_X = 1,
    G3_SWIPE_SWAP = 2,
    G3_SWIPE_KEEP_FEATURES = 3,
    G3_SWIPE_BLOCKS = 4,
    G3_SWIPE_DIRECTION1_BLOCKS = 5,
    G3_SWIPE_DIRECTION2_BLOCKS = 6,
    G3_SWIPE_MOVEMENT_LIMIT = 7,
    G3_SWIPE_TOO_FAST_RATIO = 8,
    G3_SWIPE_ROLLBACK_TOO_FAST = 9,
    G3_SWIPE_ROLLBACK_REDUNDANT = 10,
    G3_SWIPE_MATCH_CHECKS = 11,
    G3_SWIPE_HISTORY_TOLERANCE = 12,
    G3_SWIPE_HALF_RAISE = 13,
    G3_SWIPE_COUNT_ONLY = 14,
    G3_SWIPE_REDUNDANCY_LIMIT = 16,
    G3_SWIPE_REDUNDANCY_THRESHOLD = 17,
};

// Where a swipe enrolment stands; the touch steps only set it up.
struct g3_swipe_state {
    uint8_t draw_size_pending;  // 1 at start
    uint8_t current_block;
    uint8_t extracted_since_jitter;
    uint8_t match_checks;
    uint8_t history_length;
    uint8_t half_raise;
    uint8_t weak_images;
    uint8_t redundancy_counter;
    int32_t block_starts[5];
    int32_t status;  // -1 at start, 2 complete
    int32_t moved_x;
    int32_t moved_y;
    int32_t sum_x;
    int32_t sum_y;
    int32_t draw_size;
    int32_t expected_per_block;
    int32_t block_percentage;
    int32_t saved_remaining;
    int32_t saved_percentage;
    int32_t processed;
    int32_t position_x;
    int32_t position_y;
    int8_t history_x[G3_SWIPE_HISTORY];
    int8_t history_y[G3_SWIPE_HISTORY];
    void* position_map;
};

static_assert(sizeof(g3_swipe_state) == 488, "the swipe state block");

// The context behind the opaque pointer that enroll_init hands out.
struct g3_enroll_context {
    char magic[2];  // 'R', 'D' while valid
    int32_t remaining;
    int32_t template_taken;
    int32_t mode;  // 0 touch, 2 touch with per-sensor counts, others swipe
    int32_t duplicate_flag;
    int32_t redundant_policy;  // 1: a redundant image counts; other: it is rejected
    int32_t rearm_redundant;
    int32_t force_redundant;
    int32_t swipe_step;
    int32_t swipe_extent_threshold;
    g3_enroll_environment* environment;  // owned; null once the template is built
    uint8_t* swipe_parameters;           // G3_SWIPE_PARAMETER_BYTES
    g3_swipe_state* swipe_state;
    int32_t* paint_parameters;  // G3_PAINT_PARAMETERS
    uint8_t* swipe_counters;    // G3_SWIPE_COUNTER_BYTES
    int32_t reference_extent;   // mode 2: the template's height when progress starts
};

// Null in any state but Ready, or when memory is short.
g3_enroll_context* g3api_enroll_init();
int g3api_set_enroll_context(void* context, int id, int value);
int g3api_get_enroll_context(void* context, int id, int* value_out);
// One touch image.
int g3api_enroll(void* image, int width, int height, void* context, int* percentage,
                 int* coverage_out);
int g3api_enroll_ex(void* image, int width, int height, void* context, int* percentage,
                    int map_width, int map_height, int* qm_dx, int* qm_dy, int* qm_score,
                    int* swipe_direction, int* coverage_out);
// The packed template stays the session's until g3api_enroll_uninit.
unsigned char* g3api_get_enroll_template(void* context, int* length);
int g3api_enroll_uninit(void* context);
int g3api_enroll_practice(void* image, int width, int height, void* context, int* ignored,
                          int* coverage_out);
int g3api_enroll_append_img(void* image, int width, int height, int* coverage_out, void* context);
// 101 when the two enrol templates are of one finger, 104 when not; a null
// threshold takes the learning policy's match threshold.
int g3api_algo_enroll_duplicate_check(const unsigned char* template_a,
                                      const unsigned char* template_b, int length_a, int length_b,
                                      const int* threshold);

// The context of a call allowed in the current state: 0, -1007 for a null
// pointer, -1022 for the state, -1010 for a pointer that holds no context.
int g3_enroll_context_for(g3api_call call, void* context, g3_enroll_context** out);
// The context a non-null pointer holds, whatever the state; null when it holds
// none.
g3_enroll_context* g3_enroll_context_of(void* context);
// Whether a loaded template already knows the finger, matched as a verification
// does (`learning` as g3_verify_one_finger takes it; `empty_log` logged for an
// empty slot): G3_ERR_ALREADY_ENROLLED when one scores the match threshold,
// G3_ERR_NO_MEMORY when a match fails, else 0.
int g3_enroll_known_finger(g3_features* features, int learning, const char* empty_log);
// The share of the session's images taken, 0..100.
int g3_enroll_count_percentage(const g3_enroll_context* c);
// Adds an image's features with the image-match predictor off.
int g3_enroll_add_unpredicted(g3_features* features, g3_enroll_environment* env, int* coverage_out);

#endif
