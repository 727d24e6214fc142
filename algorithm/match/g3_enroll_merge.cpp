/*
 * Turns the views and cross tests of an environment into a finished template. g3_enroll_merge
 * repeatedly picks the view with the most links as a base, folds its linked views into a clone of
 * it, and then moves the untouched views over unchanged. g3_enroll_result runs this once and
 * caches the outcome in env->result; g3_enroll_final takes that outcome, adds the extra views,
 * frees the environment and rewrites the point counters. The used list steers the merge: 0 is a
 * free view, 1 a base, 2 a view folded into one.
 */
#include <cstdint>
#include <cstring>

#include "algorithm/image/g3_sys.h"
#include "algorithm/match/g3_compress.h"
#include "algorithm/match/g3_enroll.h"
#include "algorithm/match/g3_match_geometry.h"
#include "algorithm/platform/KernelSysLib.h"
#include "algorithm/platform/g3_result.h"

// The stored views of an enrolment become a template: views connected by their
// cross tests are folded around base views, the others are kept as they are.

namespace {

constexpr int kTemplateMode8 = 8;
constexpr int kTemplateMode9 = 9;
constexpr int kCounterMarkBits = 0x3;
constexpr int kFinishedCount = -5;
// The response value that g3_count_enroll_feat_by_features looks for when it counts points from a
// finished template. The constant there must stay equal to this one.
constexpr int kMarkedResponse = 8191;
constexpr int kManyViews = 6;

void giveBackCounters(g3_features* view, const uint8_t* counters) {
    for (int i = 0; counters != nullptr && i < view->point_count; ++i) {
        view->points[i].match_count = counters[i];
    }
}

void clearRowAndColumn(unsigned char** cross, int n, int i) {
    for (int k = 0; k < n; ++k) {
        cross[i][k] = 0;
        cross[k][i] = 0;
    }
}

bool appendView(g3_enroll_feature* ef, g3_features* view) {
    if (ef->view_count >= G3_MAX_STORED_VIEWS) {
        return false;
    }
    ef->views[ef->view_count++] = view;
    return true;
}

// Two sets count as the same when their point counts agree and their first points are equal byte
// for byte; later points are not compared. Two empty sets are the same too.
bool samePoints(const g3_features* a, const g3_features* b) {
    return a->point_count == b->point_count &&
           (a->point_count <= 0 ||
            std::memcmp(&a->points[0], &b->points[0], sizeof(g3_feature_point)) == 0);
}

bool alreadyPresent(const g3_enroll_feature* ef, const g3_features* extra) {
    for (int i = 0; i < ef->view_count; ++i) {
        if (samePoints(ef->views[i], extra)) {
            return true;
        }
    }
    return false;
}

// An extra view identical to a present one is not kept twice.
void appendExtras(g3_enroll_environment* env, g3_enroll_feature* ef) {
    for (int i = 0; env->extras != nullptr && i < env->extra_count && i < env->capacity; ++i) {
        g3_features* extra = env->extras[i];
        if (extra == nullptr || alreadyPresent(ef, extra) ||
            ef->view_count >= G3_MAX_STORED_VIEWS) {
            continue;
        }
        ef->views[ef->view_count++] = extra;
        env->extras[i] = nullptr;
    }
}

// Counters and responses take their meaning for a finished template.
void finishPoints(g3_enroll_feature* ef, const g3_option* o) {
    for (int v = 0; v < ef->view_count; ++v) {
        g3_features* view = ef->views[v];
        for (int i = 0; i < view->point_count; ++i) {
            g3_feature_point& p = view->points[i];
            // The counter is stored unsigned but read as signed. Scaling by 4 must stay within a
            // signed byte: 31 becomes 124, while 32 would give 128 and is set to 127 instead. Mode
            // 9 has a mark bit, so its points all get -5, stored as 251; mode 8 has none and is
            // scaled.
            const int c = static_cast<int8_t>(p.match_count);
            if ((o->template_mode & kCounterMarkBits) != 0) {
                p.match_count = static_cast<uint8_t>(kFinishedCount);
            } else {
                p.match_count = static_cast<uint8_t>(c > 31 ? 127 : c * 4);
            }
            if (o->reset_response != 0) {
                p.response = kMarkedResponse;
            }
        }
    }
}

}  // namespace

// Counts, for each row, the linked views whose used value equals level. A tie goes to the lower
// row, since only a larger count replaces the best. Five views need a base with 2 links, six need
// 3; with fewer the answer is -1 and the merge rounds end.
int choose_base(unsigned char* const* cross, const g3_enroll_environment* env, int level) {
    if (env->view_count <= 0 || cross == nullptr || env->used == nullptr) {
        return -1;
    }
    int best = -1;
    int best_links = 0;
    for (int row = 0; row < env->view_count; ++row) {
        int links = 0;
        for (int col = 0; col < env->view_count; ++col) {
            links += cross[row][col] != 0 && env->used[col] == level ? 1 : 0;
        }
        if (links > best_links) {
            best = row;
            best_links = links;
        }
    }
    const int needed = env->view_count < kManyViews ? 2 : 3;
    return best_links >= needed ? best : -1;
}

// A view whose fold fails for lack of memory is dropped with it, as a folded
// one would be.
g3_features* merge_feature(g3_features* base, int row, unsigned char** cross,
                           g3_enroll_environment* env, int dx, int dy, int rotation, int depth,
                           const g3_option* option) {
    for (int i = 0; i < env->view_count; ++i) {
        g3_features* view = env->views[i];
        const g3_match_detail* detail = static_cast<g3_match_detail*>(env->details[row][i]);
        if (view == nullptr || env->used[i] != 0 || cross[row][i] == 0 || detail == nullptr) {
            continue;
        }
        // The pair's own rotation and shift bring the view into the base's frame; the second pair
        // of calls applies a placement of the base itself, which g3_enroll_merge passes as zero.
        g3_rotate_feature(view, detail->rotation);
        g3_shift_feature(view, detail->offset_x, detail->offset_y);
        // The counters saved by cross_test for this pair replace the view's current ones, index by
        // index, so the view's points must still be in the order they had then.
        giveBackCounters(view, static_cast<const uint8_t*>(env->counters[row][i]));
        g3_rotate_feature(view, rotation);
        g3_shift_feature(view, dx, dy);
        // The detail's probe pointers lead into this view, so it may be freed only after the
        // union. The base is passed by address and can be replaced, which is why callers must go
        // on with the returned pointer.
        union_feature(&base, view, detail, 0, option);
        g3_free_features(view);
        env->views[i] = nullptr;
        env->used[i] = static_cast<uint8_t>(depth + 1);
        // The view is gone, so it may neither be chosen as a base nor be folded again through
        // another row.
        clearRowAndColumn(cross, env->view_count, i);
    }
    return base;
}

int g3_enroll_merge(g3_enroll_environment* env, const g3_option* option) {
    g3_enroll_feature* ef = env->result;
    if (env->cross == nullptr || env->used == nullptr || env->views == nullptr ||
        env->details == nullptr || env->counters == nullptr) {
        return env->view_count > 0 ? G3_ERR_NO_MEMORY : G3_OK;
    }
    const int n = env->capacity;
    // Folding clears rows and columns, so the rounds work on a clone and env->cross keeps its
    // values.
    unsigned char** cross = g3_clone_image(env->cross, n, n);
    if (cross == nullptr && n > 0) {
        return G3_ERR_NO_MEMORY;
    }
    std::memset(env->used, 0, static_cast<size_t>(n));
    int result = G3_OK;
    for (int base = choose_base(cross, env, 0); base >= 0; base = choose_base(cross, env, 0)) {
        g3_features* merged = g3_clone_features(env->views[base]);
        if (merged == nullptr) {
            result = G3_ERR_NO_MEMORY;
            break;
        }
        env->used[base] = 1;
        const int before = valid_feature_count(merged);
        merged = merge_feature(merged, base, cross, env, 0, 0, 0, 1, option);
        const bool grew = valid_feature_count(merged) > before;
        if (!appendView(ef, merged)) {
            g3_free_features(merged);
        }
        // A base whose links could not be folded keeps its row in cross and could be chosen again
        // without end, so a round without growth is the last.
        if (!grew) {
            break;
        }
    }
    G3FreeImage(cross);
    for (int i = 0; i < env->view_count && result == G3_OK; ++i) {
        // Views are moved, not copied: the slot is nulled so that freeing the environment does not
        // free them. A view that finds the template full stays with the environment and goes with
        // it.
        if (env->views[i] != nullptr && env->used[i] == 0 && appendView(ef, env->views[i])) {
            env->views[i] = nullptr;
        }
    }
    return result;
}

g3_enroll_feature* g3_enroll_result(g3_enroll_environment* env, const g3_option* option) {
    if (env->result != nullptr) {
        return env->result;
    }
    // Must be set before g3_enroll_merge runs, which appends to env->result.
    env->result = g3_alloc_enroll_feature(G3_MAX_STORED_VIEWS);
    if (env->result != nullptr && g3_enroll_merge(env, option) != G3_OK) {
        g3_free_enroll_feature(env->result);
        env->result = nullptr;
    }
    return env->result;
}

g3_enroll_feature* g3_enroll_final(g3_enroll_environment* env, const g3_option* option) {
    g3_enroll_feature* ef = g3_enroll_result(env, option);
    env->result = nullptr;
    if (ef != nullptr) {
        if (option->template_mode == kTemplateMode8 || option->template_mode == kTemplateMode9) {
            g3_enroll_fusion(ef, option);
            for (int v = 0; v < ef->view_count; ++v) {
                g3_free_feature_images(ef->views[v]);
            }
        }
        // Extras are taken before the environment is freed and before finishPoints, so their
        // counters are rewritten like those of the other views.
        appendExtras(env, ef);
    }
    g3_free_enroll_environment(env);
    if (ef == nullptr) {
        return nullptr;
    }
    finishPoints(ef, option);
    if (ef->view_count <= 0 || g3_keep_feature_size(ef, option) != G3_OK) {
        g3_free_enroll_feature(ef);
        return nullptr;
    }
    ef->record_byte = 0;
    return ef;
}
