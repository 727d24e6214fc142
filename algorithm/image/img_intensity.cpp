/*
 * Evens out shading: a pixel's depth below a bright reference level is scaled up according to how
 * shallow its surroundings are. intensity_normalize takes the level from the histogram, has
 * block_avg turn a work copy into local mean depths, and joins the two in evened. block_avg
 * overwrites its input, so the copy keeps the original pixels for that last step.
 */
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "algorithm/image/g3_sys.h"
#include "algorithm/image/img_box_mean.h"
#include "algorithm/image/img_util.h"
#include "algorithm/platform/KernelSysLib.h"
#include "algorithm/platform/g3_result.h"

namespace img_util {

namespace {

// The grey value that the brightest eighth of the pixels reaches.
int brightLevel(const unsigned char* p, int n) {
    int32_t hist[256] = {};
    for (int i = 0; i < n; ++i) {
        ++hist[p[i]];
    }
    int32_t seen = 0;
    for (int v = 255; v >= 0; --v) {
        seen += hist[v];
        // Bins are summed from white downwards: with n = 80 the level is the grey of the 11th
        // brightest pixel, and with fewer than 8 pixels it is the maximum.
        if (seen > n / 8) {
            return v;
        }
    }
    return 255;
}

unsigned char evened(int p, int a, int level, int strongest) {
    if (a == 0 || p >= level) {
        return static_cast<unsigned char>(level);
    }
    // strongest is the largest of all a, so the factor is at least 1: level 200, p 150, a 25 and
    // strongest 50 give 200 - 50 * 50 / 25 = 100.
    const int v = level - strongest * (level - p) / a;
    return static_cast<unsigned char>(v >= 1 ? v : 0);
}

}  // namespace

int block_avg(int width, int height, unsigned char* const* img, int level, int radius) {
    if (detail::pixelCount(width, height) == 0) {
        return G3_OK;
    }
    radius = detail::clampRadius(radius, width, height);
    // The mean is written over its own input, so the rows still to be taken out
    // of the column sums are kept in a ring.
    const int kept = std::min(height, 2 * radius + 1);
    auto* colsum = static_cast<int32_t*>(KSCAlloc(static_cast<size_t>(width), sizeof(int32_t)));
    auto* ring = static_cast<unsigned char*>(KSAlloc(static_cast<size_t>(kept) * width));
    if (colsum == nullptr || ring == nullptr) {
        KSFree(colsum);
        KSFree(ring);
        return G3_ERR_NO_MEMORY;
    }
    detail::boxMean(
        colsum, width, height, radius,
        [&](int32_t* sums, int y, int sign) {
            // Rows y and y - kept share a slot, so the row leaving the window must be subtracted
            // before the entering one is added.
            unsigned char* copy = ring + static_cast<size_t>(y % kept) * width;
            if (sign > 0) {
                std::memcpy(copy, img[y], static_cast<size_t>(width));
            }
            detail::addColumns(sums, width, sign,
                               [copy, level](int x) { return std::max(level - copy[x], 0); });
        },
        [&](int y, int x, int32_t v) { img[y][x] = static_cast<unsigned char>(v); });
    KSFree(colsum);
    KSFree(ring);
    return G3_OK;
}

int intensity_normalize(unsigned char* const* img, int width, int height, int window) {
    const int n = detail::pixelCount(width, height);
    if (n == 0) {
        return G3_OK;
    }
    unsigned char** work = G3AllocByteImage(width, height);
    if (work == nullptr) {
        return G3_ERR_NO_MEMORY;
    }
    unsigned char* p = img[0];
    const int level = brightLevel(p, n);
    G3CopyByteImage(work, img, width, height);
    const int rc = block_avg(width, height, work, level, window / 2);
    if (rc == G3_OK) {
        const unsigned char* a = work[0];
        const int strongest = G3ByteMax(a, n);
        for (int i = 0; i < n; ++i) {
            p[i] = evened(p[i], a[i], level, strongest);
        }
    }
    G3FreeImage(work);
    return rc;
}

}  // namespace img_util
