/*
 * Thins a match list to the pairs that support one another geometrically. The list is cut to a
 * fixed size, each couple of pairs is tested once for a common turn, length and bearing, and
 * agreement gives a vote to both. The survivors are packed to the front of the three parallel
 * arrays in their old order. A list of fewer than three pairs comes out empty, since no pair in it
 * can gather two votes.
 */
#include <cstdint>

#include "algorithm/match/g3_match_geometry.h"
#include "algorithm/platform/g3_angle_tables.h"

namespace {

constexpr int kMaxPairs = 6000;
constexpr int kAngleTolerance = 10;
constexpr int64_t kMinSquaredLength = 63;
// Two segment lengths agree when their squares differ by less than 1239/1024.
constexpr int64_t kLengthRatio = 1239;

int64_t squaredDistance(const g3_feature_point* a, const g3_feature_point* b) {
    const int64_t dx = static_cast<int64_t>(a->x) - b->x;
    const int64_t dy = static_cast<int64_t>(a->y) - b->y;
    return dx * dx + dy * dy;
}

// Squares below 64, that is segments shorter than 8, are refused. The ratio is cross-multiplied to
// stay in integers: for g = 100, h = 120 passes because 123900 covers 122880, while h = 121 needs
// 123904 and fails.
bool lengthsAgree(int64_t g, int64_t h) {
    return g > kMinSquaredLength && h > kMinSquaredLength &&
           (h >= g || h * kLengthRatio >= g * 1024) && (g >= h || g * kLengthRatio >= h * 1024);
}

int direction(const g3_feature_point* from, const g3_feature_point* to) {
    return g3_atan2(from->y - to->y, from->x - to->x);
}

// The angle of a point seen from the segment must be the same on both sides.
bool sameRelativeAngle(const g3_feature_point* ref, int ref_segment, const g3_feature_point* probe,
                       int probe_segment) {
    return angle_diff(angle_abs_diff(ref->angle, ref_segment),
                      angle_abs_diff(probe->angle, probe_segment)) <= kAngleTolerance;
}

bool consistent(const g3_match_detail* list, int i, int j) {
    const g3_feature_point* ri = list->ref_points[i];
    const g3_feature_point* rj = list->ref_points[j];
    const g3_feature_point* pi = list->probe_points[i];
    const g3_feature_point* pj = list->probe_points[j];
    if (angle_diff(angle_abs_diff(ri->angle, pi->angle), angle_abs_diff(rj->angle, pj->angle)) >
            kAngleTolerance ||
        !lengthsAgree(squaredDistance(ri, rj), squaredDistance(pi, pj))) {
        return false;
    }
    // Reached only once turn and length agree. Both directions run from i to j; swapping one side
    // alone would turn it by half a circle.
    const int l = direction(ri, rj);
    const int t = direction(pi, pj);
    return sameRelativeAngle(ri, l, pi, t) && sameRelativeAngle(rj, l, pj, t);
}

}  // namespace

// Quadratic in the pairs, hence the cut; a pair stays when it agrees with at
// least two others.
void keypoint_relational_filtering(g3_match_detail* list) {
    if (list->pair_count > kMaxPairs) {
        list->pair_count = kMaxPairs;
    }
    // The cut above keeps i and j inside this array.
    uint16_t votes[kMaxPairs] = {};
    for (int i = 0; i < list->pair_count; ++i) {
        for (int j = i + 1; j < list->pair_count; ++j) {
            if (consistent(list, i, j)) {
                ++votes[i];
                ++votes[j];
            }
        }
    }
    int kept = 0;
    for (int i = 0; i < list->pair_count; ++i) {
        if (votes[i] >= 2) {
            // kept never passes i, so no unread entry is overwritten.
            list->distances[kept] = list->distances[i];
            list->ref_points[kept] = list->ref_points[i];
            list->probe_points[kept] = list->probe_points[i];
            ++kept;
        }
    }
    list->pair_count = kept;
}
