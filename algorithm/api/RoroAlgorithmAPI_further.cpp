/*
 * Passes the tuning, image check and template calls straight to the g3api_ layer. Arguments go
 * through in the same order, with no check, conversion or lock on the way, and results come back
 * as they are. Any rule about null pointers, sizes or call order is therefore the g3api_
 * function's to keep.
 */
#include "algorithm/api/RoroAlgorithmAPI_further.h"

#include "algorithm/api/g3api_config.h"
#include "algorithm/api/g3api_image_checks.h"
#include "algorithm/api/g3api_swipe_touch.h"

int algorithm_do_other(int command, const unsigned char* input, int input_length,
                       unsigned char* output, int output_capacity) {
    return g3api_algorithm_do_other(command, input, input_length, output, output_capacity);
}

int set_algo_config(int id, int value) {
    return g3api_set_algo_config(id, value);
}

// Returns nothing, so the caller gets no sign of whether the flag was taken.
void set_finger_on(int flag) {
    g3api_set_finger_on(flag);
}

int algo_wet_finger_detector(const unsigned char* image, int width, int height, int* score) {
    return g3api_algo_wet_finger_detector(image, width, height, score);
}

int algo_count_percentage_bsd(const unsigned char* image, int width, int height, int* percentage) {
    return g3api_algo_count_percentage_bsd(image, width, height, percentage);
}

int algo_check_vdm_coverage(const unsigned char* image, int width, int height, unsigned char* map,
                            int method) {
    return g3api_algo_check_vdm_coverage(image, width, height, map, method);
}

// Reaches the same function as algo_enroll_setDB, so a change to that function shows under both
// names.
int enroll_setDB(void* context, _verify_init_* list) {
    return g3api_algo_enroll_setDB(context, list);
}

int algo_enroll_setDB(void* context, _verify_init_* list) {
    return g3api_algo_enroll_setDB(context, list);
}

// The eleven arguments include runs of the same type, where a swapped pair would still compile;
// keep the order in step with the g3api_ function.
int algo_match_two_image(const unsigned char* first, int first_width, int first_height,
                         const unsigned char* second, int second_width, int second_height,
                         int* score, int* offset_x, int* offset_y, int* rotation) {
    return g3api_algo_match_two_image(first, first_width, first_height, second, second_width,
                                      second_height, score, offset_x, offset_y, rotation);
}

int algo_check_enroll_template(const unsigned char* stored, int length) {
    return g3api_algo_check_enroll_template(stored, length);
}

// The record is const here but writable in get_fix_pattern_ref, so the two cannot share one
// signature.
int set_fix_pattern_ref(const g3_feature_record* record) {
    return g3api_set_fix_pattern_ref(record);
}

int get_fix_pattern_ref(g3_feature_record* record) {
    return g3api_get_fix_pattern_ref(record);
}

int disable_easy_mode(_verify_init_* list) {
    return g3api_disable_easy_mode(list);
}

int swipe_touch_enroll(void* image, int width, int height, void* context) {
    return g3api_swipe_touch_enroll(image, width, height, context);
}
