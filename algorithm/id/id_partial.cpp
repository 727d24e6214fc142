/*
 * Estimates how much of a sensor image a finger covers, in per cent. The image, or its stretched
 * form when the grey range is small, goes through a minimum filter and is split at its Otsu level,
 * the darker pixels counting as finger. If the two classes are too close to trust the split, the
 * whole image is judged as one. IPCoveragePCTAPI turns the percentage into a verdict,
 * IDCoveragePercentage prepares its images from a parameter block, and IDPartialDetection is a
 * simpler variant of the same path without the row correction.
 */
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "algorithm/id/id_detect.h"
#include "algorithm/id/id_detect_log.h"
#include "algorithm/id/id_image_type.h"
#include "algorithm/id/id_work.h"

namespace idsys {

namespace {

constexpr double kClearSplit = 1500.0;  // weighted squared gap of the two class means
constexpr int kEmptyMidLevel = 210;     // above this, an image without a split is empty
constexpr int kStretchedRange = 199;    // up to this range the stretch is filtered
constexpr unsigned char kFinger = 255;

// Otsu level of a filtered image, low eight bits.
int splitLevel(const unsigned char* pixels, int count) {
    int32_t hist[256] = {};
    for (int i = 0; i < count; ++i) {
        ++hist[pixels[i]];
    }
    return otsu_threshold(hist, count) & 0xFF;
}

// Pixels below the level are finger: 255 in mask and map (either may be null).
struct Split {
    // Counts and sums of both classes, which clearSplit needs for the class means and shares.
    int64_t fingerCount = 0;
    int64_t fingerSum = 0;
    int64_t backgroundCount = 0;
    int64_t backgroundSum = 0;
};

Split classify(const unsigned char* filtered, int count, int level, unsigned char* mask,
               unsigned char* map) {
    Split s;
    for (int i = 0; i < count; ++i) {
        const unsigned char v = filtered[i];
        // A pixel equal to the level is background, so a level of 0 leaves no finger at all.
        const bool finger = v < level;
        const unsigned char mark = finger ? kFinger : 0;
        if (mask != nullptr) {
            mask[i] = mark;
        }
        if (map != nullptr) {
            map[i] = mark;
        }
        (finger ? s.fingerCount : s.backgroundCount) += 1;
        (finger ? s.fingerSum : s.backgroundSum) += v;
    }
    return s;
}

// An empty class has sum 0 and so gets mean 0 without a division by zero.
double meanOf(int64_t sum, int64_t count) {
    return sum == 0 ? 0.0 : static_cast<double>(sum) / static_cast<double>(count);
}

// Between-class variance: the squared gap of the means times both pixel shares. Means of 60 and
// 160 with equal shares give 10000 x 0.25 = 2500, a clear split; 60 and 120 give 900, which is
// not. An empty class has share 0 and can never pass.
bool clearSplit(const Split& s, int count) {
    const double n = count;
    const double d =
        meanOf(s.fingerSum, s.fingerCount) - meanOf(s.backgroundSum, s.backgroundCount);
    const double separation = d * d * (static_cast<double>(s.fingerCount) / n) *
                              (static_cast<double>(s.backgroundCount) / n);
    return separation >= kClearSplit;
}

void fillMask(unsigned char* mask, int count, unsigned char value) {
    if (mask != nullptr) {
        std::memset(mask, value, static_cast<size_t>(count));
    }
}

int percentOf(int64_t part, int count) {
    return static_cast<int>(part * 100 / count);
}

// Mean over the rows of each row's finger share, a row lying between
// better-covered rows above and below raised to the lower of the two best.
int filledRowCoverage(const unsigned char* map, int width, int height, int32_t* rows,
                      int32_t* below, int32_t* filled) {
    for (int y = 0; y < height; ++y) {
        int64_t sum = 0;
        for (int x = 0; x < width; ++x) {
            sum += map[static_cast<size_t>(y) * width + x];
        }
        // Finger pixels are 255 in the map, so dividing by 255 as well gives per cent: 40 marked
        // pixels in a row of 80 give 50.
        rows[y] = static_cast<int32_t>(sum * 100 / (static_cast<int64_t>(width) * 255));
    }
    // below[y] becomes the best share from row y down to the last row, so the later pass can see
    // what follows without searching again.
    below[height - 1] = rows[height - 1];
    for (int y = height - 2; y >= 0; --y) {
        below[y] = std::max(below[y + 1], rows[y]);
    }
    int32_t above = rows[0];
    int64_t total = 0;
    for (int y = 0; y < height; ++y) {
        above = std::max(above, rows[y]);
        // Rows of 80, 20 and 60 per cent become 80, 60 and 60: the middle row is raised to the
        // lower of 80 above and 60 below. The mean is then 66 instead of 53. A row that matches
        // the best on either side keeps its own share.
        const bool keep = y == 0 || rows[y] >= above || rows[y] >= below[y];
        filled[y] = keep ? rows[y] : std::min(above, below[y]);
        total += filled[y];
    }
    return static_cast<int>(total / height);
}

}  // namespace

// coverage is read as well as written: on a clear split its incoming value is added to the finger
// pixel count before the percentage is taken, so the caller must set it beforehand. A failure
// leaves it unchanged. The mask, if given, is written as one run from mask[0] and needs contiguous
// rows.
int IPPartialDetect(unsigned char* const* mask, const unsigned char* const* imageA,
                    const unsigned char* const* imageB, int robustRange, int width, int height,
                    int* coverage, int* threshold) {
    if (coverage == nullptr || threshold == nullptr) {
        return ID_ERR_NO_IMAGE;
    }
    ID_DETECT_LOG(ALGO_LOG_INFO, "IPPartialDetect==>start %d", *coverage);
    if (!detail::imageUsable(width, height) || imageA == nullptr || imageB == nullptr) {
        return ID_ERR_NO_IMAGE;
    }
    IdWorkImage filtered(width, height);
    IdWorkImage map(width, height);
    IdWorkArray<int32_t> rows(static_cast<size_t>(height));
    IdWorkArray<int32_t> below(static_cast<size_t>(height));
    IdWorkArray<int32_t> filled(static_cast<size_t>(height));
    if (!filtered || !map || !rows || !below || !filled) {
        return ID_ERR_NO_IMAGE;
    }
    const int count = width * height;
    int mid = 0;
    image_data_variant_mean(imageA[0], width, height, &mid);
    // The caller passes both forms of the image, and the range decides here which is filtered: 199
    // still takes imageB, 200 takes imageA.
    const unsigned char* const* source = robustRange > kStretchedRange ? imageA : imageB;
    if (IDMinimumImage(filtered.rows(), source, width, height, 12) != 0) {
        ID_DETECT_LOG(ALGO_LOG_TRACE, "IDMinimumImage fail\n");
        return ID_ERR_NO_IMAGE;
    }
    const int level = splitLevel(filtered.data(), count);
    *threshold = level;
    unsigned char* maskPixels = mask != nullptr ? mask[0] : nullptr;
    const Split split = classify(filtered.data(), count, level, maskPixels, map.data());
    // Without a clear split the marks from classify mean little, so the mask is overwritten with
    // one value. A bright image, with mid above 210, counts as empty and gives 0; otherwise it
    // counts as fully covered.
    if (!clearSplit(split, count)) {
        const bool empty = mid > kEmptyMidLevel;
        fillMask(maskPixels, count, empty ? 0 : kFinger);
        *coverage = empty ? 0 : 100;
    } else {
        *coverage = percentOf(*coverage + split.fingerCount, count);
        // The row correction can only raise the result: the larger value is kept, since the row
        // shares are rounded down one by one and their mean may fall below the pixel share.
        if (*coverage >= 1 && *coverage <= 99) {
            *coverage = std::max(*coverage, filledRowCoverage(map.data(), width, height, rows.get(),
                                                              below.get(), filled.get()));
        }
    }
    ID_DETECT_LOG(ALGO_LOG_INFO, "IPPartialDetect==>finish %d", *coverage);
    return 0;
}

// With allowedUncovered 30, a coverage of 65 leaves 35 uncovered and is partial, while 70 leaves
// exactly 30 and still counts as covered. On failure the verdict is not written.
int IPCoveragePCTAPI(unsigned char* const* mask, const unsigned char* const* imageA,
                     const unsigned char* const* imageB, int width, int height, int robustRange,
                     int allowedUncovered, int* coverage, int* verdict) {
    ID_DETECT_LOG(ALGO_LOG_INFO, "IPPartialDetectAPI==>start");
    int threshold = 0;
    if (verdict == nullptr || IPPartialDetect(mask, imageA, imageB, robustRange, width, height,
                                              coverage, &threshold) != 0) {
        return ID_ERR_TEST_FAILED;
    }
    *verdict = 100 - *coverage > allowedUncovered ? ID_TYPE_PARTIAL : ID_TYPE_COVERED;
    ID_DETECT_LOG(ALGO_LOG_INFO, "IPPartialDetectAPI==>finish");
    return 0;
}

int IDCoveragePercentage(unsigned char* mask, int* coverage, int* verdict, IDImageTypeParam param) {
    const int width = param.width;
    const int height = param.height;
    const IdWorkImage copy(param.image, width, height);
    const IdWorkImage coverageMask(width, height);
    const IdWorkImage stretch(width, height);
    if (!copy || !coverageMask || !stretch) {
        return ID_ERR_NO_WORK_IMAGE;
    }
    // The range is measured before stretching, because it is what tells IPPartialDetect whether
    // the plain or the stretched image is to be filtered.
    const int range = image_data_range_roi(copy.data(), width, height);
    IDMaxMinNorImage(stretch.data(), copy.data(), width, height);
    const int rc = IPCoveragePCTAPI(coverageMask.rows(), copy.rows(), stretch.rows(), width, height,
                                    range, param.coverageThreshold, coverage, verdict);
    // The mask is copied out even when detection failed, so check the return code before using it.
    // It must have room for width x height bytes.
    if (mask != nullptr) {
        std::memcpy(mask, coverageMask.data(), static_cast<size_t>(width) * height);
    }
    return rc;
}

// Here too the incoming coverage is added to the finger count on a clear split. An image without
// one is always reported as fully covered, since the brightness test for an empty sensor is not
// made.
int IDPartialDetection(unsigned char* const* mask, const unsigned char* const* image, int width,
                       int height, int* coverage) {
    if (!detail::imageUsable(width, height) || image == nullptr || coverage == nullptr) {
        return ID_ERR_NO_IMAGE;
    }
    const int range = image_data_range_roi(image[0], width, height);
    IdWorkImage filtered(width, height);
    IdWorkImage stretch(width, height);
    if (!filtered || !stretch) {
        return ID_ERR_NO_IMAGE;
    }
    const unsigned char* const* source = image;
    // The stretched image is made only when the range calls for it; otherwise the filter reads the
    // caller's rows directly.
    if (range <= kStretchedRange) {
        IDMaxMinNorImage(stretch.data(), image[0], width, height);
        source = stretch.rows();
    }
    if (IDMinimumImage(filtered.rows(), source, width, height, 7) != 0) {
        ID_DETECT_LOG(ALGO_LOG_TRACE, "IDMinimumImage fail\n");
        return ID_ERR_TEST_FAILED;
    }
    const int count = width * height;
    const int level = splitLevel(filtered.data(), count);
    unsigned char* maskPixels = mask != nullptr ? mask[0] : nullptr;
    const Split split = classify(filtered.data(), count, level, maskPixels, nullptr);
    if (!clearSplit(split, count)) {
        fillMask(maskPixels, count, kFinger);
        *coverage = 100;
    } else {
        *coverage = percentOf(*coverage + split.fingerCount, count);
    }
    return 0;
}

}  // namespace idsys
