#include "algorithm/api/RoroAlgorithmAPI_further.h"

#include "algorithm/api/g3api_config.h"
#include "algorithm/api/g3api_image_checks.h"

int algorithm_do_other(int command, const unsigned char* input, int input_length,
                       unsigned char* output, int output_capacity) {
    return g3api_algorithm_do_other(command, input, input_length, output, output_capacity);
}

int set_algo_config(int id, int value) {
    return g3api_set_algo_config(id, value);
}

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
