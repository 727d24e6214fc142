/*
 * Spreads grey values over 0 to 255 by their minimum and maximum. Byte images are stretched in
 * place, after a copy when the source must be kept, using fixed-point arithmetic; 16-bit images go
 * through running extremes, for the whole image or a region. Subtraction builds a 16-bit
 * difference and stretches it the same way, so its output shows relative and not absolute
 * differences.
 */
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "algorithm/image/g3_sys.h"
#include "algorithm/image/img_box_mean.h"
#include "algorithm/image/img_util.h"

namespace img_util {

namespace {

void stretchBytes(unsigned char* p, int n) {
    const auto range = std::minmax_element(p, p + n);
    const int lo = *range.first;
    const int hi = *range.second;
    if (lo == hi) {
        // A flat image keeps its value, unlike in the 16-bit path, which gives 0.
        return;
    }
    // 261120 is 255 * 1024. From 50 to 150 the scale is 2611, so 100 becomes 131062 / 1024 = 127
    // and 150 becomes 255; the added 512 makes up for the truncated scale at the top.
    const int scale = 261120 / (hi - lo);
    for (int i = 0; i < n; ++i) {
        p[i] = static_cast<unsigned char>(((p[i] - lo) * scale + 512) / 1024);
    }
}

// The extremes start at the given values, so a region that never passes them
// keeps them. Without spread every value maps to 0 rather than dividing by zero.
struct Extremes {
    int lo;
    int hi;

    void take(int v) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    unsigned char map(int v) const {
        return hi == lo ? 0 : static_cast<unsigned char>((v - lo) * 255 / (hi - lo));
    }
};

// row(y) gives the 16-bit values of row y.
template <typename Row>
void stretchRoi(Row row, unsigned char* const* dst, image_roi roi, Extremes e) {
    // This pass must finish before any value is mapped. The region's bounds are inclusive and are
    // not checked against the image.
    for (int y = roi.top; y <= roi.bottom; ++y) {
        const int16_t* s = row(y);
        for (int x = roi.left; x <= roi.right; ++x) {
            e.take(s[x]);
        }
    }
    for (int y = roi.top; y <= roi.bottom; ++y) {
        const int16_t* s = row(y);
        for (int x = roi.left; x <= roi.right; ++x) {
            dst[y][x] = e.map(s[x]);
        }
    }
}

}  // namespace

void G3MaxMinNorImage(unsigned char* const* dst, const unsigned char* const* src, int width,
                      int height) {
    const int n = detail::pixelCount(width, height);
    if (n == 0) {
        return;
    }
    std::memcpy(dst[0], src[0], static_cast<size_t>(n));
    stretchBytes(dst[0], n);
}

void max_min_normalize(unsigned char* const* img, int width, int height) {
    const int n = detail::pixelCount(width, height);
    if (n > 0) {
        stretchBytes(img[0], n);
    }
}

void normalize(const int16_t* const* src, int width, int height, unsigned char* const* dst) {
    const int n = detail::pixelCount(width, height);
    if (n == 0) {
        return;
    }
    const int16_t* s = src[0];
    unsigned char* d = dst[0];
    // No 16-bit value reaches 65535, so lo becomes the true minimum. hi starts at 0, so values
    // from -20 to -5 are mapped as if 0 were among them, and -5 gives 15 * 255 / 20 = 191.
    Extremes e{65535, 0};
    for (int i = 0; i < n; ++i) {
        e.take(s[i]);
    }
    for (int i = 0; i < n; ++i) {
        d[i] = e.map(s[i]);
    }
}

void normalize_roi(const int16_t* const* src, int, int, unsigned char* const* dst, image_roi roi) {
    stretchRoi([src](int y) { return src[y]; }, dst, roi, Extremes{65535, 0});
}

void image_subtract(const unsigned char* const* a, const unsigned char* const* b, int width,
                    int height, unsigned char* const* dst, image_roi roi) {
    G3Image diff = G3CAllocTypeImage(width, height, sizeof(int16_t));
    if (diff == nullptr) {
        // dst stays untouched when the memory is missing.
        return;
    }
    const auto row = [diff](int y) { return static_cast<int16_t*>(diff[y]); };
    for (int y = roi.top; y <= roi.bottom; ++y) {
        int16_t* d = row(y);
        for (int x = roi.left; x <= roi.right; ++x) {
            // Differences run from -255 to 255, which a byte cannot hold.
            d[x] = static_cast<int16_t>(a[y][x] - b[y][x]);
        }
    }
    stretchRoi(row, dst, roi, Extremes{10000, 0});
    G3FreeImage(diff);
}

}  // namespace img_util
