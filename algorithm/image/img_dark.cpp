#include <algorithm>
#include <cstdint>

#include "algorithm/image/g3_sys.h"
#include "algorithm/image/img_box_mean.h"
#include "algorithm/image/img_util.h"
#include "algorithm/platform/g3_result.h"

namespace img_util {

namespace {

// Work images of one measure, all of the input's size.
struct DarkWork {
    unsigned char** level = nullptr;  // local mean or median
    unsigned char** dev = nullptr;
    unsigned char** stretched = nullptr;

    ~DarkWork() {
        G3FreeImage(level);
        G3FreeImage(dev);
        G3FreeImage(stretched);
    }
};

// Pixels darker than both the bar and the Otsu level of the local levels, and
// flat; they are marked in the mask when one is given.
int countDark(unsigned char* const* mask, const DarkWork& work, int n, int darkBar, int devBar) {
    const unsigned char* level = work.level[0];
    const unsigned char* dev = work.dev[0];
    const int bar = std::min(darkBar, get_threshold_value_Otsu(level, n));
    int count = 0;
    for (int i = 0; i < n; ++i) {
        if (level[i] < bar && dev[i] < devBar) {
            ++count;
            if (mask != nullptr) {
                mask[0][i] = 255;
            }
        }
    }
    return count;
}

// Percentage of dark flat pixels; the local level is the mean of the stretched
// image, or with `median` the median of the image itself.
int darkShare(unsigned char* const* mask, const unsigned char* const* img, int width, int height,
              int radius, int darkBar, int devBar, bool median, int* share) {
    const int n = detail::pixelCount(width, height);
    if (n == 0) {
        return G3_ERR_ARGUMENT;
    }
    DarkWork work;
    work.level = G3AllocByteImage(width, height);
    work.dev = G3AllocByteImage(width, height);
    work.stretched = median ? nullptr : G3AllocByteImage(width, height);
    if (work.level == nullptr || work.dev == nullptr || (!median && work.stretched == nullptr)) {
        return G3_ERR_NO_MEMORY;
    }
    const unsigned char* const* base = img;
    if (!median) {
        G3MaxMinNorImage(work.stretched, img, width, height);
        base = work.stretched;
    }
    int rc = median ? G3MedianImage(work.level, base, width, height, radius)
                    : G3SmoothImage(work.level, base, width, height, radius);
    if (rc == G3_OK) {
        rc = G3GetVarImage(work.dev, base, work.level, width, height, radius, 0);
    }
    if (rc == G3_OK) {
        *share = 100 * countDark(mask, work, n, darkBar, devBar) / n;
    }
    return rc;
}

}  // namespace

int count_dark_percentage_bias(unsigned char* const* mask, const unsigned char* const* img,
                               int width, int height, int radius, int darkBar, int devBar, int bias,
                               uint32_t* result) {
    int share = 0;
    const int rc = darkShare(mask, img, width, height, radius, darkBar, devBar, false, &share);
    if (rc == G3_OK) {
        *result = share + bias > 100 ? 100u : static_cast<unsigned char>(share + bias);
    }
    return rc;
}

int count_dark_percentage(unsigned char* const* mask, const unsigned char* const* img, int width,
                          int height, int radius, int darkBar, int devBar, unsigned char* result) {
    int share = 0;
    const int rc = darkShare(mask, img, width, height, radius, darkBar, devBar, true, &share);
    if (rc == G3_OK) {
        *result = static_cast<unsigned char>(share);
    }
    return rc;
}

}  // namespace img_util
