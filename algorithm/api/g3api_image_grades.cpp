/*
 * Grades images by coverage, quality and wetness, and picks the best frame out of a stack of them.
 * For the stack, gradeFrames fills an array that g3_pick_good_frame then searches. The other entry
 * points stand alone: each checks its arguments, prepares or selects an input for a network or
 * pixel measure, and writes the result to the caller's cells. g3api_get_img_percentage_qty also
 * needs the option record, while g_g3_sensor_type chooses the measure in the last two functions.
 */
#include <cstring>

#include "algorithm/api/g3api_image_checks.h"
#include "algorithm/api/g3api_image_size.h"
#include "algorithm/api/g3api_state.h"
#include "algorithm/extract/g3_extract.h"
#include "algorithm/id/id_detectors.h"
#include "algorithm/image/g3_sys.h"
#include "algorithm/image/img_util.h"
#include "algorithm/match/qm_lib.h"
#include "algorithm/nets/dl_api.h"
#include "algorithm/platform/KernelSysLib.h"
#include "algorithm/platform/g3_result.h"
#include "algorithm/platform/plat_log_linux.h"
#include "algorithm/weights/ml_weight_tables.h"

namespace {

constexpr const char* kTag = "ETS-ALGOAPI";
constexpr int kQualityScale = 1860;  // fixed, not the option's
constexpr int kBlockSide = 16;
constexpr int kShrunkSensor = 35;
constexpr int kCropWidth = 108;
constexpr int kCropHeight = 21;

// Coverage and quality of each frame, from a quick-match summary.
int gradeFrames(const unsigned char* stack, int frame_width, int frame_height, int count,
                g3_frame_grade* grades) {
    qm_option* option = qm_alloc_option();
    qm_features* set = static_cast<qm_features*>(KSCAlloc(1, sizeof(qm_features)));
    // One frame buffer and one feature set serve all frames in turn, so memory use does not grow
    // with the count.
    unsigned char** frame = G3AllocByteImage(frame_width, frame_height);
    int result = G3_OK;
    if (option == nullptr || set == nullptr || frame == nullptr) {
        result = G3_ERR_BUFFER_MEMORY;
    } else {
        option->block_quality = 1;
        option->hog_quality = 1;
        const size_t size = g3_pixels(frame_width, frame_height);
        for (int i = 0; i < count; ++i) {
            // Frames lie one after another without padding: at 100 x 40 each takes 4000 bytes, and
            // frame 2 starts at byte 8000.
            std::memcpy(frame[0], stack + size * static_cast<size_t>(i), size);
            // The set is reused and the extractor's return is not tested. Clearing it keeps a
            // frame that yields nothing from inheriting the grades of the one before.
            std::memset(set, 0, sizeof(qm_features));
            qm_extract(frame[0], frame_width, frame_height, set, option);
            grades[i] = {set->busy_percent, set->orientation_quality};
            ALGO_LOG(ALGO_LOG_TRACE, kTag, "994902==>%d %d", grades[i].coverage, grades[i].quality);
        }
    }
    G3FreeImage(frame);
    KSFree(set);
    qm_free_option(option);
    return result;
}

// Multiplies by 1860/1024, about 1.82, and rounds to the nearest: a side of 100 gives (186000 +
// 512) >> 10 = 182.
int scaledSide(int n) {
    return (n * kQualityScale + 512) >> 10;
}

}  // namespace

int g3_pick_good_frame(const g3_frame_grade* grades, int count) {
    int best = -1;
    g3_frame_grade top{0, 0};
    for (int i = 0; i < count; ++i) {
        // A frame must match or beat the current best in both values, not in their sum. For (40,
        // 60), (70, 50), (60, 60), frame 0 is taken, frame 1 falls short in quality, and frame 2
        // wins. Starting from 0 and 0 lets an all-zero frame be chosen but never a negative grade.
        if (grades[i].coverage >= top.coverage && grades[i].quality >= top.quality) {
            best = i;
            top = grades[i];
        }
    }
    return best;
}

int g3api_algo_get_good_img(const unsigned char* stack, int stack_width, int stack_height,
                            int frame_width, int frame_height, int unused_a, int unused_b,
                            int* index) {
    if (stack == nullptr || index == nullptr || frame_width < 1 || frame_height < 1 ||
        stack_height < frame_height || !g3_check_size_served(stack_width, stack_height)) {
        return G3_ERR_OUTPUT;
    }
    // At least 1, since the guard has made sure that the stack is no lower than one frame.
    const int count = stack_height / frame_height;
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "994901==>%d %d %d", count, unused_a, unused_b);
    // Compares total bytes, not widths, in 64 bits to avoid overflow. A 100 x 100 stack holds two
    // 100 x 40 frames, 8000 bytes, but two of 160 x 40 would need 12800 and are refused.
    if (static_cast<int64_t>(frame_width) * frame_height * count >
        static_cast<int64_t>(stack_width) * stack_height) {
        return G3_ERR_OUTPUT;
    }
    g3_frame_grade* grades =
        static_cast<g3_frame_grade*>(KSCAlloc(static_cast<size_t>(count), sizeof(g3_frame_grade)));
    if (grades == nullptr) {
        return G3_ERR_BUFFER_MEMORY;
    }
    const int graded = gradeFrames(stack, frame_width, frame_height, count, grades);
    if (graded == G3_OK) {
        // May be -1, which is stored in *index with a successful return, so callers need to test
        // the index as well. When grading fails, *index is not written.
        const int best = g3_pick_good_frame(grades, count);
        ALGO_LOG(ALGO_LOG_TRACE, kTag, "9949FF==>%d %d %d", best,
                 best >= 0 ? grades[best].coverage : 0, best >= 0 ? grades[best].quality : 0);
        *index = best;
    }
    KSFree(grades);
    return graded;
}

int g3api_get_img_percentage_qty(const unsigned char* image, int width, int height, int* percentage,
                                 int* quality) {
    if (image == nullptr || percentage == nullptr || quality == nullptr || g_opt == nullptr ||
        !g3_check_size_served(width, height)) {
        return G3_ERR_NULL;
    }
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "995301==>");
    // A code below 1 means no boundary extension: the image is then resampled as it came.
    const int code = g_opt->boundary_net;
    if (code >= 1 && MLgenerate_edge_code_workspace(width, height, code) == 0) {
        return G3_ERR_ARGUMENT;
    }
    int w = width;
    int h = height;
    // Width and height go in by address, and the steps below use w and h, not the arguments, as
    // the size of the image being resampled.
    unsigned char** source = code >= 1 ? dl_predict_boundary_extend(&image, &w, &h, code) : nullptr;
    if (code >= 1 && source == nullptr) {
        return G3_ERR_BUFFER_MEMORY;
    }
    const int sw = scaledSide(w);
    const int sh = scaledSide(h);
    unsigned char** resampled =
        img_util::resample_image(source != nullptr ? source[0] : image, w, h, sw, sh);
    // The resampled image is separate from its source, so the extended image can be released
    // before the result is even tested.
    G3FreeImage(source);
    if (resampled == nullptr) {
        return G3_ERR_BUFFER_MEMORY;
    }
    // Starts zeroed, so the percentage is 0 if the network leaves it unset. The grid passed below
    // is one more than the whole 16-pixel blocks on each side: a scaled width of 182 gives 11 + 1
    // = 12 columns.
    block_info info{};
    *quality = MLfinger_detect_three_type_16(
        resampled[0], sw, sh, sw / kBlockSide + 1, sh / kBlockSide + 1,
        dl_weights{VGG_WEIGHT_BLOCK_QTY_DU528, VGG_WEIGHT_BLOCK_QTY_DU528_values}, &info);
    *percentage = info.percentage;
    G3FreeImage(resampled);
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "995302==>%d %d", *percentage, *quality);
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "9953FF==>");
    return G3_OK;
}

int g3api_get_img_qty(const unsigned char* image, int width, int height, int* percentage,
                      int* quality) {
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "995901==>");
    const bool shrunk = g_g3_sensor_type == kShrunkSensor;
    // Sensor 35 is exempt from the minimum size because its path takes no crop. With any other
    // sensor, an image 107 wide is refused.
    if (image == nullptr || percentage == nullptr || quality == nullptr ||
        !g3_check_size_served(width, height) ||
        (!shrunk && (width < kCropWidth || height < kCropHeight))) {
        return G3_ERR_NULL;
    }
    const int rc = shrunk ? idsys::IDapi_get_img_qty617(image, width, height, percentage, quality)
                          : idsys::IDapi_get_img_qty616(image, width, height, percentage, quality);
    // Any non-zero code from either path is reported as G3_ERR_BUFFER_MEMORY, so the callee's own
    // code is lost to the caller.
    if (rc != 0) {
        return G3_ERR_BUFFER_MEMORY;
    }
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "995903==>%d %d", *percentage, *quality);
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "9959FF==>");
    return G3_OK;
}

int g3api_wet_finger_detect(const unsigned char* image, int width, int height, int first,
                            int second, int third, int* percentage) {
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "995501==>%d %d %d", first, second, third);
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "995502==>%d", g_g3_sensor_type);
    if (image == nullptr || percentage == nullptr || !g3_check_size_served(width, height)) {
        return G3_ERR_OUTPUT;
    }
    unsigned char** copy = G3AllocByteImage(width, height);
    if (copy == nullptr) {
        return G3_ERR_NO_MEMORY;
    }
    std::memcpy(copy[0], image, g3_pixels(width, height));
    *percentage = 0;
    // The caller's cell has just been set to 0, so a failing measure leaves 0 there. The earlier
    // returns leave the cell as it was.
    uint32_t value = 0;
    // For sensor 23 the three parameters only reach the trace line; the other sensors hand them on
    // to the dark-pixel count.
    const int rc = g_g3_sensor_type == 23
                       ? img_util::get_wet_percentage(copy, width, height, &value)
                       : img_util::count_dark_percentage_bias(nullptr, copy, width, height, first,
                                                              second, third, 2, &value);
    // Released before the code is tested, so the failing path needs no clean-up of its own.
    G3FreeImage(copy);
    if (rc != 0) {
        return G3_ERR_NO_MEMORY;
    }
    *percentage = static_cast<int>(value);
    ALGO_LOG(ALGO_LOG_TRACE, kTag, "9955FF==>%d", *percentage);
    return G3_OK;
}
