#ifndef ALGORITHM_FEATURES_G3_UNIQUENESS_H
#define ALGORITHM_FEATURES_G3_UNIQUENESS_H

#include "algorithm/features/g3_features.h"
#include "algorithm/platform/g3_option.h"

// Uniqueness: 0, or -1000 when memory is short. A failed fill leaves the points
// as they were; a failed map leaves the old map (the points are weighed).
int fill_uniqueness(g3_features* set, int quick);
int create_uniqueness_map(g3_features* set);
void clear_uniqueness(g3_features* set);
int adjust_dist_by_uniqueness(int distance, int uniqueness, const g3_option* option);

#endif
