#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "algorithm/id/idsys.h"
#include "unit/algorithm/id_test_util.h"

using namespace idsys;

namespace {

// The fill as a plain recursive walk, for small images only.
struct RecursiveFill {
    const TestImage& img;
    std::vector<int>& map;
    int threshold;

    int visit(int x, int y, int label, int* size) const {
        const int w = img.width();
        const int h = img.height();
        int& m = map[y * w + x];
        if (m != 255) {
            return -1;
        }
        if (img.at(x, y) > threshold) {
            m = 254;
            return 0;
        }
        m = label;
        if (++*size > w * h / 4) {
            return -1;
        }
        if (y < h - 1) {
            visit(x, y + 1, label, size);
        }
        if (y > 0) {
            visit(x, y - 1, label, size);
        }
        if (x > 0) {
            visit(x - 1, y, label, size);
        }
        if (x < w - 1) {
            visit(x + 1, y, label, size);
        }
        return 1;
    }
};

struct GroupCount {
    int labels;
    int smallFlag;
    int largest;
};

GroupCount groupOracle(const TestImage& img) {
    std::vector<int> map(static_cast<size_t>(img.size()), 255);
    const RecursiveFill fill{img, map, 128};
    int label = 1;
    int largest = 0;
    int small = 0;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            int size = 0;
            const int r = fill.visit(x, y, label, &size);
            if (r == 1 && label == 254) {
                continue;
            }
            if (size > 6) {
                ++label;
                largest = std::max(largest, size);
                small += size <= 119 ? 1 : 0;
            }
        }
    }
    return {label, 2 * small >= label ? 1 : 0, largest};
}

GroupCount groupsOf(const TestImage& img) {
    GroupCount g{0, -7, -7};
    g.labels =
        IDFindBlackGroupCount(img.rows(), img.width(), img.height(), &g.smallFlag, &g.largest);
    return g;
}

void expectGroups(const GroupCount& got, const GroupCount& want) {
    EXPECT_EQ(got.labels, want.labels);
    EXPECT_EQ(got.smallFlag, want.smallFlag);
    EXPECT_EQ(got.largest, want.largest);
}

TEST(IdDarkRegions, SmallCases) {
    TestImage white(10, 10, 255);
    expectGroups(groupsOf(white), {1, 0, 0});

    TestImage square3(10, 10, 255);
    square3.fill(4, 7, 2, 5, 20);
    expectGroups(groupsOf(square3), {2, 1, 9});

    TestImage square2(10, 10, 255);
    square2.fill(4, 6, 2, 4, 20);
    expectGroups(groupsOf(square2), {1, 0, 0});

    // The first fill stops at the cap of 64 and its pending visits; the rest of
    // the image starts further regions (80, 80 and 16 pixels), all small.
    TestImage black(16, 16, 0);
    expectGroups(groupsOf(black), {5, 1, 80});
}

TEST(IdDarkRegions, ThresholdIsInclusive) {
    TestImage img(10, 10, 129);
    img.fill(0, 10, 0, 1, 128);  // a row of ten at the threshold is dark
    expectGroups(groupsOf(img), {2, 1, 10});
}

// Labels and counts agree with the recursive walk, cap and visiting order
// included, on images whose regions pass the cap and on many small regions.
TEST(IdDarkRegions, MatchesRecursiveWalk) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        const int w = 6 + static_cast<int>(seed % 19);
        const int h = 5 + static_cast<int>((seed * 7) % 17);
        TestImage img(w, h);
        // Mostly bright, half dark, and mostly dark images whose regions pass the cap.
        const int ranges[3][2] = {{60, 255}, {0, 255}, {0, 170}};
        img.randomise(seed, ranges[seed % 3][0], ranges[seed % 3][1]);
        SCOPED_TRACE(seed);
        expectGroups(groupsOf(img), groupOracle(img));

        // One visit from a dark pixel paints the same map.
        std::vector<int> want(static_cast<size_t>(img.size()), 255);
        TestImage map(w, h, 255);
        const int x = w / 2;
        const int y = h / 2;
        img.at(x, y) = 0;
        int wantSize = 0;
        const int wantResult = RecursiveFill{img, want, 128}.visit(x, y, 7, &wantSize);
        int size = 0;
        EXPECT_EQ(IDVisitMap(img.rows(), w, h, map.rows(), x, y, 128, 7, &size), wantResult);
        EXPECT_EQ(size, wantSize);
        EXPECT_EQ(std::vector<int>(map.data(), map.data() + map.size()), want);
    }
}

TEST(IdDarkRegions, VisitResults) {
    TestImage img(8, 8, 0);
    img.at(3, 3) = 200;
    TestImage map(8, 8, 255);
    int size = 0;
    EXPECT_EQ(IDVisitMap(img.rows(), 8, 8, map.rows(), 3, 3, 128, 1, &size), 0);
    EXPECT_EQ(map.at(3, 3), 254);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(IDVisitMap(img.rows(), 8, 8, map.rows(), 3, 3, 128, 1, &size), -1);
    EXPECT_EQ(IDVisitMap(img.rows(), 8, 8, map.rows(), 8, 0, 128, 1, &size), -1);
    // A counter already past the cap labels the one pixel and goes no further.
    size = 16;
    EXPECT_EQ(IDVisitMap(img.rows(), 8, 8, map.rows(), 0, 0, 128, 3, &size), -1);
    EXPECT_EQ(size, 17);
    EXPECT_EQ(map.at(0, 0), 3);
    EXPECT_EQ(map.count(3), 1);
}

// A region far larger than any call stack would hold stops at a quarter of the
// image.
TEST(IdDarkRegions, LargeRegionStopsAtCap) {
    TestImage img(1200, 1200, 0);
    TestImage map(1200, 1200, 255);
    int size = 0;
    EXPECT_EQ(IDVisitMap(img.rows(), 1200, 1200, map.rows(), 0, 0, 128, 1, &size), 1);
    EXPECT_GT(size, 1200 * 1200 / 4);
    EXPECT_EQ(map.count(1), size);
}

TEST(IdCorners, CountBounds) {
    // 63 and 192 count, 64 and 191 do not.
    const unsigned char values[] = {63, 64, 191, 192};
    EXPECT_EQ(IDCountCorner(values, 2, 2), 2);
    EXPECT_EQ(IDCountCornerIntensity(values, 2, 2), (63 + 64 + 191 + 192) / 4);
    EXPECT_EQ(IDCountCornerIntensity(values, 2, 0), 0);
}

TEST(IdCorners, WindowsLeaveOutLastRowAndColumn) {
    TestImage img(40, 30, 128);
    // Dark windows at the top left and bottom right corners as the checks place
    // them; the bright last row and column lie outside every window.
    img.fill(0, 16, 0, 16, 10);
    img.fill(23, 39, 13, 29, 10);
    img.fill(0, 40, 29, 30, 250);
    img.fill(39, 40, 0, 30, 250);
    EXPECT_EQ(IDCheckImageCorner(img.rows(), 40, 30, 255), 2);
    EXPECT_EQ(IDCheckImageCorner(img.rows(), 40, 30, 256), 0);
    EXPECT_EQ(IDCheckImageCornerByIntensity(img.rows(), 40, 30, 11), 2);
    EXPECT_EQ(IDCheckImageCornerByIntensity(img.rows(), 40, 30, 10), 0);
    // Row height - 2 is inside the lower windows: 16 pixels of 30 lift the mean
    // to 11.
    img.fill(23, 39, 28, 29, 30);
    EXPECT_EQ(IDCheckImageCornerByIntensity(img.rows(), 40, 30, 11), 1);
    EXPECT_EQ(IDCheckImageCorner(img.rows(), 16, 16, 0), 0);
}

TEST(IdCorners, SumBlockByClass) {
    TestImage img(8, 8, 3);
    int32_t sums[2] = {0, 0};
    int32_t counts[2] = {0, 0};
    IDsum_block(img.data(), 8, 0, 90, sums, counts);
    EXPECT_EQ(sums[0] + sums[1] + counts[0] + counts[1], 0);
    IDsum_block(img.data(), 8, 0, 59, sums, counts);
    IDsum_block(img.data(), 8, 0, 121, sums, counts);
    IDsum_block(img.data(), 8, 0, 121, sums, counts);
    EXPECT_EQ(sums[0], 192);
    EXPECT_EQ(counts[0], 64);
    EXPECT_EQ(sums[1], 384);
    EXPECT_EQ(counts[1], 128);
}

}  // namespace
