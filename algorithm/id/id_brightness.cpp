/*
 * Measures the brightness of pixel windows and whitens the brightest part of an image in place.
 * IPcount_average_intensity divides the sum from IPcount_intensity, so a window rejected there
 * also averages 0. IPvrb_foot3 finds a brightness level from a histogram and leaves the change
 * itself to IPvrb2.
 */
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "algorithm/id/id_detect.h"
#include "algorithm/id/id_window.h"
#include "algorithm/id/idsys.h"

namespace idsys {

uint32_t IPcount_intensity(const unsigned char* first, int stride, int rows, int columns,
                           int floor) {
    if (first == nullptr) {
        return 0;
    }
    uint32_t sum = 0;
    for (int y = 0; y < rows; ++y) {
        const unsigned char* row = first + static_cast<ptrdiff_t>(y) * stride;
        for (int x = 0; x < columns; ++x) {
            // One pixel below a positive floor rejects the whole window, and a floor of 0 or less
            // switches the test off.
            if (floor > 0 && row[x] < floor) {
                return 0;
            }
            sum += row[x];
        }
    }
    return sum;
}

uint32_t IPcount_average_intensity(const unsigned char* first, int stride, int rows, int columns,
                                   int floor) {
    if (rows < 1 || columns < 1) {
        return 0;
    }
    const uint32_t pixels = static_cast<uint32_t>(rows) * static_cast<uint32_t>(columns);
    return IPcount_intensity(first, stride, rows, columns, floor) / pixels;
}

void IPvrb2(unsigned char* img, int width, int height, int lift) {
    if (img == nullptr || !detail::imageUsable(width, height)) {
        return;
    }
    // With lift 55 the pixels from 200 up are changed, and each of them ends at 255. A negative
    // lift puts the limit above 255 and changes nothing.
    const int64_t from = 255 - static_cast<int64_t>(lift);
    const size_t n = static_cast<size_t>(width) * height;
    for (size_t i = 0; i < n; ++i) {
        if (img[i] >= from) {
            img[i] =
                static_cast<unsigned char>(std::clamp<int64_t>(img[i] + int64_t{lift}, 0, 255));
        }
    }
}

void IPvrb_foot3(unsigned char* img, int width, int height, int divisor) {
    if (img == nullptr || !detail::imageUsable(width, height) || divisor < 1) {
        return;
    }
    const size_t n = static_cast<size_t>(width) * height;
    int32_t hist[256] = {};
    for (size_t i = 0; i < n; ++i) {
        ++hist[img[i]];
    }
    // For 10000 pixels and divisor 100 the quota is 100. If 60 pixels are at 255 and 40 at 254,
    // the loop stops at level 254 and those 100 become 255. The whole level is included, so more
    // pixels than the quota may be whitened.
    int64_t quota = static_cast<int64_t>(n) / divisor;
    for (int level = 255; level >= 0; --level) {
        quota -= hist[level];
        if (quota <= 0) {
            IPvrb2(img, width, height, 255 - level);
            return;
        }
    }
}

}  // namespace idsys
