#ifndef ALGORITHM_MATCH_G3_MATCH_GEOMETRY_H
#define ALGORITHM_MATCH_G3_MATCH_GEOMETRY_H

#include <cstdint>

#include "algorithm/features/g3_descriptor_distance.h"
#include "algorithm/features/g3_features.h"
#include "algorithm/features/g3_uniqueness.h"
#include "algorithm/platform/g3_option.h"

// The integer routines the matcher, fusion, learning and the cache share. None
// keeps state. Angles are whole degrees, normally 0..359.

enum : int32_t {
    G3_PAIR_MARK = 0x8000,  // bit of a pair's distance word: the pair is dropped
};

// The point field a voting routine takes, by its byte offset in the point.
enum : int {
    G3_FIELD_X = 0,
    G3_FIELD_Y = 4,
    G3_FIELD_ANGLE = 14,
};

// Angles.
int angle_abs_diff(int a, int b);
int angle_diff(int a, int b);
int add_rotation(int a, int b);

// Voting and filtering over the pairs of a match detail; marked pairs take no
// part in the votes.
int choose_rotation(const g3_match_detail* list, int window, const g3_option* option);
// The rotation histogram of the unmarked pairs: 360 + 2 x half bins, angle a in
// bin a + half, the ends extended around the circle.
void fill_rotation_bins(const g3_match_detail* list, int half, const g3_option* option,
                        int64_t* bins);
// 0, or -1000 when memory is short (the list is then unchanged).
int filter_offset_fields(g3_match_detail* list, int field, int window, const g3_option* option);
// offsets[i] and rotated[i] belong to pair i. When memory is short nothing is
// marked and the offset is 0.
int choose_best_offset(g3_match_detail* list, const int32_t* offsets, const int32_t* rotated,
                       int field, int* live, const g3_option* option);
void keypoint_relational_filtering(g3_match_detail* list);

// Searches.
g3_feature_point* find_matched_feat(const g3_feature_point* point, const g3_match_detail* list,
                                    int32_t* distance_out);
int find_near_matched_feat(const g3_feature_point* point, const g3_match_detail* list, int limit);
int find_feat_near_bound(const g3_features* set, int* min_x, int* min_y, int* max_x, int* max_y);
g3_feature_point* feat_is_near_new(g3_features* set, const g3_feature_point* point,
                                   int radius_squared, int* distance_out);
// The same search over both polarities.
g3_feature_point* feat_is_near_any(g3_features* set, const g3_feature_point* point,
                                   int radius_squared, int* distance_out);
g3_feature_point* feat_is_near_2(g3_features* set_a, g3_features* set_b, int index);
g3_feature_point* select_low_qty(g3_features* set, const g3_match_detail* list,
                                 const uint8_t* used);
void mark_nearby_feature(const g3_features* view, const g3_features* probe, uint8_t* marks);

// Rotation and translation in place. Revoked points move with the others but
// keep their negative angle.
void g3_shift_feature(g3_features* set, int dx, int dy);
// c and s in Q10, the centre in Q10.
void g3_rotate_kf(int32_t* x, int32_t* y, int c, int s, int cx, int cy);
void g3_rotate_feature_new10_2(g3_features* set, int r);
void g3_rotate_and_shift_feature(g3_features* set, const g3_match_detail* detail, int factor);
void g3_rotate_feature(g3_features* set, int r);
void g3_rotate_feature_new10(g3_features* set, int r);
void ep_to_vp(int x, int y, int* out_x, int* out_y, int dx, int dy, int r, int width, int height);

// Prediction helpers.
int get_predict_probability(int v);
int normalize_predict_score(int score, int v, const g3_option* option);

// Sorting helpers.
void sort_enroll_features(g3_enroll_feature* enrolled);
// values holds n ascending values and room for one more.
void sort_insert(int16_t* values, int n, int16_t v);
void move_field_to_sorted_array(const g3_match_detail* list, int16_t* out, int field);
int choose_average(const int16_t* values, int n, int tolerance);

// A block of `rows` rows of `columns` pointer cells behind a table of row
// pointers, zeroed, freed with one call; null when memory is short.
void*** alloc_2d_ptr(int columns, int rows);
void free_2d_ptr(void*** block);

#endif
