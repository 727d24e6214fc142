/*
 * Grey-level mapping, histograms and two-level masks on flat buffers. auto_gap moves the two Otsu
 * class means to requested positions and stretches the pixels linearly on either side of the
 * threshold. The histogram routines supply counts from which get_threshold_value_histo picks a
 * level by pixel share, and the binarize routines apply a given threshold to the whole buffer or
 * to an inclusive rectangle.
 */
#include <cstdint>

#include "algorithm/image/img_box_mean.h"
#include "algorithm/image/img_util.h"

namespace img_util {

namespace {

// A pixel equal to the threshold becomes high, whereas the Otsu search counts its threshold in the
// lower class.
unsigned char twoLevel(int p, int threshold, int low, int high) {
    return static_cast<unsigned char>(p < threshold ? low : high);
}

}  // namespace

int auto_gap(unsigned char* buffer, int count, int gap, int base, int excludeBright) {
    gap = static_cast<unsigned char>(gap);
    base = static_cast<unsigned char>(base);
    if (gap == 0 || base == 0 || base + gap > 255) {
        return 0;
    }
    unsigned char upper = 0;
    unsigned char lower = 0;
    const int t = otsu_info_all(buffer, count, &upper, &lower, excludeBright);
    // Zero means include the case of no split, and t equal to a mean would make one of the slope
    // divisors below 0.
    if (lower == 0 || upper == 0 || t == lower || t == upper) {
        return 0;
    }
    // Lower mean to base, upper mean to base + gap, threshold in proportion; the
    // slopes are in 1/16.
    const int r = static_cast<unsigned char>(base + gap * (t - lower) / (upper - lower));
    const int below = 16 * (r - base) / (t - lower);
    const int above = 16 * (base + gap - r) / (upper - t);
    // Pixels left out of the search by excludeBright are still remapped.
    for (int i = 0; i < count; ++i) {
        const int p = buffer[i];
        const int v = p < t ? r - below * (t - p) / 16 : r + above * (p - t) / 16;
        buffer[i] = detail::clampByte(v);
    }
    return 1;
}

int auto_gap_by_otsu(unsigned char* buffer, int width, int height, int gap, int base) {
    return auto_gap(buffer, detail::pixelCount(width, height), gap, base, 0);
}

void get_image_histo(const unsigned char* buffer, int width, int height, int32_t* hist) {
    const int n = detail::pixelCount(width, height);
    for (int i = 0; i < n; ++i) {
        ++hist[buffer[i]];
    }
}

void get_image_histo_roi(const unsigned char* buffer, int stride, int, int32_t* hist,
                         image_roi roi) {
    for (int y = roi.top; y <= roi.bottom; ++y) {
        const unsigned char* row = buffer + static_cast<size_t>(y) * stride;
        for (int x = roi.left; x <= roi.right; ++x) {
            ++hist[row[x]];
        }
    }
}

// Returns the first bin at which the running count reaches percent of the region, or bins if none
// does. Both sides are scaled by 100 to avoid division: a 10 x 10 region at 30 percent has target
// 3000, and counts 20, 5, 10 reach it at bin 2.
int get_threshold_value_histo(int roiWidth, int roiHeight, const int32_t* hist, int bins,
                              int percent) {
    const int64_t target = static_cast<int64_t>(roiWidth) * roiHeight * percent;
    if (bins <= 0 || 100 * static_cast<int64_t>(hist[0]) >= target) {
        return 0;
    }
    int64_t seen = 0;
    for (int i = 0; i < bins; ++i) {
        seen += hist[i];
        if (100 * seen >= target) {
            return i;
        }
    }
    return bins;
}

void binarize_image_th(unsigned char* buffer, int width, int height, int threshold, int low,
                       int high) {
    const int n = detail::pixelCount(width, height);
    for (int i = 0; i < n; ++i) {
        buffer[i] = twoLevel(buffer[i], threshold, low, high);
    }
}

void binarize_image_th_roi(unsigned char* buffer, int stride, int, int threshold, int low, int high,
                           image_roi roi) {
    for (int y = roi.top; y <= roi.bottom; ++y) {
        unsigned char* row = buffer + static_cast<size_t>(y) * stride;
        for (int x = roi.left; x <= roi.right; ++x) {
            row[x] = twoLevel(row[x], threshold, low, high);
        }
    }
}

}  // namespace img_util
