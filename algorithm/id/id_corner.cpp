/*
 * Tests the four corners of an image and adds up 8 x 8 blocks by brightness class. The two
 * IDCheckImageCorner functions each hand their own test to countCorners, which places the 16 x 16
 * windows and returns how many pass, from 0 to 4. IDsum_block stands apart and adds to totals kept
 * by the caller. Pixel access goes through forWindow, which does no bounds checks.
 */
#include <cstddef>
#include <cstdint>

#include "algorithm/id/id_window.h"
#include "algorithm/id/idsys.h"

namespace idsys {

namespace {

constexpr int kCornerSide = 16;
// The corner windows start one pixel further in than the side alone would put
// them, so the last row and column stay out.
constexpr int kCornerInset = kCornerSide + 1;
constexpr int kBlockSide = 8;
constexpr int kDarkClass = 59;
constexpr int kBrightClass = 121;

// Calls visit(value) on every pixel of the n x n window.
template <typename Visit>
void forWindow(const unsigned char* first, int rowLength, int n, Visit visit) {
    for (int y = 0; y < n; ++y) {
        const unsigned char* row = first + static_cast<ptrdiff_t>(y) * rowLength;
        for (int x = 0; x < n; ++x) {
            visit(row[x]);
        }
    }
}

// How many of the four corner windows, clockwise from the top left, pass.
template <typename Passes>
int countCorners(const unsigned char* const* img, int width, int height, Passes passes) {
    if (img == nullptr || !detail::imageUsable(width, height) || width < kCornerInset ||
        height < kCornerInset) {
        return 0;
    }
    // At width 100 the right windows start at 83 and cover columns 83 to 98, leaving out 99. On
    // sides below 33 the windows overlap and share pixels.
    const int right = width - kCornerInset;
    const int bottom = height - kCornerInset;
    const int xs[4] = {0, right, right, 0};
    const int ys[4] = {0, 0, bottom, bottom};
    int count = 0;
    for (int i = 0; i < 4; ++i) {
        // The test steps through the window by width from a single row pointer, so the image rows
        // must lie directly one after another in memory.
        count += passes(img[ys[i]] + xs[i], width) ? 1 : 0;
    }
    return count;
}

}  // namespace

int IDCountCorner(const unsigned char* first, int rowLength, int n) {
    if (first == nullptr) {
        return 0;
    }
    int count = 0;
    // Counts the dark and bright extremes; values from 64 to 191 are left out.
    forWindow(first, rowLength, n, [&count](int v) { count += v < 64 || v >= 192 ? 1 : 0; });
    return count;
}

int IDCountCornerIntensity(const unsigned char* first, int rowLength, int n) {
    if (first == nullptr || n < 1) {
        return 0;
    }
    int64_t sum = 0;
    forWindow(first, rowLength, n, [&sum](int v) { sum += v; });
    return static_cast<int>(sum / (static_cast<int64_t>(n) * n));
}

int IDCheckImageCorner(const unsigned char* const* img, int width, int height, int threshold) {
    return countCorners(img, width, height, [threshold](const unsigned char* first, int stride) {
        // A window has 256 pixels and must exceed the threshold, so from 256 on no corner can
        // pass.
        return IDCountCorner(first, stride, kCornerSide) > threshold;
    });
}

int IDCheckImageCornerByIntensity(const unsigned char* const* img, int width, int height,
                                  int threshold) {
    return countCorners(img, width, height, [threshold](const unsigned char* first, int stride) {
        // Here a corner passes by being dark: its truncated mean must be below the threshold, so 0
        // lets none pass.
        return IDCountCornerIntensity(first, stride, kCornerSide) < threshold;
    });
}

// Classes up to 59 go to slot 0 and classes from 121 to slot 1, while 60 to 120 change nothing.
// Both arrays need two entries, cleared by the caller before the first block, since each call adds
// to them.
void IDsum_block(const unsigned char* first, int rowLength, int /*unused*/, int classValue,
                 int32_t* sums, int32_t* counts) {
    if (first == nullptr || sums == nullptr || counts == nullptr ||
        (classValue > kDarkClass && classValue < kBrightClass)) {
        return;
    }
    const int slot = classValue <= kDarkClass ? 0 : 1;
    int32_t sum = 0;
    forWindow(first, rowLength, kBlockSide, [&sum](int v) { sum += v; });
    sums[slot] += sum;
    counts[slot] += kBlockSide * kBlockSide;
}

}  // namespace idsys
