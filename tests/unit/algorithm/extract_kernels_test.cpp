/*
 * Checks the integer filters of the extraction step against plain reference versions written out
 * here and against fixed numbers. The Gaussian tables are rebuilt from floating-point weights
 * first, and the table kernels then feed the reference convolutions. Filter results are compared
 * cell for cell, so a changed rounding or border rule in a filter needs the same change in its
 * reference. The separable reference uses weights in units of 1/32768, the general one 1/16384,
 * and they round negative halves differently, so they cannot stand in for each other. In-place
 * filters overwrite their input, so expected values are computed before the call.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "algorithm/extract/g3_kernels.h"
#include "algorithm/platform/g3_result.h"
#include "tests/unit/algorithm/matrix_test_util.h"

namespace {

using V = std::vector<int32_t>;

constexpr int32_t kSentinelCell = 0x5A5A5A5A;  // a cell the convolution must leave alone

// Kernel indices are ten times sigma and start at 10, so index 15 means sigma 1.5. The tests here
// pass 10 to 20; a larger index has to be capped by the caller.
int kernelSize(int index) {
    return KSIZE[index - 10];
}

V kernel1d(int index) {
    const int32_t* k = GAUSSIAN_1D_TBL_2E14 + gaussian_1d_offset(index);
    return V(k, k + kernelSize(index));
}

// The weights lie row by row, so weight (r, c) is at r * k + c.
V kernel2d(int index) {
    const int32_t* k = GAUSSIAN_TBL + gaussian_2d_offset(index);
    return V(k, k + kernelSize(index) * kernelSize(index));
}

int64_t sumOf(const V& v) {
    int64_t s = 0;
    for (int32_t x : v) {
        s += x;
    }
    return s;
}

// The rule, in floating point: normalised Gaussian weights rounded to the scale,
// the tap before the centre taking up what rounding lost.
V ruleKernel1d(int index) {
    const int k = kernelSize(index);
    const double sigma = index / 10.0;
    std::vector<double> g(k);
    double total = 0;
    for (int j = 0; j < k; ++j) {
        g[j] = std::exp(-(j - k / 2) * (j - k / 2) / (2 * sigma * sigma));
        total += g[j];
    }
    V w(k);
    for (int j = 0; j < k; ++j) {
        w[j] = static_cast<int32_t>(std::lround(32768 * g[j] / total));
    }
    // For index 10 the rounded taps are 1785, 8002, 13193, 8002, 1785, which sum to 32767; the
    // missing 1 turns the second tap into 8003. The correction can also be negative: index 12 ends
    // with 7951 before the centre and 7952 after it.
    w[k / 2 - 1] += static_cast<int32_t>(32768 - sumOf(w));
    return w;
}

// Normalises over the whole square and leaves the rounding loss where it falls, unlike the 1-D
// rule. For sigma 1 the total is about 6.169, which gives a centre weight of 16384 / 6.169 = 2656
// and a corner weight of 49.
V ruleKernel2d(int index, double sigma) {
    const int k = kernelSize(index);
    std::vector<double> g;
    double total = 0;
    for (int r = 0; r < k; ++r) {
        for (int c = 0; c < k; ++c) {
            const int d2 = (r - k / 2) * (r - k / 2) + (c - k / 2) * (c - k / 2);
            g.push_back(std::exp(-d2 / (2 * sigma * sigma)));
            total += g.back();
        }
    }
    V w;
    for (double x : g) {
        w.push_back(static_cast<int32_t>(std::lround(16384 * x / total)));
    }
    return w;
}

TEST(ExtractKernels, OneDimensionalGaussiansFollowTheRuleAndSumToOne) {
    // Offset plus length of the last kernel is the end of the table, so this ties the offsets to
    // the kernel sizes.
    EXPECT_EQ(gaussian_1d_offset(20) + kernelSize(20), 85);
    for (int index = 10; index <= 20; ++index) {
        SCOPED_TRACE("index " + std::to_string(index));
        EXPECT_EQ(kernel1d(index), ruleKernel1d(index));
        EXPECT_EQ(sumOf(kernel1d(index)), 32768);
    }
}

// These literals do not depend on the floating-point rule, so they still hold the table in place
// if the rule's code is changed. They also show the lopsided tap before the centre, as in 7104
// against 7102 for index 15.
TEST(ExtractKernels, OneDimensionalGaussiansHoldTheListedTaps) {
    const struct {
        int index;
        V taps;
    } listed[] = {
        {10, {1785, 8003, 13193, 8002, 1785}},
        {11, {2319, 8011, 12109, 8010, 2319}},
        {12, {2806, 7951, 11253, 7952, 2806}},
        {14, {950, 3402, 7313, 9438, 7313, 3402, 950}},
        {15, {1200, 3646, 7104, 8870, 7102, 3646, 1200}},
        {16, {361, 1415, 3757, 6748, 8205, 6749, 3757, 1415, 361}},
        {17, {486, 1632, 3877, 6517, 7746, 6515, 3877, 1632, 486}},
        {18, {622, 1832, 3962, 6295, 7346, 6295, 3962, 1832, 622}},
    };
    for (const auto& c : listed) {
        EXPECT_EQ(kernel1d(c.index), c.taps) << "index " << c.index;
    }
}

// The 2-D weights are rounded one by one, so their sum misses 16384 by at most
// half a unit per weight.
TEST(ExtractKernels, TwoDimensionalGaussiansFollowTheRule) {
    EXPECT_EQ(gaussian_2d_offset(20) + kernelSize(20) * kernelSize(20), 707);
    const int centres[] = {2656, 2237, 1932, 1561, 1359, 1200, 1027, 915, 823, 711, 646};
    for (int index = 10; index <= 20; ++index) {
        SCOPED_TRACE("index " + std::to_string(index));
        const int k = kernelSize(index);
        const V w = kernel2d(index);
        EXPECT_EQ(w[(k / 2) * k + k / 2], centres[index - 10]);
        // Each weight is off by at most 0.5, so 25 weights can miss by 12.5; the integer division
        // makes the limit 12.
        EXPECT_LE(std::llabs(sumOf(w) - 16384), k * k / 2);
        // Only indices up to 18 are compared with the rule weight by weight; 19 and 20 are held to
        // their centre weight, sum and symmetry.
        if (index <= 18) {
            EXPECT_EQ(w, ruleKernel2d(index, index / 10.0));
        }
        for (int r = 0; r < k; ++r) {
            for (int c = 0; c < k; ++c) {
                // Symmetry across the diagonal and from top to bottom together imply symmetry from
                // left to right, so two checks are enough.
                EXPECT_EQ(w[r * k + c], w[c * k + r]);
                EXPECT_EQ(w[r * k + c], w[(k - 1 - r) * k + c]);
            }
        }
    }
    EXPECT_EQ(V(GAUSSIAN_TBL, GAUSSIAN_TBL + 5), (V{49, 218, 359, 218, 49}));
}

// A 16 by 16 matrix holds each of the 256 grey levels once. Black maps to 0 and 255 to 8192, and
// the way back must return the exact byte for every level.
TEST(ExtractKernels, GreyLevelsSurviveTheRoundTripThroughTheFixedPointScale) {
    std::vector<unsigned char> bytes(256);
    for (int g = 0; g < 256; ++g) {
        bytes[g] = static_cast<unsigned char>(g);
    }
    V values(256);
    normalize_to(values.data(), bytes.data(), 256);
    EXPECT_EQ(values[0], 0);
    EXPECT_EQ(values[255], 8192);
    MatrixPtr m = makeMatrix(16, 16, values);
    std::vector<unsigned char> back(256);
    reverse_to(m.get(), back.data());
    EXPECT_EQ(back, bytes);

    unsigned char* rows[16];
    for (int y = 0; y < 16; ++y) {
        rows[y] = bytes.data() + 16 * y;
    }
    // Converting through row pointers must give the same values as the flat call above.
    MatrixPtr converted(convert_to(rows, 16, 16));
    ASSERT_NE(converted, nullptr);
    EXPECT_EQ(cellsOf(converted.get()), values);
}

TEST(ExtractKernels, NormalisingQ14RoundsHalvesAwayFromZero) {
    // In units of 1/16384 these are just under 0.5, 0.5, 1.5 and their negative counterparts;
    // -24577 lies just past -1.5 and so gives -2.
    MatrixPtr m = makeMatrix(6, 1, {8191, 8192, 24576, -8191, -8192, -24577});
    matrix_normaize_2e14(m.get());
    EXPECT_EQ(cellsOf(m.get()), (V{0, 1, 2, 0, -1, -2}));
}

TEST(ExtractKernels, BorderIndexTables) {
    // For length 10 and 5 taps the table lists the sources of positions -2 to 3, then 6 to 11:
    // what the windows centred on the first two and last two cells read. The filler -7 is no valid
    // index, so an entry left unwritten would show.
    V reflect(12, -7);
    build_kernel_idx_v2(10, 5, 1, reflect.data());
    EXPECT_EQ(reflect, (V{1, 0, 0, 1, 2, 3, 6, 7, 8, 9, 9, 8}));
    V replicate(12, 0);
    build_kernel_idx_v2(10, 5, 0, replicate.data());
    EXPECT_EQ(replicate, (V{0, 0, 0, 1, 2, 3, 6, 7, 8, 9, 9, 9}));
}

// Row pass, then column pass, each rounded to Q0 from Q15, sources read through
// `index` at the ends.
template <typename Index>
V separableReference(const g3_matrix* m, const V& k, Index index) {
    const int w = m->width;
    const int h = m->height;
    const int u = static_cast<int>(k.size()) / 2;
    V rows(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int64_t s = 0;
            for (int i = 0; i < static_cast<int>(k.size()); ++i) {
                s += int64_t{m->rows[y][index(x - u + i, w)]} * k[i];
            }
            // The shift rounds halves upward, so -0.5 becomes 0. Rounding here, before the column
            // pass, affects the final values, so the two passes can be neither merged nor swapped.
            rows[y * w + x] = static_cast<int32_t>((s + 16384) >> 15);
        }
    }
    V out(rows.size());
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int64_t s = 0;
            for (int i = 0; i < static_cast<int>(k.size()); ++i) {
                s += int64_t{rows[index(y - u + i, h) * w + x]} * k[i];
            }
            out[y * w + x] = static_cast<int32_t>((s + 16384) >> 15);
        }
    }
    return out;
}

int clampIndex(int i, int n) {
    return i < 0 ? 0 : (i >= n ? n - 1 : i);
}

// Mirrors with the edge cell repeated: for n = 10, -1 gives 0, -2 gives 1 and 10 gives 9. It
// reflects once only, so i must lie between -n and 2n - 1.
int mirrorIndex(int i, int n) {
    return i < 0 ? -1 - i : (i >= n ? 2 * n - 1 - i : i);
}

TEST(ExtractKernels, SeparableGaussianIsRowsThenColumnsWithTheEdgesRepeated) {
    for (const int index : {11, 13, 15, 16, 20, 24}) {
        SCOPED_TRACE("index " + std::to_string(index));
        MatrixPtr m = randomMatrix(120, 31, 0, 8192, static_cast<unsigned>(index));
        // Index 24 has no kernel of its own: the filter is expected to serve it with the kernel of
        // index 20, hence the cap.
        const V want = separableReference(m.get(), kernel1d(std::min(index, 20)), clampIndex);
        // A null second argument means the result replaces the contents of m.
        EXPECT_EQ(gaussian_1D_convolution(m.get(), nullptr, index), 0);
        EXPECT_EQ(m->width, 120);
        EXPECT_EQ(m->height, 31);
        EXPECT_EQ(cellsOf(m.get()), want);
    }
}

TEST(ExtractKernels, ReflectedSeparableConvolutionMirrorsWithTheEdgeRepeated) {
    MatrixPtr m = randomMatrix(13, 9, -8192, 8192, 3);
    const V k = kernel1d(16);
    const V want = separableReference(m.get(), k, mirrorIndex);
    // 9 is the tap count of index 16. The matrix is also 9 rows high, so every row but the middle
    // one needs mirrored sources in the column pass.
    EXPECT_EQ(convolution_symmetric(m.get(), k.data(), 9, 1), 0);
    EXPECT_EQ(cellsOf(m.get()), want);
}

TEST(ExtractKernels, EveryGaussianKeepsAConstantConstant) {
    for (int index = 10; index <= 20; ++index) {
        // With weights summing to 32768, each pass gives (5123 * 32768 + 16384) >> 15 = 5123, and
        // repeated edges add no other value. The matrix is passed as both source and destination.
        MatrixPtr m = makeMatrix(23, 19, V(23 * 19, 5123));
        EXPECT_EQ(gaussian_1D_convolution(m.get(), m.get(), index), 0);
        EXPECT_EQ(cellsOf(m.get()), V(23 * 19, 5123)) << "index " << index;
    }
}

// The width of 6 is the limit: the kernel of index 13 is longer than a row, while index 9 lies
// below the first table entry. A refused call must leave the matrix as it was.
TEST(ExtractKernels, SeparableGaussianRefusesWhatItCannotServe) {
    MatrixPtr small = randomMatrix(6, 20, 0, 8192, 1);
    const V before = cellsOf(small.get());
    EXPECT_EQ(gaussian_1D_convolution(small.get(), nullptr, 13), G3_ERR_ARGUMENT);
    EXPECT_EQ(gaussian_1D_convolution(small.get(), nullptr, 9), G3_ERR_ARGUMENT);
    EXPECT_EQ(cellsOf(small.get()), before);
    EXPECT_EQ(gaussian_1D_convolution(small.get(), nullptr, 10), 0);  // five taps fit
}

TEST(ExtractKernels, BordersReplicateOrReflect) {
    MatrixPtr m = randomMatrix(5, 4, -100, 100, 8);
    for (const int mode : {G3_BORDER_REPLICATE, G3_BORDER_REFLECT_101}) {
        // The border is 3 columns on each side and 2 rows above and below, so 5 by 4 grows to 11
        // by 8.
        MatrixPtr b(matrix_copy_make_border(m.get(), 3, 2, mode));
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(b->width, 11);
        ASSERT_EQ(b->height, 8);
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 11; ++x) {
                int sy = y - 2;
                int sx = x - 3;
                if (mode == G3_BORDER_REPLICATE) {
                    sy = clampIndex(sy, 4);
                    sx = clampIndex(sx, 5);
                } else {
                    // This reflection does not repeat the edge cell: row -1 reads row 1, and row 4
                    // reads 6 - 4 = 2, where 6 is 2 * 4 - 2.
                    sy = sy < 0 ? -sy : (sy >= 4 ? 6 - sy : sy);
                    sx = sx < 0 ? -sx : (sx >= 5 ? 8 - sx : sx);
                }
                EXPECT_EQ(b->rows[y][x], m->rows[sy][sx]) << mode << " " << x << "," << y;
            }
        }
    }
    // Mode 1 gives a matrix of the enlarged size, 7 by 6, filled with zeros and without the source
    // cells.
    MatrixPtr other(matrix_copy_make_border(m.get(), 1, 1, 1));
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(cellsOf(other.get()), V(7 * 6, 0));
    // Reflecting without the edge cell can supply at most width - 1 = 4 columns; a fifth would
    // read column 5 of a matrix that ends at column 4.
    EXPECT_EQ(matrix_copy_make_border(m.get(), 5, 1, G3_BORDER_REFLECT_101), nullptr);
}

// The kernel's window centred on every pixel (in the inner mode only where it
// fits), edges replicated or mirrored, Q14 rounded half away from zero.
V convolutionReference(const g3_matrix* m, const g3_matrix* k, int mode) {
    const int hx = k->width / 2;
    const int hy = k->height / 2;
    V out(static_cast<size_t>(m->width) * m->height, kSentinelCell);
    for (int y = 0; y < m->height; ++y) {
        for (int x = 0; x < m->width; ++x) {
            const bool inner = y >= hy && y < m->height - hy && x >= hx && x < m->width - hx;
            if (mode == G3_BORDER_INNER && !inner) {
                // Cells the kernel does not fully cover keep the sentinel, which tells callers
                // that no result is expected there.
                continue;
            }
            int64_t s = 0;
            for (int i = 0; i < k->height; ++i) {
                for (int j = 0; j < k->width; ++j) {
                    int sy = y - hy + i;
                    int sx = x - hx + j;
                    if (mode == G3_BORDER_REFLECT_101) {
                        sy = sy < 0 ? -sy : (sy >= m->height ? 2 * m->height - 2 - sy : sy);
                        sx = sx < 0 ? -sx : (sx >= m->width ? 2 * m->width - 2 - sx : sx);
                    } else {
                        sy = clampIndex(sy, m->height);
                        sx = clampIndex(sx, m->width);
                    }
                    // The kernel is applied as stored, without flipping it, which matters for the
                    // asymmetric random kernels used below.
                    s += int64_t{m->rows[sy][sx]} * k->rows[i][j];
                }
            }
            out[y * m->width + x] =
                static_cast<int32_t>(s >= 1 ? (s + 8192) >> 14 : (s - 8192) / 16384);
        }
    }
    return out;
}

TEST(ExtractKernels, TwoDimensionalConvolutionInEveryMode) {
    // Five columns by three rows, so a filter that swaps the two reaches gives wrong cells.
    // Results stay within 15 * 8192 * 9000 / 16384 = 67500, far below the sentinel, so no real
    // result is mistaken for it.
    MatrixPtr kernel = randomMatrix(5, 3, -9000, 9000, 21);
    for (const int mode : {G3_BORDER_REPLICATE, G3_BORDER_REFLECT_101, G3_BORDER_INNER}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        MatrixPtr m = randomMatrix(17, 11, -8192, 8192, 5);
        const V want = convolutionReference(m.get(), kernel.get(), mode);
        MatrixPtr dst = makeMatrix(17, 11, V(17 * 11, kSentinelCell));
        ASSERT_EQ(matrix_convolution_2e14(m.get(), kernel.get(), dst.get(), mode), 0);
        EXPECT_EQ(cellsOf(dst.get()), want);
        // In place gives the same.
        ASSERT_EQ(matrix_convolution_2e14(m.get(), kernel.get(), m.get(), mode), 0);
        const V inPlace = cellsOf(m.get());
        for (size_t i = 0; i < want.size(); ++i) {
            // In the inner mode the border cells now hold source values instead of the sentinel,
            // so only the computed cells are compared.
            if (want[i] != kSentinelCell) {
                EXPECT_EQ(inPlace[i], want[i]) << i;
            }
        }
    }
}

TEST(ExtractKernels, TwoDimensionalGaussianUsesItsTableKernel) {
    MatrixPtr m = randomMatrix(19, 14, 0, 8192, 9);
    const int k = kernelSize(15);
    MatrixPtr kernel = makeMatrix(k, k, kernel2d(15));
    const V want = convolutionReference(m.get(), kernel.get(), G3_BORDER_REPLICATE);
    EXPECT_EQ(gaussian_2D_convolution(m.get(), m.get(), 15), 0);
    EXPECT_EQ(cellsOf(m.get()), want);
    // Index 21 is refused here, whereas the separable filter takes indices above 20 and uses its
    // last kernel.
    EXPECT_EQ(gaussian_2D_convolution(m.get(), m.get(), 21), G3_ERR_ARGUMENT);
}

// On a ramp rising by `slope` a column, the x derivative at every inner pixel is
// the slope whatever the spacing: the difference over 2b pixels times the
// smoothing taps, which sum to about 1/(2b).
TEST(ExtractKernels, ScaledScharrGivesTheXDerivativeAtEveryScale) {
    const int slope = 40;
    for (int b = 1; b <= 7; ++b) {
        SCOPED_TRACE("scale " + std::to_string(b));
        MatrixPtr ramp = makeMatrix(30, 20);
        for (int y = 0; y < 20; ++y) {
            for (int x = 0; x < 30; ++x) {
                // The 7 * y term cancels in a difference along x, so any of it in the result means
                // the axes are mixed up.
                ramp->rows[y][x] = slope * x + 7 * y;
            }
        }
        MatrixPtr dx = makeMatrix(30, 20);
        ASSERT_EQ(compute_scharr_derivatives(ramp.get(), dx.get(), 1, 0, b), 0);
        // Two outer taps and a centre tap, each divided by b with rounding. For b = 3 they are
        // 512, 1707 and 512, together 2731, close to 16384 / 6; the derivative is then (240 * 2731
        // + 8192) >> 14 = 40.
        const int64_t taps = 2 * ((b / 2 + 1536) / b) + (b / 2 + 5120) / b;
        const int32_t want = static_cast<int32_t>((2 * b * slope * taps + 8192) >> 14);
        // Guards the formula itself: rounding the taps may move the expected value by at most a
        // tenth of the slope.
        EXPECT_NEAR(want, slope, slope / 10);
        // Within b cells of an edge the mirrored samples break the ramp, so only the inner cells
        // equal the slope.
        for (int y = b; y < 20 - b; ++y) {
            for (int x = b; x < 30 - b; ++x) {
                ASSERT_EQ(dx->rows[y][x], want) << x << "," << y;
            }
        }
        // The same through the general convolution with mirrored borders.
        MatrixPtr random = randomMatrix(16, 12, 0, 8192, static_cast<unsigned>(b));
        MatrixPtr rowKernel = makeMatrix(2 * b + 1, 1);
        // Weights of -1 and +1 on the 1/16384 scale make the row pass an exact difference of cells
        // 2b apart, so rounding enters only in the column pass.
        rowKernel->rows[0][0] = -16384;
        rowKernel->rows[0][2 * b] = 16384;
        MatrixPtr columnKernel = makeMatrix(1, 2 * b + 1);
        // The three smoothing taps sit b rows apart, so the filter widens with the scale without
        // gaining taps.
        columnKernel->rows[0][0] = columnKernel->rows[2 * b][0] = (b / 2 + 1536) / b;
        columnKernel->rows[b][0] = (b / 2 + 5120) / b;
        MatrixPtr first = makeMatrix(
            16, 12, convolutionReference(random.get(), rowKernel.get(), G3_BORDER_REFLECT_101));
        const V want2 =
            convolutionReference(first.get(), columnKernel.get(), G3_BORDER_REFLECT_101);
        MatrixPtr out = makeMatrix(16, 12);
        ASSERT_EQ(compute_scharr_derivatives(random.get(), out.get(), 1, 0, b), 0);
        EXPECT_EQ(cellsOf(out.get()), want2);
    }
    MatrixPtr m = makeMatrix(9, 9);
    // Scales 1 to 7 are served; 0 and 8 are the nearest values outside and must be refused.
    EXPECT_EQ(compute_scharr_derivatives(m.get(), m.get(), 1, 0, 0), G3_ERR_ARGUMENT);
    EXPECT_EQ(compute_scharr_derivatives(m.get(), m.get(), 1, 0, 8), G3_ERR_ARGUMENT);
}

}  // namespace
