/*
 * Rates a grey image with the three-type block classifier and reports a percentage and a score.
 * IDapi_get_img_qty picks the preparation by image size: one path shrinks the whole image by 5/7,
 * the other crops the centre to a fixed size. Both then go through classify, which owns the result
 * record, and free their own buffer after it returns.
 */
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "algorithm/id/id_detect.h"
#include "algorithm/id/id_detect_log.h"
#include "algorithm/id/id_detectors.h"
#include "algorithm/id/id_window.h"
#include "algorithm/image/img_util.h"
#include "algorithm/nets/dl_api.h"
#include "algorithm/platform/KernelSysLib.h"
#include "algorithm/platform/g3_fixed_point.h"
#include "algorithm/weights/ml_weight_tables.h"

namespace idsys {

namespace {

constexpr int kCropWidth = 108;
constexpr int kCropHeight = 21;
constexpr int kBlock = 16;

// The side shrunk by 5/7 (5,120 / 7 in 1/1024).
int shrunk(int side) {
    // Side 132 gives 675840 / 7 = 96548, or 94 after rounding; side 32 gives 23.
    return static_cast<int>(g3_round_q10(int64_t{side} * 5120 / 7));
}

bool usable(const unsigned char* image, int width, int height, const int* percentage,
            const int* score) {
    return image != nullptr && percentage != nullptr && score != nullptr &&
           detail::imageUsable(width, height);
}

// Scores the buffer's blocks; ID_ERR_NO_IMAGE when the record cannot be had.
int classify(const unsigned char* pixels, int width, int height, int nx, int ny, int* percentage,
             int* score) {
    // The record lives on the heap for this one call; its percentage has to be read before it is
    // freed.
    auto* record = static_cast<block_info*>(KSCAlloc(1, sizeof(block_info)));
    if (record == nullptr) {
        return ID_ERR_NO_IMAGE;
    }
    *score = MLfinger_detect_three_type_616_16(
        pixels, width, height, nx, ny,
        dl_weights{IDVGG_WEIGHT_BLOCK_QTY_DU528_VA616, IDVGG_WEIGHT_BLOCK_QTY_DU528_VA616_values},
        record);
    *percentage = record->percentage;
    KSFree(record);
    return 0;
}

}  // namespace

int IDapi_get_img_qty617(const unsigned char* image, int width, int height, int* percentage,
                         int* score) {
    if (!usable(image, width, height, percentage, score)) {
        return ID_ERR_NO_IMAGE;
    }
    // A 132 x 32 image becomes 94 x 23, and the block counts passed below are 94 / 16 + 1 = 6 and
    // 23 / 16 + 1 = 2.
    const int w = shrunk(width);
    const int h = shrunk(height);
    unsigned char** resized = resample_image(image, width, height, w, h);
    if (resized == nullptr) {
        return ID_ERR_NO_IMAGE;
    }
    // The resampled rows lie back to back: the classifier reads them in place.
    const int rc = classify(resized[0], w, h, w / kBlock + 1, h / kBlock + 1, percentage, score);
    // Released after classify, which reads these rows directly.
    IDFreeImage(resized, h);
    return rc;
}

int IDapi_get_img_qty616(const unsigned char* image, int width, int height, int* percentage,
                         int* score) {
    // The crop must lie inside the image.
    if (!usable(image, width, height, percentage, score) || width < kCropWidth ||
        height < kCropHeight) {
        return ID_ERR_NO_IMAGE;
    }
    const size_t bytes = static_cast<size_t>(width) * height;
    auto* buffer = static_cast<unsigned char*>(KSAlloc(bytes));
    if (buffer == nullptr) {
        return ID_ERR_NO_IMAGE;
    }
    // The crop rewrites the buffer in place, so it works on a copy and the caller's image stays
    // unchanged.
    std::memcpy(buffer, image, bytes);
    img_util::crop_central_image8_g3(buffer, width, height, kCropWidth, kCropHeight);
    // 7 and 2 follow the same rule as the other path: 108 / 16 + 1 and 21 / 16 + 1.
    const int rc = classify(buffer, kCropWidth, kCropHeight, 7, 2, percentage, score);
    KSFree(buffer);
    return rc;
}

int IDapi_get_img_qty(const unsigned char* image, int width, int height, int* score) {
    ID_DETECT_LOG(ALGO_LOG_TRACE, "995901==>");
    int percentage = 0;
    // Sizes other than 132 x 32 take the crop path and fail there when smaller than 108 x 21. The
    // percentage is dropped; a null score is refused in usable.
    const int rc = width == 132 && height == 32
                       ? IDapi_get_img_qty617(image, width, height, &percentage, score)
                       : IDapi_get_img_qty616(image, width, height, &percentage, score);
    ID_DETECT_LOG(ALGO_LOG_TRACE, "9959FF==>");
    return rc;
}

}  // namespace idsys
