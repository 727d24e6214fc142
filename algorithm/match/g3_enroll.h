#ifndef ALGORITHM_MATCH_G3_ENROLL_H
#define ALGORITHM_MATCH_G3_ENROLL_H

#include <cstdint>

#include "algorithm/features/g3_features.h"
#include "algorithm/platform/g3_option.h"

// Enrolment: the accepted images of one finger, their cross tests, and the
// template built from them; the point-level merge and the size trim that every
// operation growing a template ends with.

// One enrolment. Lists hold `capacity` entries; a list that could not be had is
// null. Matrix cells are [row][column].
struct g3_enroll_environment {
    int32_t view_count;  // stored views
    int32_t image_width;
    int32_t image_height;
    int32_t capacity;
    int32_t enroll_area;
    int32_t image_count;
    int32_t second_count;
    uint8_t* used;              // 0 free, 1 a base, 2 or more merged into a base
    unsigned char** cross;      // strength of view column against view row, 0 none
    g3_features** views;        // stored views
    void*** counters;           // match counters (a byte a point) of the column view
    unsigned char*** images;    // images of the views added by image
    g3_features* last;          // last accepted set
    g3_features** second;       // sets kept by the swipe path
    g3_enroll_feature* result;  // template under construction, not owned
    g3_enroll_feature* swipe;   // the swipe path's own template
    void* spare;
    void*** details;         // g3_match_detail of the cross tests
    g3_match_detail* chain;  // the swipe chain's transform
    int32_t extra_count;
    g3_features** extras;  // extra views, with bit 2 of template_mode
    // Words a stored environment record carries through unread.
    uint16_t head_words[2];
    int32_t carried_word;
};

// Environment.
g3_enroll_environment* g3_enroll_init(const g3_option* option);
g3_enroll_environment* g3_enroll_init2();
void g3_free_cross_test_data(g3_enroll_environment* env);
void g3_free_enroll_list(g3_enroll_environment* env);
void g3_free_enroll_environment(g3_enroll_environment* env);
int cross_test(g3_enroll_environment* env, int row, int col, const g3_features* features,
               const g3_option* option);
int redundant_test(g3_features* stored, g3_features* features, const g3_option* option);
int check_redundant(const g3_match_detail* detail, int unit);

// Building the template.
int choose_base(unsigned char* const* cross, const g3_enroll_environment* env, int level);
g3_features* merge_feature(g3_features* base, int row, unsigned char** cross,
                           g3_enroll_environment* env, int dx, int dy, int rotation, int depth,
                           const g3_option* option);
int g3_enroll_merge(g3_enroll_environment* env, const g3_option* option);
g3_enroll_feature* g3_enroll_result(g3_enroll_environment* env, const g3_option* option);
int g3_enroll_fusion(g3_enroll_feature* enrolled, const g3_option* option);
int g3_enroll_fusion_v2(g3_enroll_feature* enrolled, const g3_option* option);
// Hands the template out and frees the environment in every case.
g3_enroll_feature* g3_enroll_final(g3_enroll_environment* env, const g3_option* option);

// Point-level merge: the detail's reference column is in the target, its probe
// column in the source, which keeps only the points that were new. The target
// may move.
int union_feature(g3_features** target, g3_features* source, const g3_match_detail* detail,
                  int replace, const g3_option* option);
int g3_keep_feature_size(g3_enroll_feature* enrolled, const g3_option* option);

// Matches the view onto the anchor in place. From the rule's threshold on, the
// paired points' counters rise (by 1 on the anchor, 4 on the view) and the view
// is folded into the anchor: 1. Below it, or on a matcher error (returned), the
// view's places are restored; 0 below. The anchor may move.
enum class g3_bridge_rule { group_bridge, match_threshold };
int g3_bridge_view(g3_features** anchor, g3_features* view, g3_bridge_rule rule,
                   const g3_option* option, int* score_out);

// Measures.
int g3_feature_area(const g3_features* set, const uint8_t* selection);
void g3_feature_area_length(const g3_features* set, int* width_out, int* height_out);
int get_group_bridge_threshold(const g3_features* anchor, const g3_features* other, int score,
                               const g3_option* option);
int counting_merge_percentage(const g3_features* a, const g3_features* b, const g3_option* option);
void g3_revise_response(g3_features* set, const g3_option* option);
int g3_count_enroll_feat(const g3_enroll_feature* enrolled, const g3_option* option);
int g3_count_enroll_feat_by_features(const g3_features* set, const g3_option* option);
g3_feature_point* feat_is_near(g3_features* set, const g3_feature_point* point, int d);

// Adding images.
int g3_enroll_add_feature(g3_features* features, g3_enroll_environment* env, int* coverage_out,
                          const g3_option* option);
int g3_enroll_add_image(unsigned char** image, int width, int height, g3_enroll_environment* env,
                        int* coverage_out, const g3_option* option);
g3_enroll_feature* g3_enroll_generate(const g3_enroll_feature* sets, int* coverage_out,
                                      const g3_option* option);
int g3_append_feature(g3_enroll_feature** enrolled, const g3_features* features);
int g3_append_feature_plus(g3_enroll_feature** enrolled, const g3_features* features);
int g3_enroll_area(const g3_enroll_feature* enrolled);
int g3_compare_enroll(g3_enroll_feature* a, g3_enroll_feature* b, g3_match_detail_list* list,
                      const g3_option* option, int* sum_inout, int first_only);

#endif
