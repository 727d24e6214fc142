/*
 * Brings further probes into stored or growing templates in three ways: a burst of images teaches
 * a packed enrol template, a verify template joins a packed cache, and a single image is offered
 * to a running enrolment. The first two unpack the caller's bytes, work on the features and pack
 * them back into the same buffer, reporting the new length only once packing succeeded. The third
 * works on the live enrolment context instead. All three need the option record, so initialization
 * comes first.
 */
#include "algorithm/api/g3api_relearn.h"

#include "algorithm/api/g3_template.h"
#include "algorithm/api/g3api_enroll.h"
#include "algorithm/api/g3api_extract.h"
#include "algorithm/api/g3api_verify.h"
#include "algorithm/match/g3_cache.h"
#include "algorithm/match/g3_compress.h"
#include "algorithm/match/g3_match.h"
#include "algorithm/platform/g3_result.h"
#include "algorithm/platform/plat_log_linux.h"

namespace {

constexpr const char* kTag = "ETS-ALGOAPI";
// An image with 10 points is turned away, one with 11 is used.
constexpr int kFewestPoints = 11;

// Matches the features against the template in quick mode; learns from them
// when they reach the match threshold.
int learnFrom(g3_enroll_feature* enrolled, g3_features* features) {
    g3_match_detail_list* list = g3_alloc_match_detail_list(enrolled->view_count);
    if (list == nullptr) {
        return G3_ERR_BUFFER_MEMORY;
    }
    int score = 0;
    const int matched = g3_match_enroll_quick(enrolled, features, list, g_opt, &score);
    if (matched == G3_OK) {
        ALGO_LOG(ALGO_LOG_TRACE, kTag, "993103==>%d", score);
        // A score equal to the threshold is enough here. A lower score, or a g3_learning that
        // fails, does not count as an error, so the burst goes on; only a failed match is
        // returned.
        if (score >= g_opt->match_threshold) {
            g3_learning(enrolled, list, g_opt);
        }
    }
    g3_free_match_detail_list(list);
    return matched;
}

int learnBurst(unsigned char** images, int width, int height, int count,
               unsigned char* enroll_template, int* length) {
    g3_enroll_feature* enrolled = nullptr;
    uint8_t easy = 0;
    // From here on result steers everything: a failure skips the loop and the packing, but the
    // release at the end still runs.
    int result = g3_unpack_enroll_template(&enrolled, enroll_template, *length, &easy, g_opt);
    if (result != G3_OK) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "993102==>Fail %d", result);
    }
    for (int i = 0; result == G3_OK && i < count; ++i) {
        g3_features* features = nullptr;
        // A null entry in the burst passes as G3_OK without features and is skipped below.
        const int extracted =
            images[i] != nullptr ? g3_extract_image(images[i], width, height, &features) : G3_OK;
        // Lack of memory is the one extraction failure recorded as the result. An image that fails
        // otherwise and yields no features is just left out.
        if (extracted == G3_ERR_NO_MEMORY) {
            result = extracted;
        }
        if (features == nullptr) {
            continue;
        }
        result = learnFrom(enrolled, features);
        g3_free_features(features);
    }
    if (result == G3_OK) {
        int written = 0;
        // Packs in place with room for G3_ENROLL_TEMPLATE_MAX bytes, so the caller's buffer must
        // be that large even if the incoming template was shorter. The easy count read at
        // unpacking goes back unchanged.
        result = g3_write_enroll_template(enrolled, enroll_template, G3_ENROLL_TEMPLATE_MAX,
                                          &written, easy, g_opt);
        if (result != G3_OK) {
            ALGO_LOG(ALGO_LOG_ERROR, kTag, "993104==>Fail %d", result);
        } else {
            ALGO_LOG(ALGO_LOG_TRACE, kTag, "993105==>%d", written);
            *length = written;
        }
    }
    g3_free_enroll_feature(enrolled);
    return result;
}

// Each group of checks has its own code: missing records, missing buffers, impossible sizes, then
// the view limit. The order matters, as the later checks read through the pointers tested first. A
// cache length of 0 is allowed, because an empty cache is never unpacked.
int checkCacheRecords(const g3_cache_record* cache, const g3_verify_template_record* probe,
                      int view_limit) {
    if (cache == nullptr || probe == nullptr) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "995702==>Fail");
        return G3_ERR_NULL;
    }
    if (cache->buffer == nullptr || probe->verify_template == nullptr) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "995703==>Fail");
        return G3_ERR_EXTRACT;
    }
    if (cache->length > G3_ENROLL_TEMPLATE_BUFFER || cache->length < 0 || cache->view_count < 0 ||
        probe->length < 1) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "995704==>Fail");
        return G3_ERR_CACHE_RECORD;
    }
    // g3_cache_add refuses such a limit too, which would pass as success.
    if (view_limit < 1 || view_limit > G3_MAX_STORED_VIEWS) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "995705==>Fail");
        return G3_ERR_OUTPUT;
    }
    return G3_OK;
}

int openCache(const g3_cache_record* record, g3_enroll_feature** cache) {
    // The count alone marks a cache as empty. Its buffer is then not read, so a new record needs
    // no valid bytes in it.
    if (record->view_count == 0) {
        *cache = g3_alloc_enroll_feature(G3_MAX_STORED_VIEWS);
        if (*cache == nullptr) {
            ALGO_LOG(ALGO_LOG_ERROR, kTag, "995706==>Fail");
            return G3_ERR_BUFFER_MEMORY;
        }
        return G3_OK;
    }
    // Needed by the unpacking call only; addToCache packs the cache with 0 in its place.
    uint8_t easy = 0;
    const int opened =
        g3_unpack_enroll_template(cache, record->buffer, record->length, &easy, g_opt);
    if (opened != G3_OK) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "995707==>Fail %d", opened);
    }
    return opened;
}

int addToCache(g3_cache_record* record, g3_enroll_feature* cache, g3_features* probe,
               int view_limit) {
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "995709==>%d %d %d", view_limit, cache->view_count,
             probe->point_count);
    const int added = g3_cache_add(cache, view_limit, probe, g_opt);
    // A refused probe is logged but returned as success, with the record and its buffer left as
    // they were.
    if (added < 0) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "995710==>Fail %d", added);
        return G3_OK;
    }
    int written = 0;
    const int packed = g3_write_enroll_template(cache, record->buffer, G3_ENROLL_TEMPLATE_BUFFER,
                                                &written, 0, g_opt);
    if (packed != G3_OK) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "995711==>Fail %d", packed);
        return packed;
    }
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "995712==>%d %d", written, cache->view_count);
    // Length and count change together and only after packing succeeded, because openCache uses
    // both to read the buffer next time.
    record->length = written;
    record->view_count = cache->view_count;
    return G3_OK;
}

// Matches the probe against a copy of the template under construction; a probe
// that overlaps it a little joins the enrolment. Before there is a template
// nothing is matched. -1009 when the copy or its list cannot be made.
int offerToEnrolment(g3_enroll_context* c, g3_features* features, int* progress) {
    g3_enroll_environment* env = c->environment;
    if (env == nullptr || env->result == nullptr) {
        return G3_OK;
    }
    // Matching runs on a copy, so whatever g3_match_enroll changes stays out of the template under
    // construction. The probe reaches the real one only through g3_enroll_add_unpredicted.
    g3_enroll_feature* copy = g3_clone_enroll_feature(env->result);
    // With no copy the list stays null too, so the single test below catches either failure.
    g3_match_detail_list* list =
        copy != nullptr ? g3_alloc_match_detail_list(copy->view_count) : nullptr;
    if (list == nullptr) {
        g3_free_enroll_feature(copy);
        return G3_ERR_BUFFER_MEMORY;
    }
    int score = 0;
    const int matched = g3_match_enroll(copy, features, list, g_opt, &score);
    const int overlap = list->overlap_percent;
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "997005==>%d %d", score, overlap);
    // Both bounds are exclusive. If redundant_coverage were 80, overlaps of 1 to 79 would join,
    // while 0 shows no common area and 80 adds too little. A failed match or a refused addition is
    // not passed on to the caller.
    if (matched == G3_OK && overlap > 0 && overlap < g_opt->redundant_coverage) {
        const int added = g3_enroll_add_unpredicted(features, env, progress);
        ALGO_LOG(ALGO_LOG_TRACE, kTag, "997006==>%d", added);
        ALGO_LOG(ALGO_LOG_TRACE, kTag, "997007==>%d %d", score, overlap);
    }
    g3_free_match_detail_list(list);
    g3_free_enroll_feature(copy);
    return G3_OK;
}

}  // namespace

int g3api_try_match_learning(unsigned char** images, int width, int height, int count,
                             unsigned char* enroll_template, int* length_inout) {
    if (images == nullptr || enroll_template == nullptr || length_inout == nullptr ||
        g_opt == nullptr) {
        return G3_ERR_NULL;
    }
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "993101==>");
    // The mode is switched for the burst only. learnBurst has its own returns, so keeping it a
    // separate function ensures the old value is put back whatever happens. The option record is
    // global, so other matching during the burst would see mode 1 as well.
    const int32_t saved = g_opt->predictor_mode;
    g_opt->predictor_mode = 1;
    const int result = learnBurst(images, width, height, count, enroll_template, length_inout);
    g_opt->predictor_mode = saved;
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "9931FF==>%d", result);
    return result;
}

int g3api_cache_add(g3_cache_record* cache, const g3_verify_template_record* probe,
                    int view_limit) {
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "995701==>");
    int result = checkCacheRecords(cache, probe, view_limit);
    // Faults in the records are reported ahead of a missing option record.
    if (result != G3_OK || g_opt == nullptr) {
        return result != G3_OK ? result : G3_ERR_NULL;
    }
    g3_enroll_feature* opened = nullptr;
    g3_features* features = nullptr;
    result = openCache(cache, &opened);
    if (result == G3_OK) {
        result = g3_unpack_verify_template(&features, probe->verify_template, probe->length, g_opt);
        if (result != G3_OK) {
            ALGO_LOG(ALGO_LOG_ERROR, kTag, "995708==>Fail %d", result);
        }
    }
    if (result == G3_OK) {
        result = addToCache(cache, opened, features, view_limit);
    }
    // Both feature sets were made for this call, and every path past the checks ends here, so they
    // are released after a failure too.
    g3_free_features(features);
    g3_free_enroll_feature(opened);
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "9957FF==>");
    return result;
}

int g3api_enroll_learning(void* image, int width, int height, void* context, int* percentage,
                          int* progress) {
    if (image == nullptr || context == nullptr || percentage == nullptr || progress == nullptr ||
        g_opt == nullptr) {
        return G3_ERR_NULL;
    }
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "997001==>");
    g3_enroll_context* c = g3_enroll_context_of(context);
    // A context that g3_enroll_context_of does not accept is reported as malformed, distinct from
    // a null argument.
    if (c == nullptr) {
        return G3_ERR_MALFORMED;
    }
    g3_features* features = nullptr;
    const int extracted = g3_extract_image(image, width, height, &features);
    // Lack of memory keeps its own code, while every other extraction failure is merged into
    // G3_ERR_EXTRACT.
    if (extracted == G3_ERR_NO_MEMORY) {
        return extracted;
    }
    if (extracted != G3_OK) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "997002==>Fail");
        return G3_ERR_EXTRACT;
    }
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "997003==>%d %d", features->point_count,
             g_opt->enrol_match_score);
    // The caller gets the last known percentage again, so its display does not move for an image
    // that was not used.
    if (features->point_count < kFewestPoints) {
        ALGO_LOG(ALGO_LOG_TRACE, kTag, "997004==>bad image");
        *percentage = g_last_percentage;
        g3_free_features(features);
        return G3_TOO_FEW_POINTS;
    }
    const int offered = offerToEnrolment(c, features, progress);
    // Released even if the probe joined the enrolment, so the enrolment must not hold on to this
    // pointer.
    g3_free_features(features);
    // Success is G3_ENROLL_MORE, not G3_OK, whether or not the probe joined. The percentage is not
    // written on this path.
    return offered == G3_OK ? G3_ENROLL_MORE : offered;
}
