/*
 * Measures how much of an image is dark, as a whole percentage, on a median-filtered copy so the
 * caller's pixels stay as they were. navi_count_percentage takes its levels from that copy,
 * blackens what lies below the upper level, spreads the darkness right and down, and counts the
 * pixels below the threshold. IPnavi_is_fp_image_percentage reduces failures and images with too
 * little contrast to 0.
 */
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "algorithm/id/id_detect.h"
#include "algorithm/id/id_detectors.h"
#include "algorithm/id/id_window.h"
#include "algorithm/image/img_util.h"
#include "algorithm/platform/KernelSysLib.h"

namespace idsys {

namespace {

constexpr int kFlatGap = 9;

// Spreads pixel i to neighbour j: a neighbour brighter than level is lowered.
void spread(unsigned char* image, unsigned char* marks, size_t from, size_t to, unsigned char level,
            unsigned char amount) {
    // The mark records how far darkness has travelled: 1 when it came from an unmarked pixel, 2 or
    // more when it was passed on. Each pixel has only a left and an upper source, so a sweep adds
    // at most 4.
    if (image[to] > level) {
        image[to] = static_cast<unsigned char>(std::max(image[to] - amount, 0));
        marks[to] = static_cast<unsigned char>(marks[to] + (marks[from] != 0 ? 2 : 1));
    }
}

// A KSAlloc'ed copy of the image, median-filtered.
unsigned char* filteredCopy(const unsigned char* image, int width, int height) {
    const size_t bytes = static_cast<size_t>(width) * height;
    // Ownership passes to the caller, who releases the copy with KSFree.
    auto* copy = static_cast<unsigned char*>(KSAlloc(bytes));
    if (copy != nullptr) {
        std::memcpy(copy, image, bytes);
        IPimage_medium_filter(copy, width, height);
    }
    return copy;
}

int countBelow(const unsigned char* image, size_t count, int level) {
    return static_cast<int>(
        std::count_if(image, image + count, [level](unsigned char v) { return v < level; }));
}

}  // namespace

int IPimage_medium_filter(unsigned char* image, int width, int height) {
    if (detail::imageUsable(width, height)) {
        img_util::medium_filter(image, width, height);
    }
    return 0;
}

void fill_gray_part(unsigned char* image, int width, int height, unsigned char level,
                    unsigned char amount) {
    if (image == nullptr || !detail::imageUsable(width, height)) {
        return;
    }
    const size_t count = static_cast<size_t>(width) * height;
    for (size_t i = 0; i < count; ++i) {
        if (image[i] < level) {
            // When amount equals level, as in navi_count_percentage, every pixel below level
            // becomes 0: with 120, a 119 turns to 0 and a 120 stays.
            image[i] = static_cast<unsigned char>(std::max(image[i] - amount, 0));
        }
    }
}

void dilate_image(unsigned char* image, int width, int height, unsigned char level,
                  unsigned char amount) {
    if (image == nullptr || !detail::imageUsable(width, height)) {
        return;
    }
    auto* marks = static_cast<unsigned char*>(KSCAlloc(static_cast<size_t>(width) * height, 1));
    if (marks == nullptr) {
        return;
    }
    // The last row and column are never sources, because spreading writes to i + width and i + 1.
    for (int y = 0; y < height - 1; ++y) {
        for (int x = 0; x < width - 1; ++x) {
            const size_t i = static_cast<size_t>(y) * width + x;
            // A pixel lowered earlier in this sweep can be a source when the scan reaches it. The
            // mark limit stops that chain after two steps; without it one dark pixel could run on
            // to the edge.
            if (image[i] < level && marks[i] < 2) {
                spread(image, marks, i, i + width, level, amount);
                spread(image, marks, i, i + 1, level, amount);
            }
        }
    }
    KSFree(marks);
}

int navi_count_percentage(const unsigned char* image, int width, int height, int* gap) {
    if (image == nullptr || !detail::imageUsable(width, height)) {
        return -1;
    }
    unsigned char* copy = filteredCopy(image, width, height);
    if (copy == nullptr) {
        return -3;
    }
    // The gap has to be taken before the steps below change the grey levels.
    if (gap != nullptr) {
        unsigned char upper = 0;
        unsigned char lower = 0;
        IPotsu_info(copy, width, height, &upper, &lower);
        *gap = upper - lower;
    }
    unsigned char upper = 0;
    const int threshold = IPotsu_info_w(copy, width, height, &upper, nullptr);
    int result = -2;
    if (threshold != 0) {
        fill_gray_part(copy, width, height, upper, upper);
        dilate_image(copy, width, height, upper, upper);
        // The second sweep starts with fresh marks, so pixels darkened by the first spread again,
        // up to four steps in total.
        dilate_image(copy, width, height, upper, upper);
        const size_t count = static_cast<size_t>(width) * height;
        // Widened to 64 bits because count * 100 passes the int range above about 21 million
        // pixels. The division truncates: 3 of 8 gives 37.
        result = static_cast<int>(int64_t{countBelow(copy, count, threshold)} * 100 /
                                  static_cast<int64_t>(count));
    }
    KSFree(copy);
    return result;
}

void IPnavi_is_fp_image_percentage(const unsigned char* image, int width, int height,
                                   int* percentage) {
    if (percentage == nullptr) {
        return;
    }
    int gap = 0;
    // The negative codes for bad arguments, a zero threshold and lack of memory all end as 0, the
    // same answer as a gap of 8 or less.
    const int result = navi_count_percentage(image, width, height, &gap);
    *percentage = result < 0 || gap < kFlatGap ? 0 : result;
}

}  // namespace idsys
