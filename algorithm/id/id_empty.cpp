/*
 * Scores how empty a grey image looks and turns the score into empty, doubtful or not empty.
 * IDEmptyDetection copies the caller's pixels, measures their range and hands both to
 * IDEmptyDetectionAPI. That takes a mid level and a deviation from three views: the image without
 * its border, a dilation of that crop and a box mean of the whole image. One of two score rules,
 * picked by image size, combines them, and two thresholds give the verdict. The dilation reads the
 * crop, so the crop has to be made first.
 */
#include <cstdint>
#include <cstring>

#include "algorithm/id/id_detect.h"
#include "algorithm/id/id_detect_log.h"
#include "algorithm/id/id_image_type.h"
#include "algorithm/id/id_work.h"

namespace idsys {

namespace {

constexpr int kInteriorBorder = 2;
constexpr int kDilationWindow = 7;
constexpr int kBoxRadius = 20;  // a 41 x 41 box
// Passed as both p and q of the score rules: IDgetEmptyscore ignores them, IDgetEmptyscore616
// reads p.
constexpr int kScoreLevel = 50;

// Index i of a line of size pixels mirrored at both ends without repeating the
// edge; indices further out than one size keep folding back.
int mirrorIndex(int i, int size) {
    // One pixel would give a period of 0, and the modulo below would divide by zero.
    if (size == 1) {
        return 0;
    }
    // For size 5 the period is 8: index -1 becomes 7 and folds to 1, index 5 folds to 3.
    const int period = 2 * size - 2;
    i %= period;
    // The remainder of a negative index is negative or 0 in C++, so one period brings it back into
    // range.
    if (i < 0) {
        i += period;
    }
    return i < size ? i : period - i;
}

struct LevelStats {
    int mid = 0;
    int dev = 0;
};

// Each statistics line names the detector and the line that asked for it.
LevelStats levelStatsOf(const unsigned char* pixels, int width, int height, int line) {
    LevelStats s;
    s.dev = image_data_variant_mean(pixels, width, height, &s.mid);
    output_log(ALGO_LOG_TRACE, "ID", "ImageDetectLib", "IDEmptyDetectionAPI", line, "%d %d %d",
               line, s.mid, s.dev);
    return s;
}

int verdictOf(int score, int thresholdA, int thresholdB) {
    // A is tested first, so a score that reaches both thresholds is empty.
    if (score >= thresholdA) {
        return ID_TYPE_EMPTY;
    }
    return score >= thresholdB ? ID_TYPE_DOUBTFUL : ID_TYPE_NOT_EMPTY;
}

}  // namespace

void IDMirrorCopy(unsigned char* const* dst, const unsigned char* const* src, int width, int height,
                  int border) {
    if (dst == nullptr || src == nullptr || border < 0 || !detail::imageUsable(width, height)) {
        return;
    }
    for (int r = -border; r < height + border; ++r) {
        const unsigned char* from = src[mirrorIndex(r, height)];
        unsigned char* to = dst[r + border];
        for (int c = -border; c < width + border; ++c) {
            to[c + border] = from[mirrorIndex(c, width)];
        }
    }
}

void IDBoxfilterboard101(unsigned char* const* dst, const unsigned char* const* src, int width,
                         int height, int radius) {
    if (dst == nullptr || src == nullptr || radius < 0 || !detail::imageUsable(width, height)) {
        return;
    }
    const int wideWidth = width + 2 * radius;
    const int wideHeight = height + 2 * radius;
    IdWorkImage wide(wideWidth, wideHeight);
    if (!wide) {
        return;
    }
    // The padding gives pixels near the edge a full window; the smoothing then works in place on
    // the padded copy and the crop drops the padding again.
    IDMirrorCopy(wide.rows(), src, width, height, radius);
    IDSmoothImage(wideWidth, wideHeight, wide.rows(), radius);
    idCrop(dst, wide.rows(), wideWidth, wideHeight, radius);
}

void idCrop(unsigned char* const* dst, const unsigned char* const* src, int width, int height,
            int border) {
    if (dst == nullptr || src == nullptr || border < 0) {
        return;
    }
    const int innerWidth = width - 2 * border;
    // A border that eats the whole width copies nothing; a negative innerWidth would otherwise
    // become a huge size_t in memcpy.
    for (int r = border; r < height - border && innerWidth > 0; ++r) {
        std::memcpy(dst[r - border], src[r] + border, static_cast<size_t>(innerWidth));
    }
}

int IDgetEmptyscore(int /*p*/, int /*q*/, int range, int mid1, int dev1, int /*mid3*/, int /*dev3*/,
                    int /*mid2*/) {
    // Bright, flat images score from 89 (mid1 236) to 103 (mid1 255), so a score can pass 100.
    if (dev1 <= 4 && mid1 > 235 && range <= 21) {
        return ((3 * mid1 - 630) >> 2) + 70;
    }
    // The score falls as the range grows: range 22 gives 39 + 45 = 84, range 100 gives 45.
    if (range >= 22 && range <= 100 && mid1 > 190 && dev1 <= 15) {
        const float flatness = 1.0f - static_cast<float>(range - 21) / 79.0f;
        return static_cast<int>(flatness * 40.0f) + 45;
    }
    // The fallback follows brightness alone and stays at 50 or below: mid1 128 gives 25.
    return static_cast<int>(static_cast<float>(mid1) / 255.0f * 50.0f);
}

int IDgetEmptyscore616(int p, int /*q*/, int range, int mid1, int dev1, int mid3, int dev3,
                       int mid2) {
    // p / 10 rounded: p = 50 gives 5632 / 1024 = 5, so the next test asks for range up to 21 and
    // mid1 from 236.
    const int t = ((p * 1024) / 10 + 512) / 1024;
    if (range <= t + 16 && mid1 >= 241 - t && dev1 <= 4) {
        return (3 * mid1 - 630) / 4 + 70;
    }
    // With mid1 200 and dev1 10, h is 95 and the score 70 + 125 / 8 = 85. Below h = 70 the added
    // term is negative or truncates to 0.
    if (mid1 > 149 && dev1 <= 39) {
        const int h = (mid1 - dev1) / 2;
        return 70 + (5 * h - 350) / 8;
    }
    // From here the box mean decides: an uneven one scores very low, such as 2 for dev3 25.
    if (dev3 > 19) {
        return dev3 / 10;
    }
    // A dark box mean scores at most 34, reached at mid3 189.
    if (mid3 <= 189) {
        return (3 * mid3) / 23 + 10;
    }
    if (mid2 > 209) {
        return ((3 * mid2 - 630) >> 2) + 40;
    }
    return mid2 / 25 + 40;
}

int IDEmptyDetectionAPI(const unsigned char* const* image, int width, int height, int thresholdA,
                        int thresholdB, int range, int* score, int* verdict) {
    ID_DETECT_LOG(ALGO_LOG_INFO, "IDEmptyDetectionAPI==>start");
    // Without both outputs nothing is written, not even a failed verdict.
    if (score == nullptr || verdict == nullptr) {
        return ID_ERR_NO_IMAGE;
    }
    // The crop must keep at least one pixel each way, so sides below 5 are refused.
    const int innerWidth = width - 2 * kInteriorBorder;
    const int innerHeight = height - 2 * kInteriorBorder;
    if (image == nullptr || !detail::imageUsable(innerWidth, innerHeight) ||
        !detail::imageUsable(width, height)) {
        *verdict = ID_TYPE_FAILED;
        return ID_ERR_NO_IMAGE;
    }
    IdWorkImage interior(innerWidth, innerHeight);
    IdWorkImage dilation(innerWidth, innerHeight);
    IdWorkImage smoothed(width, height);
    if (!interior || !dilation || !smoothed) {
        *verdict = ID_TYPE_FAILED;
        return ID_ERR_NO_IMAGE;
    }
    idCrop(interior.rows(), image, width, height, kInteriorBorder);
    const LevelStats inner = levelStatsOf(interior.data(), innerWidth, innerHeight, __LINE__);
    if (IDMaximumImage(dilation.rows(), interior.rows(), innerWidth, innerHeight,
                       kDilationWindow) != 0) {
        *verdict = ID_TYPE_FAILED;
        return ID_ERR_NO_IMAGE;
    }
    const LevelStats dilated = levelStatsOf(dilation.data(), innerWidth, innerHeight, __LINE__);
    IDBoxfilterboard101(smoothed.rows(), image, width, height, kBoxRadius);
    const LevelStats box = levelStatsOf(smoothed.data(), width, height, __LINE__);
    // This size selects the second score rule; other sizes use the general one.
    const bool va616 = width == 108 && height == 21;
    *score = (va616 ? IDgetEmptyscore616 : IDgetEmptyscore)(
        kScoreLevel, kScoreLevel, range, inner.mid, inner.dev, box.mid, box.dev, dilated.mid);
    *verdict = verdictOf(*score, thresholdA, thresholdB);
    ID_DETECT_LOG(ALGO_LOG_INFO, "IDEmptyDetectionAPI==>finish");
    return 0;
}

int IDEmptyDetection(int* score, int* verdict, IDImageTypeParam param) {
    const int width = param.width;
    const int height = param.height;
    const IdWorkImage copy(param.image, width, height);
    if (!copy) {
        if (verdict != nullptr) {
            *verdict = ID_TYPE_FAILED;
        }
        // A copy that cannot be had has its own code, unlike the ID_ERR_NO_IMAGE of
        // IDEmptyDetectionAPI.
        return ID_ERR_NO_WORK_IMAGE;
    }
    const int range = image_data_range_roi(copy.data(), width, height);
    return IDEmptyDetectionAPI(copy.rows(), width, height, param.emptyThresholdA,
                               param.emptyThresholdB, range, score, verdict);
}

}  // namespace idsys
