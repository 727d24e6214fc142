/*
 * Checks the repair of marked bad pixels, the removal of column offsets, and two ways of scoring
 * finger coverage, one by counting ridged blocks and one by a small network. The repair works on
 * an image and a map of the same size, and both can change: the pixel gets a new level and its map
 * entry a new state. The tests therefore compare both buffers with copies taken before the call.
 * Buffers returned by the column and block helpers belong to the caller, who frees them with
 * KSFree.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "algorithm/id/id_image_type.h"
#include "algorithm/id/id_pixel_fix.h"
#include "algorithm/platform/KernelSysLib.h"
#include "unit/algorithm/id_test_util.h"
#include "unit/algorithm/ml_test_util.h"

namespace {

using namespace idsys;

using Bytes = std::vector<unsigned char>;

TEST(IdBadPixelFix, PixelWithNoCleanSurroundingIsLeftAndCounted) {
    constexpr int n = 10;
    TestImage img(n, n);
    img.randomise(3);
    const Bytes before = img.pixels();
    // An entry of 4 rules a pixel out as a source without asking for its repair, while 1 asks for
    // repair. With 4 all around, there is nothing to fill the centre from.
    Bytes map(n * n, 4);  // bad everywhere, but only one pixel to repair
    map[5 * n + 5] = 1;
    const Bytes mapBefore = map;
    for (const int passes : {1, 3}) {
        // The result is the number of pixels still unrepaired at the end, not a sum over the
        // passes, so three passes also give 1.
        EXPECT_EQ(IPbadpointfix(img.data(), n, n, map.data(), passes), 1) << passes;
        EXPECT_EQ(img.pixels(), before);
        EXPECT_EQ(map, mapBefore);
    }
}

TEST(IdBadPixelFix, MapWithoutPixelsToRepairChangesNothing) {
    constexpr int n = 12;
    TestImage img(n, n);
    img.randomise(4);
    const Bytes before = img.pixels();
    Bytes map(n * n, 0);
    map[7] = 2;  // repaired earlier
    map[30] = 6;
    const Bytes mapBefore = map;
    EXPECT_EQ(IPbadpointfix(img.data(), n, n, map.data(), 3), 0);
    EXPECT_EQ(img.pixels(), before);
    EXPECT_EQ(map, mapBefore);
}

// Ridges along the columns: a bad pixel takes the level of its column again.
TEST(IdBadPixelFix, BadPixelOnStraightRidgesIsRepairedAlongThem) {
    constexpr int n = 40;
    TestImage img(n, n);
    drawStripes(img, 0.0, 8.0, 60);
    const unsigned char truth = img.at(20, 20);
    // The planted value is at least 123 away from truth, so a pixel left alone cannot meet the
    // limit of 2.
    img.at(20, 20) = static_cast<unsigned char>(truth < 128 ? 250 : 5);
    Bytes map(n * n, 0);
    map[20 * n + 20] = 1;
    EXPECT_EQ(IPbadpointfix(img.data(), n, n, map.data(), 1), 0);
    EXPECT_EQ(map[20 * n + 20], kIdBadPointRepaired);
    EXPECT_LE(std::abs(img.at(20, 20) - truth), 2);
}

TEST(IdBadPixelFix, BadArgumentsAndNoPasses) {
    TestImage img(8, 8, 9);
    Bytes map(64, 1);
    EXPECT_EQ(IPbadpointfix(nullptr, 8, 8, map.data(), 1), -1);
    EXPECT_EQ(IPbadpointfix(img.data(), 8, 8, nullptr, 1), -1);
    EXPECT_EQ(IPbadpointfix(img.data(), 8, 8, map.data(), -1), -1);
    // Zero passes or an empty image return 0 although the map still asks for repairs, so 0 alone
    // does not prove that anything was repaired.
    EXPECT_EQ(IPbadpointfix(img.data(), 8, 8, map.data(), 0), 0);
    EXPECT_EQ(IPbadpointfix(img.data(), 0, 8, map.data(), 2), 0);
    EXPECT_EQ(map, Bytes(64, 1));
    EXPECT_EQ(img.count(9), 64);
}

TEST(IdColumns, MeansTruncate) {
    const Bytes img{1, 200, 2, 201};  // two columns, two rows
    unsigned char* means = count_mean_clumn(img.data(), 2, 2);
    ASSERT_NE(means, nullptr);
    // (1 + 2) / 2 is 1.5 and gives 1; (200 + 201) / 2 is 200.5 and gives 200.
    EXPECT_EQ(means[0], 1);
    EXPECT_EQ(means[1], 200);
    KSFree(means);
    EXPECT_EQ(count_mean_clumn(img.data(), 2, 0), nullptr);
}

TEST(IdColumns, UniformColumnsBecomeZero) {
    TestImage img(30, 6);
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 30; ++x) {
            // Each column equals its own mean, so all differences are 0. The largest level, 29 * 8
            // = 232, still fits a byte.
            img.at(x, y) = static_cast<unsigned char>(x * 8);
        }
    }
    IPremove_vertical_line_byte(img.data(), 30, 6);
    EXPECT_EQ(img.count(0), 30 * 6);
}

// Column means 170 and 85; differences -170..170 shifted by 170, the largest
// (340) wrapping to 84.
TEST(IdColumns, DifferencesShiftToZeroAndWrap) {
    Bytes img{0, 0, 255, 0, 255, 255};
    IPremove_vertical_line_byte(img.data(), 2, 3);
    // Column 0 differs from its mean by -170, 85, 85 and column 1 by -85, -85, 170. Adding 170
    // gives 0, 255, 255 and 85, 85, 340, and a byte keeps 340 - 256 = 84.
    EXPECT_EQ(img, (Bytes{0, 85, 255, 85, 255, 84}));
    Bytes untouched{1, 2, 3};
    IPremove_vertical_line_byte(untouched.data(), 3, 0);
    EXPECT_EQ(untouched, (Bytes{1, 2, 3}));
}

TEST(IdVdm, SampleBlockReadsTheWindow) {
    TestImage img(20, 20);
    img.randomise(5);
    // Column 3 and row 2 differ so that swapped coordinates would show. The 16 x 16 window ends at
    // column 18 and row 17, inside the image.
    int32_t* block = sample_block(img.data(), 20, 20, 3, 2);
    ASSERT_NE(block, nullptr);
    for (int r = 0; r < 16; ++r) {
        for (int c = 0; c < 16; ++c) {
            ASSERT_EQ(block[r * 16 + c], img.at(3 + c, 2 + r)) << r << "," << c;
        }
    }
    KSFree(block);
}

int blockCoverage(const TestImage& img) {
    return IP613_check_vdm_coverage(img.data(), img.width(), img.height(), 10, 10);
}

TEST(IdVdm, RidgedImageCountsEveryVisitedBlockOfTheGrid) {
    struct Case {
        int width, height, percent;
    };
    // 120 x 25: 11 blocks visited of 11 positions; 120 x 46: 33 of 44.
    for (const Case c : {Case{120, 25, 100}, Case{120, 46, 75}}) {
        TestImage ridged(c.width, c.height);
        drawStripes(ridged, 30.0, 8.0, 60);
        EXPECT_EQ(blockCoverage(ridged), c.percent) << c.height;
    }
}

TEST(IdVdm, FlatImagesAreNotFinger) {
    TestImage empty(120, 25);
    empty.randomise(6, 238, 242);
    EXPECT_EQ(blockCoverage(empty), 0);
    // Darkness alone earns no coverage here, unlike in the detectors based on a threshold.
    const TestImage dark(120, 25, 20);
    EXPECT_EQ(blockCoverage(dark), 0);
}

TEST(IdVdm, ImagesTooSmallForABlockStepVisitNone) {
    // 17 rows or 18 columns are more than one block of 16 and still give 0, while the 25 rows used
    // above are enough.
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{
             {120, 16}, {120, 17}, {16, 25}, {18, 25}, {15, 25}, {120, 3}}) {
        TestImage ridged(w, h);
        drawStripes(ridged, 30.0, 8.0, 60);
        EXPECT_EQ(blockCoverage(ridged), 0) << w << "x" << h;
    }
    TestImage ridged(120, 25);
    drawStripes(ridged, 30.0, 8.0, 60);
    EXPECT_EQ(IP613_check_vdm_coverage(ridged.data(), 120, 25, 0, 10), 0);
}

constexpr size_t kDU528Table = 1777;

TEST(IdVdm, DU528NetworkScoreIsClampedToPercent) {
    const TestImage img(120, 25, 90);
    struct Case {
        int32_t output;
        unsigned int percent;
    };
    for (const Case c :
         {Case{-5, 0}, Case{0, 0}, Case{555, 55}, Case{1000, 100}, Case{1234, 100}}) {
        // The table sets the network's output to the value of the case. The output is in tenths of
        // a percent, so 555 gives 55, and negative values must be clamped because coverage is
        // unsigned.
        const std::vector<int32_t> table = outputsOnly(kDU528Table, {c.output});
        unsigned int coverage = 77;
        EXPECT_EQ(IPml_vdm_DU528(img.data(), 120, 25, viewOf(table), &coverage), 0);
        EXPECT_EQ(coverage, c.percent) << c.output;
    }
}

// Each call breaks a single condition and keeps the rest valid, so no other check can stand in for
// the one being tested.
TEST(IdVdm, DU528RefusesOtherSizesAndBadTables) {
    const TestImage img(120, 25, 90);
    const std::vector<int32_t> table = outputsOnly(kDU528Table, {500});
    unsigned int coverage = 77;
    EXPECT_EQ(IPml_vdm_DU528(img.data(), 120, 24, viewOf(table), &coverage), ID_ERR_TEST_FAILED);
    EXPECT_EQ(IPml_vdm_DU528(img.data(), 119, 25, viewOf(table), &coverage), ID_ERR_TEST_FAILED);
    EXPECT_EQ(IPml_vdm_DU528(nullptr, 120, 25, viewOf(table), &coverage), ID_ERR_TEST_FAILED);
    EXPECT_EQ(IPml_vdm_DU528(img.data(), 120, 25, dl_weights{nullptr, kDU528Table}, &coverage),
              ID_ERR_TEST_FAILED);
    EXPECT_EQ(IPml_vdm_DU528(img.data(), 120, 25, viewOf(table), nullptr), ID_ERR_TEST_FAILED);
    EXPECT_EQ(
        IPml_vdm_DU528(img.data(), 120, 25, dl_weights{table.data(), kDU528Table - 1}, &coverage),
        ID_ERR_TEST_FAILED);
    EXPECT_EQ(coverage, 77u);
}

}  // namespace
