/*
 * Matches two feature sets and turns the resulting pairs into one score. Pairs are found by
 * descriptor, the probe is aligned with them, the pair list is extended or reduced, and the
 * remaining distances are scored. One work structure carries the sets, pair lists and maps through
 * all steps, and it is released on every path after setup. The alignment moves the probe's points
 * in place, so a caller that needs the old positions has to save them.
 */
#include "algorithm/match/g3_match.h"

#include <climits>
#include <cstdint>
#include <initializer_list>

#include "algorithm/match/g3_match_geometry.h"
#include "algorithm/match/g3_match_parts.h"
#include "algorithm/platform/KernelSysLib.h"
#include "algorithm/platform/g3_result.h"

namespace {

constexpr int kCounterCeiling = 127;
constexpr int kWideScale = 1024;

int wordsCompared(int descriptor_type, int quick, const g3_option* o) {
    if (o->ml_descriptor == 1) {
        return get_match_round_num();
    }
    // A quick match compares only the first word or two; a full one uses 3, 6 or 8 depending on
    // the descriptor type.
    if (quick != 0) {
        return descriptor_type < 2 ? 1 : 2;
    }
    if (descriptor_type < 2) {
        return 3;
    }
    return descriptor_type == 2 ? 6 : 8;
}

int32_t* newPairMap(int count) {
    int32_t* map = static_cast<int32_t*>(KSCAlloc(static_cast<size_t>(count), sizeof(int32_t)));
    for (int i = 0; map != nullptr && i < count; ++i) {
        map[i] = G3_NO_PAIR;
    }
    return map;
}

// The work structure starts zeroed, so this also serves after a setup that stopped halfway.
void freeWork(g3_match_work* w) {
    g3_free_match_detail(&w->main);
    g3_free_match_detail(&w->secondary);
    g3_free_match_detail(&w->dedup);
    KSFree(w->probe_main);
    KSFree(w->probe_secondary);
    KSFree(w->before);
}

// 0, or -1000 when a list cannot be had.
int setUp(g3_match_work* w, g3_features* ref, g3_features* probe, const g3_option* o, int quick) {
    w->ref = ref;
    w->probe = probe;
    w->option = o;
    w->quick = quick;
    w->words = wordsCompared(probe->descriptor_type, quick, o);
    // The scale is in 1/1024 and the result is rounded: distance 41 with scale 1536 gives (62976 +
    // 512) / 1024 = 62.
    w->wide_limit = static_cast<int>(
        (static_cast<int64_t>(o->match_max_distance) * o->distance_scale + 512) / kWideScale);
    w->uniqueness = o->uniqueness_mode == 1 && probe->image != nullptr;
    // A zero in the first point is taken to mean that the values have not been filled yet. Reading
    // it is valid because empty sets return before setup.
    if (w->uniqueness && probe->points[0].uniqueness == 0) {
        fill_uniqueness(probe, o->ml_descriptor == 1 ? 1 : quick);
    }
    w->capacity = ref->point_count < probe->point_count ? ref->point_count : probe->point_count;
    bool ok = g3_alloc_match_detail(&w->main, w->capacity) == G3_OK;
    w->probe_main = newPairMap(probe->point_count);
    ok = ok && w->probe_main != nullptr;
    if (ok && o->secondary_pairs == 1) {
        ok = g3_alloc_match_detail(&w->secondary, w->capacity) == G3_OK;
        w->probe_secondary = newPairMap(probe->point_count);
        ok = ok && w->probe_secondary != nullptr;
    }
    if (ok && o->extra_orientation_ratio > 0) {
        ok = g3_alloc_match_detail(&w->dedup, w->capacity) == G3_OK;
    }
    return ok ? G3_OK : G3_ERR_NO_MEMORY;
}

// Where the probe points stood before the alignment moved them.
bool keepPositions(g3_match_work* w) {
    const int n = w->probe->point_count;
    // Three integers for each point, in the order x, y, angle: point 2 occupies entries 6 to 8.
    w->before = static_cast<int32_t*>(KSCAlloc(3 * static_cast<size_t>(n), sizeof(int32_t)));
    if (w->before == nullptr) {
        return false;
    }
    for (int j = 0; j < n; ++j) {
        const g3_feature_point& p = w->probe->points[j];
        w->before[3 * j] = p.x;
        w->before[3 * j + 1] = p.y;
        w->before[3 * j + 2] = p.angle;
    }
    return true;
}

// 0, or -1000 when the alignment runs out of memory.
int alignAndExtend(g3_match_work* w) {
    // Without descriptor pairs there is nothing to align with, so points are paired where they
    // stand.
    if (w->main.pair_count == 0) {
        g3_pair_by_position(w);
        return G3_OK;
    }
    if (!keepPositions(w)) {
        return G3_ERR_NO_MEMORY;
    }
    const g3_aligned next = w->option->rotation_candidates < 1 ? g3_align_single_rotation(w)
                                                               : g3_align_rotation_candidates(w);
    if (next == g3_aligned::no_memory) {
        return G3_ERR_NO_MEMORY;
    }
    // Secondary pairs are taken before position pairing, so they get the first claim. Other
    // outcomes leave the pair list as the alignment made it.
    if (next == g3_aligned::neighbours) {
        g3_take_secondary_pairs(w);
        g3_pair_by_position(w);
    }
    return G3_OK;
}

// With extra orientations one position may carry several points; only the first
// pair at a reference position stays.
void dropRepeatedPositions(g3_match_work* w) {
    g3_match_detail& list = w->main;
    for (int i = 0; i < list.pair_count; ++i) {
        const g3_feature_point* ref = list.ref_points[i];
        if (ref == nullptr || list.probe_points[i] == nullptr) {
            continue;
        }
        for (int j = i + 1; j < list.pair_count; ++j) {
            const g3_feature_point* other = list.ref_points[j];
            // Later pairs at the position are blanked, and the null test above skips them on their
            // own turn. Reference positions (5, 5), (5, 5), (8, 2) leave the first and third pair.
            if (other != nullptr && other->x == ref->x && other->y == ref->y) {
                list.ref_points[j] = nullptr;
                list.probe_points[j] = nullptr;
            }
        }
        g3_append_pair(w, &w->dedup, list.ref_points[i], list.probe_points[i], list.distances[i]);
    }
    // The lists swap places, so freeWork releases the old arrays through w->dedup. The compacted
    // list never had the rotation and offsets, so they are copied from the old one.
    const g3_match_detail kept = w->dedup;
    w->dedup = list;
    list = kept;
    list.rotation = w->dedup.rotation;
    list.offset_x = w->dedup.offset_x;
    list.offset_y = w->dedup.offset_y;
}

int pairScore(int d, const g3_option* o) {
    const int base = o->distance_base;
    const int floor = o->pair_score_floor;
    if (d >= base) {
        return floor > 0 ? floor : 1;
    }
    const int s = base - d + 1;
    // Low scores are squeezed into the range above the floor, without a jump at its end. With base
    // 60 and floor 10, distance 50 gives 11 and then 15, while distance 41 gives 20 and stays 20.
    return floor > 0 && s < 2 * floor ? s / 2 + floor : s;
}

int16_t saturated16(int64_t v) {
    return static_cast<int16_t>(v > INT16_MAX ? INT16_MAX : v);
}

// The sum of the pair scores after the penalties; probe points that already
// scored against an earlier view of the template are noted as reused.
int scorePairs(g3_match_work* w) {
    g3_match_detail& list = w->main;
    const bool track = w->used_map != nullptr && list.pair_count >= w->option->min_match_points;
    // The penalty is added, so it lowers the score only when negative.
    int64_t score = w->penalty;
    int64_t reused = 0;
    int reused_pairs = 0;
    for (int i = 0; i < list.pair_count; ++i) {
        const int s = pairScore(list.distances[i], w->option);
        score += s;
        if (track) {
            uint8_t& used = w->used_map[g3_probe_index(w, list.probe_points[i])];
            if (used == 1) {
                // Reused pairs still count in the score; their part is only reported separately.
                reused += s;
                ++reused_pairs;
            } else {
                used = 1;
            }
        }
    }
    // The reuse fields are not written here, but the marks made in the map stay.
    if (score <= 0) {
        return 0;
    }
    list.reused_score = saturated16(reused);
    list.reused_pairs = saturated16(reused_pairs);
    return static_cast<int>(score > INT_MAX ? INT_MAX : score);
}

}  // namespace

int _g3_match(g3_features* reference, g3_features* probe, const g3_option* option,
              g3_match_detail* detail_out, int quick, uint8_t* used_map, g3_extract_info* context,
              g3_p1_map* p1, int* score_out) {
    if (reference == nullptr || probe == nullptr || option == nullptr) {
        return G3_ERR_NULL;
    }
    // score_out is not written for an empty set, so a caller should preset it, as g3_bridge_view
    // does.
    if (reference->point_count <= 0 || probe->point_count <= 0) {
        if (detail_out != nullptr) {
            detail_out->pair_count = 0;
        }
        return G3_OK;
    }
    if (score_out != nullptr) {
        *score_out = 0;
    }
    g3_match_work w{};
    w.used_map = used_map;
    w.context = context;
    w.p1 = p1;
    if (setUp(&w, reference, probe, option, quick) != G3_OK) {
        freeWork(&w);
        return G3_ERR_NO_MEMORY;
    }
    g3_pair_by_descriptor(&w);
    if (alignAndExtend(&w) != G3_OK) {
        freeWork(&w);
        return G3_ERR_NO_MEMORY;
    }
    // The arrays of this list exist only when setup found extra orientations enabled, so they
    // serve as the flag.
    if (w.dedup.distances != nullptr) {
        dropRepeatedPositions(&w);
    }
    const int score = scorePairs(&w);
    if (detail_out != nullptr) {
        *detail_out = w.main;
        // The caller now owns the arrays and must free them; clearing the local copy keeps
        // freeWork from releasing them too.
        w.main = g3_match_detail{};
    }
    freeWork(&w);
    if (score_out != nullptr) {
        *score_out = score;
    }
    return G3_OK;
}

int g3_match(g3_features* reference, g3_features* probe, const g3_option* option,
             g3_match_detail* detail_out, int* score_out) {
    // The extraction info lives only for this call, which is a full match without a reuse map.
    g3_extract_info* context = g3_create_extract_info(probe);
    const int result =
        _g3_match(reference, probe, option, detail_out, 0, nullptr, context, nullptr, score_out);
    g3_free_extract_info(context);
    return result;
}

int g3_normalize_score(int score, int low, int high) {
    // Equal bounds would divide by zero below.
    if (low == high) {
        return score;
    }
    if (high <= score && score <= low) {
        return high - (low - score) * 100 / (low - high);
    }
    if (low <= score && score <= high) {
        // With low 40 and high 60, a score of 50 becomes 60 + 10 * 100 / 20 = 110. Scores outside
        // the bounds are returned unchanged.
        return high + (score - low) * 100 / (high - low);
    }
    return score;
}

void increase_matched_ref(g3_match_detail* detail) {
    for (int i = 0; i < detail->pair_count; ++i) {
        for (g3_feature_point* p : {detail->ref_points[i], detail->probe_points[i]}) {
            // The limit is tested on the signed value, so a counter of -1, stored as 255, still
            // rises and wraps to 0.
            if (p != nullptr && static_cast<int8_t>(p->match_count) < kCounterCeiling) {
                p->match_count = static_cast<uint8_t>(p->match_count + 1);
            }
        }
    }
}
