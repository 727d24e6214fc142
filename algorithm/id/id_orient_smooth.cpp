/*
 * Smooths an image in place along its ridges. The orientation byte of each pixel picks a line
 * filter, and a pixel without a usable orientation gets a plain 3 x 3 mean instead. Since results
 * overwrite the input, a ring buffer keeps the original rows the filters still need, and each
 * output row reads only from that ring. Rows and columns near the border take a slower path that
 * tests each tap.
 */
#include <algorithm>
#include <cstdint>

#include "algorithm/id/id_window.h"
#include "algorithm/id/idsys.h"
#include "algorithm/platform/KernelSysLib.h"

namespace idsys {

namespace {

constexpr int kReach = kIdFilterReach;
constexpr int kRows = 2 * kReach + 1;

// Rows y - 6 .. y + 6 of the image as it was before the pass; null outside it.
using Window = const unsigned char* [kRows];

// Neighbours outside the image are left out of both sum and count, so a corner averages 4 pixels
// and an inner pixel 9. The centre pixel is always there, so count cannot be 0.
int clippedMean3x3(const Window& rows, int width, int x) {
    int sum = 0;
    int count = 0;
    for (int k = kReach - 1; k <= kReach + 1; ++k) {
        if (rows[k] == nullptr) {
            continue;
        }
        for (int i = std::max(0, x - 1); i <= std::min(width - 1, x + 1); ++i) {
            sum += rows[k][i];
            ++count;
        }
    }
    return sum / count;
}

// A filter stores one side of its line, and each tap is also used at the mirrored offset. A tap
// outside the image drops its weight as well, so an even grey area keeps its level up to the
// border.
int filteredChecked(const Window& rows, int width, int x, const IDLineFilter& f) {
    int32_t sum = f.centre * rows[kReach][x];
    int32_t weight = f.centre;
    for (int k = 0; k < f.taps; ++k) {
        const unsigned char* a = rows[kReach + f.dy[k]];
        const unsigned char* b = rows[kReach - f.dy[k]];
        const int xa = x + f.dx[k];
        const int xb = x - f.dx[k];
        if (a != nullptr && xa >= 0 && xa < width) {
            sum += f.weight[k] * a[xa];
            weight += f.weight[k];
        }
        if (b != nullptr && xb >= 0 && xb < width) {
            sum += f.weight[k] * b[xb];
            weight += f.weight[k];
        }
    }
    return sum / weight;
}

// Every tap inside the image: the weights add up to the full filter's.
int filteredInner(const Window& rows, int x, const IDLineFilter& f) {
    int32_t sum = f.centre * rows[kReach][x];
    for (int k = 0; k < f.taps; ++k) {
        sum += f.weight[k] *
               (rows[kReach + f.dy[k]][x + f.dx[k]] + rows[kReach - f.dy[k]][x - f.dx[k]]);
    }
    return sum / kIdFilterWeight;
}

void smoothRow(const Window& rows, int width, bool innerRow, const unsigned char* orient,
               unsigned char* out) {
    for (int x = 0; x < width; ++x) {
        // The bad-pixel bit is removed first, so a pixel marked bad is still filtered along its
        // stored direction.
        const int o = orient[x] & ~kIdBadPixel;
        int v;
        // Such a value has no entry in idFilter and must not be used as an index.
        if (o >= kIdOrientSteps) {
            v = clippedMean3x3(rows, width, x);
        } else if (innerRow && x >= kReach && x < width - kReach) {
            v = filteredInner(rows, x, idFilter[o]);
        } else {
            v = filteredChecked(rows, width, x, idFilter[o]);
        }
        out[x] = static_cast<unsigned char>(v);
    }
}

}  // namespace

void IDOrientSmoothImage(int width, int height, unsigned char* const* img,
                         const unsigned char* const* orient) {
    if (img == nullptr || orient == nullptr || !detail::imageUsable(width, height)) {
        return;
    }
    const int kept = std::min(height, kRows);
    auto* ring = static_cast<unsigned char*>(KSAlloc(static_cast<size_t>(kept) * width));
    if (ring == nullptr) {
        return;
    }
    int copied = 0;
    // At y = 0 rows 0 to 6 are copied, then one more per output row while any remain. At y = 7 row
    // 13 takes slot 0 from row 0, and the window is rows 1 to 13.
    for (int y = 0; y < height; ++y) {
        // Row y + 6 enters the ring in the slot of row y - 7, which no output needs.
        for (; copied < height && copied <= y + kReach; ++copied) {
            std::copy(img[copied], img[copied] + width,
                      ring + static_cast<size_t>(copied % kept) * width);
        }
        Window rows;
        for (int k = 0; k < kRows; ++k) {
            const int yy = y + k - kReach;
            rows[k] =
                yy >= 0 && yy < height ? ring + static_cast<size_t>(yy % kept) * width : nullptr;
        }
        // filteredInner tests neither null rows nor column limits, so it may run only where the
        // full reach fits on all sides.
        const bool innerRow = y >= kReach && y < height - kReach;
        smoothRow(rows, width, innerRow, orient[y], img[y]);
    }
    KSFree(ring);
}

}  // namespace idsys
