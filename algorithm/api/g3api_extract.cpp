/*
 * Turns one captured image into an enciphered verify template and, on request, keeps a stacked
 * image that is templated the same way. g3api_extract_feature extracts the features, wraps them
 * through wrapVerifyTemplate and only after that succeeds passes the record to updateStack, which
 * restarts the stack or adds to it. The stack is held in globals that outlast a call: the image,
 * its features and its size. The option record g_opt must be set before an extraction.
 */
#include "algorithm/api/g3api_extract.h"

#include <cstring>

#include "algorithm/api/g3_template.h"
#include "algorithm/api/g3api_state.h"
#include "algorithm/extract/g3_extract.h"
#include "algorithm/image/g3_sys.h"
#include "algorithm/match/g3_compress.h"
#include "algorithm/match/g3_extract_info.h"
#include "algorithm/platform/KernelSysLib.h"
#include "algorithm/platform/g3_result.h"
#include "algorithm/platform/plat_log_linux.h"

unsigned char** g_max_img = nullptr;
g3_features* g_max_img_feat = nullptr;

namespace {

constexpr const char* kTag = "ETS-ALGOAPI";
constexpr int kResizingSensor = 23;
constexpr int kResizingScale = 1330;
constexpr int kResizedWidth = 151;
constexpr int kResizedHeight = 38;

// Size of the image in g_max_img, written only when restartStack succeeds. clear_stack_img_info
// leaves both values as they are, so they mean something only while g_max_img is non-null.
int32_t g_max_img_width = 0;
int32_t g_max_img_height = 0;

// Log lines for three of the failing steps in wrapVerifyTemplate. A length out of range gives an
// error code without a line.
struct WrapLogs {
    const char* compress;
    const char* capacity;
    const char* wrap;
};
constexpr WrapLogs kTouchLogs = {"992304==>Fail", "992306=>Fail!", "992308==>Fail"};
constexpr WrapLogs kStackLogs = {"992310==>Fail", "992311=>Fail!", "992313==>Fail"};

size_t pixelCount(const _extract_info* e) {
    return static_cast<size_t>(e->width) * static_cast<size_t>(e->height);
}

// The set as an enciphered verify template in out; the length is 0 after a
// failure.
int wrapVerifyTemplate(const g3_features* set, unsigned char* out, int capacity,
                       int32_t* length_out, const WrapLogs& logs) {
    *length_out = 0;
    unsigned char* record = nullptr;
    int length = 0;
    if (g3_compress_feature(set, &record, &length, g_opt) != G3_OK) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "%s", logs.compress);
        return G3_ERR_MALFORMED;
    }
    int result = G3_OK;
    // The envelope lengthens the record, so its extra bytes are counted before enciphering. The
    // sum is taken in 64 bits so that it cannot overflow.
    if (static_cast<int64_t>(length) + G3_ENVELOPE_EXTRA > capacity) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "%s", logs.capacity);
        result = G3_ERR_OUTPUT;
    } else if (length < 1 || length > G3_VERIFY_TEMPLATE_CAPACITY) {
        result = G3_ERR_LENGTH;
    } else if (g3api_encrypt_feature(record, &length, 0) != G3_OK) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "%s", logs.wrap);
        result = G3_ERR_BUFFER_MEMORY;
    } else {
        // The length was handed to the enciphering step by address, so this copies the enciphered
        // size. It is the only write to out, which therefore stays untouched after a failure.
        std::memcpy(out, record, static_cast<size_t>(length));
        *length_out = length;
    }
    KSFree(record);
    return result;
}

// A stack of another size cannot take this image, so it starts again from it.
int restartStack(const _extract_info* e) {
    // Clearing also drops the old features. A stack of one image has none, so no stack template is
    // written until a second image is added.
    clear_stack_img_info();
    g_max_img = G3AllocByteImage(e->width, e->height);
    if (g_max_img == nullptr || e->width <= 0 || e->height <= 0) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "992309==>Fail");
        return G3_ERR_EXTRACT;
    }
    std::memcpy(g_max_img[0], e->image, pixelCount(e));
    g_max_img_width = e->width;
    g_max_img_height = e->height;
    return G3_OK;
}

// Needs a stack of exactly the record's size, which updateStack has checked before calling.
int addToStack(const _extract_info* e) {
    unsigned char* stacked = g_max_img[0];
    for (size_t i = 0; i < pixelCount(e); ++i) {
        // Keeps the larger byte: a stacked 90 meeting 140 becomes 140, and meeting 60 stays 90.
        stacked[i] = e->image[i] > stacked[i] ? e->image[i] : stacked[i];
    }
    // The old features describe the image before this merge. Freeing and nulling them first means
    // a failed extraction leaves no outdated set behind, though the merged pixels stay.
    g3_free_features(g_max_img_feat);
    g_max_img_feat = nullptr;
    if (g3_extract_image(stacked, e->width, e->height, &g_max_img_feat) != G3_OK) {
        g_max_img_feat = nullptr;
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "992309==>Fail");
        return G3_ERR_EXTRACT;
    }
    return G3_OK;
}

int updateStack(_extract_info* e) {
    const bool same_size = g_max_img_width == e->width && g_max_img_height == e->height;
    int result = G3_OK;
    // A zero stack_continue restarts in any case. Otherwise a stack of equal size takes the image
    // in, and one of another size is replaced by it.
    if (e->stack_continue == 0 || (g_max_img != nullptr && !same_size)) {
        result = restartStack(e);
    } else if (g_max_img != nullptr) {
        result = addToStack(e);
    } else {
        // Continuing when no stack was started: the image is not kept, and the call succeeds
        // without writing any stack output.
        g3_free_features(g_max_img_feat);
        g_max_img_feat = nullptr;
    }
    if (result != G3_OK) {
        return result;
    }
    if (g_max_img != nullptr && e->stack_image_out != nullptr) {
        std::memcpy(e->stack_image_out, g_max_img[0], pixelCount(e));
    }
    if (e->stack_template_enable != 0 && g_max_img_feat != nullptr &&
        e->stack_template_out != nullptr) {
        return wrapVerifyTemplate(g_max_img_feat, e->stack_template_out, e->template_capacity,
                                  &e->stack_template_length, kStackLogs);
    }
    return G3_OK;
}

// Only the one combination of sensor 23, scale 1330 and no boundary net ties the image to exactly
// 151 x 38; any other setting passes.
bool resizeMisconfigured(const _extract_info* e) {
    return g_opt->sensor_type == kResizingSensor && g_opt->scale == kResizingScale &&
           g_opt->boundary_net == 0 && (e->width != kResizedWidth || e->height != kResizedHeight);
}

}  // namespace

void clear_stack_img_info() {
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "995801==>");
    G3FreeImage(g_max_img);
    g3_free_features(g_max_img_feat);
    // Nulled so that updateStack sees that there is no stack instead of following freed memory.
    g_max_img = nullptr;
    g_max_img_feat = nullptr;
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "9958FF==>");
}

// The extractor frees the copy itself when the option record says so.
int g3_extract_image(const void* image, int width, int height, g3_features** out) {
    *out = nullptr;
    // A size of zero or less is refused here, before the casts below could turn a negative side
    // into a huge count. It is reported as a lack of memory.
    unsigned char** copy = width > 0 && height > 0 ? G3AllocByteImage(width, height) : nullptr;
    if (copy == nullptr) {
        return G3_ERR_NO_MEMORY;
    }
    std::memcpy(copy[0], image, static_cast<size_t>(width) * static_cast<size_t>(height));
    const int result = g3_extract(copy, width, height, out, g_opt);
    if (g_opt->free_input_image == 0) {
        G3FreeImage(copy);
    }
    // Success without a feature set counts as a failure, so callers may use *out whenever they get
    // G3_OK.
    return result == G3_OK && *out != nullptr ? G3_OK : G3_ERR_EXTRACT;
}

int g3api_extract_feature(_extract_info* record) {
    if (record == nullptr || record->image == nullptr || record->template_out == nullptr ||
        g_opt == nullptr) {
        return G3_ERR_NULL;
    }
    g3_features* features = nullptr;
    const int extracted = g3_extract_image(record->image, record->width, record->height, &features);
    if (extracted == G3_ERR_NO_MEMORY) {
        return extracted;
    }
    // Tested before the extraction result, so a wrong size gives G3_ERR_OUTPUT even when
    // extraction failed too. Only the memory failure above comes first.
    if (resizeMisconfigured(record)) {
        ALGO_LOG(ALGO_LOG_TRACE, kTag, "992301s2==>SRZ para setting error");
        g3_free_features(features);
        return G3_ERR_OUTPUT;
    }
    if (extracted != G3_OK) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "992302==>Fail");
        return G3_ERR_EXTRACT;
    }
    int result = wrapVerifyTemplate(features, record->template_out, record->template_capacity,
                                    &record->template_length, kTouchLogs);
    // The touch template is already in the caller's buffer here, so an error from the stack can be
    // returned beside a complete template.
    if (result == G3_OK && record->stack_enable == 1) {
        result = updateStack(record);
    }
    g3_free_features(features);
    return result;
}
