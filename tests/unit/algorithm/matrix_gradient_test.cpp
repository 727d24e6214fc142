/*
 * Checks the Scharr and Sobel gradients against direct per-cell formulas. Random matrices go
 * through the tested operation, and each cell is then computed again from the source with the edge
 * rule written out: mirroring for Scharr, repeating the edge cell for Sobel. Further tests cover a
 * single row, exact halves, a null x output and a variant that fills just an inner band.
 */
#include <algorithm>

#include "algorithm/platform/g3_matrix.h"
#include "tests/unit/algorithm/matrix_test_util.h"

namespace {

// The edge cell is repeated in the mirror: -1 gives 0, -2 gives 1, and n gives n - 1. The clamp is
// needed for a side of 1, where index 2 would mirror to -1.
int mirrored(int i, int n) {
    if (i < 0) {
        i = -i - 1;
    }
    if (i >= n) {
        i = 2 * n - 1 - i;
    }
    return std::clamp(i, 0, n - 1);
}

int32_t round64(int32_t v) {
    // Half away from zero, by plain arithmetic on the magnitude.
    const int32_t magnitude = (std::abs(v) + 32) / 64;
    // The sign is put back after dividing, so -32 gives -1; adding 32 to the signed value would
    // give 0.
    return v < 0 ? -magnitude : magnitude;
}

// The samples lie two cells away, not one, with weights 3, 10 and 3. For cells within 16384 either
// way the sum stays within 16 x 32768, well inside 32 bits.
void naiveScharr(const g3_matrix* m, int x, int y, int32_t* gx, int32_t* gy) {
    auto at = [m](int u, int v) { return m->rows[mirrored(v, m->height)][mirrored(u, m->width)]; };
    *gx = round64(10 * (at(x + 2, y) - at(x - 2, y)) +
                  3 * (at(x + 2, y - 2) + at(x + 2, y + 2) - at(x - 2, y - 2) - at(x - 2, y + 2)));
    *gy = round64(10 * (at(x, y + 2) - at(x, y - 2)) +
                  3 * (at(x - 2, y + 2) + at(x + 2, y + 2) - at(x - 2, y - 2) - at(x + 2, y - 2)));
}

// Halves go away from zero, as in round64: 4 gives 1 and -4 gives -1.
int32_t div8(int32_t v) {
    const int32_t magnitude = (std::abs(v) + 4) / 8;
    return v < 0 ? -magnitude : magnitude;
}

struct GradientSize {
    int width, height;
};
// Most sizes are smaller than the 5 cells a Scharr window spans, so single windows cross both
// edges.
const GradientSize kGradientSizes[] = {{1, 1}, {2, 2}, {3, 3}, {4, 4},
                                       {5, 3}, {7, 9}, {1, 5}, {6, 1}};

struct Gradients {
    MatrixPtr src, gx, gy;
};

// Both gradients of a random Q14 matrix of the given size.
Gradients gradientsOf(const GradientSize& s, unsigned seed,
                      void (*operation)(const g3_matrix*, g3_matrix*, g3_matrix*)) {
    // Source and outputs are separate matrices, so the source is still intact when the expected
    // values are computed from it.
    Gradients g{randomMatrix(s.width, s.height, -16384, 16384, seed), makeMatrix(s.width, s.height),
                makeMatrix(s.width, s.height)};
    operation(g.src.get(), g.gx.get(), g.gy.get());
    return g;
}

TEST(AlgoMatrixGradient, ScharrMirrorsAtEveryEdgeAndRoundsHalfAwayFromZero) {
    unsigned seed = 7;
    for (const GradientSize& s : kGradientSizes) {
        const Gradients g = gradientsOf(s, seed++, matrix_scharr);
        const MatrixPtr& src = g.src;
        const MatrixPtr& gx = g.gx;
        const MatrixPtr& gy = g.gy;
        for (int y = 0; y < s.height; ++y) {
            for (int x = 0; x < s.width; ++x) {
                int32_t ex = 0;
                int32_t ey = 0;
                naiveScharr(src.get(), x, y, &ex, &ey);
                EXPECT_EQ(gx->rows[y][x], ex)
                    << s.width << "x" << s.height << " @" << x << "," << y;
                EXPECT_EQ(gy->rows[y][x], ey)
                    << s.width << "x" << s.height << " @" << x << "," << y;
            }
        }
        MatrixPtr onlyY = makeMatrix(s.width, s.height);
        // Leaving out the x output must not change y.
        matrix_scharr(src.get(), nullptr, onlyY.get());
        EXPECT_EQ(cellsOf(onlyY.get()), cellsOf(gy.get()));
    }
}

TEST(AlgoMatrixGradient, ScharrRowZeroTakesRowOneAboveAndRowTwoBelow) {
    // Constant rows: gy = 16 x (below - above) / 64.
    MatrixPtr m = makeMatrix(3, 3, {0, 0, 0, 4, 4, 4, 6, 6, 6});
    // Both buffers start at 99, so the expected zeros in gx prove that they were really written.
    std::vector<int32_t> gx(3, 99);
    std::vector<int32_t> gy(3, 99);
    // For row 0 the sample above, row -2, mirrors to row 1 with value 4, and the one below is row
    // 2 with value 6.
    matrix_scharr_row(m.get(), gx.data(), gy.data(), 0);
    EXPECT_EQ(gy, std::vector<int32_t>(3, (16 * (6 - 4) + 32) / 64));
    EXPECT_EQ(gx, std::vector<int32_t>(3, 0));

    // 16 x 2 = 32 is exactly one half: it rounds away from zero on both sides.
    MatrixPtr half = makeMatrix(1, 5, {0, 0, 0, 0, 2});
    matrix_scharr_row(half.get(), gx.data(), gy.data(), 2);
    EXPECT_EQ(gy[0], 1);
    MatrixPtr minusHalf = makeMatrix(1, 5, {0, 0, 0, 0, -2});
    matrix_scharr_row(minusHalf.get(), gx.data(), gy.data(), 2);
    EXPECT_EQ(gy[0], -1);
}

TEST(AlgoMatrixGradient, ScharrBorderWritesOnlyTheBand) {
    MatrixPtr src = randomMatrix(9, 8, 0, 16384, 3);
    MatrixPtr fullX = makeMatrix(9, 8);
    MatrixPtr fullY = makeMatrix(9, 8);
    matrix_scharr(src.get(), fullX.get(), fullY.get());
    const int start = 3;
    MatrixPtr gx = makeMatrix(9, 8);
    MatrixPtr gy = makeMatrix(9, 8);
    // 12345 cannot be a real gradient: with cells in 0..16384 the largest is 16 x 16384 / 64 =
    // 4096. An untouched cell is therefore certain to be recognised.
    matrix_fill_value(gx.get(), 12345);
    matrix_fill_value(gy.get(), 12345);
    matrix_scharr_border(src.get(), gx.get(), gy.get(), start);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 9; ++x) {
            // With start 3 on 9 x 8 the band is columns 3 to 5 and rows 3 to 4. Inside it no
            // sample leaves the matrix, so the values must equal the full result.
            const bool inBand =
                y >= start && y <= 8 - start - 1 && x >= start && x <= 9 - start - 1;
            EXPECT_EQ(gx->rows[y][x], inBand ? fullX->rows[y][x] : 12345) << x << "," << y;
            EXPECT_EQ(gy->rows[y][x], inBand ? fullY->rows[y][x] : 12345) << x << "," << y;
        }
    }
    // Without mirroring a start below 2 would read outside: nothing is written.
    matrix_fill_value(gy.get(), 12345);
    matrix_scharr_border(src.get(), nullptr, gy.get(), 1);
    EXPECT_EQ(cellsOf(gy.get()), std::vector<int32_t>(72, 12345));
}

TEST(AlgoMatrixGradient, SobelReplicatesEdges) {
    unsigned seed = 50;
    for (const GradientSize& s : kGradientSizes) {
        const Gradients g = gradientsOf(s, seed++, matrix_sobel);
        const MatrixPtr& src = g.src;
        const MatrixPtr& gx = g.gx;
        const MatrixPtr& gy = g.gy;
        // Clamping the index repeats the edge cell, so -1 reads cell 0.
        auto at = [&src](int u, int v) {
            return src->rows[std::clamp(v, 0, src->height - 1)][std::clamp(u, 0, src->width - 1)];
        };
        for (int y = 0; y < s.height; ++y) {
            for (int x = 0; x < s.width; ++x) {
                // The neighbours are one cell away with weights 1, 2 and 1; div8 then removes the
                // factor of 8 that a slope of one per cell would gain.
                const int32_t ex = at(x + 1, y - 1) + 2 * at(x + 1, y) + at(x + 1, y + 1) -
                                   at(x - 1, y - 1) - 2 * at(x - 1, y) - at(x - 1, y + 1);
                const int32_t ey = at(x - 1, y + 1) + 2 * at(x, y + 1) + at(x + 1, y + 1) -
                                   at(x - 1, y - 1) - 2 * at(x, y - 1) - at(x + 1, y - 1);
                EXPECT_EQ(gx->rows[y][x], div8(ex)) << x << "," << y;
                EXPECT_EQ(gy->rows[y][x], div8(ey)) << x << "," << y;
            }
        }
    }
    // Repeated edges keep a constant matrix free of gradient at the border too; reading zeros
    // outside would not.
    MatrixPtr flat = makeMatrix(4, 3, std::vector<int32_t>(12, 9000));
    MatrixPtr gy = makeMatrix(4, 3);
    matrix_sobel(flat.get(), nullptr, gy.get());
    EXPECT_EQ(cellsOf(gy.get()), std::vector<int32_t>(12, 0));
}

}  // namespace
