/*
 * Updates an enrolled template from a successful match. Counters of matched points are raised
 * first, then each view with a high enough score absorbs its aligned probe set, then matching
 * views are merged into one anchor view, and finally the size limit is enforced. Bridging and
 * trimming run only if some view learned. A set that has been absorbed is freed and its list entry
 * cleared.
 */
#include <cstdint>

#include "algorithm/match/g3_enroll.h"
#include "algorithm/match/g3_match.h"
#include "algorithm/match/g3_saved_places.h"
#include "algorithm/platform/g3_result.h"

// After a good template match the aligned probe is folded into the views it
// matched well, views that now overlap strongly merge, and the template is
// trimmed back to its size limit.

namespace {

constexpr int kCounterCeiling = 127;
constexpr int kAnchorPairs = 3;
constexpr int kBridgedGain = 4;

int viewsInList(const g3_enroll_feature* ef, const g3_match_detail_list* list) {
    return ef->view_count < list->view_count ? ef->view_count : list->view_count;
}

void raise(g3_feature_point* p, int by) {
    // The stored byte is a signed counter, capped before it is written back: 125 raised by 4 gives
    // 127, since 129 would read back as negative.
    const int c = static_cast<int8_t>(p->match_count) + by;
    p->match_count = static_cast<uint8_t>(c < kCounterCeiling ? c : kCounterCeiling);
}

// True when some view learned.
bool learnViews(g3_enroll_feature* ef, g3_match_detail_list* list, const g3_option* o) {
    bool learned = false;
    for (int j = 0; j < viewsInList(ef, list); ++j) {
        const g3_match_detail* detail = list->details[j];
        if (detail == nullptr || list->sets[j] == nullptr || ef->views[j] == nullptr ||
            detail->adjusted_score < static_cast<uint32_t>(o->learn_threshold)) {
            continue;
        }
        union_feature(&ef->views[j], list->sets[j], detail, 1, o);
        g3_free_features(list->sets[j]);
        list->sets[j] = nullptr;
        learned = true;
    }
    return learned;
}

// Another view that matched the probe is tried against the anchor and, when it
// matches well enough, folded into it; false when it stays.
bool bridge(g3_enroll_feature* ef, int anchor, int k, const g3_option* o) {
    int score = 0;
    return g3_bridge_view(&ef->views[anchor], ef->views[k], g3_bridge_rule::group_bridge, o,
                          &score) == 1;
}

void bridgeViews(g3_enroll_feature* ef, const g3_match_detail_list* list, const g3_option* o) {
    const int n = viewsInList(ef, list);
    int anchor = -1;
    for (int j = 0; j < n && anchor < 0; ++j) {
        // The anchor is the first view with at least four pairs, not the one with the best score.
        if (list->details[j] != nullptr && list->details[j]->pair_count > kAnchorPairs &&
            ef->views[j] != nullptr) {
            anchor = j;
        }
    }
    if (anchor < 0 || list->view_count <= 1) {
        return;
    }
    for (int k = 0; k < n; ++k) {
        // Merged views are only set to null here, so the indices of the views and the details stay
        // in step until the loop ends.
        if (k != anchor && list->details[k] != nullptr && ef->views[k] != nullptr &&
            bridge(ef, anchor, k, o)) {
            g3_free_features(ef->views[k]);
            ef->views[k] = nullptr;
        }
    }
    int kept = 0;
    // Runs over the whole template rather than n, so that views beyond the end of the match list
    // are kept.
    for (int i = 0; i < ef->view_count; ++i) {
        if (ef->views[i] != nullptr) {
            ef->views[kept++] = ef->views[i];
        }
    }
    ef->view_count = kept;
}

}  // namespace

int g3_bridge_view(g3_features** anchor, g3_features* view, g3_bridge_rule rule,
                   const g3_option* option, int* score_out) {
    // Matching moves the points of the view while aligning it, so their places are saved first and
    // put back when the view is not merged.
    const g3_saved_places saved(view);
    if (!saved.held()) {
        return G3_ERR_NO_MEMORY;
    }
    g3_match_detail detail{};
    *score_out = 0;
    const int matched = g3_match(*anchor, view, option, &detail, score_out);
    const int threshold = rule == g3_bridge_rule::group_bridge
                              ? get_group_bridge_threshold(*anchor, view, *score_out, option)
                              : option->match_threshold;
    // Returns 1 when merged, 0 when the score is too low, or the error of the match. The view is
    // not freed in any case; that is left to the caller, as bridgeViews does.
    if (matched != G3_OK || *score_out < threshold) {
        saved.restore(view);
        g3_free_match_detail(&detail);
        return matched != G3_OK ? matched : 0;
    }
    for (int i = 0; i < detail.pair_count; ++i) {
        // Counters rise before the union, which then works with the new values.
        raise(detail.ref_points[i], 1);
        raise(detail.probe_points[i], kBridgedGain);
    }
    union_feature(anchor, view, &detail, 1, option);
    g3_free_match_detail(&detail);
    return 1;
}

int g3_learning(g3_enroll_feature* enrolled, g3_match_detail_list* list, const g3_option* option) {
    if (list == nullptr) {
        return G3_ERR_ARGUMENT;
    }
    if (enrolled == nullptr || enrolled->view_count <= 0) {
        return G3_ERR_NOTHING_LEARNED;
    }
    // This happens before the score is checked, so counters stay raised even when nothing is
    // learned.
    for (int j = 0; j < viewsInList(enrolled, list); ++j) {
        if (list->details[j] != nullptr && list->sets[j] != nullptr) {
            increase_matched_ref(list->details[j]);
        }
    }
    if (!learnViews(enrolled, list, option)) {
        return G3_ERR_NOTHING_LEARNED;
    }
    bridgeViews(enrolled, list, option);
    return g3_keep_feature_size(enrolled, option);
}
