/*
 * Measures how much ground feature points cover and how far two sets overlap, by marking points on
 * a coarse grid and counting cells. get_group_bridge_threshold uses the overlap to choose between
 * a low and a high score limit. The response helpers form a pair: g3_revise_response takes the
 * template mark off points that carry it, and the counting functions count the points that still
 * do. feat_is_near is a plain search for a point close to a given position.
 */
#include <cstdint>
#include <cstdlib>

#include "algorithm/match/g3_enroll.h"
#include "algorithm/platform/KernelSysLib.h"

// Coverage and overlap measures that decide when views bridge and when an image
// adds nothing, and the marker of points that came from a finished template.

namespace {

constexpr int kMarkedResponse = 8191;
constexpr int kLengthStart = 1024;
constexpr uint8_t kFromA = 1;
constexpr uint8_t kFromB = 2;

struct Bounds {
    int min_x;
    int min_y;
    int max_x;
    int max_y;
};

// Smallest and largest x and y, starting from the first point; false when empty.
bool get_features_boundary(const g3_features* set, Bounds* b) {
    // A null set counts as empty, which lets counting_merge_percentage run with b alone.
    if (set == nullptr || set->point_count <= 0) {
        return false;
    }
    *b = {set->points[0].x, set->points[0].y, set->points[0].x, set->points[0].y};
    for (int i = 1; i < set->point_count; ++i) {
        const g3_feature_point& p = set->points[i];
        b->min_x = p.x < b->min_x ? p.x : b->min_x;
        b->min_y = p.y < b->min_y ? p.y : b->min_y;
        b->max_x = p.x > b->max_x ? p.x : b->max_x;
        b->max_y = p.y > b->max_y ? p.y : b->max_y;
    }
    return true;
}

Bounds joined(const Bounds& a, const Bounds& b) {
    return {a.min_x < b.min_x ? a.min_x : b.min_x, a.min_y < b.min_y ? a.min_y : b.min_y,
            a.max_x > b.max_x ? a.max_x : b.max_x, a.max_y > b.max_y ? a.max_y : b.max_y};
}

// Compares the whole cell value and not single bits, so asking for kFromB finds cells that b alone
// marked, while cells of both sets hold 3.
int counting_feature_eara(const uint8_t* grid, int cells, uint8_t value) {
    int count = 0;
    for (int i = 0; i < cells; ++i) {
        count += grid[i] == value ? 1 : 0;
    }
    return count;
}

void markCells(uint8_t* grid, int columns, const g3_features* set, const Bounds& box, uint8_t bit) {
    for (int i = 0; i < set->point_count; ++i) {
        // The shift here is 3, while the caller sizes the grid with 2, so the far edge stays
        // inside. A box 40 wide has 10 columns and its last point falls in column 5; a shift of 2
        // would put it in column 10, past the end.
        const int64_t column = (static_cast<int64_t>(set->points[i].x) - box.min_x) >> 3;
        const int64_t row = (static_cast<int64_t>(set->points[i].y) - box.min_y) >> 3;
        grid[row * columns + column] |= bit;
    }
}

}  // namespace

// Counts 4 by 4 pixel cells, not pixels. Each chosen point marks its own cell and the eight around
// it, clipped at the border: a point at (10, 5) marks columns 1 to 3 and rows 0 to 2, nine cells,
// while one at (0, 0) marks four. Shared cells count once. A null selection takes every point, and
// 0 also comes back when the grid cannot be allocated.
int g3_feature_area(const g3_features* set, const uint8_t* selection) {
    const int columns = set->width >> 2;
    const int rows = set->height >> 2;
    if (columns <= 0 || rows <= 0) {
        return 0;
    }
    uint8_t* grid = static_cast<uint8_t*>(KSCAlloc(static_cast<size_t>(columns) * rows, 1));
    if (grid == nullptr) {
        return 0;
    }
    for (int i = 0; i < set->point_count; ++i) {
        if (selection != nullptr && selection[i] == 0) {
            continue;
        }
        const int cx = set->points[i].x / 4;
        const int cy = set->points[i].y / 4;
        for (int y = cy - 1; y <= cy + 1; ++y) {
            for (int x = cx - 1; x <= cx + 1; ++x) {
                if (x >= 0 && x < columns && y >= 0 && y < rows) {
                    grid[y * columns + x] = 1;
                }
            }
        }
    }
    const int area = counting_feature_eara(grid, columns * rows, 1);
    KSFree(grid);
    return area;
}

void g3_feature_area_length(const g3_features* set, int* width_out, int* height_out) {
    // The start values assume coordinates between -1024 and 1024. An empty set leaves them
    // untouched and yields -2048 for both lengths; a single point within the range yields 0.
    int min_x = kLengthStart;
    int min_y = kLengthStart;
    int max_x = -kLengthStart;
    int max_y = -kLengthStart;
    for (int i = 0; i < set->point_count; ++i) {
        const g3_feature_point& p = set->points[i];
        min_x = p.x < min_x ? p.x : min_x;
        min_y = p.y < min_y ? p.y : min_y;
        max_x = p.x > max_x ? p.x : max_x;
        max_y = p.y > max_y ? p.y : max_y;
    }
    *width_out = max_x - min_x;
    *height_out = max_y - min_y;
}

// The share of b's cells that a covers too. A joint box narrower than 4 pixels
// still gets one cell, and an empty b shares nothing.
int counting_merge_percentage(const g3_features* a, const g3_features* b,
                              const g3_option* /*option*/) {
    Bounds box_a{};
    Bounds box_b{};
    if (!get_features_boundary(b, &box_b)) {
        return 0;
    }
    const Bounds box = get_features_boundary(a, &box_a) ? joined(box_a, box_b) : box_b;
    const int64_t wide = (static_cast<int64_t>(box.max_x) - box.min_x) >> 2;
    const int64_t high = (static_cast<int64_t>(box.max_y) - box.min_y) >> 2;
    const int columns = static_cast<int>(wide > 0 ? wide : 1);
    const int rows = static_cast<int>(high > 0 ? high : 1);
    uint8_t* grid = static_cast<uint8_t*>(KSCAlloc(static_cast<size_t>(columns) * rows, 1));
    if (grid == nullptr) {
        return 0;
    }
    if (a != nullptr) {
        markCells(grid, columns, a, box, kFromA);
    }
    markCells(grid, columns, b, box, kFromB);
    const int only_b = counting_feature_eara(grid, columns * rows, kFromB);
    const int both = counting_feature_eara(grid, columns * rows, kFromA | kFromB);
    KSFree(grid);
    // b has at least one point here, so the divisor is never 0. With 3 cells of b alone and 1
    // shared the result is 100 - 300 / 4 = 25.
    return 100 - only_b * 100 / (only_b + both);
}

// An anchor with many points, or enough overlap with the other set, calls for the high limit. With
// group_bridge_percent at 50, an overlap of 25 gives the low one. If low is not below high there
// is nothing to choose and low is used.
int get_group_bridge_threshold(const g3_features* anchor, const g3_features* other, int /*score*/,
                               const g3_option* option) {
    const int low = option->group_bridge_low;
    const int high = option->group_bridge_high;
    if (low >= high) {
        return low;
    }
    if (anchor->point_count > option->group_bridge_count) {
        return high;
    }
    return counting_merge_percentage(anchor, other, option) < option->group_bridge_percent ? low
                                                                                           : high;
}

// Moves 8191 down to 8190, so these points no longer count as coming from a template. Without
// reset_response finishPoints sets no such mark, and both this and the counting leave the points
// alone.
void g3_revise_response(g3_features* set, const g3_option* option) {
    if (option->reset_response == 0) {
        return;
    }
    for (int i = 0; i < set->point_count; ++i) {
        if (set->points[i].response == kMarkedResponse) {
            set->points[i].response = kMarkedResponse - 1;
        }
    }
}

int g3_count_enroll_feat_by_features(const g3_features* set, const g3_option* option) {
    if (option->reset_response == 0 || set == nullptr) {
        return 0;
    }
    int count = 0;
    for (int i = 0; i < set->point_count; ++i) {
        count += set->points[i].response == kMarkedResponse ? 1 : 0;
    }
    return count;
}

int g3_count_enroll_feat(const g3_enroll_feature* enrolled, const g3_option* option) {
    int count = 0;
    for (int i = 0; i < enrolled->view_count; ++i) {
        count += g3_count_enroll_feat_by_features(enrolled->views[i], option);
    }
    return count;
}

// Returns the first match in list order, not the nearest, within a square: for d = 3 around (10,
// 10), a point at (13, 7) fits and one at (14, 10) does not. Points with a negative angle are
// passed over. The result points into the set and lives only as long as its point array.
// Differences are taken in 64 bits so that distant coordinates cannot overflow.
g3_feature_point* feat_is_near(g3_features* set, const g3_feature_point* point, int d) {
    for (int i = 0; i < set->point_count; ++i) {
        g3_feature_point* p = &set->points[i];
        if (p->angle >= 0 && std::llabs(static_cast<int64_t>(p->x) - point->x) <= d &&
            std::llabs(static_cast<int64_t>(p->y) - point->y) <= d) {
            return p;
        }
    }
    return nullptr;
}
