/*
 * Checks the test for ridges crossing a block, from the contrast of a single window of samples up
 * to whole rows and columns. Striped images with a known contrast of 180 are drawn first and then
 * partly flattened or shifted against the block, so that each expected 0 or 1 turns on one rule:
 * the contrast limit, the fit of the lines or the number of lines that must pass.
 */
#include <gtest/gtest.h>

#include <vector>

#include "algorithm/id/idsys.h"
#include "unit/algorithm/id_test_util.h"

using namespace idsys;

namespace {

struct WindowCase {
    std::vector<unsigned char> samples;
    int contrast;
    int lo;
    int hi;
};

TEST(IdRidgeCheck, WindowContrast) {
    // The contrast is hi - lo, but 0 when the extremes lie 1 or 7 places apart. In a window of 8,
    // places 0 and 7 are neighbours if the window is read as a ring. The extremes themselves are
    // still reported.
    const WindowCase cases[] = {
        {{10, 10, 200, 10, 10, 10, 10, 10}, 190, 10, 200},  // extremes at 0 and 2
        {{200, 10, 10, 10, 10, 10, 10, 10}, 0, 10, 200},    // 1 apart
        {{10, 20, 20, 20, 20, 20, 20, 200}, 0, 10, 200},    // 7 apart
        {{90, 10, 10, 10, 150, 10, 10, 5}, 145, 5, 150},    // the last strict low counts
        {{10, 200, 10, 10, 10, 10, 10, 10}, 0, 10, 200},    // equal lows do not move it
        {{50, 50, 50, 50, 50, 50, 50, 50}, 0, 50, 50},
    };
    for (const WindowCase& c : cases) {
        unsigned char lo = 0;
        unsigned char hi = 0;
        EXPECT_EQ(IDFindMinMaxInWindow(c.samples.data(), 8, &lo, &hi, 1), c.contrast);
        EXPECT_EQ(lo, c.lo);
        EXPECT_EQ(hi, c.hi);
    }
    // Samples a step apart; none at all gives 255 and 0.
    const unsigned char spaced[] = {10, 0, 0, 50, 0, 0, 90, 0, 0};
    unsigned char lo = 0;
    unsigned char hi = 0;
    // Reads 10, 50 and 90; a zero taken from between them would make the low end 0.
    EXPECT_EQ(IDFindMinMaxInWindow(spaced, 3, &lo, &hi, 3), 80);
    EXPECT_EQ(IDFindMinMaxInWindow(spaced, 0, &lo, &hi, 1), 0);
    EXPECT_EQ(lo, 255);
    EXPECT_EQ(hi, 0);
}

// Columns alternate four bright and four dark pixels, so every row crosses
// ridges of contrast 180 and no column does.
void ridgeStripes(const TestImage& img, bool vertical) {
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            img.at(x, y) = ((vertical ? x : y) / 4) % 2 == 0 ? 200 : 20;
        }
    }
}

TEST(IdRidgeCheck, RowsAndColumns) {
    TestImage img(64, 40);
    ridgeStripes(img, true);
    // The contrast must be above the limit: 180 passes 179 but not 180.
    EXPECT_EQ(IDCheckRowRidge(img.data(), 64, 40, 20, 5, 179), 1);
    EXPECT_EQ(IDCheckRowRidge(img.data(), 64, 40, 20, 5, 180), 0);
    EXPECT_EQ(IDCheckColumnRidge(img.data(), 64, 40, 20, 5, 100), 0);
    TestImage turned(40, 64);
    ridgeStripes(turned, false);
    EXPECT_EQ(IDCheckColumnRidge(turned.data(), 40, 64, 20, 5, 179), 1);
    EXPECT_EQ(IDCheckRowRidge(turned.data(), 40, 64, 20, 5, 100), 0);
}

TEST(IdRidgeCheck, LinesMustFitTheBlock) {
    TestImage img(64, 40);
    ridgeStripes(img, true);
    // Five lines around row 1 would start at row -1. Row 2 covers 0..4 and row 37 covers 35..39,
    // the first and last that fit.
    EXPECT_EQ(IDCheckRowRidge(img.data(), 64, 40, 1, 5, 100), 0);
    EXPECT_EQ(IDCheckRowRidge(img.data(), 64, 40, 2, 5, 100), 1);
    EXPECT_EQ(IDCheckRowRidge(img.data(), 64, 40, 37, 5, 100), 1);
    EXPECT_EQ(IDCheckRowRidge(img.data(), 64, 40, 38, 5, 100), 0);
    EXPECT_EQ(IDCheckColumnRidge(img.data(), 64, 40, 62, 5, 100), 0);
}

TEST(IdRidgeCheck, HalfTheLinesSuffice) {
    TestImage img(64, 40);
    ridgeStripes(img, true);
    // Of the five rows 18..22 only 18 and 19 keep their stripes.
    img.fill(0, 64, 20, 23, 90);
    // Half of five rounds down to two, so rows 18 and 19 are enough; with row 19 flattened too,
    // one is not.
    EXPECT_EQ(IDCheckRowRidge(img.data(), 64, 40, 20, 5, 100), 1);
    img.fill(0, 64, 19, 20, 90);
    EXPECT_EQ(IDCheckRowRidge(img.data(), 64, 40, 20, 5, 100), 0);
}

TEST(IdRidgeCheck, ShortLinesCrossNothing) {
    TestImage img(10, 20);
    ridgeStripes(img, true);
    // Half of one line rounds down to 0, which is met without a crossing. Three lines need one,
    // and rows of 10 pixels give none even at limit 0.
    EXPECT_EQ(IDCheckRowRidge(img.data(), 10, 20, 10, 1, 0), 1);
    EXPECT_EQ(IDCheckRowRidge(img.data(), 10, 20, 10, 3, 0), 0);
}

}  // namespace
