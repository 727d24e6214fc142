/*
 * Rates how distinctive each feature point is within its own set and uses that rating to correct
 * match distances. fill_uniqueness collects the four smallest descriptor distances of each point
 * and blends them into one byte. create_uniqueness_map runs that fill first and then spreads the
 * bytes over a coarse grid, while adjust_dist_by_uniqueness works on plain numbers and needs no
 * set.
 */
#include <cstdint>
#include <cstring>

#include "algorithm/features/g3_descriptor_distance.h"
#include "algorithm/features/g3_uniqueness.h"
#include "algorithm/image/g3_sys.h"
#include "algorithm/platform/KernelSysLib.h"
#include "algorithm/platform/g3_result.h"

namespace {

constexpr int kFar = 255;
constexpr int kNearest = 4;

// Words compared as the matcher compares them.
int wordsFor(int descriptor_type, bool quick) {
    if (quick) {
        return descriptor_type < 2 ? 1 : 2;
    }
    if (descriptor_type < 2) {
        return 3;
    }
    return descriptor_type == 2 ? 6 : 8;
}

// The four smallest distances of a point, ascending.
void keepNearest(uint8_t* nearest, int d) {
    // An insertion from the far end: larger entries move up one slot and the largest falls out.
    // With 10, 20, 30, 40 and d = 25, the 40 is dropped, 30 moves to the last slot and 25 takes
    // the third. A d no smaller than the fourth entry changes nothing.
    int at = kNearest;
    while (at > 0 && nearest[at - 1] > d) {
        if (at < kNearest) {
            nearest[at] = nearest[at - 1];
        }
        --at;
    }
    if (at < kNearest) {
        nearest[at] = static_cast<uint8_t>(d);
    }
}

bool samePosition(const g3_feature_point& a, const g3_feature_point& b) {
    return a.x == b.x && a.y == b.y;
}

int weight(const uint8_t* m) {
    // The factors 4, 2, 1 and 1 add up to 8, and the extra 4 rounds to nearest. Distances 10, 20,
    // 30 and 40 give 154 / 8 = 19. The lower limit of 1 keeps a weighed point apart from the 0
    // that clear_uniqueness writes.
    const int u = (4 * m[0] + 2 * m[1] + m[2] + m[3] + 4) / 8;
    return u < 1 ? 1 : (u > kFar ? kFar : u);
}

}  // namespace

// Each couple's distance is taken once and offered to both points; couples of
// different polarity or at one position count as far.
int fill_uniqueness(g3_features* set, int quick) {
    const int n = set->point_count;
    if (n <= 0) {
        return G3_OK;
    }
    uint8_t* nearest = static_cast<uint8_t*>(KSCAlloc(static_cast<size_t>(n), kNearest));
    if (nearest == nullptr) {
        return G3_ERR_NO_MEMORY;
    }
    // Slots that no couple fills stay at 255, so a point without comparable neighbours gets the
    // highest uniqueness.
    std::memset(nearest, kFar, static_cast<size_t>(n) * kNearest);
    const int words = wordsFor(set->descriptor_type, quick != 0);
    for (int i = 0; i < n; ++i) {
        const g3_feature_point& a = set->points[i];
        for (int j = i + 1; j < n; ++j) {
            const g3_feature_point& b = set->points[j];
            if (a.polarity != b.polarity || samePosition(a, b)) {
                continue;
            }
            int d = count_hamming_distance(a.descriptor, b.descriptor, words, quick);
            // The distance has to fit the byte slots of the nearest table.
            d = d > kFar ? kFar : d;
            keepNearest(nearest + kNearest * i, d);
            keepNearest(nearest + kNearest * j, d);
        }
    }
    for (int i = 0; i < n; ++i) {
        set->points[i].uniqueness = static_cast<uint8_t>(weight(nearest + kNearest * i));
    }
    KSFree(nearest);
    return G3_OK;
}

int create_uniqueness_map(g3_features* set) {
    const int code = fill_uniqueness(set, 0);
    if (code != G3_OK) {
        return code;
    }
    unsigned char** map = G3AllocByteImage(set->map_width, set->map_height);
    if (map == nullptr) {
        return G3_ERR_NO_MEMORY;
    }
    for (int i = 0; i < set->point_count; ++i) {
        const g3_feature_point& p = set->points[i];
        // A cell spans 4 pixels and the grid starts 8 pixels in, so x = 20 falls in column 3.
        const int column = (p.x - 8) / 4;
        const int row = (p.y - 8) / 4;
        // Points outside the grid are skipped, and where several share a cell the highest
        // uniqueness stays.
        if (column >= 0 && column < set->map_width && row >= 0 && row < set->map_height &&
            map[row][column] < p.uniqueness) {
            map[row][column] = p.uniqueness;
        }
    }
    // The old map is released only once its replacement is complete.
    KSFree(set->uniqueness_map);
    set->uniqueness_map = map;
    return G3_OK;
}

void clear_uniqueness(g3_features* set) {
    for (int i = 0; i < set->point_count; ++i) {
        set->points[i].uniqueness = 0;
    }
}

// A common point (low uniqueness) looks farther than its descriptor says.
int adjust_dist_by_uniqueness(int distance, int uniqueness, const g3_option* option) {
    const int b = uniqueness - option->uniqueness_floor - distance;
    if (b >= 0) {
        return distance;
    }
    const int ceiling = option->ml_descriptor != 0 ? 128 : 486;
    // With uniqueness 40, floor 10, distance 50 and gain 8, b is -20 and the distance grows by 160
    // / 16 to 60.
    const int adjusted = distance + (-b * option->uniqueness_gain) / 16;
    return adjusted < 1 ? 1 : (adjusted > ceiling ? ceiling : adjusted);
}
