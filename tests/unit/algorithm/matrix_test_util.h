/*
 * Gives the matrix tests owning handles to g3_matrix, ways to fill one with listed or random
 * cells, and a flat copy of its cells for comparing.
 */
#ifndef TESTS_UNIT_ALGORITHM_MATRIX_TEST_UTIL_H
#define TESTS_UNIT_ALGORITHM_MATRIX_TEST_UTIL_H

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "algorithm/platform/g3_matrix.h"

struct MatrixDeleter {
    void operator()(g3_matrix* m) const { matrix_free(m); }
};
using MatrixPtr = std::unique_ptr<g3_matrix, MatrixDeleter>;

/* Cells are listed row by row: with width 3, cell 4 lands in row 1, column 1. The list must not
   hold more than width * height values. */
inline MatrixPtr makeMatrix(int width, int height, const std::vector<int32_t>& cells = {}) {
    MatrixPtr m(matrix_create(width, height));
    EXPECT_NE(m, nullptr);
    for (size_t i = 0; i < cells.size(); ++i) {
        m->rows[i / width][i % width] = cells[i];
    }
    return m;
}

/* Both bounds can be drawn, and a seed repeats the same matrix. */
inline MatrixPtr randomMatrix(int width, int height, int32_t low, int32_t high, unsigned seed) {
    std::mt19937 generator(seed);
    std::uniform_int_distribution<int32_t> pick(low, high);
    MatrixPtr m = makeMatrix(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            m->rows[y][x] = pick(generator);
        }
    }
    return m;
}

inline std::vector<int32_t> cellsOf(const g3_matrix* m) {
    std::vector<int32_t> out;
    for (int y = 0; y < m->height; ++y) {
        /* Going through the row pointers makes no assumption that rows lie next to each other in
           memory. */
        out.insert(out.end(), m->rows[y], m->rows[y] + m->width);
    }
    return out;
}

#endif
