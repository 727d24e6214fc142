/*
 * Checks the local mean, the local deviation and the contrast stretch built on them, then the two
 * functions that combine such steps: moving_normalize and background_subtraction. Expected values
 * come from a direct walk over each window, clipped at the image border. The single steps are
 * verified first, so that the chained test can use them as its reference. Sizes and radii are
 * crossed to reach windows that are cut on one side, on several sides, or cover the whole image.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "algorithm/image/img_util.h"
#include "algorithm/platform/g3_result.h"
#include "tests/unit/algorithm/img_test_util.h"

namespace {

using namespace img_util;

struct StatsSize {
    int width;
    int height;
};

// The sizes include images one pixel wide or high. Radius 45 exceeds even the 40 x 31 image, so
// each window is then the whole image.
const StatsSize kStatsSizes[] = {{1, 1}, {1, 9}, {9, 1}, {13, 9}, {40, 31}};
const int kRadii[] = {0, 1, 5, 45};

TEST(ImgLocalStats, BoxMeanMatchesDirectWindowMean) {
    unsigned seed = 1;
    for (const StatsSize s : kStatsSizes) {
        TestImage src(s.width, s.height);
        src.randomise(seed++);
        for (int r : kRadii) {
            SCOPED_TRACE(testing::Message() << s.width << "x" << s.height << " r=" << r);
            // The fill of 7 is there to be overwritten; a pixel the filter skipped would show up
            // as 7.
            TestImage dst(s.width, s.height, 7);
            ASSERT_EQ(G3SmoothImage(dst.rows(), src.rows(), s.width, s.height, r), G3_OK);
            for (int y = 0; y < s.height; ++y) {
                for (int x = 0; x < s.width; ++x) {
                    // The divisor is the number of pixels inside the image, not the full (2r + 1)
                    // squared.
                    const int want = windowMean(s.width, s.height, x, y, r,
                                                [&](int xx, int yy) { return src.at(xx, yy); });
                    ASSERT_EQ(dst.at(x, y), want) << x << "," << y;
                }
            }
        }
    }
}

TEST(ImgLocalStats, RadiusZeroCopiesAndAHugeRadiusGivesTheWholeMean) {
    TestImage src(6, 4);
    src.randomise(3);
    TestImage copy(6, 4);
    ASSERT_EQ(G3SmoothImage(copy.rows(), src.rows(), 6, 4, 0), G3_OK);
    EXPECT_EQ(copy.pixels(), src.pixels());

    int sum = 0;
    for (unsigned char p : src.pixels()) {
        sum += p;
    }
    TestImage whole(6, 4);
    // With a radius of 1 << 30 the window width 2 * r + 1 no longer fits in an int, yet the result
    // must be the plain mean of all 24 pixels.
    ASSERT_EQ(G3SmoothImage(whole.rows(), src.rows(), 6, 4, 1 << 30), G3_OK);
    EXPECT_EQ(whole.pixels(), std::vector<unsigned char>(24, static_cast<unsigned char>(sum / 24)));
}

TEST(ImgLocalStats, DeviationIsTheMeanAbsoluteDifferenceRaisedToTheFloor) {
    unsigned seed = 20;
    for (const StatsSize s : kStatsSizes) {
        TestImage src(s.width, s.height);
        TestImage mean(s.width, s.height);
        src.randomise(seed++);
        // The mean image is random, not the true mean of src, which shows that the function works
        // from the image it is given and does not compute its own.
        mean.randomise(seed++);
        for (int r : kRadii) {
            for (int floor : {0, 18}) {
                SCOPED_TRACE(testing::Message()
                             << s.width << "x" << s.height << " r=" << r << " floor=" << floor);
                TestImage dst(s.width, s.height);
                ASSERT_EQ(
                    G3GetVarImage(dst.rows(), src.rows(), mean.rows(), s.width, s.height, r, floor),
                    G3_OK);
                for (int y = 0; y < s.height; ++y) {
                    for (int x = 0; x < s.width; ++x) {
                        const int dev = windowMean(s.width, s.height, x, y, r, [&](int a, int b) {
                            return std::abs(mean.at(a, b) - src.at(a, b));
                        });
                        // The floor is a lower limit and not an addend: with floor 18 a deviation
                        // of 5 becomes 18 and one of 30 stays 30.
                        ASSERT_EQ(dst.at(x, y), std::max(dev, floor)) << x << "," << y;
                    }
                }
            }
        }
    }
}

TEST(ImgLocalStats, CornerAndEdgeWindowsCountOnlyPixelsInside) {
    // A single bright pixel in the corner: with radius 2 the corner window holds
    // 3 x 3 pixels and an edge window 3 x 5.
    TestImage src(9, 9, 0);
    src.at(0, 0) = 225;
    // The two bright pixels are four columns apart, so with radius 2 neither checked window sees
    // both. The results are 225 / 9 = 25 and 150 / 15 = 10.
    src.at(4, 0) = 150;
    TestImage dst(9, 9);
    ASSERT_EQ(G3SmoothImage(dst.rows(), src.rows(), 9, 9, 2), G3_OK);
    EXPECT_EQ(dst.at(0, 0), 225 / 9);
    EXPECT_EQ(dst.at(4, 0), 150 / 15);
}

TEST(ImgLocalStats, StretchSendsLoToZeroHiTo255AndClipsAtTheEnds) {
    struct Case {
        int pixel, mean, dev, want;
    };
    // lo is mean - dev and hi is mean + dev, both held within 0 to 255; a pixel becomes (pixel -
    // lo) * 255 / (hi - lo). With dev 0 that would divide by zero, so the pixel is kept.
    const Case cases[] = {
        {90, 100, 10, 0},     // equal to lo
        {110, 100, 10, 255},  // equal to hi
        {105, 100, 10, 191},  // 15 * 255 / 20
        {245, 250, 10, 85},   // hi clipped to 255, lo 240: 5 * 255 / 15
        {3, 2, 5, 109},       // lo clipped to 0, hi 7: 3 * 255 / 7
        {77, 50, 0, 77},      // no spread: unchanged
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pixel);
        TestImage img(1, 1, static_cast<unsigned char>(c.pixel));
        TestImage mean(1, 1, static_cast<unsigned char>(c.mean));
        TestImage dev(1, 1, static_cast<unsigned char>(c.dev));
        G3NormalizeImage(img.rows(), mean.rows(), dev.rows(), 1, 1);
        EXPECT_EQ(img.at(0, 0), c.want);
    }
}

TEST(ImgLocalStats, MovingNormalizeLeavesAFlatImageAndStretchesLocalContrast) {
    TestImage flat(20, 12, 93);
    // The floor of 0 is what keeps the flat image flat. With a floor of 18, lo and hi would be 75
    // and 111, and 93 would become 18 * 255 / 36 = 127.
    ASSERT_EQ(moving_normalize(flat.rows(), 20, 12, 5, 8, 0), G3_OK);
    EXPECT_EQ(flat.count(93), 240);

    // The chain takes the mean radius, then the deviation radius and floor.
    TestImage img(30, 21);
    img.randomise(8);
    TestImage mean(30, 21);
    TestImage dev(30, 21);
    // want starts from the same pixels because G3NormalizeImage works in place. The two different
    // radii, 2 and 6, would reveal swapped arguments.
    TestImage want(30, 21, img.pixels());
    ASSERT_EQ(G3SmoothImage(mean.rows(), img.rows(), 30, 21, 2), G3_OK);
    ASSERT_EQ(G3GetVarImage(dev.rows(), img.rows(), mean.rows(), 30, 21, 6, 18), G3_OK);
    G3NormalizeImage(want.rows(), mean.rows(), dev.rows(), 30, 21);
    ASSERT_EQ(moving_normalize(img.rows(), 30, 21, 2, 6, 18), G3_OK);
    EXPECT_EQ(img.pixels(), want.pixels());

    // A zero or negative side is refused with an error.
    EXPECT_EQ(moving_normalize(flat.rows(), 0, 12, 5, 8, 0), G3_ERR_ARGUMENT);
    EXPECT_EQ(moving_normalize(flat.rows(), 20, -1, 5, 8, 0), G3_ERR_ARGUMENT);
}

TEST(ImgLocalStats, BackgroundSubtractionCentresOnMidGrey) {
    TestImage img(15, 11);
    img.randomise(5);
    TestImage one(15, 11);
    std::copy(img.data(), img.data() + img.size(), one.data());
    // A window of size 1 holds just the pixel, so subtracting the mean leaves 0 and the shift
    // makes it 128.
    ASSERT_EQ(background_subtraction(one.rows(), 15, 11, 1), G3_OK);
    EXPECT_EQ(one.count(128), 15 * 11);

    const std::vector<unsigned char> before = img.pixels();
    // The last argument is the full window width, not a radius: 7 means radius 3.
    ASSERT_EQ(background_subtraction(img.rows(), 15, 11, 7), G3_OK);
    for (int y = 0; y < 11; ++y) {
        for (int x = 0; x < 15; ++x) {
            const int m =
                windowMean(15, 11, x, y, 3, [&](int a, int b) { return before[b * 15 + a]; });
            // A pixel of 200 over a mean of 150 gives 178; 250 over 100 would give 278 and is held
            // at 255.
            const int want = std::min(std::max(before[y * 15 + x] - m + 128, 0), 255);
            ASSERT_EQ(img.at(x, y), want) << x << "," << y;
        }
    }
}

}  // namespace
