#ifndef ALGORITHM_MATCH_G3_MATCH_PARTS_H
#define ALGORITHM_MATCH_G3_MATCH_PARTS_H

#include <cstdint>

#include "algorithm/features/g3_features.h"
#include "algorithm/match/g3_extract_info.h"
#include "algorithm/match/g3_p1_map.h"
#include "algorithm/platform/g3_option.h"

// The stages of one reference-against-probe match and the state they share.

enum : int {
    G3_PAIR_LIMIT_START = 0x40000000,  // "no distance yet" in the first pass
    G3_NO_PAIR = -1,
};

struct g3_match_work {
    g3_features* ref;
    g3_features* probe;
    const g3_option* option;
    int quick;
    int words;        // 64-bit descriptor words compared
    int wide_limit;   // the wider distance limit
    bool uniqueness;  // distances weighed by the probe points' uniqueness
    int capacity;     // pair slots of every list
    g3_match_detail main;
    g3_match_detail secondary;  // arrays null when not kept
    g3_match_detail dedup;      // arrays null when not kept
    int32_t* probe_main;        // per probe point: its main pair, or G3_NO_PAIR
    int32_t* probe_secondary;   // per probe point: its secondary pair, or G3_NO_PAIR
    int32_t* before;            // x, y and angle per probe point before alignment, or null
    uint8_t* used_map;
    g3_extract_info* context;
    g3_p1_map* p1;
    int penalty;  // what the position-based pass took off the score
};

// Shared small steps.
int g3_pair_distance(const g3_match_work* w, const g3_feature_point* ref,
                     const g3_feature_point* probe);
int g3_probe_index(const g3_match_work* w, const g3_feature_point* probe);
// Appends unless the list is full; false when it is.
bool g3_append_pair(g3_match_work* w, g3_match_detail* list, g3_feature_point* ref,
                    g3_feature_point* probe, int distance);
// Drops the marked pairs of the main list, keeping the order of the others, and
// maps every probe point to its main pair again.
void g3_drop_marked_pairs(g3_match_work* w);
bool g3_p1_active(const g3_match_work* w);
void g3_p1_update(g3_match_work* w, const g3_feature_point* probe, int distance);

// The stages, in their order.
void g3_pair_by_descriptor(g3_match_work* w);
// What follows an alignment.
enum class g3_aligned {
    neighbours,  // at least two pairs agree: secondary pairs, then the position passes
    scoring,     // too few agree: straight to scoring
    no_memory,
};
g3_aligned g3_align_single_rotation(g3_match_work* w);
g3_aligned g3_align_rotation_candidates(g3_match_work* w);
void g3_take_secondary_pairs(g3_match_work* w);
void g3_pair_by_position(g3_match_work* w);

#endif
