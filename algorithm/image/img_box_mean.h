#ifndef ALGORITHM_IMAGE_IMG_BOX_MEAN_H
#define ALGORITHM_IMAGE_IMG_BOX_MEAN_H

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "algorithm/platform/KernelSysLib.h"
#include "algorithm/platform/g3_result.h"

// Running-window helpers of the image utilities and the image-detection library.
namespace img_util::detail {

inline int pixelCount(int width, int height) {
    return width > 0 && height > 0 ? width * height : 0;
}

inline unsigned char clampByte(int v) {
    return static_cast<unsigned char>(std::min(std::max(v, 0), 255));
}

// A radius past the image's larger side covers the same pixels as that side, so
// clamping it changes no mean and keeps the loop bounds small.
inline int clampRadius(int radius, int width, int height) {
    return std::min(std::max(radius, 0), std::max(width, height));
}

// One output row of the running window: a horizontal window over the column
// sums, handed to store(y, x, sum, count) with the number of pixels it holds.
template <typename Sum, typename Store>
void boxSumRow(const Sum* colsum, int width, int radius, int rowsIn, int y, Store& store) {
    Sum sum{};
    int32_t count = 0;
    for (int l = -radius; l < width; ++l) {
        const int k = l + radius;
        if (l > radius) {
            sum -= colsum[l - radius - 1];
            count -= rowsIn;
        }
        if (k < width) {
            sum += colsum[k];
            count += rowsIn;
        }
        if (l >= 0) {
            store(y, l, sum, count);
        }
    }
}

// Sum of a clipped square window around every pixel at constant cost per pixel.
// rows(colsum, y, sign) adds (sign 1) or takes out (sign -1) the values of row y;
// a row is taken out only after the output row of the same index is stored, so
// in-place callers keep their own copy (a ring of min(height, 2 radius + 1) rows,
// radius as clampRadius gives it). colsum holds width zero sums on entry.
template <typename Sum, typename Rows, typename Store>
void boxSum(Sum* colsum, int width, int height, int radius, Rows rows, Store store) {
    radius = clampRadius(radius, width, height);
    int rowsIn = 0;
    for (int j = 0; j < height + radius; ++j) {
        if (j > 2 * radius) {
            rows(colsum, j - 2 * radius - 1, -1);
            --rowsIn;
        }
        if (j < height) {
            rows(colsum, j, 1);
            ++rowsIn;
        }
        if (j >= radius) {
            boxSumRow(colsum, width, radius, rowsIn, j - radius, store);
        }
    }
}

// The same window's mean, truncated, handed to store(y, x, mean).
template <typename Rows, typename Store>
void boxMean(int32_t* colsum, int width, int height, int radius, Rows rows, Store store) {
    boxSum(colsum, width, height, radius, rows,
           [&store](int y, int x, int32_t sum, int32_t count) { store(y, x, sum / count); });
}

// Adds sign x values[x] to the column sums; kept apart so each direction is one
// plain loop.
template <typename Sum, typename Value>
void addColumns(Sum* colsum, int width, int sign, Value value) {
    if (sign > 0) {
        for (int x = 0; x < width; ++x) {
            colsum[x] += value(x);
        }
    } else {
        for (int x = 0; x < width; ++x) {
            colsum[x] -= value(x);
        }
    }
}

// Window sums of the values rowValues(y)(x) of every pixel, handed to store(y, x,
// sum, count); 0, or -1000 when the column sums cannot be had.
template <typename RowValues, typename Store>
int boxSumOf(int width, int height, int radius, RowValues rowValues, Store store) {
    if (pixelCount(width, height) == 0) {
        return G3_OK;
    }
    auto* colsum = static_cast<int32_t*>(KSCAlloc(static_cast<size_t>(width), sizeof(int32_t)));
    if (colsum == nullptr) {
        return G3_ERR_NO_MEMORY;
    }
    boxSum(
        colsum, width, height, radius,
        [&](int32_t* sums, int y, int sign) { addColumns(sums, width, sign, rowValues(y)); },
        store);
    KSFree(colsum);
    return G3_OK;
}

// The same windows' means, handed to store(y, x, mean).
template <typename RowValues, typename Store>
int boxMeanOf(int width, int height, int radius, RowValues rowValues, Store store) {
    return boxSumOf(
        width, height, radius, rowValues,
        [&store](int y, int x, int32_t sum, int32_t count) { store(y, x, sum / count); });
}

}  // namespace img_util::detail

#endif
