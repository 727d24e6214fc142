#include "algorithm/api/RoroAlgorithmAPI_further.h"

#include "algorithm/api/g3api_config.h"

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
