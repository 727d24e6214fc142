/*
 * Grows a packed enrol template from further images of its finger. The template is unpacked once,
 * and the first image that yields features becomes the base. An image that matches the base is
 * merged into it; otherwise it goes to the template, where it teaches the existing views or
 * becomes a new one. At the end the base itself goes into the template, which is packed over the
 * stored bytes. The steps share one Growth, whose buffers g3api_append_image_into_template frees
 * on success and failure alike. Meanwhile g_opt->predictor_mode is 1 for all users of g_opt.
 */
#include <cstring>

#include "algorithm/api/g3_template.h"
#include "algorithm/api/g3api_state.h"
#include "algorithm/api/g3api_template_extras.h"
#include "algorithm/extract/g3_extract.h"
#include "algorithm/image/g3_sys.h"
#include "algorithm/match/g3_compress.h"
#include "algorithm/match/g3_enroll.h"
#include "algorithm/match/g3_match.h"
#include "algorithm/platform/KernelSysLib.h"
#include "algorithm/platform/g3_result.h"
#include "algorithm/platform/plat_log_linux.h"

namespace {

constexpr const char* kTag = "ETS-ALGOAPI";
// A learning failure does not stop the growing.
constexpr int kLearningFailed = 1;

// State of one growing. The images belong to the caller. The enrolled template and the base are
// handed by address to g3_append_feature and union_feature, which may replace them, so read them
// through this struct after such a call instead of keeping a copy of the pointer.
struct Growth {
    const unsigned char* const* images;
    int width;
    int height;
    int count;
    g3_enroll_feature* enrolled;
    unsigned char** work;
    g3_features* base;
    int threshold;
};

// The image's features, or null; -1000 when extraction failed for want of memory.
g3_features* featuresOf(Growth& g, int i, int* result) {
    // Extraction gets a copy in the one work image, so the caller's const images stay as they are.
    // The copy relies on the rows lying back to back from work[0], and each call overwrites the
    // previous image.
    std::memcpy(g.work[0], g.images[i], static_cast<size_t>(g.width) * g.height);
    g3_features* set = nullptr;
    *result = g3_extract(g.work, g.width, g.height, &set, g_opt);
    if (*result != G3_OK) {
        g3_free_features(set);
        return nullptr;
    }
    return set;
}

// The template's score against the set, with the list of what matched.
int matchTemplate(Growth& g, g3_features* set, g3_match_detail_list** list, int* score) {
    *list = g3_alloc_match_detail_list(g.enrolled->view_count);
    // The list is sized for the present number of views, so it cannot be reused once a view has
    // been appended.
    if (*list == nullptr) {
        return G3_ERR_BUFFER_MEMORY;
    }
    return g3_match_enroll_quick(g.enrolled, set, *list, g_opt, score);
}

// Learns the template from the set; a failure is noted and the growing goes on.
int learnFrom(Growth& g, g3_match_detail_list* list) {
    const int learned = g3_learning(g.enrolled, list, g_opt);
    if (learned != G3_OK) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "993109==>Fail %d", learned);
        // Being positive, this value passes the test for negative results in grow.
        return kLearningFailed;
    }
    return G3_OK;
}

// A new view, while the template has room for one.
int appendView(Growth& g, const g3_features* set) {
    // A full template drops the image without reporting an error.
    if (g.enrolled->view_count >= G3_MAX_STORED_VIEWS) {
        return G3_OK;
    }
    const int appended = g3_append_feature(&g.enrolled, set);
    // Only codes of -1000 and below count as failures here; a result such as -5 lets the growing
    // go on.
    if (appended < -999) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "993110==>Fail %d", appended);
        return G3_ERR_NO_MEMORY;
    }
    const int kept = g3_keep_feature_size(g.enrolled, g_opt);
    if (kept != G3_OK) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "993111==>Fail %d", kept);
    }
    return kept;
}

// Below the threshold the image teaches the template, or becomes a view of it.
int intoTemplate(Growth& g, g3_features* set) {
    g3_match_detail_list* list = nullptr;
    int score = 0;
    int result = matchTemplate(g, set, &list, &score);
    if (result != G3_OK) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "993107==>Fail %d", result);
    } else {
        ALGO_LOG(ALGO_LOG_TRACE, kTag, "993108==>%d", score);
        // The threshold itself counts as a match: with a threshold of 50, a score of 50 teaches
        // the template and 49 appends a view.
        result = score >= g.threshold ? learnFrom(g, list) : appendView(g, set);
    }
    g3_free_match_detail_list(list);
    return result;
}

int mergeIntoBase(Growth& g, g3_features* set, const g3_match_detail& detail) {
    // The detail must come from matching this same set against the present base, since the merge
    // changes the base.
    const int merged = union_feature(&g.base, set, &detail, 1, g_opt);
    if (merged < -999) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "993106==>Fail %d", merged);
        return G3_ERR_NO_MEMORY;
    }
    return G3_OK;
}

// One image after the base: merged into the base when it matches it, else into
// the template.
int growBy(Growth& g, int i) {
    int extracted = 0;
    g3_features* set = featuresOf(g, i, &extracted);
    if (set == nullptr) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "993103==>Fail %d", extracted);
        return G3_ERR_NO_MEMORY;
    }
    g3_match_detail detail{};
    int score = 0;
    int result = g3_match(g.base, set, g_opt, &detail, &score);
    if (result != G3_OK) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "993104==>Fail %d", result);
    } else {
        ALGO_LOG(ALGO_LOG_TRACE, kTag, "993105==>%d", score);
        // The base is tried first, and the template is matched only when the base scores too low.
        result = score >= g.threshold ? mergeIntoBase(g, set, detail) : intoTemplate(g, set);
    }
    g3_free_match_detail(&detail);
    g3_free_features(set);
    return result;
}

// The base against the template, then the base as a view and the template packed.
int finish(Growth& g, uint8_t easy, unsigned char* stored, int* length, int capacity) {
    g3_match_detail_list* list = nullptr;
    int score = 0;
    int result = matchTemplate(g, g.base, &list, &score);
    if (result != G3_OK) {
        // matchTemplate leaves the list null only when its allocation failed, which tells that
        // case from a failed match.
        result = list == nullptr ? G3_ERR_BUFFER_MEMORY : G3_ERR_NO_MEMORY;
    } else if (score >= g.threshold) {
        // Unlike in learnFrom, a learning failure here ends the growing, and nothing is written.
        result = g3_learning(g.enrolled, list, g_opt);
    }
    g3_free_match_detail_list(list);
    if (result != G3_OK) {
        return result;
    }
    // The base is added as a view even when the template has just learned from it. A full template
    // is packed without it.
    if (g.enrolled->view_count < G3_MAX_STORED_VIEWS &&
        g3_append_feature(&g.enrolled, g.base) < -999) {
        return G3_ERR_NO_MEMORY;
    }
    int written = 0;
    // This is the first write to the stored bytes; earlier steps change only the unpacked
    // template, so stopping before this point leaves them as they were.
    result = g3_write_enroll_template(g.enrolled, stored, capacity, &written, easy, g_opt);
    if (result == G3_OK) {
        *length = written;
    }
    return result;
}

int grow(Growth& g, uint8_t easy, unsigned char* stored, int* length, int capacity) {
    int first = 0;
    int extracted = 0;
    // Images that give no features are passed over until one becomes the base. A count of zero or
    // less skips the loop and ends in G3_ERR_VIEW_COUNT.
    for (; first < g.count && g.base == nullptr; ++first) {
        g.base = featuresOf(g, first, &extracted);
    }
    if (g.base == nullptr) {
        return G3_ERR_VIEW_COUNT;
    }
    for (int i = first - 1; i < g.count; ++i) {
        const int result = growBy(g, i);
        if (result < 0) {
            return result;
        }
    }
    return finish(g, easy, stored, length, capacity);
}

}  // namespace

int g3api_append_image_into_template(const unsigned char* const* images, int width, int height,
                                     int count, unsigned char* stored, int* length, int capacity) {
    if (images == nullptr || stored == nullptr || length == nullptr || g_opt == nullptr) {
        return G3_ERR_NULL;
    }
    // At least 4 bytes are required because bytes 2 and 3 are read for the log below.
    if (width < 1 || height < 1 || *length < 4 || *length > capacity) {
        return G3_ERR_LENGTH;
    }
    // The option record is shared, so its mode is saved here and put back at the single exit
    // below; a return added in between would leave it changed.
    const int32_t saved_mode = g_opt->predictor_mode;
    g_opt->predictor_mode = 1;
    // The values follow the field order of Growth. The null pointers let the common cleanup run
    // even when unpacking fails.
    Growth g{images, width, height, count, nullptr, nullptr, nullptr, g_opt->match_threshold};
    uint8_t easy = 0;
    int result = g3_unpack_enroll_template(&g.enrolled, stored, *length, &easy, g_opt);
    if (result == G3_OK) {
        // Bytes 2 and 3 are joined with the low byte first: 0x10 and 0x02 give 0x0210, or 528.
        ALGO_LOG(ALGO_LOG_TRACE, kTag, "993102==>%d", stored[2] | stored[3] << 8);
        g.work = G3AllocByteImage(width, height);
        result = g.work == nullptr ? G3_ERR_NO_MEMORY : grow(g, easy, stored, length, capacity);
    }
    g3_free_features(g.base);
    G3FreeImage(g.work);
    g3_free_enroll_feature(g.enrolled);
    g_opt->predictor_mode = saved_mode;
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "9931FF==>%d", result);
    return result;
}
