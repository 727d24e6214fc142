/*
 * Hands out the finished enrolment template as packed bytes and compares two packed templates. The
 * first successful request uses up the environment in finalTemplate and packs the result into
 * g_return_enrolltemplate; later requests get that same buffer while it stays set. The duplicate
 * check needs no context: it unpacks both templates with g_opt, scores one against the other and
 * frees both.
 */
#include "algorithm/api/g3_template.h"
#include "algorithm/api/g3api_enroll.h"
#include "algorithm/platform/KernelSysLib.h"
#include "algorithm/platform/g3_result.h"
#include "algorithm/platform/plat_log_linux.h"

namespace {

constexpr const char* kTag = "ETS-ALGOAPI";

unsigned char* noTemplate(int* length) {
    if (length != nullptr) {
        *length = 0;
    }
    return nullptr;
}

// Building the template consumes the environment whatever the outcome.
g3_enroll_feature* finalTemplate(g3_enroll_context* c) {
    // The swipe step allocates this map once and keeps it across passes, so it is released here;
    // clearing the pointer prevents a second free.
    if (c->swipe_state->position_map != nullptr) {
        KSFree(c->swipe_state->position_map);
        c->swipe_state->position_map = nullptr;
    }
    // g3_enroll_final runs with predictor_mode 0, and the earlier value goes back before the
    // result is examined.
    const int32_t saved = g_opt->predictor_mode;
    g_opt->predictor_mode = 0;
    g3_enroll_feature* enrolled = g3_enroll_final(c->environment, g_opt);
    g_opt->predictor_mode = saved;
    c->environment = nullptr;
    return enrolled;
}

}  // namespace

unsigned char* g3api_get_enroll_template(void* context, int* length) {
    if (g_return_enrolltemplate != nullptr) {
        return g_return_enrolltemplate;
    }
    g3_enroll_context* c = nullptr;
    if (length == nullptr ||
        g3_enroll_context_for(g3api_call::get_enroll_template, context, &c) != G3_OK ||
        c->environment == nullptr) {
        return noTemplate(length);
    }
    g3_enroll_feature* enrolled = finalTemplate(c);
    if (enrolled == nullptr) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "992202==>Fail");
        return noTemplate(length);
    }
    int packed_length = 0;
    const int packed = g3_pack_enroll_template(enrolled, &g_return_enrolltemplate, &packed_length,
                                               g_easy_mode_count, g_opt);
    g3_free_enroll_feature(enrolled);
    if (packed != G3_OK) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "992203==>Fail %d", packed);
        // Left null so that the early return at the top cannot hand out a failed result.
        g_return_enrolltemplate = nullptr;
        return noTemplate(length);
    }
    c->template_taken = 1;
    *length = packed_length;
    return g_return_enrolltemplate;
}

int g3api_algo_enroll_duplicate_check(const unsigned char* template_a,
                                      const unsigned char* template_b, int length_a, int length_b,
                                      const int* threshold) {
    if (template_a == nullptr || template_b == nullptr || length_a > G3_ENROLL_TEMPLATE_MAX ||
        length_b > G3_ENROLL_TEMPLATE_MAX || g_opt == nullptr) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "991402==>%d,%d", length_a, length_b);
        return G3_ERR_NULL;
    }
    // A pointer lets the caller pass any limit, zero included; null selects the stored policy
    // value.
    const int limit =
        threshold != nullptr ? *threshold : g_learning_policy[G3_POLICY_MATCH_THRESHOLD];
    // Both start as null because each path below, even a failed first unpack, ends at the two
    // shared frees.
    g3_enroll_feature* a = nullptr;
    g3_enroll_feature* b = nullptr;
    uint8_t easy = 0;
    int result = g3_unpack_enroll_template(&a, template_a, length_a, &easy, g_opt);
    if (result != G3_OK) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "991403==>Fail %d", result);
    } else if ((result = g3_unpack_enroll_template(&b, template_b, length_b, &easy, g_opt)) !=
               G3_OK) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "991404==>Fail %d", result);
    } else {
        int sum = 0;
        if (g3_compare_enroll(a, b, nullptr, g_opt, &sum, 0) != G3_OK) {
            result = G3_ERR_NO_MEMORY;
            ALGO_LOG(ALGO_LOG_ERROR, kTag, "991405==>Fail %d", result);
        } else {
            // The limit itself counts as a match: with a limit of 40, a sum of 40 gives
            // G3_SAME_FINGER and 39 gives G3_NO_MATCH.
            result = sum >= limit ? G3_SAME_FINGER : G3_NO_MATCH;
        }
    }
    g3_free_enroll_feature(a);
    g3_free_enroll_feature(b);
    return result;
}
