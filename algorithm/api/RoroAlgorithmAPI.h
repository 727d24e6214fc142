#ifndef ALGORITHM_API_ROROALGORITHMAPI_H
#define ALGORITHM_API_ROROALGORITHMAPI_H

#include <cstddef>

#include "algorithm/api/g3api_accuracy.h"
#include "algorithm/api/g3api_exchange.h"

// The algorithm's entry points, in the order of a session. One thread at a time;
// every buffer passed in stays the caller's, and the one handed out (the enrol
// template) stays the algorithm's until enroll_uninit.

int algorithm_initialization_by_sensor(const void* decision_data, int decision_data_length,
                                       int sensor_type, int reserved);
int g3api_load_table(int table_id, const void* table, size_t length);
void* enroll_init();
int set_enroll_context(void* context, int parameter_id, int value);
int enroll_ex(void* image, int width, int height, void* context, int* percentage, int map_width,
              int map_height, int* qm_dx, int* qm_dy, int* qm_score, int* swipe_direction,
              int* coverage_out);
unsigned char* get_enroll_template(void* context, int* length);
int enroll_uninit(void* context);
int verify_init(_verify_init_* record);
int extract_feature(_extract_info* record);
int verify(_verify_info_* record);
int verify_uninit();
void algorithm_uninitialization(void* decision_data, int decision_data_length);

// Further entry points that no path of the device library takes.
int encrypt_feature(void* buffer, int* length, int use_enrol_key);
int decrypt_feature(void* buffer, int* length, int use_enrol_key);
int algoAPI_set_sensor_type(int type);
int algorithm_initialization(const void* decision_data, int decision_data_length, int reserved);
void cleanup_enrolltemp();
void clear_verify_data();
int get_enroll_context(void* context, int parameter_id, int* value_out);
int enroll(void* image, int width, int height, void* context, int* percentage, int* coverage_out);
int enroll_practice(void* image, int width, int height, void* context, int* ignored,
                    int* coverage_out);
int enroll_duplicate_check(const unsigned char* template_a, const unsigned char* template_b,
                           int length_a, int length_b, const int* threshold);
int algo_enroll_duplicate_check(const unsigned char* template_a, const unsigned char* template_b,
                                int length_a, int length_b, const int* threshold);
void clear_enroll_db();

#endif
