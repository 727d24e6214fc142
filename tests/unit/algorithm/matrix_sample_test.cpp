/*
 * Checks fixed-point sampling and resizing of matrices on inputs small enough to work out by hand.
 * Each test builds its matrices with makeMatrix, then either samples three of them at one position
 * or resizes one into another, and compares cells and return codes. Bilinear positions carry 16
 * fraction bits, so 1 << 16 is one whole cell and 0x8000 is half a cell.
 */
#include "algorithm/platform/g3_matrix.h"
#include "tests/unit/algorithm/matrix_test_util.h"

namespace {

TEST(AlgoMatrixSample, BilinearAtTheLastColumnAndBeyond) {
    MatrixPtr a = makeMatrix(3, 2, {0, 100, 200, 300, 400, 500});
    // Half-way between -101 and 0 is -50.5: an arithmetic shift gives the expected -51, while a
    // division that truncates would give -50.
    MatrixPtr b = makeMatrix(3, 2, {-101, 0, 7, 7, 7, 7});
    MatrixPtr c = makeMatrix(3, 2, std::vector<int32_t>(6, 100000));
    const g3_matrix* const three[3] = {a.get(), b.get(), c.get()};
    int32_t out[3] = {1, 2, 3};

    // The last column is sampled twice: the fraction has nothing to add.
    EXPECT_EQ(bilinear_3int_value(out, three, 3, 2, (2 << 16) + 0x8000, 0), 1);
    EXPECT_EQ(out[0], 200);

    // Half-way between cells, with shifts that round toward minus infinity, and a
    // cell beyond 16 bits that 32-bit products would have wrapped.
    EXPECT_EQ(bilinear_3int_value(out, three, 3, 2, 0x8000, 0), 1);
    EXPECT_EQ(out[0], 50);
    EXPECT_EQ(out[1], -51);
    EXPECT_EQ(out[2], 100000);

    // Half a cell in both directions averages the four cells 0, 100, 300 and 400, which is 200.
    EXPECT_EQ(bilinear_3int_value(out, three, 3, 2, 0x8000, 0x8000), 1);
    EXPECT_EQ(out[0], 200);

    // Column 3, row 2 and a position just left of column 0 are each one step outside a 3 x 2
    // matrix. The calls must return 0 and leave the 42s alone.
    out[0] = out[1] = out[2] = 42;
    EXPECT_EQ(bilinear_3int_value(out, three, 3, 2, 3 << 16, 0), 0);
    EXPECT_EQ(bilinear_3int_value(out, three, 3, 2, 0, 2 << 16), 0);
    EXPECT_EQ(bilinear_3int_value(out, three, 3, 2, -1, 0), 0);
    EXPECT_EQ(out[0], 42);
    EXPECT_EQ(out[2], 42);
}

TEST(AlgoMatrixSample, AcquireValues) {
    MatrixPtr a = makeMatrix(2, 2, {1, 2, 3, 4});
    MatrixPtr b = makeMatrix(2, 2, {5, 6, 7, 8});
    const g3_matrix* const three[3] = {a.get(), b.get(), a.get()};
    int32_t out[3] = {};
    // The column comes before the row: (1, 0) reads 2 and 6, whereas row 1, column 0 would read 3
    // and 7.
    EXPECT_EQ(acquire_values_in_matrix(out, three, 1, 0), 1);
    EXPECT_EQ(out[0], 2);
    EXPECT_EQ(out[1], 6);
    EXPECT_EQ(acquire_values_in_matrix(out, three, 2, 0), 0);
    EXPECT_EQ(acquire_values_in_matrix(out, three, 0, -1), 0);
}

TEST(AlgoMatrixSample, ResizeKeepsAConstantImageConstant) {
    const struct {
        int sw, sh, dw, dh;
    } cases[] = {{5, 3, 9, 7}, {7, 5, 3, 2}, {1, 1, 4, 3}, {2, 2, 2, 2}, {13, 11, 5, 17}};
    for (const auto& c : cases) {
        // 8192 is below 1 << 14, so the cut to 14 bits cannot change it and a different cell can
        // only come from wrong weights or positions.
        MatrixPtr src = makeMatrix(c.sw, c.sh, std::vector<int32_t>(c.sw * c.sh, 8192));
        MatrixPtr dst = makeMatrix(c.dw, c.dh);
        matrix_resize(src.get(), dst.get());
        EXPECT_EQ(cellsOf(dst.get()), std::vector<int32_t>(c.dw * c.dh, 8192))
            << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh;
    }
}

TEST(AlgoMatrixSample, ResizeRoundsHalfUpAndCutsTo14BitsBetweenTwoCells) {
    // Four columns from two: positions -0.25, 0.25, 0.75 and 1.25 source columns.
    MatrixPtr src = makeMatrix(2, 1, {0, 2});
    MatrixPtr dst = makeMatrix(4, 1);
    matrix_resize(src.get(), dst.get());
    // The outer positions lie beyond the cell centres and take the end cells, 0 and 2. Between
    // them, 0.5 rounds up to 1 and 1.5 to 2.
    EXPECT_EQ(cellsOf(dst.get()), (std::vector<int32_t>{0, 1, 2, 2}));

    MatrixPtr big = makeMatrix(2, 1, {20000, 20000});
    matrix_resize(big.get(), dst.get());
    // An interpolated cell keeps 14 bits, 20000 - 16384 = 3616, but the outer cell is a plain copy
    // and keeps 20000.
    EXPECT_EQ(dst->rows[0][1], 20000 & 0x3FFF);
    EXPECT_EQ(dst->rows[0][0], 20000);
}

TEST(AlgoMatrixSample, ResizeWithBothFractionsRoundsTheWeightedSum) {
    // Row and column positions 0.25 into the first cell: weights 3/4 and 1/4.
    MatrixPtr src = makeMatrix(2, 2, {0, 4, 8, 12});
    MatrixPtr dst = makeMatrix(4, 4);
    matrix_resize(src.get(), dst.get());
    // 0 x 9/16 + 4 x 3/16 + 8 x 3/16 + 12 x 1/16 = 3, exactly.
    EXPECT_EQ(dst->rows[1][1], 3);
    // Corner positions lie outside the cell centres in both directions, so they copy the source
    // corners.
    EXPECT_EQ(dst->rows[0][0], 0);
    EXPECT_EQ(dst->rows[3][3], 12);
}

TEST(AlgoMatrixSample, ShrinkingByMoreThanHalfStaysInsideTheSource) {
    MatrixPtr src = makeMatrix(10, 9);
    for (int y = 0; y < 9; ++y) {
        for (int x = 0; x < 10; ++x) {
            // Each cell gets its own value, so a result tells where it was read: 0 belongs to row
            // 0, column 0 alone.
            src->rows[y][x] = 100 * y + x;
        }
    }
    MatrixPtr dst = makeMatrix(2, 2);
    matrix_resize(src.get(), dst.get());
    EXPECT_EQ(dst->rows[0][0], 0);
}

}  // namespace
