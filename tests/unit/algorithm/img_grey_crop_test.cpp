/*
 * Checks grey-level stretching, darkness-based intensity normalisation, cropping and flipping
 * against values worked out by hand. The stretch tests map the smallest value to 0 and the largest
 * to 255, for whole images and for rectangles. The crop tests also pin down who owns the buffer
 * after each call, since some crops replace their input and others work inside it. Functions that
 * overwrite their input are compared with a copy taken beforehand.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "algorithm/image/img_util.h"
#include "algorithm/platform/g3_result.h"
#include "tests/unit/algorithm/img_test_util.h"

namespace {

using namespace img_util;

TEST(ImgGreyStretch, MaxMinStretchCopiesAConstantImageAndStretchesTwoLevels) {
    TestImage flat(5, 4, 77);
    TestImage out(5, 4, 1);
    // A constant image has no range to stretch, so its pixels are copied as they are.
    G3MaxMinNorImage(out.rows(), flat.rows(), 5, 4);
    EXPECT_EQ(out.count(77), 20);

    TestImage two(4, 2, std::vector<unsigned char>{10, 20, 20, 10, 15, 10, 20, 12});
    // The 5 x 4 buffer is used again for a 4 x 2 result, and the eight bytes land back to back,
    // not one row every five bytes. The scale is 255 * 1024 / 10 = 26112, from the range 10 to 20.
    G3MaxMinNorImage(out.rows(), two.rows(), 4, 2);
    // scale 26112: 15 -> (5 * 26112 + 512) / 1024 = 128, 12 -> 51.
    EXPECT_EQ(std::vector<unsigned char>(out.data(), out.data() + 8),
              (std::vector<unsigned char>{0, 255, 255, 0, 128, 0, 255, 51}));
    EXPECT_EQ(two.at(1, 0), 20);  // the source stays

    max_min_normalize(two.rows(), 4, 2);
    EXPECT_EQ(two.pixels(), std::vector<unsigned char>(out.data(), out.data() + 8));
}

TEST(ImgGreyStretch, SixteenBitStretchReachesBothEnds) {
    TestImage16 src(3, 2);
    const int16_t values[6] = {-300, 0, 700, 200, 450, -50};
    for (int i = 0; i < 6; ++i) {
        src.at(i % 3, i / 3) = values[i];
    }
    TestImage out(3, 2);
    normalize(src.rows(), 3, 2, out.rows());
    // The range is 1000 and fractions are cut off: 0 becomes 300 * 255 / 1000 = 76, and 200
    // becomes 127 from 127.5.
    EXPECT_EQ(out.pixels(), (std::vector<unsigned char>{0, 76, 255, 127, 191, 63}));

    // Unlike the byte version, which copies a constant image, this one writes 0, and the earlier
    // 9s must be gone.
    TestImage16 zero(3, 2);
    TestImage none(3, 2, 9);
    normalize(zero.rows(), 3, 2, none.rows());
    EXPECT_EQ(none.count(0), 6);
}

TEST(ImgGreyStretch, RectangleStretchesTouchOnlyTheRectangle) {
    TestImage16 src(4, 3);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            src.at(x, y) = static_cast<int16_t>(x * 10 + y);
        }
    }
    TestImage out(4, 3, 9);
    // Both ends of the rectangle are inclusive. 21 becomes 10 * 255 / 11 = 231 and 12 becomes 255
    // / 11 = 23.
    normalize_roi(src.rows(), 0, 0, out.rows(), image_roi{1, 2, 1, 2});
    // Region values 11, 21, 12, 22: from 11 to 22.
    EXPECT_EQ(out.pixels(), (std::vector<unsigned char>{9, 9, 9, 9,    //
                                                        9, 0, 231, 9,  //
                                                        9, 23, 255, 9}));

    TestImage a(3, 2, std::vector<unsigned char>{50, 60, 70, 80, 90, 100});
    TestImage b(3, 2, std::vector<unsigned char>{60, 60, 60, 60, 60, 60});
    TestImage diff(3, 2, 5);
    // Column 2 lies outside, so it keeps its 5s and does not widen the range either; its
    // difference of 40 would otherwise be the maximum. Inside, 0 becomes 10 * 255 / 40 = 63.
    image_subtract(a.rows(), b.rows(), 3, 2, diff.rows(), image_roi{0, 1, 0, 1});
    // Differences -10, 0, 20, 30 stretched from -10 to 30.
    EXPECT_EQ(diff.pixels(), (std::vector<unsigned char>{0, 63, 5, 191, 255, 5}));
}

TEST(ImgIntensity, BlockAverageOfDarknessMatchesDirectWindows) {
    for (int r : {0, 1, 3, 40}) {
        SCOPED_TRACE(r);
        TestImage img(17, 12);
        img.randomise(30 + r);
        // block_avg writes into its input, so the expected means need the earlier pixels. Radius
        // 40 is larger than both sides and makes each window the whole image.
        const std::vector<unsigned char> before = img.pixels();
        ASSERT_EQ(block_avg(17, 12, img.rows(), 180, r), G3_OK);
        for (int y = 0; y < 12; ++y) {
            for (int x = 0; x < 17; ++x) {
                const int want = windowMean(17, 12, x, y, r, [&](int a, int b) {
                    // Darkness is the distance below 180; brighter pixels count as 0, not as
                    // negative values.
                    return std::max(180 - before[b * 17 + a], 0);
                });
                ASSERT_EQ(img.at(x, y), want) << x << "," << y;
            }
        }
    }
}

TEST(ImgIntensity, ImageWithoutDarkPixelsGoesToTheBrightLevel) {
    TestImage img(8, 8, 200);
    ASSERT_EQ(intensity_normalize(img.rows(), 8, 8, 5), G3_OK);
    EXPECT_EQ(img.count(200), 64);
}

TEST(ImgIntensity, DarkestPixelStaysDarkAndBrightOnesReachTheLevel) {
    // 16 pixels at 240 set the level (the brightest eighth of 128); a dark ridge
    // at 40 keeps its darkness relative to its neighbourhood.
    TestImage img(16, 8, 120);
    // Rows 0 and 1 give 32 pixels at 240, more than enough to fill the brightest eighth.
    for (int x = 0; x < 16; ++x) {
        img.at(x, 0) = 240;
        img.at(x, 1) = 240;
        img.at(x, 5) = 40;
    }
    ASSERT_EQ(intensity_normalize(img.rows(), 16, 8, 5), G3_OK);
    EXPECT_EQ(img.at(3, 0), 240);
    EXPECT_EQ(img.at(3, 1), 240);
    EXPECT_LT(img.at(3, 5), img.at(3, 3));
    EXPECT_LT(img.at(3, 5), 40);
}

TEST(ImgCrop, CentredCropAndClip) {
    // The crops take their input over, so it is not wrapped in a TestImage.
    unsigned char** src = G3AllocByteImage(7, 6);
    ASSERT_NE(src, nullptr);
    for (int i = 0; i < 42; ++i) {
        src[0][i] = static_cast<unsigned char>(i);
    }
    // The crop starts at column (7 - 3) / 2 = 2 and row (6 - 2) / 2 = 2, so its first pixel is 2 *
    // 7 + 2 = 16. src must not be used or freed after this.
    unsigned char** cropped = crop_image(src, 7, 6, 3, 2);
    ASSERT_NE(cropped, nullptr);
    EXPECT_EQ(std::vector<unsigned char>(cropped[0], cropped[0] + 6),
              (std::vector<unsigned char>{16, 17, 18, 23, 24, 25}));

    // This drops the left column and the top row of the 3 x 2 crop and leaves 24 and 25.
    unsigned char** clipped = clip_image(cropped, 3, 2, 1, 1, 0, 0);
    ASSERT_NE(clipped, cropped);
    EXPECT_EQ(std::vector<unsigned char>(clipped[0], clipped[0] + 2),
              (std::vector<unsigned char>{24, 25}));
    // A clip that cannot be done, like one with a negative margin, hands back the same pointer.
    // The buffer is still alive and needs just the one G3FreeImage at the end.
    EXPECT_EQ(clip_image(clipped, 2, 1, 1, 0, 1, 0), clipped);  // nothing left
    EXPECT_EQ(clip_image(clipped, 2, 1, -1, 0, 0, 0), clipped);
    G3FreeImage(clipped);
}

TEST(ImgCrop, CropThatDoesNotFitFreesTheInputAndGivesNull) {
    unsigned char** img = G3AllocByteImage(4, 4);
    ASSERT_NE(img, nullptr);
    // Width 5 does not fit into 4. The input is gone even on failure, so the caller must not free
    // it again.
    EXPECT_EQ(crop_image(img, 4, 4, 5, 2), nullptr);  // ASan reports a leak otherwise
}

TEST(ImgCrop, CentralWindowMovesToTheStartOfTheBuffer) {
    std::vector<unsigned char> buf(6 * 5);
    for (size_t i = 0; i < buf.size(); ++i) {
        buf[i] = static_cast<unsigned char>(i);
    }
    // Row (5 - 2) / 2 = 1 and column (6 - 3) / 2 = 1 start the window at index 7. The rows are
    // packed at the new width of 3.
    crop_central_image8_g3(buf.data(), 6, 5, 3, 2);
    EXPECT_EQ(std::vector<unsigned char>(buf.begin(), buf.begin() + 6),
              (std::vector<unsigned char>{7, 8, 9, 13, 14, 15}));
    std::vector<unsigned char> same = buf;
    // A window wider than the image changes nothing, and no error is returned.
    crop_central_image8_g3(buf.data(), 6, 5, 7, 2);
    EXPECT_EQ(buf, same);
}

TEST(ImgCrop, FlipModes) {
    const std::vector<unsigned char> pixels = {1, 2, 3, 4, 5, 6};
    struct Case {
        int mode;
        std::vector<unsigned char> want;
    };
    // Mode 1 mirrors each row, 2 swaps the rows top to bottom, 3 does both. Modes 0 and 4 leave
    // the picture as it is.
    const Case cases[] = {
        {0, pixels}, {1, {3, 2, 1, 6, 5, 4}}, {2, {4, 5, 6, 1, 2, 3}}, {3, {6, 5, 4, 3, 2, 1}},
        {4, pixels},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        TestImage src(3, 2, pixels);
        TestImage dst(3, 2, pixels);
        FlipImage(dst.rows(), src.rows(), 3, 2, c.mode);
        EXPECT_EQ(dst.pixels(), c.want);
        // Source and destination may be the same buffer, so a flip must not read pixels it has
        // already overwritten.
        FlipImage(src.rows(), src.rows(), 3, 2, c.mode);
        EXPECT_EQ(src.pixels(), c.want);
    }
}

}  // namespace
