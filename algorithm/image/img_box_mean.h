#ifndef ALGORITHM_IMAGE_IMG_BOX_MEAN_H
#define ALGORITHM_IMAGE_IMG_BOX_MEAN_H

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "algorithm/platform/KernelSysLib.h"
#include "algorithm/platform/g3_result.h"

// Internal helpers of the image utilities.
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

// One output row of the running mean: a horizontal window over the column sums.
template <typename Store>
void boxMeanRow(const int32_t* colsum, int width, int radius, int rowsIn, int y, Store& store) {
    int32_t sum = 0;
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
            store(y, l, sum / count);
        }
    }
}

// Mean of a clipped square window around every pixel at constant cost per pixel.
// rows(colsum, y, sign) adds (sign 1) or takes out (sign -1) the values of row y;
// a row is taken out only after the output row of the same index is stored, so
// in-place callers keep their own copy. colsum holds width zeros on entry.
template <typename Rows, typename Store>
void boxMean(int32_t* colsum, int width, int height, int radius, Rows rows, Store store) {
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
            boxMeanRow(colsum, width, radius, rowsIn, j - radius, store);
        }
    }
}

// Adds sign x values[x] to the column sums; kept apart so each direction is one
// plain loop.
template <typename Value>
void addColumns(int32_t* colsum, int width, int sign, Value value) {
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

// Box mean of the values rowValues(y)(x) of every pixel, handed to store(y, x,
// mean); 0, or -1000 when the column sums cannot be had.
template <typename RowValues, typename Store>
int boxMeanOf(int width, int height, int radius, RowValues rowValues, Store store) {
    if (pixelCount(width, height) == 0) {
        return G3_OK;
    }
    auto* colsum = static_cast<int32_t*>(KSCAlloc(static_cast<size_t>(width), sizeof(int32_t)));
    if (colsum == nullptr) {
        return G3_ERR_NO_MEMORY;
    }
    boxMean(
        colsum, width, height, radius,
        [&](int32_t* sums, int y, int sign) { addColumns(sums, width, sign, rowValues(y)); },
        store);
    KSFree(colsum);
    return G3_OK;
}

}  // namespace img_util::detail

#endif
