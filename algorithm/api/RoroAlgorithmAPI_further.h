#ifndef ALGORITHM_API_ROROALGORITHMAPI_FURTHER_H
#define ALGORITHM_API_ROROALGORITHMAPI_FURTHER_H

// Entry points for tuning and image checks; each forwards to its g3api_ function.
// Every buffer stays the caller's.

int algorithm_do_other(int command, const unsigned char* input, int input_length,
                       unsigned char* output, int output_capacity);
int set_algo_config(int id, int value);
void set_finger_on(int flag);
int algo_wet_finger_detector(const unsigned char* image, int width, int height, int* score);
int algo_count_percentage_bsd(const unsigned char* image, int width, int height, int* percentage);
int algo_check_vdm_coverage(const unsigned char* image, int width, int height, unsigned char* map,
                            int method);

#endif
