/*
 * Checks the basic integer matrix operations: allocation, cloning, partial copies, flips, range
 * tests, minimum and maximum, normalising and two fixed-point divisions. Small matrices with
 * distinct cells are changed and then compared as flat row-by-row lists, so a swapped axis or a
 * shifted row shows up. Sizes of one, odd sizes and empty matrices cover the edges.
 */
#include <cstring>

#include "algorithm/platform/g3_matrix.h"
#include "tests/unit/algorithm/matrix_test_util.h"

namespace {

TEST(AlgoMatrixBasic, OneBlockWithContiguousZeroRows) {
    for (auto size : {std::pair<int, int>{1, 1}, {2, 2}, {7, 5}}) {
        MatrixPtr m(matrix_alloc(size.first, size.second));
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->width, size.first);
        EXPECT_EQ(m->height, size.second);
        for (int y = 1; y < m->height; ++y) {
            // Rows must follow each other without padding, so that the cells can be walked as one
            // run.
            EXPECT_EQ(m->rows[y], m->rows[y - 1] + m->width);
        }
        EXPECT_EQ(cellsOf(m.get()), std::vector<int32_t>(size.first * size.second, 0));
    }
    // A matrix without rows is still a valid object and not a failed allocation.
    MatrixPtr empty(matrix_alloc(4, 0));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(cellsOf(empty.get()).size(), 0u);
    matrix_free(nullptr);
}

TEST(AlgoMatrixBasic, CloneCopiesAndStaysIndependent) {
    MatrixPtr m = makeMatrix(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    MatrixPtr c(matrix_clone(m.get()));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(cellsOf(c.get()), cellsOf(m.get()));
    // Writing through the clone would show in the original if the two shared cells.
    c->rows[1][1] = 50;
    EXPECT_EQ(m->rows[1][1], 5);
}

TEST(AlgoMatrixBasic, PartialCopyAndPasteOnOddSizes) {
    MatrixPtr src = makeMatrix(5, 3, {0, 1, 2, 3, 4, 10, 11, 12, 13, 14, 20, 21, 22, 23, 24});
    MatrixPtr part = makeMatrix(3, 2);
    // The size of part decides how much is copied: from column 1, row 1 of the source, three
    // columns by two rows.
    matrix_copy_partial(src.get(), 1, 1, part.get());
    EXPECT_EQ(cellsOf(part.get()), (std::vector<int32_t>{11, 12, 13, 21, 22, 23}));

    MatrixPtr dst = makeMatrix(5, 3);
    matrix_fill_value(dst.get(), -1);
    // Column 2, row 0: the three columns end exactly at the right edge, and cells outside the
    // pasted area keep -1.
    matrix_paste(dst.get(), 2, 0, part.get());
    EXPECT_EQ(cellsOf(dst.get()),
              (std::vector<int32_t>{-1, -1, 11, 12, 13, -1, -1, 21, 22, 23, -1, -1, -1, -1, -1}));
}

TEST(AlgoMatrixBasic, FlipsKeepTheMiddleOfOddSizes) {
    MatrixPtr m = makeMatrix(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    matrix_horizontal_flip(m.get());
    EXPECT_EQ(cellsOf(m.get()), (std::vector<int32_t>{3, 2, 1, 6, 5, 4, 9, 8, 7}));
    // The second flip works on the already mirrored matrix, so the cells end up fully reversed
    // with 5 still in the middle.
    EXPECT_EQ(matrix_vertical_flip(m.get()), 0);
    EXPECT_EQ(cellsOf(m.get()), (std::vector<int32_t>{9, 8, 7, 6, 5, 4, 3, 2, 1}));

    MatrixPtr even = makeMatrix(1, 4, {1, 2, 3, 4});
    EXPECT_EQ(matrix_vertical_flip(even.get()), 0);
    EXPECT_EQ(cellsOf(even.get()), (std::vector<int32_t>{4, 3, 2, 1}));

    MatrixPtr single = makeMatrix(1, 1, {7});
    matrix_horizontal_flip(single.get());
    EXPECT_EQ(matrix_vertical_flip(single.get()), 0);
    EXPECT_EQ(single->rows[0][0], 7);
}

// The arguments are x, then y. With width 3 and height 2 the last cell is 2, 1, and 2, 2 is
// already out.
TEST(AlgoMatrixBasic, InRange) {
    MatrixPtr m = makeMatrix(3, 2);
    EXPECT_EQ(matrix_in_range(m.get(), 0, 0), 1);
    EXPECT_EQ(matrix_in_range(m.get(), 2, 1), 1);
    EXPECT_EQ(matrix_in_range(m.get(), 3, 1), 0);
    EXPECT_EQ(matrix_in_range(m.get(), 2, 2), 0);
    EXPECT_EQ(matrix_in_range(m.get(), -1, 0), 0);
}

TEST(AlgoMatrixStats, MaxMinAndNormalise) {
    MatrixPtr negative = makeMatrix(2, 1, {-5, -9});
    // The maximum does not go below 0, so a matrix of negative cells gives 0; the minimum has no
    // such limit and starts from the largest int.
    EXPECT_EQ(matrix_max(negative.get()), 0);
    EXPECT_EQ(matrix_min(negative.get()), -9);
    MatrixPtr empty = makeMatrix(0, 0);
    EXPECT_EQ(matrix_min(empty.get()), 2147483647);
    EXPECT_EQ(matrix_max(empty.get()), 0);

    MatrixPtr pair = makeMatrix(2, 1, {0, 4096});
    // The factor is 8192 x 1024 / (max - min) = 8388608 / 4096 = 2048, and 4096 x 2048 / 1024 =
    // 8192.
    EXPECT_EQ(matrix_normalize(pair.get()), 2048);
    EXPECT_EQ(cellsOf(pair.get()), (std::vector<int32_t>{0, 8192}));

    MatrixPtr flat = makeMatrix(3, 3, std::vector<int32_t>(9, 5));
    // A constant matrix has range 0 and no factor can be formed, so its cells stay unchanged and
    // the result is their value.
    EXPECT_EQ(matrix_normalize(flat.get()), 5);
    EXPECT_EQ(cellsOf(flat.get()), std::vector<int32_t>(9, 5));

    // k = 8388608 / 20050 = 418; the middle cell (10000 + 50) x 418 / 1024 truncates.
    MatrixPtr wide = makeMatrix(3, 1, {-50, 10000, 20000});
    // The factor loses its fraction (418.4), so the largest cell ends at 8184 and not at 8192.
    EXPECT_EQ(matrix_normalize(wide.get()), 418);
    EXPECT_EQ(cellsOf(wide.get()),
              (std::vector<int32_t>{0, (10050 * 418 + 512) / 1024, (20050 * 418 + 512) / 1024}));
}

TEST(AlgoMatrixScalar, RoundingOfTheFixedPointDivisions) {
    // div8 rounds halves away from zero: 4 gives 1 and -4 gives -1. ceil14 rounds up, so 1 gives 1
    // but -1 gives 0. For the largest int, adding a rounding term in 32 bits would overflow; the
    // results must still be 2^28 and 2^17.
    const struct {
        int32_t v, div8, ceil14;
    } cases[] = {{4, 1, 1},           {3, 0, 1},
                 {-4, -1, 0},         {-3, 0, 0},
                 {12, 2, 1},          {-12, -2, 0},
                 {1, 0, 1},           {16384, 2048, 1},
                 {16385, 2048, 2},    {-1, 0, 0},
                 {0, 0, 0},           {-16384, -2048, -1},
                 {-16385, -2048, -1}, {2147483647, 268435456, 131072}};
    for (const auto& c : cases) {
        EXPECT_EQ(Div2E3(c.v), c.div8) << c.v;
        EXPECT_EQ(Ceil2E14(c.v), c.ceil14) << c.v;
    }
}

}  // namespace
