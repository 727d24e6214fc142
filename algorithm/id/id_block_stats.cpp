/*
 * Small independent measurements on byte buffers and masks: spread, sum, window copy, area, edge
 * count and a coverage score. In the masks 0 stands for covered and 255 for uncovered. The
 * functions that take a mask size go through maskPixels, so a side below 1 means no pixels rather
 * than a negative count.
 */
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>

#include "algorithm/id/idsys.h"

namespace idsys {

namespace {

constexpr unsigned char kCovered = 0;
constexpr unsigned char kUncovered = 255;

// width x height when both are at least 1, else 0.
int64_t maskPixels(int width, int height) {
    return width > 0 && height > 0 ? static_cast<int64_t>(width) * height : 0;
}

}  // namespace

int IDcount_stddev(const unsigned char* bytes, int n) {
    if (n == 0 || bytes == nullptr) {
        return -1;
    }
    if (n < 0) {
        return 0;
    }
    int64_t sum = 0;
    for (int i = 0; i < n; ++i) {
        sum += bytes[i];
    }
    // The mean is truncated before the deviations are taken, and the result is the mean square
    // without a root: 10 and 20 give mean 15, squares 50 and result 25.
    const int64_t mean = sum / n;
    int64_t squares = 0;
    for (int i = 0; i < n; ++i) {
        squares += (bytes[i] - mean) * (bytes[i] - mean);
    }
    return static_cast<int>(squares / n);
}

// The sum wraps as a 32-bit int would, never undefined.
int IDcont_block_intensity(const unsigned char* bytes, int n) {
    uint32_t sum = 0;
    for (int i = 0; bytes != nullptr && i < n; ++i) {
        sum += bytes[i];
    }
    return static_cast<int>(sum);
}

void IDput_data_into_array(const unsigned char* src, int rowLength, int x, int y,
                           unsigned char* dst, int n) {
    if (src == nullptr || dst == nullptr) {
        return;
    }
    for (int k = 0; k < n; ++k) {
        // The window is not checked against the source, so it must lie inside it, and dst needs
        // room for n * n bytes, packed without gaps.
        const unsigned char* row = src + (static_cast<ptrdiff_t>(y) + k) * rowLength + x;
        std::copy(row, row + n, dst + static_cast<ptrdiff_t>(k) * n);
    }
}

int IDmask_area(const unsigned char* mask, int width, int height) {
    const int64_t n = mask == nullptr ? 0 : maskPixels(width, height);
    return static_cast<int>(std::count(mask, mask + n, kCovered));
}

int IDnormalize_vdm_converage_score(int s, int b, int c, int d) {
    // With s = 50, b = c = 40 and d = 0 the area is 100 and the score 12800 / 100 = 128. A
    // difference below 16 truncates to an area of 0 or less and gives -1.
    const int64_t area = (static_cast<int64_t>(b) * c - d) / 16;
    if (area <= 0) {
        return -1;
    }
    const int64_t score = static_cast<int64_t>(s) * 256 / area;
    return static_cast<int>(std::clamp<int64_t>(score, INT_MIN, INT_MAX));
}

void IDvdm_to_gray(unsigned char* bytes, int width, int height) {
    const int64_t n = bytes == nullptr ? 0 : maskPixels(width, height);
    for (int64_t i = 0; i < n; ++i) {
        // Only the low eight bits are kept: 63 becomes 252, while 64 becomes 0.
        bytes[i] = static_cast<unsigned char>(bytes[i] * 4);
    }
}

int IDcheck_edge_length(const unsigned char* mask, int width, int height) {
    if (mask == nullptr || maskPixels(width, height) == 0) {
        return 0;
    }
    int edges = 0;
    for (int y = 0; y + 1 < height; ++y) {
        const unsigned char* row = mask + static_cast<ptrdiff_t>(y) * width;
        const unsigned char* below = row + width;
        for (int x = 0; x + 1 < width; ++x) {
            // An uncovered pixel counts once even if both its right and lower neighbours are
            // covered. The last row and column serve only as neighbours.
            edges += row[x] == kUncovered && (row[x + 1] == kCovered || below[x] == kCovered);
        }
    }
    return edges;
}

}  // namespace idsys
