#ifndef ALGORITHM_NETS_ML_STRIP_H
#define ALGORITHM_NETS_ML_STRIP_H

// What the boundary networks share: the tap lists of their 3 x 3 layers, the
// clearing of their workspace regions and the storing of predicted rows.

#include <algorithm>
#include <cstddef>
#include <cstdint>

// Offsets of the nine taps from the window centre in planes `row` values wide.
struct ml_taps3x3 {
    int32_t offsets[9];
    explicit ml_taps3x3(int32_t row)
        : offsets{-row - 1, -row, -row + 1, -1, 0, 1, row - 1, row, row + 1} {}
};

inline void ml_zero(int32_t* values, ptrdiff_t count) {
    std::fill(values, values + count, 0);
}

// Copies `rows` packed rows of `columns` predicted values into `plane` (rows
// `width` long) from row `firstRow`, column `firstColumn` on, each at most 255.
inline void ml_store_rows(const int32_t* predicted, int columns, int rows, int32_t* plane,
                          int width, int firstRow, int firstColumn) {
    for (int r = 0; r < rows; ++r) {
        const int32_t* from = predicted + static_cast<ptrdiff_t>(r) * columns;
        int32_t* to = plane + static_cast<ptrdiff_t>(firstRow + r) * width + firstColumn;
        for (int c = 0; c < columns; ++c) {
            to[c] = std::min(from[c], 255);
        }
    }
}

#endif
