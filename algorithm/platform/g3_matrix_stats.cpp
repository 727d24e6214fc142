/*
 * Finds the extremes of a matrix and rescales it by them, walking the cells as one flat array from
 * rows[0], which relies on contiguous rows. An empty matrix counts 0 cells, so its rows are not
 * read.
 */
#include <cstddef>
#include <cstdint>

#include "algorithm/platform/g3_matrix.h"

namespace {

size_t cellsOf(const g3_matrix* m) {
    return m->width > 0 && m->height > 0
               ? static_cast<size_t>(m->width) * static_cast<size_t>(m->height)
               : 0;
}

}  // namespace

// The search starts from 0, so the result is never negative.
int32_t matrix_max(const g3_matrix* m) {
    const size_t n = cellsOf(m);
    const int32_t* cells = n != 0 ? m->rows[0] : nullptr;
    int32_t best = 0;
    for (size_t i = 0; i < n; ++i) {
        best = cells[i] > best ? cells[i] : best;
    }
    return best;
}

// An empty matrix gives INT32_MAX.
int32_t matrix_min(const g3_matrix* m) {
    const size_t n = cellsOf(m);
    const int32_t* cells = n != 0 ? m->rows[0] : nullptr;
    int32_t best = INT32_MAX;
    for (size_t i = 0; i < n; ++i) {
        best = cells[i] < best ? cells[i] : best;
    }
    return best;
}

// Maps min..max onto 0..8192 and returns the factor, or max when the two meet.
int32_t matrix_normalize(g3_matrix* m) {
    const size_t n = cellsOf(m);
    if (n == 0) {
        return 0;
    }
    const int32_t largest = matrix_max(m);
    const int32_t smallest = matrix_min(m);
    // Capped at 8192: when every cell is larger, the smallest no longer maps to 0.
    const int64_t min = smallest < 8192 ? smallest : 8192;
    if (largest == min) {
        return largest;
    }
    // The factor has 10 fraction bits (8388608 = 8192 x 1024): cells from 100 to 1124 give k =
    // 8192, and 1124 becomes 8192.
    const int64_t k = 8388608 / (largest - min);
    int32_t* cells = m->rows[0];
    for (size_t i = 0; i < n; ++i) {
        cells[i] = static_cast<int32_t>(((cells[i] - min) * k + 512) / 1024);
    }
    return static_cast<int32_t>(k);
}
