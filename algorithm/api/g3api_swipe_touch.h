#ifndef ALGORITHM_API_G3API_SWIPE_TOUCH_H
#define ALGORITHM_API_G3API_SWIPE_TOUCH_H

#include <cstdint>

#include "algorithm/api/g3api_enroll.h"

// Enrolment of a finger swiped over a narrow sensor, one frame per call and a
// call without a frame when the finger leaves: each swipe's moving frames join
// the template, and progress grows with the distance the finger travelled.

enum : int {
    G3_SWIPE_FRAME_ADDED = 3001,
    G3_SWIPE_FRAME_NOT_ADDED = 3002,
    G3_SWIPE_ENROLLED = 3003,
    G3_SWIPE_ENROLLED_REDUNDANT = 3004,
    G3_SWIPE_SHORT = 3005,
};

// The context's swipe configuration (its paint parameters), as enrol mode 5 sets it.
struct g3_swipe_touch_config {
    int32_t still_threshold;
    int32_t still_offset;
    int32_t frame_limit;
    int32_t travel_scale;
    int32_t short_swipe_limit;
};

// The context's swipe counters, little-endian words in this order.
struct g3_swipe_touch_state {
    int32_t x_offset;
    int32_t y_offset;
    int32_t x_travel;
    int32_t y_travel;
    int32_t score;
    int32_t progress_before;
    int32_t progress;
    int32_t frame_count;
    int32_t total_frames;
    int32_t redundancy;
};

static_assert(sizeof(g3_swipe_touch_state) <= G3_SWIPE_COUNTER_BYTES, "the swipe counters");

int g3api_swipe_touch_enroll(void* image, int width, int height, void* context);
int swipe_phase(const void* image, int width, int height, g3_enroll_context* c);

// The redundancy of B against A in points: 0 when B's first view is empty.
int compare_enroll_redundant(g3_enroll_feature* a, g3_enroll_feature* b, g3_match_detail_list* list,
                             const g3_option* option, int* value_out, int* points_out);

#endif
