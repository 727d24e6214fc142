/*
 * Grades how dark or wet a finger image is. The pixel work is done in img_util; the code here
 * checks arguments, adapts buffers and folds return codes. The wet-finger entry chooses by image
 * size between the entropy measure, which reads the caller's buffer directly, and the dark-area
 * measure, which goes through work images because its core takes row pointers.
 */
#include <cstddef>
#include <cstring>

#include "algorithm/id/id_detect_log.h"
#include "algorithm/id/id_detectors.h"
#include "algorithm/id/id_window.h"
#include "algorithm/id/id_work.h"
#include "algorithm/id/idsys.h"
#include "algorithm/image/img_util.h"
#include "algorithm/platform/g3_result.h"

namespace idsys {

namespace {

// The image utilities run the same measures; their refusals become the
// library's one failure.
int fromUtility(int rc) {
    return rc == G3_OK ? 0 : ID_ERR_NO_IMAGE;
}

constexpr int kWetWidth = 108;
constexpr int kWetHeight = 21;

}  // namespace

int count_dark_percentage_bias_core(unsigned char* const* mask, const unsigned char* const* src,
                                    int width, int height, int r, int dark, int flat, int bias,
                                    uint32_t* result) {
    if (src == nullptr || result == nullptr || !detail::imageUsable(width, height)) {
        return ID_ERR_NO_IMAGE;
    }
    return fromUtility(img_util::count_dark_percentage_bias(mask, src, width, height, r, dark, flat,
                                                            bias, result));
}

int IDcount_dark_percentage_bias(unsigned char* mask, const unsigned char* src, int width,
                                 int height, int r, int dark, int flat, int bias,
                                 uint32_t* result) {
    const IdWorkImage image(src, width, height);
    if (!image) {
        return ID_ERR_NO_IMAGE;
    }
    if (mask == nullptr) {
        return count_dark_percentage_bias_core(nullptr, image.rows(), width, height, r, dark, flat,
                                               bias, result);
    }
    // Loaded from the caller's mask, so pixels the core leaves unwritten keep their old values
    // after the copy back.
    const IdWorkImage marks(mask, width, height);
    if (!marks) {
        return ID_ERR_NO_IMAGE;
    }
    const int rc = count_dark_percentage_bias_core(marks.rows(), image.rows(), width, height, r,
                                                   dark, flat, bias, result);
    // Runs whatever rc says; one copy is enough because the rows lie back to back.
    std::memcpy(mask, marks.data(), static_cast<size_t>(width) * static_cast<size_t>(height));
    return rc;
}

int IDget_wet_percentage(const unsigned char* src, int width, int height, uint32_t* result) {
    // Tested before the other arguments because *result is cleared next, so that later refusals
    // leave 0 there.
    if (result == nullptr) {
        return ID_ERR_NO_IMAGE;
    }
    *result = 0;
    if (src == nullptr || !detail::imageUsable(width, height)) {
        return ID_ERR_NO_IMAGE;
    }
    // &src acts as a row table with a single entry, so rows past the first can only be reached by
    // running on from row 0.
    return fromUtility(img_util::get_wet_percentage(&src, width, height, result));
}

int IDapi_wet_finger_detect(const unsigned char* src, int width, int height, uint32_t* result) {
    ID_DETECT_LOG(ALGO_LOG_TRACE, "995500==>");
    if (src == nullptr) {
        return ID_ERR_NO_IMAGE;
    }
    // Both sides must match: 108 x 20 already takes the dark-area measure.
    const int rc =
        width == kWetWidth && height == kWetHeight
            ? IDget_wet_percentage(src, width, height, result)
            : IDcount_dark_percentage_bias(nullptr, src, width, height, 3, 128, 10, 2, result);
    ID_DETECT_LOG(ALGO_LOG_TRACE, "9955FF==>%d",
                  result != nullptr ? static_cast<int>(*result) : -1);
    return rc;
}

}  // namespace idsys
