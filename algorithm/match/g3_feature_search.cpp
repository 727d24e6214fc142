/*
 * Looks up points by identity, by distance or by low response, in feature sets and in the pair
 * lists of a match. Pair lookups compare addresses, so a copy of a point is not recognised. The
 * distance searches work on squared distances, and the nearest-point searches pass over revoked
 * points, whose angle is negative. The bounding box serves as a cheap filter before points are
 * compared one by one, and it takes in revoked points too.
 */
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "algorithm/match/g3_match_geometry.h"

namespace {

constexpr int kBoundStart = 0x40000000;
// The box margin of 3 is the root of this 9, so the two must change together; a smaller margin
// would let the box reject points that are near enough.
constexpr int64_t kNearSquared = 9;
constexpr int kBoxMargin = 3;

int64_t squaredDistance(const g3_feature_point& a, const g3_feature_point& b) {
    // Widened before subtracting, so neither the difference nor its square overflows an int.
    const int64_t dx = static_cast<int64_t>(a.x) - b.x;
    const int64_t dy = static_cast<int64_t>(a.y) - b.y;
    return dx * dx + dy * dy;
}

bool inProbeColumn(const g3_match_detail* list, const g3_feature_point* point) {
    for (int i = 0; i < list->pair_count; ++i) {
        if (list->probe_points[i] == point) {
            return true;
        }
    }
    return false;
}

struct Box {
    int min_x;
    int min_y;
    int max_x;
    int max_y;

    bool holds(const g3_feature_point& p) const {
        return p.x >= min_x && p.x <= max_x && p.y >= min_y && p.y <= max_y;
    }
};

// A point exactly on the radius still counts as near.
g3_feature_point* nearestPoint(g3_features* set, const g3_feature_point* point, int radius_squared,
                               bool same_polarity, int* distance_out) {
    g3_feature_point* nearest = nullptr;
    // Starting at the radius makes it an inclusive limit: with 9, an offset of (3, 0) is accepted
    // and (3, 1), which gives 10, is not. When nothing is found, this starting value is what
    // distance_out receives, so callers must test the returned pointer.
    int64_t best = radius_squared;
    int best_turn = INT_MAX;
    for (int i = 0; i < set->point_count; ++i) {
        g3_feature_point& p = set->points[i];
        if (p.angle < 0 || (same_polarity && p.polarity != point->polarity)) {
            continue;
        }
        const int64_t d = squaredDistance(p, *point);
        const int turn = angle_diff(p.angle, point->angle);
        // At equal distance the smaller angle difference wins, and a full tie goes to the later
        // point. The INT_MAX start lets the first point exactly on the radius through.
        if (d < best || (d == best && turn <= best_turn)) {
            nearest = &p;
            best = d;
            best_turn = turn;
        }
    }
    if (distance_out != nullptr) {
        *distance_out = static_cast<int>(best);
    }
    return nearest;
}

}  // namespace

// Searches both columns and returns the partner from the opposite one, for the first pair that has
// it. Without a partner, distance_out is not written.
g3_feature_point* find_matched_feat(const g3_feature_point* point, const g3_match_detail* list,
                                    int32_t* distance_out) {
    for (int i = 0; i < list->pair_count; ++i) {
        g3_feature_point* partner = nullptr;
        if (list->probe_points[i] == point) {
            partner = list->ref_points[i];
        } else if (list->ref_points[i] == point) {
            partner = list->probe_points[i];
        }
        if (partner != nullptr) {
            if (distance_out != nullptr) {
                *distance_out = list->distances[i];
            }
            return partner;
        }
    }
    return nullptr;
}

int find_near_matched_feat(const g3_feature_point* point, const g3_match_detail* list, int limit) {
    for (int i = 0; i < list->pair_count; ++i) {
        const g3_feature_point* ref = list->ref_points[i];
        // The limit is exclusive and applies to each axis separately: with limit 3, an offset of 2
        // passes and 3 does not. The first pair that fits is returned, which need not be the
        // nearest.
        if (std::llabs(static_cast<int64_t>(ref->x) - point->x) < limit &&
            std::llabs(static_cast<int64_t>(ref->y) - point->y) < limit) {
            return i;
        }
    }
    return -1;
}

int find_feat_near_bound(const g3_features* set, int* min_x, int* min_y, int* max_x, int* max_y) {
    if (set->point_count <= 0) {
        return 0;
    }
    // The box starts inside out, so the first point sets all four edges. An empty set returned
    // earlier and left the outputs untouched.
    Box box{kBoundStart, kBoundStart, -kBoundStart, -kBoundStart};
    for (int i = 0; i < set->point_count; ++i) {
        const g3_feature_point& p = set->points[i];
        box.min_x = p.x < box.min_x ? p.x : box.min_x;
        box.min_y = p.y < box.min_y ? p.y : box.min_y;
        box.max_x = p.x > box.max_x ? p.x : box.max_x;
        box.max_y = p.y > box.max_y ? p.y : box.max_y;
    }
    *min_x = box.min_x;
    *min_y = box.min_y;
    *max_x = box.max_x;
    *max_y = box.max_y;
    return 1;
}

g3_feature_point* feat_is_near_new(g3_features* set, const g3_feature_point* point,
                                   int radius_squared, int* distance_out) {
    return nearestPoint(set, point, radius_squared, true, distance_out);
}

g3_feature_point* feat_is_near_any(g3_features* set, const g3_feature_point* point,
                                   int radius_squared, int* distance_out) {
    return nearestPoint(set, point, radius_squared, false, distance_out);
}

// The point itself is not its own neighbour.
g3_feature_point* feat_is_near_2(g3_features* set_a, g3_features* set_b, int index) {
    const g3_feature_point* point = &set_b->points[index];
    g3_feature_point* nearest = nullptr;
    int64_t best = kNearSquared;
    for (g3_features* set : {set_a, set_b}) {
        // The distance limit is shared by both sets and equality replaces the earlier find, so a
        // tie between them goes to set_b.
        for (int i = 0; i < set->point_count; ++i) {
            g3_feature_point& p = set->points[i];
            if (&p == point || p.angle < 0) {
                continue;
            }
            const int64_t d = squaredDistance(p, *point);
            if (d <= best) {
                nearest = &p;
                best = d;
            }
        }
    }
    return nearest;
}

g3_feature_point* select_low_qty(g3_features* set, const g3_match_detail* list,
                                 const uint8_t* used) {
    g3_feature_point* lowest = nullptr;
    for (int i = 0; i < set->point_count; ++i) {
        g3_feature_point& p = set->points[i];
        // The pair list is scanned last, after the cheaper tests have ruled out what they can.
        // Among equal responses the first point stays, because a later one must be strictly lower.
        if (p.angle < 0 || p.response >= 8192 || (used != nullptr && used[i] != 0) ||
            (lowest != nullptr && p.response >= lowest->response) || inProbeColumn(list, &p)) {
            continue;
        }
        lowest = &p;
    }
    return lowest;
}

void mark_nearby_feature(const g3_features* view, const g3_features* probe, uint8_t* marks) {
    Box box{};
    if (find_feat_near_bound(probe, &box.min_x, &box.min_y, &box.max_x, &box.max_y) == 0) {
        return;
    }
    box = {box.min_x - kBoxMargin, box.min_y - kBoxMargin, box.max_x + kBoxMargin,
           box.max_y + kBoxMargin};
    for (int v = 0; v < view->point_count; ++v) {
        const g3_feature_point& collected = view->points[v];
        // A point outside the widened box is more than 3 away on one axis from every probe point,
        // so its squared distance exceeds 9 and the inner loop can be skipped.
        if (!box.holds(collected)) {
            continue;
        }
        for (int j = 0; j < probe->point_count; ++j) {
            // Marks are only set, never cleared, so calls for several views add up in one array.
            // It needs one entry for each probe point.
            if (marks[j] == 0 && squaredDistance(probe->points[j], collected) <= kNearSquared) {
                marks[j] = 1;
            }
        }
    }
}
