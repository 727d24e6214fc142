/*
 * Matches one probe against one loaded template and decides whether that template may learn from
 * it. The matcher fills a detail list and a raw score; the options may then zero or normalise the
 * score, and it is the adjusted value that has to pass the learning threshold. Once allocated, the
 * detail list is shared by the matcher and the learning step and freed on each way out.
 */
#include "algorithm/api/g3api_state.h"
#include "algorithm/api/g3api_verify.h"
#include "algorithm/match/g3_compress.h"
#include "algorithm/match/g3_match.h"
#include "algorithm/platform/g3_result.h"
#include "algorithm/platform/plat_log_linux.h"

namespace {

constexpr const char* kTag = "ETS-ALGOAPI";
constexpr int kWetScale = 1330;

bool compressesWithinLimit(const g3_enroll_feature* enrolled) {
    int length = 0;
    // A length equal to the limit already fails. The null output asks for no data, so just the
    // length is used.
    return g3_compress_enroll_feature(enrolled, nullptr, &length, g_opt) == G3_OK &&
           length < g_opt->template_size_limit;
}

bool mayLearn(const g3_match_detail_list* list, const g3_enroll_feature* enrolled,
              int learning_allowed, int score) {
    // The compression check stands last because it works through the whole template;
    // short-circuiting skips it unless all the cheaper conditions hold.
    return g_learning > 0 && list->overlap_percent < g_opt->learn_overlap_limit &&
           learning_allowed == 1 && (g_nbl == 1 || g_nbl == 3) &&
           score > g_learning_policy[G3_POLICY_LEARN_THRESHOLD] && compressesWithinLimit(enrolled);
}

}  // namespace

// A template of several views can pass the policy's learning threshold while no
// single view reaches the option's: nothing is learned then, and the match
// stands.
int g3_verify_one_finger(g3_features* features, g3_enroll_feature* enrolled, int* learned_out,
                         int learning_allowed, int* score_out) {
    *learned_out = 0;
    *score_out = 0;
    g3_match_detail_list* list = g3_alloc_match_detail_list(enrolled->view_count);
    if (list == nullptr) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "9919FE==>Failed");
        return G3_ERR_BUFFER_MEMORY;
    }
    int score = 0;
    int result = g3_match_enroll(enrolled, features, list, g_opt, &score);
    if (result != G3_OK) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "9919FE==>Failed");
        g3_free_match_detail_list(list);
        return result;
    }
    // Comes before normalisation and the learning test, so both see the zeroed score.
    if ((g_opt->wet_to_normal == 1 || g_opt->scale == kWetScale) &&
        list->overlap_percent < g_opt->wet_overlap_limit) {
        score = 0;
    }
    if (g_opt->security_level_set == 1) {
        score = g3_normalize_score(score, g_learning_policy[G3_POLICY_MATCH_THRESHOLD],
                                   g_opt->base_match_threshold);
    }
    if (mayLearn(list, enrolled, learning_allowed, score)) {
        result = g3_learning(enrolled, list, g_opt);
        if (result == G3_OK) {
            *learned_out = 1;
        } else if (result == G3_ERR_NOTHING_LEARNED) {
            // Success with *learned_out still 0, since a caller treats other codes as a failed
            // match.
            result = G3_OK;
        } else {
            ALGO_LOG(ALGO_LOG_ERROR, kTag, "991906==>%d ,Fail", result);
        }
    }
    g3_free_match_detail_list(list);
    *score_out = score;
    // A learning error is returned even though the score has been written; runPass then drops the
    // score and ends the search.
    return result;
}
