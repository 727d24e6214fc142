/*
 * Keeps a short ordered list of feature sets and later uses them to improve a template.
 * g3_cache_add matches a probe with the cached sets, merges it where the score suffices, then
 * joins the merged sets with one another and moves the best forward; a probe that merges nowhere
 * becomes a new first set. g3_cache_learning offers the sets in that order until one is learned.
 * Slots may be null while merged sets are being joined, so closeUp has to run before the cache is
 * handed back.
 */
#include "algorithm/match/g3_cache.h"

#include <cstdint>

#include "algorithm/match/g3_compress.h"
#include "algorithm/match/g3_enroll.h"
#include "algorithm/match/g3_match.h"
#include "algorithm/platform/g3_result.h"

namespace {

constexpr int kRecordByteCeiling = 255;

// Scores of one g3_cache_add call, indexed like the cache's views. A zero marks a set that takes
// no part in bridging or reordering, so whoever moves or drops a view must keep its score in step.
struct CacheScores {
    uint16_t of[G3_MAX_STORED_VIEWS] = {};
    int merged = 0;
    int best = -1;
};

// Matches a copy of the probe (sharing its image) against cached set i and
// folds it in when it reaches the threshold; the matcher's result.
int mergeInto(g3_enroll_feature* cache, int i, const g3_features* probe, const g3_option* option,
              CacheScores& scores) {
    g3_features* copy = g3_clone_features(probe);
    if (copy == nullptr) {
        return G3_ERR_NO_MEMORY;
    }
    copy->image = probe->image;
    g3_match_detail detail{};
    int score = 0;
    const int result =
        _g3_match(cache->views[i], copy, option, &detail, 1, nullptr, nullptr, nullptr, &score);
    if (result == G3_OK && score >= option->match_threshold) {
        scores.of[i] = static_cast<uint16_t>(score > UINT16_MAX ? UINT16_MAX : score);
        // On equal scores the later set becomes the best.
        if (scores.best < 0 || score >= scores.of[scores.best]) {
            scores.best = i;
        }
        increase_matched_ref(&detail);
        // The slot is passed by address, so do not keep an earlier copy of the view pointer across
        // this call.
        union_feature(&cache->views[i], copy, &detail, 1, option);
        ++scores.merged;
    }
    // The image still belongs to the probe, so the copy must let go of it before being freed.
    copy->image = nullptr;
    g3_free_features(copy);
    g3_free_match_detail(&detail);
    return result;
}

// The probe becomes the new first set; a full cache loses its last one, and a
// cache above the capacity every set beyond it.
int addFirst(g3_enroll_feature* cache, int capacity, const g3_features* probe) {
    // Copied before anything is evicted, so a failure leaves the cache as it was.
    g3_features* copy = g3_clone_features_plus(probe);
    if (copy == nullptr) {
        return G3_ERR_NO_MEMORY;
    }
    // Makes room for one more set: with capacity 4, a count of 6 drops to 3 before the probe goes
    // in. As the capacity is at least 1, the loop stops at an empty cache at the latest.
    while (cache->view_count >= capacity) {
        --cache->view_count;
        g3_free_features(cache->views[cache->view_count]);
        cache->views[cache->view_count] = nullptr;
    }
    for (int i = cache->view_count; i > 0; --i) {
        cache->views[i] = cache->views[i - 1];
    }
    cache->views[0] = copy;
    ++cache->view_count;
    return G3_OK;
}

// Folds every other merged set into the best one where they match; a matcher
// error is returned at once.
int bridgeMerged(g3_enroll_feature* cache, CacheScores& scores, const g3_option* option) {
    for (int j = 0; j < cache->view_count; ++j) {
        if (j == scores.best || scores.of[j] == 0) {
            continue;
        }
        int score = 0;
        const int bridged = g3_bridge_view(&cache->views[scores.best], cache->views[j],
                                           g3_bridge_rule::match_threshold, option, &score);
        if (bridged < 0) {
            return bridged;
        }
        // The absorbed set leaves a null slot, and its zero score keeps reorder from picking that
        // slot. The best set takes over its score, capped at 65535 to fit the field.
        if (bridged == 1) {
            g3_free_features(cache->views[j]);
            cache->views[j] = nullptr;
            const int sum = scores.of[scores.best] + scores.of[j];
            scores.of[scores.best] = static_cast<uint16_t>(sum > UINT16_MAX ? UINT16_MAX : sum);
            scores.of[j] = 0;
        }
    }
    return G3_OK;
}

// Highest score first, the others keeping their order; sets that scored
// nothing stay behind as they are.
void reorder(g3_enroll_feature* cache, CacheScores& scores) {
    for (int at = 0; at < cache->view_count; ++at) {
        int top = at;
        for (int k = at + 1; k < cache->view_count; ++k) {
            top = scores.of[k] > scores.of[top] ? k : top;
        }
        if (scores.of[top] == 0) {
            return;
        }
        g3_features* set = cache->views[top];
        const uint16_t score = scores.of[top];
        for (int k = top; k > at; --k) {
            cache->views[k] = cache->views[k - 1];
            scores.of[k] = scores.of[k - 1];
        }
        cache->views[at] = set;
        scores.of[at] = score;
    }
}

// Packs the remaining sets to the front in their old order and clears the slots behind them.
void closeUp(g3_enroll_feature* cache) {
    int kept = 0;
    for (int i = 0; i < cache->view_count; ++i) {
        if (cache->views[i] != nullptr) {
            cache->views[kept++] = cache->views[i];
        }
    }
    for (int i = kept; i < cache->view_count; ++i) {
        cache->views[i] = nullptr;
    }
    cache->view_count = kept;
}

void removeSet(g3_enroll_feature* cache, int i) {
    g3_free_features(cache->views[i]);
    cache->views[i] = nullptr;
    closeUp(cache);
}

// Whether the cached set teaches the template: a quick match first, then a
// full one whose list the template learns from. Negative on a failure.
int teach(g3_enroll_feature* enrolled, g3_features* set, const g3_option* option) {
    // The quick matcher takes a writable option, so it works on a copy and the caller's record
    // stays untouched.
    g3_option quick_option = *option;
    int score = 0;
    if (g3_match_enroll_quick(enrolled, set, nullptr, &quick_option, &score) != G3_OK) {
        return G3_ERR_NO_MEMORY;
    }
    if (score < option->match_threshold) {
        return 0;
    }
    // One detail per template view. The full match overwrites the quick score, and the threshold
    // is tested again on the new value.
    g3_match_detail_list* list = g3_alloc_match_detail_list(enrolled->view_count);
    if (list == nullptr || g3_match_enroll(enrolled, set, list, option, &score) != G3_OK) {
        g3_free_match_detail_list(list);
        return G3_ERR_NO_MEMORY;
    }
    const bool learned =
        score >= option->match_threshold && g3_learning(enrolled, list, option) == 0;
    g3_free_match_detail_list(list);
    return learned ? 1 : 0;
}

}  // namespace

int g3_cache_add(g3_enroll_feature* cache, int capacity, const g3_features* probe,
                 const g3_option* option) {
    // The upper bounds matter because the view index also addresses the fixed score array.
    if (cache == nullptr || probe == nullptr || option == nullptr || capacity < 1 ||
        capacity > G3_MAX_STORED_VIEWS || cache->view_count < 0 ||
        cache->view_count > G3_MAX_STORED_VIEWS) {
        return G3_ERR_ARGUMENT;
    }
    CacheScores scores;
    int result = G3_OK;
    // A failure on one set does not stop the others from being tried.
    for (int i = 0; i < cache->view_count; ++i) {
        result = mergeInto(cache, i, probe, option, scores);
    }
    if (scores.merged == 0) {
        const int added = addFirst(cache, capacity, probe);
        if (added != G3_OK) {
            return added;
        }
    } else {
        const int bridged = scores.merged > 1 ? bridgeMerged(cache, scores, option) : G3_OK;
        if (bridged != G3_OK) {
            result = bridged;
        } else {
            reorder(cache, scores);
        }
    }
    // Needed after a failed bridge too, since earlier bridges may already have left null slots.
    closeUp(cache);
    g3_keep_feature_size(cache, option);
    return result;
}

int g3_cache_learning(g3_enroll_feature* enrolled, g3_enroll_feature* cache,
                      const g3_option* option) {
    if (enrolled == nullptr || cache == nullptr || option == nullptr) {
        return G3_ERR_ARGUMENT;
    }
    for (int i = 0; i < cache->view_count; ++i) {
        const int taught = teach(enrolled, cache->views[i], option);
        if (taught < 0) {
            return taught;
        }
        // Removing a set shifts the later ones down, which is harmless here because the loop ends
        // at once.
        if (taught == 1) {
            removeSet(cache, i);
            if (enrolled->record_byte < kRecordByteCeiling) {
                ++enrolled->record_byte;
            }
            return G3_OK;
        }
    }
    closeUp(cache);
    return G3_ERR_NOTHING_LEARNED;
}
