/*
 * Runs a verification session: init loads the stored templates into slots, verify searches them,
 * and uninit unloads them. A verify call unpacks the probe, removes sensor artefacts from it, and
 * then makes one or two passes over the slots in the learned matching order. A pass that finds a
 * slot ends the search, moves that slot to the front and hands out any learned template; a pass
 * without one may consult the queue of recent touches. The slot database, the matching order and
 * the API state are globals that outlive a single call, while what one search has found travels in
 * a Search.
 */
#include <cstring>

#include "algorithm/api/g3_template.h"
#include "algorithm/api/g3api_config.h"
#include "algorithm/api/g3api_extract.h"
#include "algorithm/api/g3api_spd.h"
#include "algorithm/api/g3api_state.h"
#include "algorithm/api/g3api_template_extras.h"
#include "algorithm/api/g3api_verify.h"
#include "algorithm/match/g3_enroll.h"
#include "algorithm/match/g3_spot_finder.h"
#include "algorithm/platform/g3_result.h"
#include "algorithm/platform/plat_log_linux.h"

namespace {

constexpr const char* kTag = "ETS-ALGOAPI";
constexpr int kPasses = 2;
constexpr int kStrongMatchFactor = 3;
// The lowest score queue_match accepts, so that a queue hit maps onto the match threshold or
// above.
constexpr int kQueueScoreBase = 400;

void resetOrder() {
    for (int i = 0; i < G3_MAX_LOADED_TEMPLATES; ++i) {
        g_match_index_array[i] = i;
    }
}

// The matching order and loaded_count stay, which lets the next init recognise an unchanged number
// of templates.
void unloadAll() {
    for (g3_enroll_slot& slot : g_g3_enroll_db.slots) {
        g3_free_enroll_feature(slot.feature);
        slot = {};
    }
    g_g3_enroll_db.in_use = 0;
}

// 0, or -1009 when memory ran out (everything is unloaded then).
int loadSlot(const _verify_init_* record, int i) {
    // A missing template, or a length outside 0 to G3_ENROLL_TEMPLATE_MAX, leaves the slot empty
    // but still returns success, so the remaining slots load. A missing size array gives -1 and
    // ends the same way.
    const unsigned char* stored = record->templates != nullptr ? record->templates[i] : nullptr;
    const int32_t length = record->template_sizes != nullptr ? record->template_sizes[i] : -1;
    if (stored == nullptr || length < 0 || length > G3_ENROLL_TEMPLATE_MAX) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "991802==>%d,%d", i, length);
        return G3_OK;
    }
    g3_enroll_slot& slot = g_g3_enroll_db.slots[i];
    const int opened =
        g3_unpack_enroll_template(&slot.feature, stored, length, &slot.easy_mode_count, g_opt);
    if (opened == G3_OK) {
        return G3_OK;
    }
    // Whatever the failed unpacking left is released and the slot zeroed, so g3_loaded_at returns
    // null for it. Apart from running out of memory, such a failure does not stop the init.
    g3_free_enroll_feature(slot.feature);
    slot = {};
    if (opened == G3_ERR_BUFFER_MEMORY) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "991803==>Fail %d", opened);
        unloadAll();
        return opened;
    }
    return G3_OK;
}

// What one verification has found so far.
struct Search {
    // Owned by g3api_verify, which frees it after the passes; the queue stores its own copies.
    g3_features* features = nullptr;
    // Highest score of each pass, including scores below the matching threshold.
    int best[kPasses] = {0, 0};
    bool learned = false;
    // Slot whose queue held a similar touch, or -1.
    int queue_hit = -1;
    int queue_score = 0;
    // Value of queue_hit after the first pass, reported when the second pass finds a match.
    int first_pass_queue_hit = -1;
};

// Points that repeat the previous capture's (a pattern of the sensor) and points
// on sensor spots do not take part; the capture is the next one's reference.
void revokeSensorArtefacts(g3_features* probe) {
    if (g_fixed_pattern_enable != 0) {
        // Cloned before the finder works on the probe, so the next capture is compared with this
        // one as it arrived. If cloning fails the reference becomes null, and the next call skips
        // the comparison.
        g3_features* next = g3_clone_features(probe);
        if (g_fixed_pattern_ref != nullptr) {
            int share = 0;
            g3_fix_pattern_finder(g_fixed_pattern_ref, probe, g_opt, &share);
            g3_free_features(g_fixed_pattern_ref);
        }
        g_fixed_pattern_ref = next;
    }
    if (g_spd_info == nullptr) {
        return;
    }
    const int share = g3_revoke_features_by_spd_mask(g_spd_info->mask_image, g_spd_info->mask_width,
                                                     g_spd_info->mask_height, probe);
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "992006==>%d", share);
}

void resetOutputs(_verify_info_* r) {
    r->updated_template_length = 0;
    r->score = 0;
    r->matched_index = -1;
    r->template_updated = 0;
}

int finishWithoutMatch(_verify_info_* r, const Search& s, int result) {
    r->template_updated = s.learned ? 1 : 0;
    r->matched_index = s.queue_hit;
    // A queue score of 400 reports exactly the match threshold, and 450 reports the threshold plus
    // 50. Without a queue hit the best first-pass score is reported.
    r->score =
        s.queue_hit >= 0 ? g_opt->match_threshold + s.queue_score - kQueueScoreBase : s.best[0];
    r->second_pass_score = s.best[1];
    r->queue_index = s.queue_hit;
    return result;
}

bool queueOn() {
    return g_verify_queue_enable != 0 && g_queue_list != nullptr;
}

// The best slot of one pass, or -1; -2 when matching failed. Slots are tried in
// the learned order; an order whose first entries name unloaded slots still
// reaches every loaded one.
int runPass(const _verify_info_* r, g3_features* probe, Search& s, int pass) {
    int best_slot = -1;
    for (int position = 0; position < G3_MAX_LOADED_TEMPLATES; ++position) {
        int slot = -1;
        g3_enroll_feature* enrolled = g3_loaded_at(position, &slot, "992010==>Fail");
        // finger_index names a slot, not a position in the order; -1 admits each loaded slot.
        if (enrolled == nullptr || (r->finger_index != -1 && slot != r->finger_index)) {
            continue;
        }
        int learned = 0;
        int score = 0;
        if (g3_verify_one_finger(probe, enrolled, &learned, r->learning_allowed == 1 ? 1 : 0,
                                 &score) != G3_OK) {
            // One failed match ends the whole search: matchPasses clears the outputs and returns
            // G3_NO_MATCH.
            return -2;
        }
        s.learned = s.learned || learned != 0;
        // The slot must reach the policy threshold and beat the best score so far, so on a tie the
        // slot tried earlier stays.
        if (score >= g_learning_policy[G3_POLICY_MATCH_THRESHOLD] && score > s.best[pass]) {
            best_slot = slot;
        }
        // Raised by scores below the threshold too, because finishWithoutMatch reports them.
        s.best[pass] = score > s.best[pass] ? score : s.best[pass];
        // A clear match spares the remaining slots. With a match_threshold of 100, a score of 300
        // ends the pass.
        if (score >= kStrongMatchFactor * g_opt->match_threshold) {
            break;
        }
    }
    return best_slot;
}

// The learned template goes out only through a buffer of known room.
int handOutMatch(_verify_info_* r, const Search& s, int pass, int slot) {
    // The result is ignored, so a touch that cannot be queued does not undo the match.
    if (queueOn()) {
        add_queue(&g_queue_list[slot], s.features);
    }
    SortMatchingIndex(g_match_index_array, G3_MAX_LOADED_TEMPLATES, slot);
    if (pass == 1) {
        r->matched_in_second_pass = 1;
    }
    r->template_updated = s.learned ? 1 : 0;
    r->matched_index = slot;
    // After a second-pass match this is still the best score of the first pass; the matching score
    // is in second_pass_score.
    r->score = s.best[0];
    r->second_pass_score = s.best[1];
    r->queue_index = s.first_pass_queue_hit;
    if (s.learned) {
        const g3_enroll_slot& loaded = g_g3_enroll_db.slots[slot];
        int length = 0;
        const int written = g3_write_enroll_template(loaded.feature, r->updated_template_out,
                                                     G3_LEARNED_TEMPLATE_CAPACITY, &length,
                                                     loaded.easy_mode_count, g_opt);
        if (written != G3_OK) {
            ALGO_LOG(ALGO_LOG_ERROR, kTag, "992018==>%d ,Fail", written);
            resetOutputs(r);
            return G3_OK;
        }
        r->updated_template_length = length;
    }
    return G3_OK;
}

int matchPasses(_verify_info_* r, Search& s) {
    const int passes = r->second_pass > 0 ? kPasses : 1;
    for (int pass = 0; pass < passes; ++pass) {
        // The second pass matches g_max_img_feat instead of the unpacked probe. If it is null the
        // search ends with what the first pass found.
        g3_features* probe = pass == 0 ? s.features : g_max_img_feat;
        if (probe == nullptr) {
            ALGO_LOG(ALGO_LOG_TRACE, kTag, "992009a==>");
            break;
        }
        const int slot = runPass(r, probe, s, pass);
        if (slot == -2) {
            resetOutputs(r);
            return G3_NO_MATCH;
        }
        if (slot >= 0) {
            return handOutMatch(r, s, pass, slot);
        }
        // The queue is consulted only when the caller asked for a second pass. Both passes compare
        // the unpacked capture with it, whichever probe the slots were matched against.
        if (queueOn() && r->second_pass > 0 &&
            queue_match(s.features, &s.queue_hit, &s.queue_score) == G3_OK && s.queue_hit >= 0) {
            add_queue(&g_queue_list[s.queue_hit], s.features);
        }
        if (pass == 0) {
            s.first_pass_queue_hit = s.queue_hit;
        }
    }
    return finishWithoutMatch(r, s, G3_NO_MATCH);
}

}  // namespace

g3_enroll_feature* g3_loaded_at(int position, int* slot_out, const char* empty_log) {
    const int slot =
        position >= 0 && position < G3_MAX_LOADED_TEMPLATES ? g_match_index_array[position] : -1;
    // in_use is 0 until init has loaded all its slots, so no slot can be reached through here
    // before that.
    const bool in_use = slot >= 0 && slot < g_g3_enroll_db.in_use;
    *slot_out = in_use ? slot : -1;
    g3_enroll_feature* loaded = in_use ? g_g3_enroll_db.slots[slot].feature : nullptr;
    if (in_use && loaded == nullptr) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "%s", empty_log);
    }
    return loaded;
}

void SortMatchingIndex(int* order, int count, int slot) {
    // A slot already in front needs no move, and a slot absent from the order leaves it unchanged.
    if (order == nullptr || count < slot || count <= 0 || order[0] == slot) {
        return;
    }
    const int limit = count < G3_MAX_LOADED_TEMPLATES ? count : G3_MAX_LOADED_TEMPLATES;
    for (int position = 1; position < limit; ++position) {
        if (order[position] == slot) {
            // The entries ahead of the slot shift back by one and keep their relative order: 0 1 2
            // 3 4 with slot 3 becomes 3 0 1 2 4. The ranges overlap, hence memmove.
            std::memmove(order + 1, order, sizeof(int) * static_cast<size_t>(position));
            order[0] = slot;
            return;
        }
    }
}

void g3api_clear_enroll_db() {
    unloadAll();
}

int g3api_verify_init(_verify_init_* record) {
    if (record == nullptr) {
        return G3_ERR_NULL;
    }
    if (g3api_check_state(g3api_call::verify_init) != G3_OK) {
        return G3_ERR_STATE;
    }
    if (record->count > G3_MAX_LOADED_TEMPLATES) {
        return G3_ERR_TOO_MANY_TEMPLATES;
    }
    if (record->count < 0) {
        return G3_ERR_LENGTH;
    }
    // Follows the checks, so a rejected call leaves the loaded templates in place.
    unloadAll();
    // The learned order survives from session to session while the template count stays the same.
    // A different count, say 5 after 3, starts again from 0 1 2 3 4.
    if (record->count != g_g3_enroll_db.loaded_count) {
        g_g3_enroll_db.loaded_count = record->count;
        resetOrder();
    }
    for (int i = 0; i < record->count; ++i) {
        const int loaded = loadSlot(record, i);
        if (loaded != G3_OK) {
            return loaded;
        }
    }
    // Set last: when loading runs out of memory, in_use stays 0 and the API state does not change
    // to verifying.
    g_g3_enroll_db.in_use = record->count;
    g_g3_algo_api_state = G3_API_VERIFYING;
    return G3_OK;
}

int g3api_verify(_verify_info_* record) {
    if (record == nullptr) {
        return G3_ERR_NULL;
    }
    if (g3api_check_state(g3api_call::verify) != G3_OK) {
        return G3_ERR_STATE;
    }
    record->matched_in_second_pass = 0;
    // The defaults make the early exits below report slot -1 and score 0.
    Search s;
    if (record->verify_template == nullptr) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "992002==>NULL");
        return finishWithoutMatch(record, s, G3_NO_MATCH);
    }
    if (record->finger_index < -1 || record->finger_index >= G3_MAX_LOADED_TEMPLATES) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "992003==>%d", record->finger_index);
        return finishWithoutMatch(record, s, G3_NO_MATCH);
    }
    const int opened = g3_unpack_verify_template(&s.features, record->verify_template,
                                                 record->verify_template_length, g_opt);
    if (opened != G3_OK) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "992004==>%d, Fail", opened);
        g3_free_features(s.features);
        return finishWithoutMatch(record, s, opened);
    }
    revokeSensorArtefacts(s.features);
    // Copied on each call, so a changed policy takes effect at the next verification.
    g_opt->policy_word5 = g_learning_policy[G3_POLICY_MATCHER_PARAMETER];
    g3_revise_response(s.features, g_opt);
    const int result = matchPasses(record, s);
    g3_free_features(s.features);
    return result;
}

int g3api_verify_uninit() {
    if (g3api_check_state(g3api_call::verify_uninit) != G3_OK) {
        return G3_ERR_STATE;
    }
    unloadAll();
    g_g3_algo_api_state = G3_API_READY;
    return G3_OK;
}
