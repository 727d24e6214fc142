#include "algorithm/match/g3_match_geometry.h"
#include "algorithm/match/g3_match_parts.h"
#include "algorithm/platform/g3_clones.h"

namespace {

constexpr int kRatioScale = 1024;

struct Nearest {
    int best = G3_PAIR_LIMIT_START;
    int second = G3_PAIR_LIMIT_START;
    int index = G3_NO_PAIR;
};

// A later point at the best distance becomes second, not best. Distances of the
// second or more change nothing, so their count stops there. The inner loop of
// the whole match, built also for processors with a population count.
G3_TARGET_CLONES("popcnt", "default")
Nearest nearestByDescriptor(const g3_match_work* w, const g3_feature_point* ref) {
    const int scale = w->quick != 0 ? 4 : 1;
    Nearest n;
    for (int j = 0; j < w->probe->point_count; ++j) {
        const g3_feature_point* p = &w->probe->points[j];
        if (p->angle < 0 || p->polarity != ref->polarity) {
            continue;
        }
        const int bound = (n.second + scale - 1) / scale;
        const int d = g3_descriptor_bits(ref->descriptor, p->descriptor, w->words, bound) * scale;
        if (d < n.best) {
            n.second = n.best;
            n.best = d;
            n.index = j;
        } else if (d < n.second) {
            n.second = d;
        }
    }
    return n;
}

// A probe point keeps one pair per list: the strictly closer reference point
// wins.
void offer(g3_match_work* w, g3_match_detail* list, int32_t* pair_of_probe, g3_feature_point* ref,
           int j, int d) {
    const int pair = pair_of_probe[j];
    if (pair != G3_NO_PAIR) {
        if (d < list->distances[pair]) {
            list->ref_points[pair] = ref;
            list->distances[pair] = d;
        }
    } else if (g3_append_pair(w, list, ref, &w->probe->points[j], d)) {
        pair_of_probe[j] = list->pair_count - 1;
    }
}

// A main pair takes its probe point from any secondary pair.
void offerMainPair(g3_match_work* w, g3_feature_point* ref, int j, int d) {
    offer(w, &w->main, w->probe_main, ref, j, d);
    if (w->probe_secondary != nullptr && w->probe_secondary[j] != G3_NO_PAIR) {
        w->secondary.probe_points[w->probe_secondary[j]] = nullptr;
        w->probe_secondary[j] = G3_NO_PAIR;
    }
}

}  // namespace

int g3_pair_distance(const g3_match_work* w, const g3_feature_point* ref,
                     const g3_feature_point* probe) {
    return count_hamming_distance(ref->descriptor, probe->descriptor, w->words, w->quick);
}

int g3_probe_index(const g3_match_work* w, const g3_feature_point* probe) {
    return static_cast<int>(probe - w->probe->points);
}

bool g3_append_pair(g3_match_work* w, g3_match_detail* list, g3_feature_point* ref,
                    g3_feature_point* probe, int distance) {
    if (list->pair_count >= w->capacity) {
        return false;
    }
    const int i = list->pair_count++;
    list->ref_points[i] = ref;
    list->probe_points[i] = probe;
    list->distances[i] = distance;
    return true;
}

void g3_drop_marked_pairs(g3_match_work* w) {
    g3_match_detail& list = w->main;
    int kept = 0;
    for (int i = 0; i < list.pair_count; ++i) {
        if ((list.distances[i] & G3_PAIR_MARK) == 0) {
            list.ref_points[kept] = list.ref_points[i];
            list.probe_points[kept] = list.probe_points[i];
            list.distances[kept] = list.distances[i];
            ++kept;
        }
    }
    list.pair_count = kept;
    for (int j = 0; j < w->probe->point_count; ++j) {
        w->probe_main[j] = G3_NO_PAIR;
    }
    for (int i = 0; i < kept; ++i) {
        w->probe_main[g3_probe_index(w, list.probe_points[i])] = i;
    }
}

// Every reference point offers its nearest probe point by descriptor; a clear
// winner (ratio test) makes a main pair, a close loser at most a secondary one.
void g3_pair_by_descriptor(g3_match_work* w) {
    const g3_option* o = w->option;
    for (int i = 0; i < w->ref->point_count; ++i) {
        g3_feature_point* ref = &w->ref->points[i];
        if (ref->angle < 0 || (w->quick != 0 && i % 4 == 0)) {
            continue;
        }
        const Nearest n = nearestByDescriptor(w, ref);
        if (n.best > o->match_max_distance) {
            continue;
        }
        if (o->match_ratio == 0 || static_cast<int64_t>(n.best) * kRatioScale <
                                       static_cast<int64_t>(o->match_ratio) * n.second) {
            offerMainPair(w, ref, n.index, n.best);
        } else if (n.best < w->wide_limit && w->probe_secondary != nullptr &&
                   w->probe_main[n.index] == G3_NO_PAIR) {
            offer(w, &w->secondary, w->probe_secondary, ref, n.index, n.best);
        }
    }
}
