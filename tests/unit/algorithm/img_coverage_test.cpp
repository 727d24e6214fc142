#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "algorithm/image/img_util.h"
#include "algorithm/platform/KernelSysLib.h"
#include "algorithm/platform/g3_result.h"
#include "tests/unit/algorithm/img_test_util.h"

namespace {

using namespace img_util;

// Vertical 0/255 stripes of period four (columns 2 and 3 of each period dark)
// inside [x0, x1) x [y0, y1): a strongly oriented ridge texture. Every 12-pixel
// block of them holds six dark columns, a block mean of 127.
void paintRidges(const TestImage& img, int x0, int x1, int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            img.at(x, y) = x % 4 >= 2 ? 0 : 255;
        }
    }
}

TEST(ImgCoverage, UniformWhiteImageIsAllBackground) {
    TestImage img(40, 30, 255);
    TestImage mask(40, 30, 7);
    int coverage = -1;
    ASSERT_EQ(count_percentage(img.rows(), 40, 30, mask.rows(), &coverage), G3_OK);
    EXPECT_EQ(coverage, 0);
    EXPECT_EQ(mask.count(255), 40 * 30);
}

TEST(ImgCoverage, RidgedImageIsCoveredWhereItsSmoothedGreyStaysBelowTheLevel) {
    const int w = 50;
    const int h = 40;
    TestImage img(w, h, 255);
    paintRidges(img, 0, 24, 0, h);
    TestImage mask(w, h);
    int coverage = -1;
    ASSERT_EQ(count_percentage(img.rows(), w, h, mask.rows(), &coverage), G3_OK);
    // The ridged blocks have mean grey 127, so the level is 127 + 64 = 191.
    int background = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int m = windowMean(w, h, x, y, 12, [&](int a, int b) { return img.at(a, b); });
            ASSERT_EQ(mask.at(x, y), m >= 191 ? 255 : 0) << x << "," << y;
            background += m >= 191;
        }
    }
    EXPECT_EQ(coverage, (w * h - background) * 128 / (w * h));
    EXPECT_GT(coverage, 40);
}

// A dark image with ridges from column 14 on in rows 1 to 12: only the block
// whose corner is (13, 1) sees them. It is sampled on 26 x 26 (four blocks), not on
// 25 x 25 (one block at (1, 1)), which then has no textured block.
TEST(ImgCoverage, BlockGridSamplesOneBlockUpTo25PixelsAndFourOn26) {
    struct Case {
        int size;
        bool covered;
    };
    for (const Case c : {Case{25, false}, Case{26, true}}) {
        SCOPED_TRACE(c.size);
        TestImage img(c.size, c.size, 0);
        paintRidges(img, 14, 25, 1, 13);
        TestImage mask(c.size, c.size);
        int coverage = -1;
        ASSERT_EQ(count_percentage(img.rows(), c.size, c.size, mask.rows(), &coverage), G3_OK);
        EXPECT_EQ(coverage > 0, c.covered);
    }
    // On 14 x 14 the single block at (1, 1) sees ridges on white.
    TestImage small(14, 14, 255);
    paintRidges(small, 1, 13, 1, 13);
    TestImage mask(14, 14);
    int coverage = -1;
    ASSERT_EQ(count_percentage(small.rows(), 14, 14, mask.rows(), &coverage), G3_OK);
    EXPECT_EQ(coverage, 128);
    // Below 14 there is no block at all: no coverage, no division by an empty count.
    ASSERT_EQ(count_percentage(small.rows(), 13, 13, mask.rows(), &coverage), G3_OK);
    EXPECT_EQ(coverage, 0);
}

// The energy bar follows the grey variance V as 66 V + 2617 but never leaves
// 4900..7056: smooth stripes of amplitude a have a block energy near 20 a^2, below
// 66 V = 33 a^2 yet above the upper end of the bar from a = 19, so they count as
// finger only through the clamp.
TEST(ImgCoverage, TheEnergyBarStopsAtItsUpperEnd) {
    struct Case {
        int amplitude;
        int coverage;
    };
    const Case cases[] = {{10, 0}, {25, 128}, {40, 128}, {60, 128}};
    const int w = 60;
    const int h = 48;
    for (const Case& c : cases) {
        TestImage img(w, h);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                img.at(x, y) = static_cast<unsigned char>(
                    std::lround(128 + c.amplitude * std::sin(2 * M_PI * x / 12)));
            }
        }
        TestImage mask(w, h);
        int coverage = -1;
        ASSERT_EQ(count_percentage(img.rows(), w, h, mask.rows(), &coverage), G3_OK);
        EXPECT_EQ(coverage, c.coverage) << c.amplitude;
    }
}

TEST(ImgCoverage, VariationsIsThePopulationVariance) {
    TestImage img(4, 1, std::vector<unsigned char>{0, 0, 255, 255});
    EXPECT_EQ(variations(img.rows(), 4, 1), 16256);  // mean 127, squares 4 x 127.5^2 - 1
    TestImage flat(9, 9, 33);
    EXPECT_EQ(variations(flat.rows(), 9, 9), 0);
}

TEST(ImgCoverage, PartialMaskMarksBrightFlatAreasOnly) {
    TestImage img(30, 20, 200);
    paintRidges(img, 0, 12, 0, 20);
    img.fill(28, 30, 18, 20, 0);
    TestImage mask(30, 20, 0);
    mask.at(0, 0) = 9;  // set pixels that do not qualify stay as they were
    ASSERT_EQ(get_partial_mask(mask.rows(), img.rows(), 30, 20, 4, 128, 14), G3_OK);
    EXPECT_EQ(mask.at(0, 0), 9);
    EXPECT_EQ(mask.at(5, 10), 0);
    EXPECT_EQ(mask.at(24, 5), 255);
    EXPECT_EQ(mask.at(29, 19), 0);  // the dark corner raises the deviation around it
}

// A bright image of 200 with a dark flat patch of 60 on whole cells, so that no
// cell is textured: windows wholly bright are background by the bright clause,
// windows wholly dark fail it and the mode decides, mixed windows are finger.
TEST(ImgCoverageBsd, ModesAndTheBrightClause) {
    const int w = 30;
    const int h = 24;
    TestImage img(w, h, 200);
    img.fill(6, 18, 6, 18, 60);
    // A pixel's window starts two before it, clamped so that it stays inside.
    const auto touchesPatch = [&](int x, int y) {
        const int left = std::min(std::max(x - 2, 0), w - 6);
        const int top = std::min(std::max(y - 2, 0), h - 6);
        return left + 5 >= 6 && left < 18 && top + 5 >= 6 && top < 18;
    };
    const auto insidePatch = [&](int x, int y) {
        const int left = std::min(std::max(x - 2, 0), w - 6);
        const int top = std::min(std::max(y - 2, 0), h - 6);
        return left >= 6 && left + 5 < 18 && top >= 6 && top + 5 < 18;
    };
    struct Case {
        int mode;
        bool darkIsBackground;
    };
    for (const Case c : {Case{1, false}, Case{2, true}, Case{0, true}}) {
        SCOPED_TRACE(c.mode);
        TestImage mask(w, h, 3);
        int coverage = -1;
        ASSERT_EQ(
            count_percentage_bsd_opt2(img.rows(), w, h, mask.rows(), c.mode, 128, 1, &coverage),
            G3_OK);
        int background = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const bool want = !touchesPatch(x, y) || (insidePatch(x, y) && c.darkIsBackground);
                ASSERT_EQ(mask.at(x, y), want ? 255 : 0) << x << "," << y;
                background += want;
            }
        }
        EXPECT_EQ(coverage, (w * h - background) * 128 / (w * h));
    }
}

TEST(ImgCoverageBsd, UniformImageIsBackgroundAndTinyImagesAreRefused) {
    TestImage img(20, 12, 90);
    int coverage = -1;
    ASSERT_EQ(count_percentage_bsd(img.rows(), 20, 12, nullptr, &coverage), G3_OK);
    EXPECT_EQ(coverage, 0);
    coverage = -1;
    count_percentage_bsd_opt(img.rows(), 20, 12, nullptr, 1, 128, &coverage);
    EXPECT_EQ(coverage, 0);
    coverage = -1;
    EXPECT_EQ(count_percentage_bsd(img.rows(), 5, 12, nullptr, &coverage), G3_ERR_ARGUMENT);
    EXPECT_EQ(coverage, 0);
}

TEST(ImgCoverageBsd, StddevMapLeavesTheLastCellsOfAMultipleOfSixEmpty) {
    // Every cell of the grid holds one pixel of 60 among 0s: mean 1, variance
    // ((60 - 1)^2 + 35) / 36 = 97.
    TestImage img(96, 96, 0);
    for (int y = 0; y < 96; y += 6) {
        for (int x = 0; x < 96; x += 6) {
            img.at(x, y) = 60;
        }
    }
    int global = -1;
    int mw = 0;
    int mh = 0;
    unsigned char* map = count_stddev_map(img.data(), 96, 96, &global, &mw, &mh);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(mw, 16);
    EXPECT_EQ(mh, 16);
    const std::vector<unsigned char> entries(map, map + 256);
    EXPECT_EQ(std::count(entries.begin(), entries.begin() + 225, 97), 225);
    EXPECT_EQ(std::count(entries.begin() + 225, entries.end(), 0), 31);
    EXPECT_EQ(global, 97);
    KSFree(map);

    // Twelve rows: one row of cells (top 0); 13 rows: two.
    TestImage twelve(18, 13, 0);
    for (int x = 0; x < 18; x += 6) {
        twelve.at(x, 0) = 60;
        twelve.at(x, 6) = 60;
    }
    map = count_stddev_map(twelve.data(), 18, 12, nullptr, &mw, &mh);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(std::vector<unsigned char>(map, map + 6),
              (std::vector<unsigned char>{97, 97, 0, 0, 0, 0}));
    KSFree(map);
    map = count_stddev_map(twelve.data(), 18, 13, nullptr, &mw, &mh);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(std::vector<unsigned char>(map, map + 6),
              (std::vector<unsigned char>{97, 97, 97, 97, 0, 0}));
    KSFree(map);
}

TEST(ImgCoverageBsd, SquaresStopShortOfTheLastColumnAndRow) {
    std::vector<unsigned char> mask(12 * 12, 0);
    mark_square(mask.data(), 12, 12, 6, 0, 6, 255);  // reaches the last column
    EXPECT_EQ(std::count(mask.begin(), mask.end(), 255), 0);
    mark_square(mask.data(), 12, 12, 5, 5, 6, 255);
    EXPECT_EQ(std::count(mask.begin(), mask.end(), 255), 36);
    EXPECT_EQ(mask[5 * 12 + 5], 255);
    EXPECT_EQ(mask[10 * 12 + 10], 255);
    EXPECT_EQ(mask[11 * 12 + 11], 0);

    std::vector<unsigned char> painted(13 * 13, 1);
    const unsigned char map[4] = {10, 20, 30, 40};
    draw_map_mask(painted.data(), 13, 13, map, 3, 2);  // wrong map size: nothing
    EXPECT_EQ(std::count(painted.begin(), painted.end(), 1), 169);
    draw_map_mask(painted.data(), 13, 13, map, 2, 2);
    EXPECT_EQ(painted[0], 10);
    EXPECT_EQ(painted[5 * 13 + 6], 20);
    EXPECT_EQ(painted[6 * 13 + 0], 30);
    EXPECT_EQ(painted[11 * 13 + 11], 40);
    EXPECT_EQ(painted[12 * 13 + 12], 1);
}

TEST(ImgCoverageBsd, VdmScoreOfAFlatImageIsZeroAndItPaintsTheMask) {
    std::vector<unsigned char> img(30 * 24, 70);
    std::vector<unsigned char> mask(30 * 24, 9);
    int score = -1;
    ASSERT_EQ(check_vdm_sbsd(img.data(), 30, 24, mask.data(), &score), G3_OK);
    EXPECT_EQ(score, 0);
    EXPECT_EQ(mask[0], 0);
    EXPECT_EQ(mask[29], 9);  // the cells stop short of the last column
    EXPECT_EQ(check_vdm_sbsd(img.data(), 30, 5, mask.data(), &score), G3_ERR_ARGUMENT);
}

}  // namespace
