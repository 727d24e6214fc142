/*
 * Checks the sliding minimum and maximum filters against a slow search of each window, and the
 * contrast stretch against worked values. The filters take a window size k and reach k / 2 pixels
 * to each side, clipped at the image edges. Sizes and windows are crossed so that single rows,
 * single columns and windows larger than the image all occur.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "algorithm/id/idsys.h"
#include "unit/algorithm/id_test_util.h"

using namespace idsys;

namespace {

using Filter = int (*)(unsigned char* const*, const unsigned char* const*, int, int, int);

// The extreme of the clipped (2 rx + 1) x (2 ry + 1) window, by brute force.
std::vector<unsigned char> bruteForce(const TestImage& img, int rx, int ry, bool maximum) {
    std::vector<unsigned char> out;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            // Starts from the value that any pixel can replace or equal: 0 for a maximum, 255 for
            // a minimum.
            int best = maximum ? 0 : 255;
            for (int k = std::max(0, y - ry); k <= std::min(img.height() - 1, y + ry); ++k) {
                for (int i = std::max(0, x - rx); i <= std::min(img.width() - 1, x + rx); ++i) {
                    best = maximum ? std::max<int>(best, img.at(i, k))
                                   : std::min<int>(best, img.at(i, k));
                }
            }
            out.push_back(static_cast<unsigned char>(best));
        }
    }
    return out;
}

struct FilterCase {
    Filter filter;
    bool maximum;
    bool across;  // windows along rows
    bool down;    // windows down columns
};

TEST(IdMinMaxFilter, MatchesBruteForce) {
    // The Row filters take their window down the columns and the Col filters along the rows, as
    // the flags say; the plain ones do both.
    const FilterCase filters[] = {
        {IDMinimumRowImage, false, false, true}, {IDMinimumColImage, false, true, false},
        {IDMinimumImage, false, true, true},     {IDMaximumRowImage, true, false, true},
        {IDMaximumColImage, true, true, false},  {IDMaximumImage, true, true, true},
    };
    const int sizes[][2] = {{1, 1}, {1, 9}, {13, 1}, {17, 11}, {40, 33}};
    // 0 and 1 have radius 0 and copy. 2 and 3 share radius 1, as the size is halved with the
    // remainder dropped. 200 is wider than each size above, so the window is the whole line.
    const int windows[] = {0, 1, 2, 3, 7, 12, 25, 200};
    unsigned seed = 1;
    for (const auto& size : sizes) {
        const int w = size[0];
        const int h = size[1];
        for (int k : windows) {
            TestImage img(w, h);
            // Few levels, so equal values leave windows often.
            img.randomise(seed, 0, seed % 2 == 0 ? 3 : 255);
            // Gives each round new pixels and, by its parity, switches between four levels and the
            // full range.
            ++seed;
            for (const FilterCase& f : filters) {
                TestImage out(w, h, 99);
                ASSERT_EQ(f.filter(out.rows(), img.rows(), w, h, k), 0);
                const int r = k / 2;
                EXPECT_EQ(out.pixels(),
                          bruteForce(img, f.across ? r : 0, f.down ? r : 0, f.maximum))
                    << w << "x" << h << " k " << k << " max " << f.maximum << " across " << f.across
                    << " down " << f.down;
            }
        }
    }
}

TEST(IdMinMaxFilter, BlackPixelGrowsToSquare) {
    TestImage img(30, 20, 200);
    img.at(3, 10) = 0;
    TestImage out(30, 20);
    ASSERT_EQ(IDMinimumImage(out.rows(), img.rows(), 30, 20, 12), 0);
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 30; ++x) {
            // Window 12 has radius 6: columns -3 to 9 are clipped to 0 to 9, rows 4 to 16 fit, so
            // 10 x 13 pixels turn black.
            const bool inside = x <= 9 && y >= 4 && y <= 16;
            ASSERT_EQ(out.at(x, y), inside ? 0 : 200) << x << "," << y;
        }
    }
    EXPECT_EQ(out.count(0), 10 * 13);
}

TEST(IdMinMaxFilter, SmallWindowsCopy) {
    TestImage img(12, 9);
    img.randomise(8);
    // A negative window also copies.
    for (int k : {0, 1, -4}) {
        TestImage out(12, 9);
        IDMaximumImage(out.rows(), img.rows(), 12, 9, k);
        EXPECT_EQ(out.pixels(), img.pixels()) << k;
    }
}

struct StretchCase {
    std::vector<unsigned char> in;
    std::vector<unsigned char> out;
};

TEST(IdMinMaxFilter, MaxMinStretch) {
    // The scale s is 255 x 1024 over the range, so a range of 10 gives 26112. For 15 that is 5 x
    // 26112 + 512 = 131072, and over 1024 exactly 128; the 512 rounds to nearest.
    const StretchCase cases[] = {
        {{10, 20, 15, 20}, {0, 255, 128, 255}},  // s = 26112
        {{0, 1, 2, 3}, {0, 85, 170, 255}},       // s = 87040
        {{0, 7, 0, 0}, {0, 255, 0, 0}},        // 261120 / 7 = 37302: 7 x 37302 + 512 rounds to 255
        {{42, 42, 42, 42}, {42, 42, 42, 42}},  // uniform: a copy
    };
    for (const StretchCase& c : cases) {
        std::vector<unsigned char> out(4, 9);
        IDMaxMinNorImage(out.data(), c.in.data(), 2, 2);
        EXPECT_EQ(out, c.out);
    }
}

}  // namespace
