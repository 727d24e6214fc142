/*
 * Holds the working state of an enrolment and runs the pairwise tests between its views.
 * cross_test matches a candidate set against a stored view and, when the match is strong, leaves a
 * strength byte, the match detail and the probe's counters at the same (row, col) of three tables,
 * from which the merge step later folds views together. redundant_test asks instead whether a set
 * lies almost exactly on a stored one, and writes nothing to the environment. Release empties the
 * tables and lists first and frees their containers afterwards.
 */
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "algorithm/image/g3_sys.h"
#include "algorithm/match/g3_enroll.h"
#include "algorithm/match/g3_match.h"
#include "algorithm/match/g3_match_geometry.h"
#include "algorithm/match/g3_saved_places.h"
#include "algorithm/platform/KernelSysLib.h"
#include "algorithm/platform/g3_result.h"

namespace {

constexpr int kExtraViewsBit = 0x4;
// Cells of the cross image are single bytes, so larger pair counts are capped instead of wrapping:
// 300 pairs store 255, not 44.
constexpr int kStrongestCell = 255;

template <typename T>
T* newList(int n) {
    return static_cast<T*>(KSCAlloc(static_cast<size_t>(n), sizeof(T)));
}

// Frees the sets but not the list that holds them. Each slot is nulled, so the list can be emptied
// on its own and a later full release does not free the same set twice.
void freeSets(g3_features** sets, int n) {
    for (int i = 0; sets != nullptr && i < n; ++i) {
        g3_free_features(sets[i]);
        sets[i] = nullptr;
    }
}

void freeDetail(void* cell) {
    g3_match_detail* detail = static_cast<g3_match_detail*>(cell);
    if (detail != nullptr) {
        g3_free_match_detail(detail);
        KSFree(detail);
    }
}

void freeCells(void*** matrix, int n, bool details) {
    for (int row = 0; matrix != nullptr && row < n; ++row) {
        for (int col = 0; col < n; ++col) {
            if (details) {
                freeDetail(matrix[row][col]);
            } else {
                KSFree(matrix[row][col]);
            }
            matrix[row][col] = nullptr;
        }
    }
}

// The cross test's probe column is moved from the copy onto the stored view.
void repoint(g3_match_detail* detail, const g3_features* copy, g3_features* stored) {
    // The subtraction recovers the point's index in the copy, so copy->points + 7 becomes
    // stored->points + 7. This holds only while both sets list the same points in the same order
    // and the copy has not been freed.
    for (int i = 0; i < detail->pair_count; ++i) {
        detail->probe_points[i] = stored->points + (detail->probe_points[i] - copy->points);
    }
}

uint8_t* counterBytes(const g3_features* set) {
    uint8_t* bytes = newList<uint8_t>(set->point_count > 0 ? set->point_count : 1);
    for (int i = 0; bytes != nullptr && i < set->point_count; ++i) {
        bytes[i] = set->points[i].match_count;
    }
    return bytes;
}

}  // namespace

g3_enroll_environment* g3_enroll_init(const g3_option* option) {
    g3_enroll_environment* env = g3_enroll_init2();
    if (env == nullptr) {
        return nullptr;
    }
    const int n = option->enrol_capacity > 0 ? option->enrol_capacity : 0;
    env->capacity = n;
    env->used = newList<uint8_t>(n);
    env->cross = G3AllocByteImage(n, n);
    env->views = newList<g3_features*>(n);
    env->counters = alloc_2d_ptr(n, n);
    env->images = newList<unsigned char**>(n);
    env->second = newList<g3_features*>(n);
    env->details = alloc_2d_ptr(n, n);
    // Modes 4 to 7 have this bit, while 8 and 9 do not and leave extras as it was, so users of the
    // list test it for null.
    if ((option->template_mode & kExtraViewsBit) != 0) {
        env->extras = newList<g3_features*>(n);
    }
    return env;
}

g3_enroll_environment* g3_enroll_init2() {
    return newList<g3_enroll_environment>(1);
}

void g3_free_cross_test_data(g3_enroll_environment* env) {
    if (env == nullptr) {
        return;
    }
    const int n = env->capacity;
    KSFree(env->used);
    freeSets(env->views, n);
    KSFree(env->views);
    freeCells(env->counters, n, false);
    free_2d_ptr(env->counters);
    freeCells(env->details, n, true);
    free_2d_ptr(env->details);
    G3FreeImage(env->cross);
    env->used = nullptr;
    env->views = nullptr;
    env->counters = nullptr;
    env->details = nullptr;
    env->cross = nullptr;
}

void g3_free_enroll_list(g3_enroll_environment* env) {
    if (env == nullptr) {
        return;
    }
    for (int i = 0; env->images != nullptr && i < env->capacity; ++i) {
        G3FreeImage(env->images[i]);
        env->images[i] = nullptr;
    }
    freeSets(env->second, env->capacity);
    freeSets(env->extras, env->capacity);
    env->image_count = 0;
    env->second_count = 0;
    env->extra_count = 0;
}

void g3_free_enroll_environment(g3_enroll_environment* env) {
    if (env == nullptr) {
        return;
    }
    // Both calls walk lists and read capacity, so they must run before the containers and env
    // itself go. env->result is not released here; g3_enroll_final takes that pointer out
    // beforehand.
    g3_free_cross_test_data(env);
    g3_free_enroll_list(env);
    KSFree(env->images);
    KSFree(env->second);
    KSFree(env->extras);
    g3_free_enroll_feature(env->swipe);
    KSFree(env->spare);
    g3_free_features(env->last);
    if (env->chain != nullptr) {
        g3_free_match_detail(env->chain);
        KSFree(env->chain);
    }
    KSFree(env);
}

// Cell (row, col): how strongly stored view col matches stored view row.
int cross_test(g3_enroll_environment* env, int row, int col, const g3_features* features,
               const g3_option* option) {
    if (env->cross == nullptr || env->views == nullptr || env->counters == nullptr ||
        env->details == nullptr || row < 0 || col < 0 || row >= env->capacity ||
        col >= env->capacity || env->views[row] == nullptr) {
        return G3_ERR_NO_MEMORY;
    }
    g3_features* copy = g3_clone_features(features);
    g3_match_detail* detail = newList<g3_match_detail>(1);
    if (copy == nullptr || detail == nullptr) {
        g3_free_features(copy);
        KSFree(detail);
        return G3_ERR_NO_MEMORY;
    }
    int score = 0;
    const int result = g3_match(env->views[row], copy, option, detail, &score);
    if (result == G3_OK) {
        int cell = 0;
        // A cell is therefore 0 or between 2 and 255. A weak match still overwrites the cell with
        // 0, which is what makes the merge pass over the pair.
        if (detail->pair_count >= 2 && score >= option->group_bridge_low) {
            cell = detail->pair_count < kStrongestCell ? detail->pair_count : kStrongestCell;
        }
        env->cross[row][col] = static_cast<unsigned char>(cell);
        if (cell > 1 && env->views[col] != nullptr) {
            // The order matters. increase_matched_ref sees the detail while its probe pointers
            // still lead into the private copy, then repoint moves them to the stored view,
            // because the copy is freed below and the detail outlives it. The counters are read
            // from the copy, not from the stored view.
            increase_matched_ref(detail);
            repoint(detail, copy, env->views[col]);
            freeDetail(env->details[row][col]);
            KSFree(env->counters[row][col]);
            env->details[row][col] = detail;
            env->counters[row][col] = counterBytes(copy);
            // The table owns the detail from here on, so the shared cleanup below must find null.
            detail = nullptr;
        }
    }
    freeDetail(detail);
    g3_free_features(copy);
    return result;
}

// Matches on the caller's own set rather than on a clone, so its places are saved first and put
// back before the result is judged. When they cannot be saved, or the match fails, the answer is
// 0, not redundant.
int redundant_test(g3_features* stored, g3_features* features, const g3_option* option) {
    const g3_saved_places saved(features);
    if (!saved.held()) {
        return 0;
    }
    g3_match_detail detail{};
    int score = 0;
    const int result =
        _g3_match(stored, features, option, &detail, 0, nullptr, nullptr, nullptr, &score);
    saved.restore(features);
    int redundant = 0;
    if (result == G3_OK && detail.pair_count >= 2 && score >= option->enrol_match_score) {
        redundant = check_redundant(&detail, option->redundant_offset);
    }
    g3_free_match_detail(&detail);
    return redundant;
}

// With unit 5 both offsets must be under 20 and the rotation below 20 or above 340, the two ranges
// being the same small turn either way round the circle. A unit of 0 switches the test off.
int check_redundant(const g3_match_detail* detail, int unit) {
    return unit != 0 && std::abs(detail->offset_x) < 4 * unit &&
                   std::abs(detail->offset_y) < 4 * unit &&
                   (detail->rotation < 2 * unit + 10 || detail->rotation > 350 - 2 * unit)
               ? 1
               : 0;
}
