/*
 * Validates, scores, compares and rewrites stored enrol templates, and keeps one fixed-pattern
 * reference that is set once and handed out once. The template functions share one path: a stored
 * template is unpacked into a g3_enroll_feature, read or written back, and freed whether or not
 * the work succeeded. Functions that unpack, extract or pack return G3_ERR_NULL while g_opt is
 * null. The reference lives in g_fixed_pattern_ref: g3api_set_fix_pattern_ref fills it,
 * g3api_get_fix_pattern_ref empties it, and a new one can be set only after that.
 */
#include "algorithm/api/g3api_template_extras.h"

#include "algorithm/api/g3_template.h"
#include "algorithm/api/g3api_config.h"
#include "algorithm/api/g3api_enroll.h"
#include "algorithm/api/g3api_extract.h"
#include "algorithm/api/g3api_state.h"
#include "algorithm/api/g3api_verify.h"
#include "algorithm/match/g3_compress.h"
#include "algorithm/match/g3_enroll.h"
#include "algorithm/match/g3_match.h"
#include "algorithm/platform/KernelSysLib.h"
#include "algorithm/platform/g3_result.h"
#include "algorithm/platform/plat_log_linux.h"

// Owned by this global, with null meaning that no reference is held. Setting stores a clone here,
// and handing it out frees the clone and puts null back.
g3_features* g_fixed_pattern_ref = nullptr;

namespace {

constexpr const char* kTag = "ETS-ALGOAPI";
// The valid point count that judge_enroll_feature rates as a fill of 100.
constexpr int kFullTemplatePoints = 2463;

// The reference as an enciphered verify template in a new buffer.
int packReference(const g3_features* reference, unsigned char** out, int* length) {
    // On failure *out may already hold a buffer, which is not released here. The caller has to
    // start with a null pointer and free it on every failure.
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "994401==>");
    if (g3_compress_feature(reference, out, length, g_opt) != G3_OK) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "994402==>Fail");
        return G3_ERR_MALFORMED;
    }
    if (*length < 1 || *length > G3_VERIFY_TEMPLATE_CAPACITY) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "994403==>%d, Fail", *length);
        return G3_ERR_LENGTH;
    }
    // The length goes in by pointer, so the value the caller stores is the one left after
    // enciphering, not the one checked above.
    if (g3api_encrypt_feature(*out, length, 0) != G3_OK) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "994404==>Fail");
        return G3_ERR_BUFFER_MEMORY;
    }
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "9944FF==>");
    return G3_OK;
}

// One template of the list rewritten with a counter of 0; 1 when skipped.
int rewriteWithoutEasyMode(_verify_init_* list, int i) {
    unsigned char* stored = list->templates != nullptr ? list->templates[i] : nullptr;
    // A missing size array gives -1, which the check below treats like a bad length, so the entry
    // is skipped.
    const int32_t length = list->template_sizes != nullptr ? list->template_sizes[i] : -1;
    if (stored == nullptr || length < 0 || length > G3_ENROLL_TEMPLATE_MAX) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "993902==>%d,%d", i, length);
        // Positive on purpose: g3api_disable_easy_mode stops only at negative results, so an
        // unusable entry does not keep the later ones from being rewritten.
        return 1;
    }
    g3_enroll_feature* ef = nullptr;
    uint8_t easy = 0;
    int result = g3_unpack_enroll_template(&ef, stored, length, &easy, g_opt);
    if (result != G3_OK) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "993903==>Fail %d", result);
    } else {
        int written = 0;
        // The old length serves as the capacity, because nothing here tells how large the caller's
        // buffer is beyond it. The 0 replaces the counter just read into easy.
        result = g3_write_enroll_template(ef, stored, length, &written, 0, g_opt);
        if (result != G3_OK) {
            ALGO_LOG(ALGO_LOG_ERROR, kTag, "993904==>%d ,Fail", result);
        } else {
            // The size changes only after a successful write, so it keeps describing the stored
            // bytes.
            list->template_sizes[i] = written;
        }
    }
    g3_free_enroll_feature(ef);
    return result;
}

}  // namespace

int g3api_algo_enroll_setDB(void* context, _verify_init_* list) {
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "992801==>");
    g3_enroll_context* c = nullptr;
    const int found = list == nullptr
                          ? G3_ERR_NULL
                          : g3_enroll_context_for(g3api_call::enroll_set_db, context, &c);
    if (found != G3_OK) {
        return found;
    }
    // The flag is set before loading and taken back when loading fails, so it stays 1 only if the
    // list was loaded.
    c->duplicate_flag = 1;
    // g3api_verify_init runs with the state at G3_API_READY. The state goes to G3_API_ENROLLING
    // afterwards on success and on failure alike, so the open enrolment can go on.
    g_g3_algo_api_state = G3_API_READY;
    const int loaded = g3api_verify_init(list);
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "992802==>%d", loaded);
    if (loaded != G3_OK) {
        c->duplicate_flag = 0;
    }
    g_g3_algo_api_state = G3_API_ENROLLING;
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "9928FF==>%d", loaded);
    return loaded;
}

int g3api_algo_check_enroll_template(const unsigned char* stored, int length) {
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "993001==>");
    if (g_opt == nullptr) {
        return G3_ERR_NULL;
    }
    if (stored == nullptr || length > G3_ENROLL_TEMPLATE_MAX) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "993002==>%d", length);
        return G3_ERR_LENGTH;
    }
    g3_enroll_feature* ef = nullptr;
    uint8_t easy = 0;
    const int result = g3_unpack_enroll_template(&ef, stored, length, &easy, g_opt);
    // The unpacked template is wanted only for the result code, so it is dropped at once, also
    // after a failed read.
    g3_free_enroll_feature(ef);
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "9930FF==>%d", result);
    return result;
}

int g3api_algo_match_two_image(const unsigned char* first, int first_width, int first_height,
                               const unsigned char* second, int second_width, int second_height,
                               int* score, int* offset_x, int* offset_y, int* rotation) {
    if (first == nullptr || second == nullptr || g_opt == nullptr) {
        return G3_ERR_NULL;
    }
    g3_features* a = nullptr;
    g3_features* b = nullptr;
    int result = g3_extract_image(first, first_width, first_height, &a);
    // Only the out-of-memory code passes through unchanged; any other extraction failure becomes
    // -1, and -2 for the second image below.
    result = result == G3_ERR_NO_MEMORY ? result : (result != G3_OK ? -1 : G3_OK);
    if (result == G3_OK) {
        result = g3_extract_image(second, second_width, second_height, &b);
        result = result == G3_ERR_NO_MEMORY ? result : (result != G3_OK ? -2 : G3_OK);
    }
    // Zeroed because g3_free_match_detail below also runs when an extraction failed and g3_match
    // was never called.
    g3_match_detail detail{};
    int matched = 0;
    if (result == G3_OK && g3_match(a, b, g_opt, &detail, &matched) != G3_OK) {
        result = -3;
    }
    if (result == G3_OK) {
        // Both arrays must keep the same order, since values[i] goes to outs[i]. The outputs are
        // written only when all steps worked.
        const int values[] = {matched, detail.offset_x, detail.offset_y, detail.rotation};
        int* outs[] = {score, offset_x, offset_y, rotation};
        for (int i = 0; i < 4; ++i) {
            if (outs[i] != nullptr) {
                *outs[i] = values[i];
            }
        }
    }
    g3_free_match_detail(&detail);
    g3_free_features(a);
    g3_free_features(b);
    return result;
}

int g3api_set_fix_pattern_ref(const g3_feature_record* record) {
    if (record == nullptr || g_opt == nullptr) {
        return G3_ERR_NULL;
    }
    // A held reference is never replaced; it has to be taken out with g3api_get_fix_pattern_ref
    // first.
    if (g_fixed_pattern_ref != nullptr) {
        return G3_ERR_ALREADY_ENROLLED;
    }
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "993301==>%u", record->length);
    g3_features* set = nullptr;
    int result = record->data == nullptr || record->length > G3_VERIFY_TEMPLATE_CAPACITY
                     ? G3_ERR_LENGTH
                     : g3_unpack_verify_template(&set, record->data,
                                                 static_cast<int>(record->length), g_opt);
    if (result != G3_OK) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "993302==>Fail %d", result);
    } else if ((g_fixed_pattern_ref = g3_clone_features(set)) == nullptr) {
        result = G3_ERR_NO_MEMORY;
    } else {
        ALGO_LOG(ALGO_LOG_TRACE, kTag, "993303==>%d", g_fixed_pattern_ref->point_count);
    }
    g3_free_features(set);
    g_fixed_pattern_enable = 1;
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "9933FF==>%d", result);
    return result;
}

int g3api_get_fix_pattern_ref(g3_feature_record* record) {
    if (record == nullptr || g_opt == nullptr) {
        return G3_ERR_NULL;
    }
    if (g_fixed_pattern_ref == nullptr) {
        return G3_ERR_EXTRACT;
    }
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "993401==>%d", g_fixed_pattern_ref->point_count);
    // Packing works on a clone, and the reference is freed only once packing has succeeded. After
    // a failure it is still held, the record is untouched and the call can be repeated.
    g3_features* copy = g3_clone_features(g_fixed_pattern_ref);
    unsigned char* packed = nullptr;
    int length = 0;
    const int result = copy == nullptr ? G3_ERR_NO_MEMORY : packReference(copy, &packed, &length);
    g3_free_features(copy);
    if (result != G3_OK) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "993402==>%d", result);
        KSFree(packed);
        ALGO_LOG(ALGO_LOG_TRACE, kTag, "9934FE==>%d", result);
        return result;
    }
    g3_free_features(g_fixed_pattern_ref);
    g_fixed_pattern_ref = nullptr;
    record->length = static_cast<uint32_t>(length);
    // Ownership of the buffer passes to the caller here. An earlier pointer in the record is
    // overwritten without being freed.
    record->data = packed;
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "993403==>%d", length);
    g_fixed_pattern_enable = 0;
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "9934FF==>%d", 0);
    return G3_OK;
}

int g3api_disable_easy_mode(_verify_init_* list) {
    if (list == nullptr || g_opt == nullptr) {
        return G3_ERR_NULL;
    }
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "993901==>");
    for (int i = 0; i < list->count; ++i) {
        const int result = rewriteWithoutEasyMode(list, i);
        // A failure ends the walk, and the templates before it stay rewritten. Skipped entries
        // return 1 and do not stop it.
        if (result < 0) {
            ALGO_LOG(ALGO_LOG_TRACE, kTag, "9939FE==>%d", result);
            return result;
        }
    }
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "9939FF==>");
    return G3_OK;
}

int illigel_features(const g3_features* set) {
    int revoked = 0;
    for (int i = 0; i < set->point_count; ++i) {
        revoked += set->points[i].angle == -1 ? 1 : 0;
    }
    return revoked;
}

// Counts each view's points without the revoked ones, then derives whole percentages, rounded
// down. Two views with 300 and 200 points, 20 of the first revoked, give 280 + 200 = 480 valid:
// fill is 48000 / 2463 = 19 and the largest share 28000 / 480 = 58. The fill is not capped, so
// 2500 valid points give 101. Without valid points the share is 0, which avoids a division by
// zero.
void judge_enroll_feature(const g3_enroll_feature* enrolled, int* fill, int* largest_share,
                          int* area) {
    int total = 0;
    int largest = 0;
    for (int v = 0; v < enrolled->view_count; ++v) {
        const g3_features* view = enrolled->views[v];
        const int valid = view->point_count - illigel_features(view);
        total += valid;
        largest = valid > largest ? valid : largest;
    }
    *fill = total * 100 / kFullTemplatePoints;
    *largest_share = total > 0 ? largest * 100 / total : 0;
    *area = g3_enroll_area(enrolled);
}

int g3api_evaluate_enroll_quality(const unsigned char* stored, int length, int* fill,
                                  int* largest_share, int* area) {
    if (stored == nullptr || fill == nullptr || largest_share == nullptr || area == nullptr ||
        g_opt == nullptr) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "994501==>%d", G3_ERR_NULL);
        return G3_ERR_NULL;
    }
    g3_enroll_feature* ef = nullptr;
    uint8_t easy = 0;
    int result = g3_unpack_enroll_template(&ef, stored, length, &easy, g_opt);
    if (result != G3_OK) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "994502==>Fail %d", result);
    } else {
        // The three outputs are written only here, so after a failed unpack they keep the caller's
        // values.
        judge_enroll_feature(ef, fill, largest_share, area);
        ALGO_LOG(ALGO_LOG_TRACE, kTag, "994503==>%d %d %d", *fill, *largest_share, *area);
    }
    g3_free_enroll_feature(ef);
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "9945FF==>%d", result);
    return result;
}
