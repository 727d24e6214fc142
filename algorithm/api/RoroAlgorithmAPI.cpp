/*
 * Gives the algorithm its public function names and hands each call on to the g3api_ layer, whose
 * result goes back unchanged. The real work here is in the sensor setup: two of the entry points
 * choose the sensor geometry before they forward, and algorithm_initialization resets the sensor
 * type. Two of the functions are empty and only keep their names callable. The state shared with
 * the other layers is global, which is why calls must not overlap.
 */
#include "algorithm/api/RoroAlgorithmAPI.h"

#include "algorithm/api/g3_template.h"
#include "algorithm/api/g3api_enroll.h"
#include "algorithm/api/g3api_extract.h"
#include "algorithm/api/g3api_init.h"
#include "algorithm/api/g3api_state.h"
#include "algorithm/api/g3api_verify.h"
#include "algorithm/platform/plat_log_linux.h"

namespace {

constexpr const char* kTag = "ETS-ALGOAPI";

// The types whose geometry the sensor switch takes; others keep the last one.
bool switchesGeometry(int type) {
    // Type 7 passes, for example, while type 6 does not. Only algoAPI_set_sensor_type asks this;
    // initialising by sensor hands its type to the geometry setter unfiltered.
    return type == 5 || type == 7 || type == 9 || type == 19;
}

}  // namespace

// A refused second initialisation leaves the geometry of the first.
int algorithm_initialization_by_sensor(const void* decision_data, int decision_data_length,
                                       int sensor_type, int reserved) {
    // Only the geometry depends on this check. The g3api_ call below is made either way, and its
    // result is what the caller gets.
    if (g3api_check_state(g3api_call::initialization) == 0) {
        g3_set_sensor_geometry(sensor_type);
    }
    // Logged after the geometry step, so the two heights are those now in force, even when the
    // step was skipped.
    ALGO_LOG(ALGO_LOG_INFO, kTag, "131001 ==> %d %d %d", sensor_type, g_sensor_height,
             g_stretch_height);
    return g3api_algorithm_initialization_by_sensor(decision_data, decision_data_length,
                                                    sensor_type, reserved);
}

// The pointer returned is the `context` that the other enrol calls take, up to enroll_uninit.
void* enroll_init() {
    return g3api_enroll_init();
}

int set_enroll_context(void* context, int parameter_id, int value) {
    return g3api_set_enroll_context(context, parameter_id, value);
}

int enroll_ex(void* image, int width, int height, void* context, int* percentage, int map_width,
              int map_height, int* qm_dx, int* qm_dy, int* qm_score, int* swipe_direction,
              int* coverage_out) {
    return g3api_enroll_ex(image, width, height, context, percentage, map_width, map_height, qm_dx,
                           qm_dy, qm_score, swipe_direction, coverage_out);
}

// The template belongs to the algorithm, so copy it before calling enroll_uninit.
unsigned char* get_enroll_template(void* context, int* length) {
    return g3api_get_enroll_template(context, length);
}

int enroll_uninit(void* context) {
    return g3api_enroll_uninit(context);
}

int verify_init(_verify_init_* record) {
    return g3api_verify_init(record);
}

int extract_feature(_extract_info* record) {
    return g3api_extract_feature(record);
}

int verify(_verify_info_* record) {
    return g3api_verify(record);
}

int verify_uninit() {
    return g3api_verify_uninit();
}

void algorithm_uninitialization(void* decision_data, int decision_data_length) {
    g3api_algorithm_uninitialization(decision_data, decision_data_length);
}

// `length` is a pointer, unlike the plain lengths elsewhere, so the call can both read and change
// it.
int encrypt_feature(void* buffer, int* length, int use_enrol_key) {
    return g3api_encrypt_feature(buffer, length, use_enrol_key);
}

int decrypt_feature(void* buffer, int* length, int use_enrol_key) {
    return g3api_decrypt_feature(buffer, length, use_enrol_key);
}

int algoAPI_set_sensor_type(int type) {
    // For a type outside the list the heights stay as they were, but the type itself is still
    // passed on below. No state check guards the switch here.
    if (switchesGeometry(type)) {
        g3_set_sensor_geometry(type);
    }
    return g3_algoAPI_set_sensor_type(type);
}

int algorithm_initialization(const void* decision_data, int decision_data_length, int reserved) {
    // Cleared before the call and whatever the call returns. The geometry is not set on this path,
    // unlike in algorithm_initialization_by_sensor.
    g_g3_sensor_type = 0;
    return g3api_algorithm_initialization_by_sensor(decision_data, decision_data_length, 0,
                                                    reserved);
}

// Does nothing, so calling it releases no enrol data; enroll_uninit is the call that ends an
// enrolment.
void cleanup_enrolltemp() {}

// Does nothing either; verify_uninit is the call that ends a verification.
void clear_verify_data() {}

int get_enroll_context(void* context, int parameter_id, int* value_out) {
    return g3api_get_enroll_context(context, parameter_id, value_out);
}

// Takes no map size and reports no movement, score or swipe direction, which enroll_ex does.
int enroll(void* image, int width, int height, void* context, int* percentage, int* coverage_out) {
    return g3api_enroll(image, width, height, context, percentage, coverage_out);
}

int enroll_practice(void* image, int width, int height, void* context, int* ignored,
                    int* coverage_out) {
    return g3api_enroll_practice(image, width, height, context, ignored, coverage_out);
}

// Same target and argument order as algo_enroll_duplicate_check, so the two names are
// interchangeable. Both templates come first, then both lengths.
int enroll_duplicate_check(const unsigned char* template_a, const unsigned char* template_b,
                           int length_a, int length_b, const int* threshold) {
    return g3api_algo_enroll_duplicate_check(template_a, template_b, length_a, length_b, threshold);
}

int algo_enroll_duplicate_check(const unsigned char* template_a, const unsigned char* template_b,
                                int length_a, int length_b, const int* threshold) {
    return g3api_algo_enroll_duplicate_check(template_a, template_b, length_a, length_b, threshold);
}

void clear_enroll_db() {
    g3api_clear_enroll_db();
}
