/*
 * Checks median filters, rank selection and edge filters. The window median is compared with one
 * found by sorting out each clipped window directly, and the 3 x 3 filter with the middle of nine
 * earlier pixels. The edge filters get a step and a diagonal corner, whose responses follow from
 * the kernel weights. Several tests also fix what happens at borders and in images too small to
 * have inner pixels, where the output has to stay as it was.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "algorithm/image/img_util.h"
#include "algorithm/platform/g3_result.h"
#include "tests/unit/algorithm/img_test_util.h"

namespace {

using namespace img_util;

// Returns the value that would stand at the zero-based rank after sorting. The vector is passed by
// value because nth_element reorders it; rank must be below its size.
int nthOf(std::vector<int> values, size_t rank) {
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(rank),
                     values.end());
    return values[rank];
}

// Median of the pixels inside the window; for an even count the floor of the
// mean of the two middle values.
int windowMedian(const TestImage& img, int x, int y, int r) {
    const std::vector<int> v = windowValues(img.width(), img.height(), x, y, r,
                                            [&](int a, int b) { return img.at(a, b); });
    const size_t m = v.size();
    if (m % 2 == 1) {
        return nthOf(v, m / 2);
    }
    // The window always holds its centre pixel, so an even count is at least 2 and m / 2 - 1
    // cannot go below zero. Middle values 3 and 4 give 3.
    return (nthOf(v, m / 2) + nthOf(v, m / 2 - 1)) / 2;
}

TEST(ImgMedian, MatchesTheMedianOfEveryClippedWindow) {
    struct Size {
        int width;
        int height;
    };
    unsigned seed = 40;
    for (const Size s : {Size{1, 1}, Size{1, 7}, Size{8, 1}, Size{11, 9}, Size{23, 16}}) {
        TestImage src(s.width, s.height);
        // Even seeds draw from 0 to 255, odd ones from 0 to 3, so the 1 x 7 and 11 x 9 images are
        // full of ties.
        const int high = seed % 2 == 0 ? 255 : 3;  // also many equal values
        src.randomise(seed++, 0, high);
        for (int r : {0, 1, 2, 5, 30}) {
            SCOPED_TRACE(testing::Message() << s.width << "x" << s.height << " r=" << r);
            TestImage dst(s.width, s.height, 7);
            ASSERT_EQ(G3MedianImage(dst.rows(), src.rows(), s.width, s.height, r), G3_OK);
            for (int y = 0; y < s.height; ++y) {
                for (int x = 0; x < s.width; ++x) {
                    ASSERT_EQ(dst.at(x, y), windowMedian(src, x, y, r)) << x << "," << y;
                }
            }
        }
    }
}

TEST(ImgMedian, CornerOfRadiusOneTakesTheMeanOfTheMiddleTwoOfFour) {
    TestImage src(5, 5, 200);
    src.at(0, 0) = 10;
    src.at(1, 0) = 31;
    src.at(0, 1) = 60;
    src.at(1, 1) = 90;
    TestImage dst(5, 5);
    ASSERT_EQ(G3MedianImage(dst.rows(), src.rows(), 5, 5, 1), G3_OK);
    // The clipped window holds 10, 31, 60 and 90, so the result is 91 / 2 = 45, a value that none
    // of the pixels has.
    EXPECT_EQ(dst.at(0, 0), (31 + 60) / 2);
}

TEST(ImgMedian, QuickSelectFindsEveryRank) {
    std::mt19937 generator(8);
    for (int n : {1, 2, 7, 9, 33, 200}) {
        // A spread of 1 makes all bytes equal, which tests that the selection still ends when no
        // element is smaller than the pivot.
        for (int spread : {1, 4, 256}) {
            std::uniform_int_distribution<int> pick(0, spread - 1);
            std::vector<unsigned char> bytes(n);
            for (auto& b : bytes) {
                b = static_cast<unsigned char>(pick(generator));
            }
            std::vector<unsigned char> sorted = bytes;
            std::sort(sorted.begin(), sorted.end());
            for (int k = 0; k < n; ++k) {
                // QuickSelect rearranges its buffer, so each rank starts from a fresh copy.
                // Sorting the copy afterwards shows that no byte was lost or doubled.
                std::vector<unsigned char> work = bytes;
                ASSERT_EQ(QuickSelect(work.data(), n, k), sorted[k]) << n << " " << k;
                std::sort(work.begin(), work.end());
                ASSERT_EQ(work, sorted);  // only reordered
            }
        }
    }
    unsigned char nine[9] = {9, 1, 8, 2, 7, 3, 6, 4, 5};
    // Ranks count from 0, so rank 4 of nine values is the median.
    EXPECT_EQ(QuickSelect(nine, 9, 4), 5);
    unsigned char a = 3;
    unsigned char b = 200;
    EXPECT_LT(PixelCmp(&a, &b), 0);
    // The comparison returns the signed difference, 200 - 3 = 197, not just 1 or -1.
    EXPECT_EQ(PixelCmp(&b, &a), 197);
}

TEST(ImgMediumFilter, InnerPixelsTakeTheMedianOfTheOriginalNeighbourhood) {
    for (const int size : {3, 4, 5, 12}) {
        SCOPED_TRACE(size);
        const int w = size + 3;
        const int h = size;
        TestImage img(w, h);
        img.randomise(static_cast<unsigned>(size));
        // The filter works in place, but each median must come from the pixels as they were
        // before, not from neighbours already filtered. The copy supplies them.
        const std::vector<unsigned char> before = img.pixels();
        ASSERT_EQ(medium_filter(img.data(), w, h), 0);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                int want = before[y * w + x];
                // Border pixels have no full 3 x 3 neighbourhood and keep their value.
                if (x > 0 && y > 0 && x < w - 1 && y < h - 1) {
                    std::vector<int> v;
                    for (int dy = -1; dy <= 1; ++dy) {
                        for (int dx = -1; dx <= 1; ++dx) {
                            v.push_back(before[(y + dy) * w + x + dx]);
                        }
                    }
                    want = nthOf(v, 4);
                }
                ASSERT_EQ(img.at(x, y), want) << x << "," << y;
            }
        }
    }
}

TEST(ImgMediumFilter, SpotVanishesAndSmallBuffersStay) {
    TestImage img(7, 7, 50);
    img.at(3, 3) = 255;
    ASSERT_EQ(medium_filter(img.data(), 7, 7), 0);
    // A window contains the spot at most once among nine pixels, so the other eight 50s decide the
    // median.
    EXPECT_EQ(img.count(50), 49);

    std::vector<unsigned char> thin = {1, 9, 2, 8, 3, 7};
    // With a width of 2 there is no inner pixel; the call still returns 0 and changes nothing.
    ASSERT_EQ(medium_filter(thin.data(), 2, 3), 0);
    EXPECT_EQ(thin, (std::vector<unsigned char>{1, 9, 2, 8, 3, 7}));
}

TEST(ImgEdge, VerticalStepGivesFullResponseOnTheTwoColumnsBesideIt) {
    const int w = 8;
    const int h = 5;
    TestImage img(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            img.at(x, y) = x < 4 ? 0 : 255;
        }
    }
    struct Case {
        const char* name;
        int full;
    };
    // The full response is the weight sum of one kernel side times 255: (1 + 2 + 1) * 255 = 1020
    // for Sobel and (3 + 10 + 3) * 255 = 4080 for Scharr.
    for (const Case c : {Case{"sobel", 1020}, Case{"scharr", 4080}, Case{"scharr1d", 4080}}) {
        SCOPED_TRACE(c.name);
        TestImage16 out(w, h, -1);
        // Both Scharr variants share 4080, so only the name can tell them apart.
        if (c.full == 1020) {
            sobel_edge_detection(img.rows(), w, h, out.rows());
        } else if (std::string(c.name) == "scharr") {
            scharr_edge_detection(img.rows(), w, h, out.rows());
        } else {
            scharr_edge_detection_1d(img.data(), w, h, out.rows());
        }
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const bool border = x == 0 || y == 0 || x == w - 1 || y == h - 1;
                // The filters do not write the border, so the -1 fill must survive there. Columns
                // 3 and 4 are the ones whose left and right neighbours lie on different sides of
                // the step.
                const int want = border ? -1 : (x == 3 || x == 4 ? c.full : 0);
                ASSERT_EQ(out.at(x, y), want) << x << "," << y;
            }
        }
    }
}

TEST(ImgEdge, DiagonalGradientsAddAndNarrowImagesAreLeftAlone) {
    TestImage img(3, 3, std::vector<unsigned char>{0, 0, 0, 0, 0, 255, 0, 255, 255});
    TestImage16 out(3, 3);
    sobel_edge_detection(img.rows(), 3, 3, out.rows());
    // The right column adds 2 * 255 + 255 = 765 and the left one nothing; the bottom and top rows
    // do the same. The output is the sum of both absolute gradients, not their root.
    EXPECT_EQ(out.at(1, 1), 765 + 765);  // gx = gy = 3 x 255
    scharr_edge_detection(img.rows(), 3, 3, out.rows());
    // One side weight of 10 and one corner weight of 3 make 13 per direction.
    EXPECT_EQ(out.at(1, 1), 2 * 13 * 255);

    TestImage16 narrow(2, 5, 5);
    // A width of 2 leaves no inner column, so the output keeps its fill of 5.
    scharr_edge_detection(img.rows(), 2, 5, narrow.rows());
    EXPECT_EQ(narrow.at(1, 1), 5);
}

}  // namespace
