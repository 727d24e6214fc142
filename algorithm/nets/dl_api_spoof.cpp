/*
 * Scores an image with one of three networks and provides the in-place filters used to prepare it.
 * The three test functions share cropScore, which packs the cropped pixels into a zeroed plane and
 * runs the network; the int16_2 variant first applies the median filter and the contrast stretch
 * to its own copy, so the caller's image is not changed. A failed check, allocation or network run
 * makes a test function return 0. The filters overwrite their input and leave an unusable image
 * alone.
 */
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "algorithm/nets/dl_api_ext.h"
#include "algorithm/nets/ml_match_predictors.h"
#include "algorithm/platform/KernelSysLib.h"
#include "algorithm/platform/g3_result.h"

namespace {

constexpr int kRawWidth = 64;
constexpr int kRawHeight = 56;
constexpr int kPreparedSide = 56;
constexpr int kInt8Offset = 5000;
constexpr int kStretchPercent = 2;

using Network = int (*)(const int32_t*, int, int, dl_weights, int32_t*);

// The pixels of columns margin..width - 1 - margin of rows first..last, row
// after row, into a zeroed plane of planeWidth x planeHeight, and the network on
// it. False when the crop does not fit, memory is out or the network refuses.
bool cropScore(const unsigned char* image, int width, int height, int first, int last, int margin,
               int planeWidth, int planeHeight, dl_weights weights, Network network,
               int32_t* score) {
    if (image == nullptr || width < 1 || height < 1) {
        return false;
    }
    // An image no wider than its two margins gives 0 columns; nothing is copied and the network
    // runs on a zero plane.
    const int columns = std::max(width - 2 * margin, 0);
    const int rows = std::max(last - first + 1, 0);
    const size_t values = static_cast<size_t>(planeWidth) * static_cast<size_t>(planeHeight);
    // Only the total has to fit. Rows are packed without padding, so pixels line up with the
    // plane's rows only when columns equals planeWidth.
    if (static_cast<size_t>(columns) * static_cast<size_t>(rows) > values) {
        return false;
    }
    int32_t* plane = static_cast<int32_t*>(KSCAlloc(values, sizeof(int32_t)));
    if (plane == nullptr) {
        return false;
    }
    int32_t* out = plane;
    for (int r = first; r <= last && columns > 0; ++r) {
        const unsigned char* src = image + static_cast<ptrdiff_t>(r) * width + margin;
        // The output pointer runs on from row to row; cells after the last pixel keep their zeros.
        out = std::copy(src, src + columns, out);
    }
    const int used = network(plane, planeWidth, planeHeight, weights, score);
    KSFree(plane);
    return used >= 0;
}

// Level reached by `target` pixels counted from the dark end (or the bright end).
int levelReaching(const size_t hist[256], size_t target, bool fromDark) {
    size_t count = 0;
    for (int k = 0; k < 256; ++k) {
        const int level = fromDark ? k : 255 - k;
        count += hist[level];
        // For pixels 10, 10, 20, 30 and a target of 2, the dark end stops at 10 and the bright end
        // at 20.
        if (count >= target) {
            return level;
        }
    }
    // Reached when the target exceeds the number of pixels counted.
    return fromDark ? 255 : 0;
}

bool imageUsable(const unsigned char* image, int width, int height) {
    return image != nullptr && width >= 1 && height >= 1;
}

size_t pixelsOf(int width, int height) {
    return static_cast<size_t>(width) * static_cast<size_t>(height);
}

}  // namespace

int MLfake_fingerprint_test_516_int8(const unsigned char* image, int width, int height,
                                     dl_weights weights) {
    int32_t score = 0;
    // Drops the last row and 3 columns on each side, so a 70 x 57 image fills the 64 x 56 plane
    // exactly. The offset is added to real scores only: -1200 becomes 3800, a failure stays 0.
    return cropScore(image, width, height, 0, height - 2, 3, kRawWidth, kRawHeight, weights,
                     ml_inference_predict_RA516_int8, &score)
               ? score + kInt8Offset
               : 0;
}

int MLfake_fingerprint_test_516_int16(const unsigned char* image, int width, int height,
                                      dl_weights weights) {
    int32_t score = 0;
    return cropScore(image, width, height, 0, height - 2, 3, kRawWidth, kRawHeight, weights,
                     ml_inference_predict_RA516_int16, &score)
               ? score
               : 0;
}

int MLfake_fingerprint_test_516_int16_2(const unsigned char* image, int width, int height,
                                        dl_weights weights) {
    // cropScore makes the same check, but the size computation and the copy come before it.
    if (!imageUsable(image, width, height)) {
        return 0;
    }
    unsigned char* copy = static_cast<unsigned char*>(KSAlloc(pixelsOf(width, height)));
    if (copy == nullptr) {
        return 0;
    }
    std::memcpy(copy, image, pixelsOf(width, height));
    int32_t score = 0;
    bool scored = false;
    // The filter runs first, so the stretch takes its limits from filtered pixels. If the filter
    // lacks memory, the network is not run.
    if (MLimage_median_filter_2x2(copy, width, height) == G3_OK) {
        MLcontrast_stretching(copy, width, height, kStretchPercent);
        // Here the first row and 7 columns on each side are dropped: 70 x 57 pixels give the full
        // 56 x 56.
        scored = cropScore(copy, width, height, 1, height - 1, 7, kPreparedSide, kPreparedSide,
                           weights, ml_inference_predict_RA516_int16_2, &score);
    }
    KSFree(copy);
    return scored ? score : 0;
}

void histogram_equalize(unsigned char* image, int width, int height) {
    if (!imageUsable(image, width, height)) {
        return;
    }
    const size_t n = pixelsOf(width, height);
    size_t hist[256] = {};
    for (size_t i = 0; i < n; ++i) {
        ++hist[image[i]];
    }
    unsigned char level[256];
    size_t below = 0;
    for (int v = 0; v < 256; ++v) {
        below += hist[v];
        // Maps a level to the rounded share of pixels at or below it. For pixels 10, 10, 20, 30
        // this gives 128, 128, 191, 255; the share cannot exceed 1, so the result fits a byte.
        level[v] = static_cast<unsigned char>((below * 255 + n / 2) / n);
    }
    for (size_t i = 0; i < n; ++i) {
        image[i] = level[image[i]];
    }
}

int MLimage_median_filter_2x2(unsigned char* image, int width, int height) {
    if (!imageUsable(image, width, height)) {
        return G3_OK;
    }
    const size_t n = pixelsOf(width, height);
    // The output needs its own buffer because later pixels still read their unfiltered left and
    // upper neighbours.
    unsigned char* out = static_cast<unsigned char*>(KSAlloc(n));
    if (out == nullptr) {
        return G3_ERR_NO_MEMORY;
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned char* p = image + static_cast<ptrdiff_t>(y) * width + x;
            // The window holds the pixel and its left, upper and upper-left neighbours where they
            // exist. The top-left corner has itself alone and keeps its value; an interior window
            // of 10, 200, 30, 40 gives 40.
            unsigned char w[4] = {p[0], 0, 0, 0};
            int count = 1;
            if (x > 0) {
                w[count++] = p[-1];
            }
            if (y > 0) {
                w[count++] = p[-width];
            }
            if (x > 0 && y > 0) {
                w[count++] = p[-width - 1];
            }
            std::sort(w, w + count);
            // The larger of two, the second largest of four.
            out[static_cast<ptrdiff_t>(y) * width + x] = w[count / 2];
        }
    }
    std::memcpy(image, out, n);
    KSFree(out);
    return G3_OK;
}

void MLcontrast_stretching(unsigned char* image, int width, int height, int percent) {
    if (!imageUsable(image, width, height)) {
        return;
    }
    const size_t n = pixelsOf(width, height);
    // Rounded number of pixels to clip at each end: 2 percent of 3584 gives 72, while 24 pixels
    // give 0.
    const long long clip = (static_cast<long long>(n) * percent + 50) / 100;
    // Limits for a clip of 0. The formula below then keeps levels 0..127 and lowers 128..255 by 1.
    int lo = -1;
    int hi = 256;
    if (clip > 0) {
        size_t hist[256] = {};
        for (size_t i = 0; i < n; ++i) {
            ++hist[image[i]];
        }
        lo = levelReaching(hist, static_cast<size_t>(clip), true);
        hi = levelReaching(hist, static_cast<size_t>(clip), false);
    }
    for (size_t i = 0; i < n; ++i) {
        const int v = image[i];
        // Testing hi first sends brighter pixels to 255 even when the limits meet or cross. The
        // next test catches hi <= lo, so the division never sees a zero divisor. With limits 10
        // and 20, level 15 becomes 127.
        if (v > hi) {
            image[i] = 255;
        } else if (v < lo || hi <= lo) {
            image[i] = 0;
        } else {
            image[i] = static_cast<unsigned char>((v - lo) * 255 / (hi - lo));
        }
    }
}
