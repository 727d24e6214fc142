/*
 * Orders enrolled views by how many valid features they hold, and finds a typical
 * probe-minus-reference difference for a match list. The second job takes two calls:
 * move_field_to_sorted_array fills an ascending array, and choose_average relies on that order to
 * find its longest run.
 */
#include <cstdint>

#include "algorithm/match/g3_match_geometry.h"

namespace {

int16_t plainDiff(const g3_match_detail* list, int i, int field) {
    const g3_feature_point* probe = list->probe_points[i];
    const g3_feature_point* ref = list->ref_points[i];
    switch (field) {
        case G3_FIELD_X:
            return static_cast<int16_t>(probe->x - ref->x);
        case G3_FIELD_Y:
            return static_cast<int16_t>(probe->y - ref->y);
        default:
            return static_cast<int16_t>(probe->angle - ref->angle);
    }
}

}  // namespace

void sort_enroll_features(g3_enroll_feature* enrolled) {
    g3_features** views = enrolled->views;
    for (int i = 0; i < enrolled->view_count; ++i) {
        for (int j = i + 1; j < enrolled->view_count; ++j) {
            if (valid_feature_count(views[j]) > valid_feature_count(views[i])) {
                g3_features* swap = views[i];
                views[i] = views[j];
                views[j] = swap;
            }
        }
    }
}

// Needs the first n values ascending and room for one more; an equal value goes in behind those
// already there.
void sort_insert(int16_t* values, int n, int16_t v) {
    int at = n;
    while (at > 0 && values[at - 1] > v) {
        values[at] = values[at - 1];
        --at;
    }
    values[at] = v;
}

// Marked pairs are included, so out needs pair_count slots.
void move_field_to_sorted_array(const g3_match_detail* list, int16_t* out, int field) {
    for (int i = 0; i < list->pair_count; ++i) {
        sort_insert(out, i, plainDiff(list, i, field));
    }
}

// Averages the longest run whose ends differ by at most tolerance, the first one on a tie. For 1,
// 2, 9, 10, 11 and tolerance 2 the run 9 to 11 wins and gives 10. The division truncates toward
// zero.
int choose_average(const int16_t* values, int n, int tolerance) {
    if (n < 1) {
        return 0;
    }
    int best_start = 0;
    int best_length = 0;
    int end = 0;
    for (int start = 0; start < n; ++start) {
        if (end < start) {
            end = start;
        }
        while (end + 1 < n && values[end + 1] - values[start] <= tolerance) {
            ++end;
        }
        if (end - start + 1 > best_length) {
            best_start = start;
            best_length = end - start + 1;
        }
    }
    int64_t sum = 0;
    for (int i = best_start; i < best_start + best_length; ++i) {
        sum += values[i];
    }
    return static_cast<int>(sum / best_length);
}
