/*
 * Revokes probe points that reappear at nearly the same place with a similar descriptor in the
 * previous feature set, and reports their share in units of 1/128. Revoked points stay in the
 * array, so the point count remains the divisor: 5 of 40 gives 5 * 128 / 40 = 16.
 */
#include <cstdlib>

#include "algorithm/features/g3_descriptor_distance.h"
#include "algorithm/match/g3_spot_finder.h"

namespace {

constexpr int kShareUnit = 128;

int descriptorWords(int descriptor_type) {
    return descriptor_type <= 1 ? 3 : (descriptor_type == 2 ? 6 : 8);
}

bool sameSpot(const g3_feature_point& a, const g3_feature_point& b, int tolerance) {
    return a.polarity == b.polarity && std::abs(a.x - b.x) <= tolerance &&
           std::abs(a.y - b.y) <= tolerance;
}

}  // namespace

// A probe without points has nothing to share: 0.
int g3_fix_pattern_finder(const g3_features* previous, g3_features* probe, const g3_option* option,
                          int* share_out) {
    // The early returns leave share_out unwritten.
    if (option == nullptr) {
        return 1;
    }
    if (previous == nullptr || probe == nullptr || share_out == nullptr) {
        return 0;
    }
    const int words = descriptorWords(probe->descriptor_type);
    int revoked = 0;
    for (int i = 0; i < previous->point_count; ++i) {
        const g3_feature_point& old_point = previous->points[i];
        if (old_point.angle < 0) {
            continue;
        }
        for (int j = 0; j < probe->point_count; ++j) {
            g3_feature_point& p = probe->points[j];
            // A probe point already revoked is skipped, so it counts once at most and the share
            // cannot pass 128. The position test also spares distant points the descriptor
            // comparison.
            if (p.angle < 0 || !sameSpot(old_point, p, option->fixed_pattern_distance)) {
                continue;
            }
            if (count_hamming_distance(old_point.descriptor, p.descriptor, words, 0) <=
                option->match_max_distance) {
                p.angle = -1;
                ++revoked;
            }
        }
    }
    *share_out = probe->point_count > 0 ? revoked * kShareUnit / probe->point_count : 0;
    return *share_out;
}
