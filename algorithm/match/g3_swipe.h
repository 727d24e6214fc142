#ifndef ALGORITHM_MATCH_G3_SWIPE_H
#define ALGORITHM_MATCH_G3_SWIPE_H

#include <cstdint>

#include "algorithm/features/g3_features.h"
#include "algorithm/match/g3_enroll.h"
#include "algorithm/platform/g3_option.h"

// Enrolment of a finger swiped over a narrow sensor: consecutive images are
// chained by their transforms into one growing view, and the area covered so far
// is painted on a byte map (covered cells 255).

// Appends the features with their images as a new view of the environment's
// template and fuses that view into the others: 0 or -1000.
int g3_enroll_add_feature_swipe(g3_features* features, g3_enroll_environment* env,
                                const g3_option* option);

// One step of the chain kept in the environment (previous image in env->last,
// transform in env->chain, template in env->result): 0, 5 when the image breaks
// off with no chain running, -1000, or a matcher error. The features are moved
// into the template's frame and consumed by the fold.
int g3_enroll_chain(g3_features* features, g3_enroll_environment* env, const g3_option* option);
// The same step on the caller's previous image (left as it is), template and
// transform; 0 when there is no previous image.
int g3_enroll_chain2(g3_features* features, const g3_features* last,
                     g3_enroll_feature** template_inout, g3_match_detail** chain_inout,
                     const g3_option* option);
// Composes the step's transform onto the accumulated one.
void merge_match_detail(g3_match_detail* accumulated, const g3_match_detail* step);

// Painters: each marks a rectangle, clipped to the map, and returns the number
// of covered cells of the whole map. x and y are in/out where a painter clamps
// or sets them.
int map_area(unsigned char* map, int width, int height, int x0, int y0, int x1, int y1);
int g3_swipe_enroll_area_v1(unsigned char* map, int width, int height, int w, int h, int* x,
                            int* y);
int g3_swipe_enroll_area_v2(unsigned char* map, int width, int height, int w, int h, int* x,
                            int* y);
int g3_swipe_enroll_area_fill(unsigned char* map, int width, int height, int w, int h, int* x,
                              int* y_out);

#endif
