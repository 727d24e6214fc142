/*
 * Normalises pixels against their neighbourhood, with box means from boxMeanOf as the only
 * statistic. moving_normalize smooths the image, averages the distances from that mean, then
 * stretches each pixel over mean plus or minus deviation. background_subtraction needs the mean
 * alone and recentres the difference on mid-grey. Both write to the image only after the
 * statistics have succeeded, so a failure leaves it unchanged.
 */
#include <cstdint>
#include <cstdlib>

#include "algorithm/image/g3_sys.h"
#include "algorithm/image/img_box_mean.h"
#include "algorithm/image/img_local_stretch.h"
#include "algorithm/image/img_util.h"
#include "algorithm/platform/g3_result.h"

namespace img_util {

namespace {

struct ImagePair {
    unsigned char** mean;
    unsigned char** dev;
};

void freePair(const ImagePair& pair) {
    G3FreeImage(pair.mean);
    G3FreeImage(pair.dev);
}

}  // namespace

int G3SmoothImage(unsigned char* const* dst, const unsigned char* const* src, int width, int height,
                  int radius) {
    return detail::boxMeanOf(
        width, height, radius,
        [src](int y) {
            const unsigned char* row = src[y];
            return [row](int x) { return static_cast<int32_t>(row[x]); };
        },
        [dst](int y, int x, int32_t v) { dst[y][x] = static_cast<unsigned char>(v); });
}

// The measure is a mean absolute deviation, not a variance: each pixel is compared with the mean
// at its own position, and the distances are averaged over the window. mean must therefore be
// complete before this runs.
int G3GetVarImage(unsigned char* const* dst, const unsigned char* const* src,
                  const unsigned char* const* mean, int width, int height, int radius, int floor) {
    return detail::boxMeanOf(
        width, height, radius,
        [src, mean](int y) {
            const unsigned char* s = src[y];
            const unsigned char* m = mean[y];
            return [s, m](int x) { return std::abs(m[x] - s[x]); };
        },
        [dst, floor](int y, int x, int32_t v) {
            dst[y][x] = static_cast<unsigned char>((v & 0xFF) < floor ? floor : v);
        });
}

void G3NormalizeImage(unsigned char* const* img, const unsigned char* const* mean,
                      const unsigned char* const* dev, int width, int height) {
    const int n = detail::pixelCount(width, height);
    if (n == 0) {
        return;
    }
    unsigned char* p = img[0];
    const unsigned char* m = mean[0];
    const unsigned char* d = dev[0];
    for (int i = 0; i < n; ++i) {
        // With mean 100 and deviation 20 the range is 80..120, so a pixel of 110 becomes 30 * 255
        // / 40 = 191. A deviation of 0 leaves the pixel as it is; a devFloor of 1 to 255 rules
        // that case out.
        p[i] = detail::stretchGrey(p[i], detail::greyRange(m[i], d[i]));
    }
}

int moving_normalize(unsigned char* const* img, int width, int height, int meanRadius,
                     int devRadius, int devFloor) {
    // An empty image is an argument error here, while background_subtraction reports success for
    // it.
    if (width < 1 || height < 1) {
        return G3_ERR_ARGUMENT;
    }
    const ImagePair work{G3AllocByteImage(width, height), G3AllocByteImage(width, height)};
    if (work.mean == nullptr || work.dev == nullptr) {
        freePair(work);
        return G3_ERR_NO_MEMORY;
    }
    int rc = G3SmoothImage(work.mean, img, width, height, meanRadius);
    if (rc == G3_OK) {
        rc = G3GetVarImage(work.dev, img, work.mean, width, height, devRadius, devFloor);
    }
    if (rc == G3_OK) {
        G3NormalizeImage(img, work.mean, work.dev, width, height);
    }
    freePair(work);
    return rc;
}

int background_subtraction(unsigned char* const* img, int width, int height, int window) {
    const int n = detail::pixelCount(width, height);
    if (n == 0) {
        return G3_OK;
    }
    unsigned char** mean = G3AllocByteImage(width, height);
    if (mean == nullptr) {
        return G3_ERR_NO_MEMORY;
    }
    const int rc = G3SmoothImage(mean, img, width, height, window / 2);
    if (rc == G3_OK) {
        unsigned char* p = img[0];
        const unsigned char* m = mean[0];
        for (int i = 0; i < n; ++i) {
            // A pixel equal to its local mean lands on 128. The clamp is needed because 250 over a
            // mean of 100 would give 278.
            p[i] = detail::clampByte(p[i] - m[i] + 128);
        }
    }
    G3FreeImage(mean);
    return rc;
}

}  // namespace img_util
