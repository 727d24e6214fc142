#ifndef ALGORITHM_MATCH_G3_MATCH_H
#define ALGORITHM_MATCH_G3_MATCH_H

#include <cstdint>

#include "algorithm/features/g3_features.h"
#include "algorithm/match/g3_extract_info.h"
#include "algorithm/match/g3_p1_map.h"
#include "algorithm/platform/g3_option.h"

// The keypoint matcher: one reference set against one probe set, and one probe
// against every view of an enrolled template. Results are 0 or a negative code of
// g3_result.h; scores are never negative.

// Aligns the probe onto the reference in place; callers pass a copy when they
// need the unaligned set. The detail, when given, receives the pairs (its arrays
// are the caller's to free with g3_free_match_detail).
int g3_match(g3_features* reference, g3_features* probe, const g3_option* option,
             g3_match_detail* detail_out, int* score_out);
// used_map: a byte per probe point, shared across the views of one template;
// context and p1 may be null.
int _g3_match(g3_features* reference, g3_features* probe, const g3_option* option,
              g3_match_detail* detail_out, int quick, uint8_t* used_map, g3_extract_info* context,
              g3_p1_map* p1, int* score_out);

int g3_normalize_score(int score, int low, int high);
void increase_matched_ref(g3_match_detail* detail);

// One probe against every view of a template. The list, when given, needs a slot
// per view; it receives the details and aligned probe copies of the views that
// counted (the caller frees it). The probe itself is not changed.
int g3_match_enroll(g3_enroll_feature* enrolled, g3_features* probe, g3_match_detail_list* list_out,
                    const g3_option* option, int* score_out);
int g3_match_enroll_quick(g3_enroll_feature* enrolled, g3_features* probe,
                          g3_match_detail_list* list_out, const g3_option* option, int* score_out);
// A view index of 0 or more turns the predictor off.
int g3_match_enroll_perfect(g3_enroll_feature* enrolled, g3_features* probe,
                            g3_match_detail_list* list_out, const g3_option* option, int view_index,
                            int* score_out);
int _g3_match_enroll(g3_enroll_feature* enrolled, g3_features* probe,
                     g3_match_detail_list* list_out, const g3_option* option, int quick,
                     int view_index, int* score_out);

// Folds the probe copies of a template match into the views they matched:
// 0 learned, -1002 null list, -1003 nothing learned, or the size trim's error.
int g3_learning(g3_enroll_feature* enrolled, g3_match_detail_list* list, const g3_option* option);

#endif
