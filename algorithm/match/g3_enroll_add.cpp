/*
 * g3_enroll_add_feature chooses the path from template_mode and, outside the fused and swipe
 * modes, from the number of stored views: store until max_stored_views is passed, teach
 * afterwards. The paths share the environment, above all its template in result and the area
 * baseline in enroll_area. G3_ADDED_REDUNDANT is a verdict rather than a failure: the image is
 * still processed and the code handed back at the end. The remaining functions sum a template's
 * area and compare two templates for duplicates.
 */
#include <cstdint>

#include "algorithm/match/g3_enroll.h"
#include "algorithm/match/g3_match.h"
#include "algorithm/match/g3_match_geometry.h"
#include "algorithm/match/g3_swipe.h"
#include "algorithm/platform/g3_result.h"

// One accepted enrolment image joins the enrolment: fused into the template,
// taught to it, or kept as a view of its own with its cross tests.

namespace {

constexpr int kFusedTemplates = 8;
constexpr int kSwipe = 9;
// Values of redundancy_mode, which matter only while skip_enrol_tests is 0.
constexpr int kRedundantToLast = 1;
constexpr int kRedundantByArea = 2;

// Matches the features against the template into a fresh list; the caller frees
// the list.
int matchTemplate(g3_enroll_feature* ef, g3_features* features, bool quick, const g3_option* o,
                  g3_match_detail_list** list, int* score) {
    *list = g3_alloc_match_detail_list(ef->view_count);
    // A null list means no memory; after a failed match the list still exists, so callers free it
    // on that path too.
    if (*list == nullptr) {
        return G3_ERR_NO_MEMORY;
    }
    return quick ? g3_match_enroll_quick(ef, features, *list, o, score)
                 : g3_match_enroll(ef, features, *list, o, score);
}

int addFused(g3_features* features, g3_enroll_environment* env, int* coverage_out,
             const g3_option* o) {
    g3_enroll_feature* ef = g3_enroll_result(env, o);
    if (ef == nullptr) {
        return G3_ERR_NO_MEMORY;
    }
    g3_match_detail_list* list = nullptr;
    int score = 0;
    const int matched = matchTemplate(ef, features, false, o, &list, &score);
    // The overlap has to be read before the list is freed.
    const int overlap = list != nullptr ? list->overlap_percent : 0;
    g3_free_match_detail_list(list);
    if (matched != G3_OK) {
        return G3_ERR_NO_MEMORY;
    }
    *coverage_out = overlap;
    // The append takes the address of env->result and can replace the template, so the code goes
    // on with env->result and no longer uses ef.
    if (g3_append_feature_plus(&env->result, features) != G3_OK ||
        g3_enroll_fusion(env->result, o) != G3_OK) {
        return G3_ERR_NO_MEMORY;
    }
    return overlap >= o->redundant_coverage ? G3_ADDED_REDUNDANT : G3_OK;
}

// With redundancy by area, an image that grows the template's area by less
// than the redundant coverage counts as redundant.
int teach(g3_features* features, g3_enroll_environment* env, int result, const g3_option* o) {
    const bool tests = o->skip_enrol_tests == 0;
    const bool by_area = tests && o->redundancy_mode == kRedundantByArea;
    // Read before g3_enroll_result is called, so it tells whether the template existed earlier. If
    // not, its area becomes the baseline for the growth measured below.
    const bool built = env->result != nullptr;
    g3_enroll_feature* ef = g3_enroll_result(env, o);
    if (ef == nullptr) {
        return G3_ERR_NO_MEMORY;
    }
    if (!built && by_area) {
        env->enroll_area = g3_enroll_area(ef);
    }
    g3_match_detail_list* list = nullptr;
    int score = 0;
    const int matched = matchTemplate(ef, features, !tests, o, &list, &score);
    if (matched != G3_OK) {
        g3_free_match_detail_list(list);
        return matched;
    }
    // Too weak a match means the image shows something the template lacks, so it is appended as a
    // view. The area baseline moves along, but no redundancy is judged.
    if (score < o->enrol_match_score) {
        g3_free_match_detail_list(list);
        const int appended = g3_append_feature(&env->result, features);
        if (by_area) {
            env->enroll_area = g3_enroll_area(env->result);
        }
        return appended != G3_OK ? appended : result;
    }
    // Learning still needs the match details, so the list is freed only afterwards. If nothing
    // could be learned, the image is appended instead.
    const int learned = g3_learning(ef, list, o);
    g3_free_match_detail_list(list);
    if (learned == G3_ERR_NOTHING_LEARNED) {
        g3_append_feature(&env->result, features);
    }
    if (by_area) {
        const int area = g3_enroll_area(env->result);
        const int growth = area - env->enroll_area;
        // With a redundant_coverage of 5, growth from 500 to 503 is redundant, while 500 to 505 is
        // not. A shrinking area is not counted as redundant either.
        if (growth >= 0 && growth < o->redundant_coverage) {
            result = G3_ADDED_REDUNDANT;
        }
        // The baseline moves on after each image, so growth is measured from one image to the
        // next.
        env->enroll_area = area;
    }
    return result;
}

// A new stored view is cross-tested against every earlier one, both ways. The
// stored views are bounded by the environment's lists.
int store(g3_features* features, g3_enroll_environment* env, int result, const g3_option* o) {
    const int k = env->view_count;
    if (env->views == nullptr || k >= env->capacity) {
        return G3_ERR_NO_MEMORY;
    }
    // The environment keeps its own copy. view_count rises only once the copy exists, so a failed
    // clone leaves the stored views as they were.
    env->views[k] = g3_clone_features(features);
    if (env->views[k] == nullptr) {
        return G3_ERR_NO_MEMORY;
    }
    env->view_count = k + 1;
    if (o->skip_enrol_tests != 0) {
        return result;
    }
    // The new view k is tested as column against row i and then as row against column i, so two
    // earlier views mean four tests. The first view has nothing to be tested against.
    for (int i = 0; i < k; ++i) {
        int tested = cross_test(env, i, k, features, o);
        if (tested == G3_OK) {
            tested = cross_test(env, k, i, env->views[i], o);
        }
        if (tested != G3_OK) {
            return tested;
        }
        // One earlier view that makes the image redundant is enough for the verdict.
        if (o->redundancy_mode == kRedundantByArea &&
            redundant_test(env->views[i], features, o) != 0) {
            result = G3_ADDED_REDUNDANT;
        }
    }
    return result;
}

}  // namespace

int g3_enroll_add_feature(g3_features* features, g3_enroll_environment* env, int* coverage_out,
                          const g3_option* option) {
    if (coverage_out == nullptr) {
        return G3_ERR_ARGUMENT;
    }
    *coverage_out = 0;
    if (features == nullptr || env == nullptr || option == nullptr) {
        return G3_ERR_NULL;
    }
    // Only this path reports a coverage; the others leave the 0 set above.
    if (option->template_mode == kFusedTemplates) {
        return addFused(features, env, coverage_out, option);
    }
    if (option->template_mode == kSwipe) {
        return g3_enroll_add_feature_swipe(features, env, option);
    }
    int result = G3_OK;
    if (option->skip_enrol_tests == 0 && option->redundancy_mode == kRedundantToLast) {
        // A redundant image does not replace env->last, so a run of similar images is compared
        // with the same earlier set.
        if (env->last != nullptr && redundant_test(env->last, features, option) != 0) {
            result = G3_ADDED_REDUNDANT;
        } else {
            // Cloned before the old set is freed: if the copy fails, the old one stays in use and
            // the enrolment goes on.
            g3_features* copy = g3_clone_features(features);
            if (copy != nullptr) {
                g3_free_features(env->last);
                env->last = copy;
            }
        }
    }
    // The test is strictly greater: with max_stored_views at 3, four views are stored and the
    // fifth image is the first to be taught.
    if (env->view_count > option->max_stored_views) {
        return teach(features, env, result, option);
    }
    return store(features, env, result, option);
}

// Sums the views one by one, so ground covered by two views counts twice; a null template gives 0.
int g3_enroll_area(const g3_enroll_feature* enrolled) {
    int area = 0;
    for (int i = 0; enrolled != nullptr && i < enrolled->view_count; ++i) {
        area += g3_feature_area(enrolled->views[i], nullptr);
    }
    return area;
}

// The duplicate test of two templates, quick throughout.
int g3_compare_enroll(g3_enroll_feature* a, g3_enroll_feature* b, g3_match_detail_list* list,
                      const g3_option* option, int* sum_inout, int first_only) {
    if (a == nullptr || b == nullptr || a->view_count <= 0 || b->view_count <= 0) {
        return G3_OK;
    }
    // Sorts b in place, so the caller's template is reordered, and views[0] is then the one view
    // compared.
    if (first_only != 0) {
        sort_enroll_features(b);
    }
    const int views = first_only != 0 ? 1 : b->view_count;
    for (int i = 0; i < views; ++i) {
        int score = 0;
        const int result = g3_match_enroll_quick(a, b->views[i], list, option, &score);
        if (result != G3_OK) {
            return result;
        }
        // Scores below the threshold add nothing: with a threshold of 30, scores of 40, 20 and 35
        // raise the sum by 75. The caller sets the starting value, which stays as it is when
        // nothing matches.
        if (score >= option->match_threshold) {
            *sum_inout = first_only != 0 ? score : *sum_inout + score;
        }
    }
    return G3_OK;
}
