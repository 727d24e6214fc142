/*
 * Teaches a loaded enrol template from the probe of a verification that put its learning off, then
 * packs the result for the caller. The entry point checks the record, finds the template slot and
 * opens the probe, and the learning step then passes through a score gate, a fresh match, the
 * cached probes and the packing. Learning works on the slot's own features, not on a copy. The
 * option record and the enrol database are globals, so initialization and template loading have to
 * come first.
 */
#include "algorithm/api/g3_template.h"
#include "algorithm/api/g3api_extract.h"
#include "algorithm/api/g3api_relearn.h"
#include "algorithm/api/g3api_state.h"
#include "algorithm/api/g3api_verify.h"
#include "algorithm/match/g3_cache.h"
#include "algorithm/match/g3_match.h"
#include "algorithm/platform/g3_result.h"
#include "algorithm/platform/plat_log_linux.h"

namespace {

constexpr const char* kTag = "ETS-ALGOAPI";
constexpr int kDeferredLearning = 2;
// Internal to this code: g3api_learning turns it into G3_OK, so a caller sees a success without an
// update.
constexpr int kNothingToLearn = 1;

// The probe to learn from and the score it was verified with; only an opened
// verify template is the probe's own.
struct Probe {
    g3_features* features = nullptr;
    bool owned = false;
    int score = 0;
};

// The index has to lie within the array and below the count in use. A slot without features counts
// as not loaded, so callers may use slot->feature unchecked.
g3_enroll_slot* loadedSlot(int finger_index) {
    if (finger_index < 0 || finger_index >= G3_MAX_LOADED_TEMPLATES ||
        finger_index >= g_g3_enroll_db.in_use) {
        return nullptr;
    }
    g3_enroll_slot* slot = &g_g3_enroll_db.slots[finger_index];
    return slot->feature != nullptr ? slot : nullptr;
}

// 0 with the probe, kNothingToLearn without a best image, or a failure code.
int openProbe(const _verify_info_* r, Probe* p) {
    if (r->matched_in_second_pass != 0) {
        ALGO_LOG(ALGO_LOG_TRACE, kTag, "995607a==>%d %d", r->matched_in_second_pass,
                 r->second_pass_score);
        // This probe is borrowed from a global. Its owned flag stays false, which keeps
        // g3api_learning from freeing it.
        p->features = g_max_img_feat;
        p->score = r->second_pass_score;
        ALGO_LOG(ALGO_LOG_TRACE, kTag, "995607b==>%d", p->features != nullptr ? 1 : 0);
        return p->features != nullptr ? G3_OK : kNothingToLearn;
    }
    if (r->verify_template == nullptr || r->verify_template_length < 1) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "995604==>Fail");
        return G3_ERR_EXTRACT;
    }
    const int opened = g3_unpack_verify_template(&p->features, r->verify_template,
                                                 r->verify_template_length, g_opt);
    if (opened != G3_OK) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "995605==>Fail %d", opened);
        // A failed unpacking may have left features behind. They are released here because owned
        // is not set yet, so the caller would not do it.
        g3_free_features(p->features);
        p->features = nullptr;
        return opened;
    }
    p->owned = true;
    p->score = r->score;
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "995606==>%d %d", r->verify_template_length, r->score);
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "995607==>%d", p->score);
    return G3_OK;
}

// 0 with *learned set, -1009 without a match list, -1000 when matching fails.
int learnFrom(g3_enroll_feature* enrolled, g3_features* probe, bool* learned) {
    *learned = false;
    g3_match_detail_list* list = g3_alloc_match_detail_list(enrolled->view_count);
    if (list == nullptr) {
        return G3_ERR_BUFFER_MEMORY;
    }
    // The probe is matched afresh, and this new score decides, not the one from the verification.
    // It must lie above the learning threshold, with g_nbl at 1 or 3 and the overlap below its
    // limit. The conditions are evaluated left to right, so g3_learning runs only when all the
    // others hold.
    int score = 0;
    if (g3_match_enroll(enrolled, probe, list, g_opt, &score) != G3_OK) {
        g3_free_match_detail_list(list);
        return G3_ERR_NO_MEMORY;
    }
    *learned = (g_nbl == 1 || g_nbl == 3) && score > g_learning_policy[G3_POLICY_LEARN_THRESHOLD] &&
               list->overlap_percent < g_opt->learn_overlap_limit &&
               g3_learning(enrolled, list, g_opt) == G3_OK;
    g3_free_match_detail_list(list);
    return G3_OK;
}

// A missing or empty cache is normal and is passed over silently, while a negative count, a
// missing buffer or an excessive length is logged. All of them only mean that the cache is not
// used.
bool cacheUsable(const g3_cache_record* cache) {
    if (cache == nullptr || cache->view_count == 0) {
        return false;
    }
    if (cache->view_count < 0) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "995608==>Fail");
        return false;
    }
    if (cache->buffer == nullptr) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "995609==>Fail");
        return false;
    }
    if (cache->length > G3_ENROLL_TEMPLATE_BUFFER) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "995610==>Fail");
        return false;
    }
    return true;
}

// The record changes only when the cache was written back whole.
void storeCache(g3_cache_record* record, const g3_enroll_feature* cache) {
    // Stays 0 when learning has emptied the cache. The record then gets count 0 and length 0 with
    // its buffer untouched, and cacheUsable passes over it next time.
    int written = 0;
    if (cache->view_count > 0) {
        // Packing may use the full G3_ENROLL_TEMPLATE_BUFFER whatever the record's present length,
        // so the buffer must be that large.
        const int packed = g3_write_enroll_template(cache, record->buffer,
                                                    G3_ENROLL_TEMPLATE_BUFFER, &written, 0, g_opt);
        if (packed != G3_OK) {
            ALGO_LOG(ALGO_LOG_ERROR, kTag, "995613==>Fail %d", packed);
            return;
        }
    }
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "995614==%d %d %d", record->view_count, cache->view_count,
             written);
    record->view_count = cache->view_count;
    record->length = written;
}

// Cached probes teach the template a bounded number of times; a cache that
// fails only goes unused.
void learnFromCache(g3_enroll_feature* enrolled, g3_cache_record* record, int limit) {
    if (!cacheUsable(record)) {
        return;
    }
    g3_enroll_feature* cache = nullptr;
    uint8_t easy = 0;
    const int opened =
        g3_unpack_enroll_template(&cache, record->buffer, record->length, &easy, g_opt);
    if (opened != G3_OK) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "995611==>Fail %d", opened);
    } else {
        ALGO_LOG(ALGO_LOG_TRACE, kTag, "995612==>%d %d %d %d", record->length, record->view_count,
                 enrolled->record_byte, limit);
        // The limit itself is already too many: with a limit of 3, a record_byte of 2 still learns
        // and one of 3 does not.
        if (enrolled->record_byte < limit) {
            g3_cache_learning(enrolled, cache, g_opt);
            // Written back without looking at what g3_cache_learning returned, so the record
            // follows the cache as it now stands.
            storeCache(record, cache);
        }
    }
    g3_free_enroll_feature(cache);
}

// The output buffer must hold G3_LEARNED_TEMPLATE_CAPACITY bytes. Length and flag are set only
// after packing succeeded, so a set flag means that both the bytes and their length are valid.
int handOut(_verify_info_* r, const g3_enroll_slot& slot) {
    int length = 0;
    const int packed = g3_write_enroll_template(slot.feature, r->updated_template_out,
                                                G3_LEARNED_TEMPLATE_CAPACITY, &length,
                                                slot.easy_mode_count, g_opt);
    if (packed != G3_OK) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "995615==>Fail %d", packed);
        return packed;
    }
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "995616==>%d %d", length, 1);
    r->updated_template_length = length;
    r->template_updated = 1;
    return G3_OK;
}

int learnAndHandOut(_verify_info_* r, g3_enroll_slot& slot, const Probe& probe,
                    g3_cache_record* cache, int cache_limit) {
    // Cleared first, so that of the returns below only a successful handOut reports an update.
    r->template_updated = 0;
    // A cheap gate before the match. A score equal to the threshold is not enough, the same strict
    // comparison as in learnFrom.
    if (probe.score <= g_learning_policy[G3_POLICY_LEARN_THRESHOLD]) {
        return G3_OK;
    }
    bool learned = false;
    const int result = learnFrom(slot.feature, probe.features, &learned);
    if (result != G3_OK || !learned) {
        return result;
    }
    // The cache has its turn only after the new probe was learned, and before packing, so that one
    // output template carries both.
    learnFromCache(slot.feature, cache, cache_limit);
    return handOut(r, slot);
}

}  // namespace

int g3api_learning(_verify_info_* record, int finger_index, g3_cache_record* cache,
                   int cache_limit) {
    if (record == nullptr || g_opt == nullptr) {
        return G3_ERR_NULL;
    }
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "995601==>");
    if (record->learning_allowed != kDeferredLearning) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "995602==>Fail");
        return G3_ERR_OUTPUT;
    }
    g3_enroll_slot* slot = loadedSlot(finger_index);
    if (slot == nullptr) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "995603==>Fail");
        return G3_ERR_NULL;
    }
    Probe probe;
    int result = openProbe(record, &probe);
    // Both failure codes and kNothingToLearn skip the learning but still reach the release below.
    if (result == G3_OK) {
        result = learnAndHandOut(record, *slot, probe, cache, cache_limit);
    }
    if (probe.owned) {
        g3_free_features(probe.features);
    }
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "9956FF==>");
    return result == kNothingToLearn ? G3_OK : result;
}
