/*
 * Checks the box average and the quick blur against slow versions that visit each window cell by
 * cell. The slow versions define the expected border handling and rounding, and the tests feed
 * both sides the same seeded random matrices, from a single cell to 9 x 4. Hand-made cases add
 * truncation, constant input and matrices without an inner cell.
 */
#include <algorithm>

#include "algorithm/platform/g3_matrix.h"
#include "tests/unit/algorithm/matrix_test_util.h"

namespace {

// Plain clipped-window means, cell by cell.
std::vector<int32_t> naiveAverage(const g3_matrix* m, int radius) {
    std::vector<int32_t> out;
    for (int y = 0; y < m->height; ++y) {
        for (int x = 0; x < m->width; ++x) {
            int64_t sum = 0;
            int64_t n = 0;
            for (int v = std::max(0, y - radius); v <= std::min(m->height - 1, y + radius); ++v) {
                for (int u = std::max(0, x - radius); u <= std::min(m->width - 1, x + radius);
                     ++u) {
                    sum += m->rows[v][u];
                    ++n;
                }
            }
            // n counts just the cells inside the matrix, so a corner with radius 1 divides by 4
            // and not 9. The division truncates toward zero.
            out.push_back(static_cast<int32_t>(sum / n));
        }
    }
    return out;
}

std::vector<int32_t> naiveQuickBlur(const g3_matrix* m) {
    // The border keeps these clipped means; the loops below replace inner cells alone, and a side
    // shorter than 3 has none.
    std::vector<int32_t> out = naiveAverage(m, 1);
    for (int y = 1; y + 1 < m->height; ++y) {
        for (int x = 1; x + 1 < m->width; ++x) {
            int64_t s = 0;
            for (int v = -1; v <= 1; ++v) {
                for (int u = -1; u <= 1; ++u) {
                    s += m->rows[y + v][x + u];
                }
            }
            // Each of the nine cells weighs 8 and the centre 2 more: 9 x 8 + 2 = 74. Adding 37,
            // half of that, rounds to nearest for sums that are not negative.
            out[y * m->width + x] = static_cast<int32_t>((8 * s + 2 * m->rows[y][x] + 37) / 74);
        }
    }
    return out;
}

struct MatrixFilterSize {
    int width, height;
};
const MatrixFilterSize kMatrixFilterSizes[] = {{1, 1}, {2, 2}, {3, 3}, {5, 7},
                                               {1, 6}, {6, 1}, {9, 4}};

TEST(AlgoMatrixFilter, AverageMatchesClippedWindowMeans) {
    unsigned seed = 1;
    for (const MatrixFilterSize& s : kMatrixFilterSizes) {
        MatrixPtr src = randomMatrix(s.width, s.height, -20000, 20000, seed++);
        // Radius 0 must give back the source, and with radius 7 the window is clipped at every
        // cell of these sizes.
        for (int radius : {0, 1, 2, 7}) {
            MatrixPtr dst = makeMatrix(s.width, s.height);
            ASSERT_EQ(matrix_average(src.get(), dst.get(), radius), 0);
            EXPECT_EQ(cellsOf(dst.get()), naiveAverage(src.get(), radius))
                << s.width << "x" << s.height << " r" << radius;
        }
    }
}

TEST(AlgoMatrixFilter, AverageTruncatesTowardZero) {
    MatrixPtr src = makeMatrix(2, 1, {-1, 0});
    MatrixPtr dst = makeMatrix(2, 1);
    ASSERT_EQ(matrix_average(src.get(), dst.get(), 1), 0);
    // Both windows cover both cells: -1 / 2 gives 0, where rounding down would give -1.
    EXPECT_EQ(cellsOf(dst.get()), (std::vector<int32_t>{0, 0}));
}

TEST(AlgoMatrixFilter, QuickBlurOfAConstantStaysConstant) {
    for (int32_t c : {0, 1, 37, 8192, 16384}) {
        // Weights that add up to the divisor keep a constant: (74c + 37) / 74 = c. The blur writes
        // onto its own source here.
        MatrixPtr m = makeMatrix(5, 7, std::vector<int32_t>(35, c));
        ASSERT_EQ(matrix_quick_blur(m.get(), m.get()), 0);
        EXPECT_EQ(cellsOf(m.get()), std::vector<int32_t>(35, c)) << c;
    }
}

TEST(AlgoMatrixFilter, QuickBlurOfTinyMatrices) {
    MatrixPtr one = makeMatrix(1, 1, {-77});
    ASSERT_EQ(matrix_quick_blur(one.get(), one.get()), 0);
    EXPECT_EQ(one->rows[0][0], -77);

    MatrixPtr four = makeMatrix(2, 2, {1, 2, 3, 5});
    MatrixPtr out = makeMatrix(2, 2);
    ASSERT_EQ(matrix_quick_blur(four.get(), out.get()), 0);
    // Every window of a 2 x 2 matrix is the whole matrix, so all cells get the same plain mean and
    // the centre has no extra weight.
    EXPECT_EQ(cellsOf(out.get()), std::vector<int32_t>(4, 11 / 4));
}

TEST(AlgoMatrixFilter, QuickBlurWeighsTheCentreAndMayWriteOverItsSource) {
    unsigned seed = 100;
    for (const MatrixFilterSize& s : kMatrixFilterSizes) {
        MatrixPtr src = randomMatrix(s.width, s.height, 0, 16384, seed++);
        // The expected cells must be taken first and the separate target blurred first, because
        // the in-place run destroys the source.
        const std::vector<int32_t> expected = naiveQuickBlur(src.get());
        MatrixPtr separate = makeMatrix(s.width, s.height);
        ASSERT_EQ(matrix_quick_blur(src.get(), separate.get()), 0);
        EXPECT_EQ(cellsOf(separate.get()), expected) << s.width << "x" << s.height;
        ASSERT_EQ(matrix_quick_blur(src.get(), src.get()), 0);
        EXPECT_EQ(cellsOf(src.get()), expected) << s.width << "x" << s.height << " in place";
    }
}

}  // namespace
