/*
 * Computes a ridge orientation, and optionally a coherence value, for each pixel from gradient
 * products summed over a square window. IDComputeBadArea then uses the coherence to mark pixels in
 * unreliable areas, so it has to run after IDComputeOrientImage on the same images. A ring buffer
 * holds the products of the rows in the window, while the column sums are updated as rows enter
 * and leave.
 */
#include <algorithm>
#include <cstdint>

#include "algorithm/id/id_gradient.h"
#include "algorithm/id/id_window.h"
#include "algorithm/id/idsys.h"
#include "algorithm/image/img_box_mean.h"
#include "algorithm/platform/KernelSysLib.h"

namespace idsys {

namespace {

using detail::Moments;
using detail::Moments64;
using detail::roundedMean;

// The window's full pixel count divides the sums also where the window is
// clipped. A radius past 2^24 gives the same means (all 0) as 2^24 itself.
int64_t windowCount(int radius) {
    // Radius 1 gives side 3 and count 9; a window clipped to 6 pixels at an edge is still divided
    // by 9.
    const int64_t side = 2 * int64_t{std::min(std::max(radius, 0), 1 << 24)} + 1;
    return side * side;
}

// Receives each finished window sum, turns it into rounded means and writes the results; a null
// coherence skips that output.
struct OrientOut {
    unsigned char* const* orient;
    int32_t* const* coherence;
    int64_t n;
    int minEnergy;

    void operator()(int y, int x, const Moments64& sum, int32_t /*clipped*/) const {
        const int u = roundedMean(sum.xx, n);
        const int v = roundedMean(sum.yy, n);
        const int w = roundedMean(sum.xy, n);
        orient[y][x] = static_cast<unsigned char>(IDQuantizeOrient(u, v, w));
        if (coherence != nullptr) {
            coherence[y][x] = IDSquaredCoherence(u / 36, v / 36, w / 36, minEnergy);
        }
    }
};

}  // namespace

void IDComputeOrientImage(int width, int height, const unsigned char* const* img,
                          unsigned char* const* orient, int32_t* const* coherence, int radius,
                          uint8_t minEnergy) {
    if (img == nullptr || orient == nullptr || !detail::imageUsable(width, height)) {
        return;
    }
    // The clamped radius sets the rows kept and summed, while the divisor further down is built
    // from the caller's own radius. The two differ when the window reaches beyond the image.
    const int r = img_util::detail::clampRadius(radius, width, height);
    const int kept = std::min(height, 2 * r + 1);
    // The gradient moments of the rows in the window, each computed once.
    auto* ring = static_cast<Moments<int32_t>*>(
        KSCAlloc(static_cast<size_t>(kept) * width, sizeof(Moments<int32_t>)));
    auto* colsum = static_cast<Moments64*>(KSCAlloc(static_cast<size_t>(width), sizeof(Moments64)));
    if (ring != nullptr && colsum != nullptr) {
        img_util::detail::boxSum(
            colsum, width, height, r,
            [&](Moments64* sums, int y, int sign) {
                Moments<int32_t>* row = ring + static_cast<size_t>(y % kept) * width;
                // Products are computed only when a row enters. When it leaves, the same stored
                // values are subtracted, so the column sums stay exact.
                if (sign > 0) {
                    // The first and last rows lack a neighbour on one side, so they contribute
                    // zero gradient instead of reading outside the image.
                    if (y == 0 || y == height - 1) {
                        std::fill(row, row + width, Moments<int32_t>{0, 0, 0});
                    } else {
                        detail::gradientMomentsRow(img[y - 1], img[y], img[y + 1], width, row);
                    }
                }
                img_util::detail::addColumns(sums, width, sign, [row](int x) {
                    return Moments64{row[x].xx, row[x].yy, row[x].xy};
                });
            },
            OrientOut{orient, coherence, windowCount(radius), minEnergy});
    }
    KSFree(ring);
    KSFree(colsum);
}

int IDComputeBadArea(int width, int height, unsigned char* const* orient,
                     const int32_t* const* coherence, int radius, int threshold) {
    if (orient == nullptr || coherence == nullptr || !detail::imageUsable(width, height)) {
        return 0;
    }
    // 64 bits, because a single coherence value can already be as large as INT32_MAX.
    int64_t goodSum = 0;
    int64_t good = 0;
    img_util::detail::boxSumOf(
        width, height, radius,
        [coherence, threshold](int y) {
            const int32_t* row = coherence[y];
            return [row, threshold](int x) { return row[x] > threshold ? 1 : 0; };
        },
        [&](int y, int x, int32_t coherent, int32_t pixels) {
            // More than half of the pixels present must be above the threshold: 5 of 9 in a full 3
            // x 3 window, 3 of 4 in a corner.
            if (coherent > pixels / 2) {
                goodSum += coherence[y][x];
                ++good;
            } else {
                // Only the flag bit is added, so the orientation can still be read by masking it
                // off.
                orient[y][x] |= kIdBadPixel;
            }
        });
    // The mean coherence of the pixels that passed, or 0 when none did.
    return good == 0 ? 0 : static_cast<int>(goodSum / good);
}

}  // namespace idsys
