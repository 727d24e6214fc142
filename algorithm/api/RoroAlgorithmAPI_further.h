/*
 * Declares a second group of entry points beside the main session calls: settings, image checks,
 * template checks and image matching. They are plain functions without a handle of their own; only
 * the enrol calls among them take a `context`.
 */
#ifndef ALGORITHM_API_ROROALGORITHMAPI_FURTHER_H
#define ALGORITHM_API_ROROALGORITHMAPI_FURTHER_H

#include "algorithm/api/g3api_exchange.h"
#include "algorithm/api/g3api_template_extras.h"

// Entry points for tuning and image checks; each forwards to its g3api_ function.
// Every buffer stays the caller's.

int algorithm_do_other(int command, const unsigned char* input, int input_length,
                       unsigned char* output, int output_capacity);
int set_algo_config(int id, int value);
// The only entry here without a result.
void set_finger_on(int flag);
int algo_wet_finger_detector(const unsigned char* image, int width, int height, int* score);
int algo_count_percentage_bsd(const unsigned char* image, int width, int height, int* percentage);
int algo_check_vdm_coverage(const unsigned char* image, int width, int height, unsigned char* map,
                            int method);
// Another name for algo_enroll_setDB, with the same effect.
int enroll_setDB(void* context, _verify_init_* list);
int algo_enroll_setDB(void* context, _verify_init_* list);
// Each image brings its own width and height, so the sizes need not be equal. The results come
// back through the last four pointers.
int algo_match_two_image(const unsigned char* first, int first_width, int first_height,
                         const unsigned char* second, int second_width, int second_height,
                         int* score, int* offset_x, int* offset_y, int* rotation);
int algo_check_enroll_template(const unsigned char* stored, int length);
int set_fix_pattern_ref(const g3_feature_record* record);
// The record is the caller's storage, passed writable.
int get_fix_pattern_ref(g3_feature_record* record);
int disable_easy_mode(_verify_init_* list);
int swipe_touch_enroll(void* image, int width, int height, void* context);

#endif
