#ifndef ALGORITHM_API_G3API_TEMPLATE_EXTRAS_H
#define ALGORITHM_API_G3API_TEMPLATE_EXTRAS_H

#include <cstdint>

#include "algorithm/api/g3api_exchange.h"
#include "algorithm/features/g3_features.h"

// Work on enrol templates and feature sets outside the enrol and verify sessions.
// Only g3api_algo_enroll_setDB looks at the API state; the others need the option
// record of an initialised algorithm.

// A packed verify template: its length, then the bytes.
struct g3_feature_record {
    uint32_t length;
    unsigned char* data;
};

// The fixed-pattern reference: verification revokes the probe points that
// coincide with it while g_fixed_pattern_enable is set.
extern g3_features* g_fixed_pattern_ref;

// Loads the enrolled fingers for the duplicate check of the open enrolment.
int g3api_algo_enroll_setDB(void* context, _verify_init_* list);
// 0 for a valid enrol template, -1008 for a null one or one over 0x46000 bytes,
// else the reader's code.
int g3api_algo_check_enroll_template(const unsigned char* stored, int length);
// 0; -1000 without memory, -1 or -2 when the first or second image gives no
// features, -3 when matching fails. Null outputs are skipped.
int g3api_algo_match_two_image(const unsigned char* first, int first_width, int first_height,
                               const unsigned char* second, int second_width, int second_height,
                               int* score, int* offset_x, int* offset_y, int* rotation);
int g3api_set_fix_pattern_ref(const g3_feature_record* record);
// Hands the reference out once as a verify template in a new buffer (KSFree).
int g3api_get_fix_pattern_ref(g3_feature_record* record);
// Rewrites every template of the list with an easy-mode counter of 0, in place:
// a rewritten template must fit the length it had (-1028 otherwise).
int g3api_disable_easy_mode(_verify_init_* list);
// Grows the template from further images of its finger (`count` images of
// width x height bytes); the grown template must fit `capacity` bytes (-1028,
// template unchanged).
int g3api_append_image_into_template(const unsigned char* const* images, int width, int height,
                                     int count, unsigned char* stored, int* length, int capacity);
// Points of the set whose angle marks them revoked.
int illigel_features(const g3_features* set);
// Valid points of all views x 100 / 2463, the largest view's share of them, and
// the template's area.
void judge_enroll_feature(const g3_enroll_feature* enrolled, int* fill, int* largest_share,
                          int* area);
int g3api_evaluate_enroll_quality(const unsigned char* stored, int length, int* fill,
                                  int* largest_share, int* area);

#endif
