/*
 * Finds the grey threshold that best separates a histogram into two classes. The three entry
 * points differ in the pixels they count and in what they report; the choice itself is made in
 * otsuSearch, which tries each occupied grey level as the top of the lower class. Without two
 * occupied levels there is no split, and the threshold is 0.
 */
#include <cstdint>

#include "algorithm/image/img_util.h"

namespace img_util {

namespace {

// The winning split: the threshold and the sums and counts of the classes at and
// below it (lower) and above it (upper).
struct OtsuSplit {
    int threshold = 0;
    int64_t lowerSum = 0;
    // Counts start at 1 so that the class means come out as 0, without a division by zero, when no
    // split is found.
    int64_t lowerCount = 1;
    int64_t upperSum = 0;
    int64_t upperCount = 1;
};

// The between-class term in unsigned 64-bit arithmetic, exact up to roughly
// 120,000 pixels; beyond that it wraps as the stored thresholds expect.
uint64_t between(uint64_t s0, uint64_t n0, uint64_t s1, uint64_t n1) {
    // Equals n0 * n1 * (mean0 - mean1)^2 apart from the truncated quotients: sums 20 and 60 with
    // counts 2 and 2 give 400 - 2400 + 3600 = 1600. Neither count may be 0.
    return s0 * s0 * n1 / n0 - 2 * s0 * s1 + s1 * s1 * n0 / n1;
}

OtsuSplit otsuSearch(const int32_t* hist) {
    int64_t total = 0;
    int64_t count = 0;
    for (int i = 0; i < 256; ++i) {
        total += static_cast<int64_t>(i) * hist[i];
        count += hist[i];
    }
    OtsuSplit best;
    uint64_t bestSigma = 0;
    int64_t n0 = 0;
    int64_t s0 = 0;
    for (int i = 0; i < 256; ++i) {
        // An empty bin would only repeat the previous split, or leave n0 at 0 before the first
        // occupied one.
        if (hist[i] == 0) {
            continue;
        }
        n0 += hist[i];
        s0 += static_cast<int64_t>(i) * hist[i];
        const int64_t n1 = count - n0;
        const int64_t s1 = total - s0;
        if (n1 == 0) {
            continue;
        }
        const uint64_t sigma = between(static_cast<uint64_t>(s0), static_cast<uint64_t>(n0),
                                       static_cast<uint64_t>(s1), static_cast<uint64_t>(n1));
        // The strict comparison keeps the lowest threshold among equal scores.
        if (sigma > bestSigma) {
            bestSigma = sigma;
            best = OtsuSplit{i, s0, n0, s1, n1};
        }
    }
    return best;
}

}  // namespace

int get_threshold_value_Otsu(const unsigned char* run, int length) {
    int32_t hist[256] = {};
    for (int i = 0; i < length; ++i) {
        ++hist[run[i]];
    }
    return otsuSearch(hist).threshold;
}

int get_threshold_value_ROI_Otsu(const unsigned char* const* img, int, int, image_roi roi) {
    int32_t hist[256] = {};
    for (int y = roi.top; y <= roi.bottom; ++y) {
        for (int x = roi.left; x <= roi.right; ++x) {
            ++hist[img[y][x]];
        }
    }
    return otsuSearch(hist).threshold;
}

unsigned char otsu_info_all(const unsigned char* buffer, int count, unsigned char* upperMean,
                            unsigned char* lowerMean, int excludeBright) {
    int32_t hist[256] = {};
    for (int i = 0; i < count; ++i) {
        ++hist[buffer[i]];
    }
    if (excludeBright > 0) {
        for (int v = 240; v < 256; ++v) {
            hist[v] = 0;
        }
    }
    const OtsuSplit split = otsuSearch(hist);
    if (upperMean != nullptr) {
        *upperMean = static_cast<unsigned char>(split.upperSum / split.upperCount);
    }
    if (lowerMean != nullptr) {
        *lowerMean = static_cast<unsigned char>(split.lowerSum / split.lowerCount);
    }
    return static_cast<unsigned char>(split.threshold);
}

}  // namespace img_util
