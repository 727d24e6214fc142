/*
 * Checks image resampling against results worked out independently: exact integer averages,
 * hand-computed weights and a floating-point model. A TestImage supplies seeded random pixels,
 * resample_image returns a row table, and a Resampled wrapper frees it when the test ends, even if
 * an assertion stops it early. The expected values rest on one sampling rule, in which output
 * pixel i reads the source at (i - 0.5) times the step, clamped to the image.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "algorithm/image/img_util.h"
#include "tests/unit/algorithm/img_test_util.h"

namespace {

using img_util::resample_image;

struct Resampled {
    explicit Resampled(unsigned char** rows) : rows(rows) {}
    ~Resampled() { G3FreeImage(rows); }
    unsigned char** rows;
};

TEST(ImgResample, SameSizeAveragesEachPixelWithItsUpperLeftNeighbours) {
    TestImage src(11, 7);
    src.randomise(11);
    Resampled out(resample_image(src.data(), 11, 7, 11, 7));
    ASSERT_NE(out.rows, nullptr);
    const auto s = [&](int x, int y) { return static_cast<int>(src.at(x, y)); };
    // The clamp at 0 leaves a single source pixel for the corner and two for the rest of the first
    // row and column.
    EXPECT_EQ(out.rows[0][0], s(0, 0));
    for (int x = 1; x < 11; ++x) {
        EXPECT_EQ(out.rows[0][x], (s(x - 1, 0) + s(x, 0) + 1) >> 1) << x;
    }
    for (int y = 1; y < 7; ++y) {
        EXPECT_EQ(out.rows[y][0], (s(0, y - 1) + s(0, y) + 1) >> 1) << y;
        for (int x = 1; x < 11; ++x) {
            // Half a step back lies midway between four pixels, so each weighs a quarter; adding 2
            // before the shift rounds halves up.
            const int want = (s(x - 1, y - 1) + s(x, y - 1) + s(x - 1, y) + s(x, y) + 2) >> 2;
            ASSERT_EQ(out.rows[y][x], want) << x << "," << y;
        }
    }
}

TEST(ImgResample, DoublingARowOfTwoPixels) {
    const unsigned char src[2] = {40, 200};
    Resampled out(resample_image(src, 2, 1, 4, 1));
    ASSERT_NE(out.rows, nullptr);
    // The step is 2 / 4 = 0.5, so the samples fall at -0.25, 0.25, 0.75 and 1.25. The outer two
    // clamp to 40 and 200; the inner two mix them 3:1 and 1:3, giving 80 and 160.
    const std::vector<unsigned char> want = {40, (768 * 40 + 256 * 200 + 512) >> 10,
                                             (256 * 40 + 768 * 200 + 512) >> 10, 200};
    EXPECT_EQ(std::vector<unsigned char>(out.rows[0], out.rows[0] + 4), want);
}

// A plain bilinear interpolation in floating point at the same sample positions
// (half a step before each source pixel, clamped at the edges) stays within one
// grey level of the fixed-point result.
TEST(ImgResample, EnlargementFollowsFloatingPointBilinear) {
    const int w = 23;
    const int h = 17;
    TestImage src(w, h);
    src.randomise(4);
    const int nw = (w * 1860 + 512) >> 10;
    const int nh = (h * 1920 + 512) >> 10;
    Resampled out(resample_image(src.data(), w, h, nw, nh));
    ASSERT_NE(out.rows, nullptr);
    // The step is cut to whole 1/1024 units first, 23552 / 42 = 560 here; an exact quotient would
    // drift from the fixed-point positions towards the right edge.
    const double sx = static_cast<double>(w * 1024 / nw) / 1024.0;
    const double sy = static_cast<double>(h * 1024 / nh) / 1024.0;
    for (int j = 0; j < nh; ++j) {
        const double y = std::min(std::max((j - 0.5) * sy, 0.0), h - 1.0);
        const int y0 = static_cast<int>(y);
        // On the last row y0 is already h - 1, and without this limit y1 would read past the
        // image.
        const int y1 = std::min(y0 + 1, h - 1);
        for (int i = 0; i < nw; ++i) {
            const double x = std::min(std::max((i - 0.5) * sx, 0.0), w - 1.0);
            const int x0 = static_cast<int>(x);
            const int x1 = std::min(x0 + 1, w - 1);
            const double top = src.at(x0, y0) * (1 - (x - x0)) + src.at(x1, y0) * (x - x0);
            const double bottom = src.at(x0, y1) * (1 - (x - x0)) + src.at(x1, y1) * (x - x0);
            const double want = top * (1 - (y - y0)) + bottom * (y - y0);
            ASSERT_NEAR(out.rows[j][i], want, 1.0) << i << "," << j;
        }
    }
}

TEST(ImgResample, ShrinkingByTwoOrMoreStaysInsideTheSource) {
    TestImage src(40, 30);
    src.randomise(9);
    Resampled half(resample_image(src.data(), 40, 30, 20, 15));
    ASSERT_NE(half.rows, nullptr);
    // The first sample lies before the image, at -1 when halving, and clamps to pixel (0, 0).
    EXPECT_EQ(half.rows[0][0], src.at(0, 0));
    Resampled tiny(resample_image(src.data(), 40, 30, 3, 1));
    ASSERT_NE(tiny.rows, nullptr);
    EXPECT_EQ(tiny.rows[0][0], src.at(0, 0));
}

TEST(ImgResample, RefusesEmptySizes) {
    const unsigned char src[4] = {1, 2, 3, 4};
    EXPECT_EQ(resample_image(src, 2, 2, 0, 2), nullptr);
    EXPECT_EQ(resample_image(src, 2, 2, 2, -1), nullptr);
    EXPECT_EQ(resample_image(src, 0, 2, 2, 2), nullptr);
    EXPECT_EQ(resample_image(nullptr, 2, 2, 2, 2), nullptr);
}

}  // namespace
