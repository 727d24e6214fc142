/*
 * Checks several small measures of whether an image shows ridges: grey lowering, dilation, the
 * navigation percentage, the raw ridge checks and the boundary ratio. Most expected values follow
 * from images with two known levels. Where one function wraps another, the tests compare the two,
 * so a change to the inner one has to keep the wrapper's rule, such as turning refusals and weak
 * contrast into 0.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "algorithm/id/id_detectors.h"
#include "algorithm/id/idsys.h"
#include "unit/algorithm/id_detect_test_util.h"

namespace {

TEST(IdFillGray, LowersOnlyPixelsBelowTheLevelAndStopsAtZero) {
    std::vector<unsigned char> image = {0, 10, 49, 50, 51, 200};
    // The level is exclusive: 49 drops by 20 to 29 while 50 stays. 10 would go to -10 and is held
    // at 0.
    idsys::fill_gray_part(image.data(), 6, 1, 50, 20);
    EXPECT_EQ(image, (std::vector<unsigned char>{0, 0, 29, 50, 51, 200}));
}

TEST(IdDilate, SpreadsRightAndDownTwoStepsAtMost) {
    std::vector<unsigned char> image(16, 80);
    image[0] = 0;
    idsys::dilate_image(image.data(), 4, 4, 50, 50);
    // The black pixel lowers its neighbours by 50, from 80 to 30, up to two steps counted right
    // plus down: (1, 1) is two steps away and is reached, (2, 1) is three and is not. The new 30s
    // are below 50 as well but do not spread further.
    const std::vector<unsigned char> expected = {
        0,  30, 30, 80,  //
        30, 30, 80, 80,  //
        30, 80, 80, 80,  //
        80, 80, 80, 80,
    };
    EXPECT_EQ(image, expected);
}

TEST(IdDilate, LastRowAndColumnDoNotSpread) {
    std::vector<unsigned char> image(9, 80);
    // This pixel has a row below it and the next one has a column to its right, yet neither
    // spreads even in the direction that is free.
    image[2] = 0;  // last column
    image[6] = 0;  // last row
    idsys::dilate_image(image.data(), 3, 3, 50, 50);
    std::vector<unsigned char> expected(9, 80);
    expected[2] = 0;
    expected[6] = 0;
    EXPECT_EQ(image, expected);
}

// Left half one level, right half another.
std::vector<unsigned char> naviHalves(int width, int height, int left, int right) {
    std::vector<unsigned char> image(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image[y * width + x] = static_cast<unsigned char>(x < width / 2 ? left : right);
        }
    }
    return image;
}

TEST(IdNaviPercentage, GapBelowNineForcesZero) {
    struct Case {
        int bright;
        int gap;
        bool reported;
    };
    // The gap is the distance between the two halves: 108 - 100 = 8 is too small, 109 - 100 = 9 is
    // the first that counts.
    const Case cases[] = {{108, 8, false}, {109, 9, true}, {200, 100, true}};
    for (const Case& c : cases) {
        const std::vector<unsigned char> image = naviHalves(40, 20, 100, c.bright);
        int gap = -1;
        const int raw = idsys::navi_count_percentage(image.data(), 40, 20, &gap);
        EXPECT_EQ(gap, c.gap);
        // The inner count does not apply the gap rule: it is above 0 in all three cases, and only
        // the wrapper turns it into 0.
        EXPECT_GT(raw, 0);
        int percentage = -1;
        idsys::IPnavi_is_fp_image_percentage(image.data(), 40, 20, &percentage);
        EXPECT_EQ(percentage, c.reported ? raw : 0) << c.bright;
    }
}

TEST(IdNaviPercentage, RefusalsKeepTheirCodes) {
    const std::vector<unsigned char> image(64, 100);
    EXPECT_EQ(idsys::navi_count_percentage(nullptr, 8, 8, nullptr), -1);
    EXPECT_EQ(idsys::navi_count_percentage(image.data(), 0, 8, nullptr), -1);
    EXPECT_EQ(idsys::navi_count_percentage(image.data(), 8, 0, nullptr), -1);
    // Nothing splits a flat image.
    EXPECT_EQ(idsys::navi_count_percentage(image.data(), 8, 8, nullptr), -2);
    int percentage = 7;
    // The wrapper reports the inner -2 as 0, and in the next call takes a null result pointer.
    idsys::IPnavi_is_fp_image_percentage(image.data(), 8, 8, &percentage);
    EXPECT_EQ(percentage, 0);
    idsys::IPnavi_is_fp_image_percentage(image.data(), 8, 8, nullptr);
}

TEST(IdNaviPercentage, TinyImagesAreSafe) {
    const std::vector<unsigned char> image = {10, 200};
    // Pins only the lower bound of -2, which leaves both the refusal codes and a percentage open.
    EXPECT_GE(idsys::navi_count_percentage(image.data(), 1, 1, nullptr), -2);
    EXPECT_GE(idsys::navi_count_percentage(image.data(), 2, 1, nullptr), -2);
}

TEST(IdRawRidges, ContrastLimitsFollowTheOtsuGap) {
    // Gap 26: limits 18 and 27, so only the first six checks pass; gap 40:
    // limits 20 and 30, all twelve.
    struct Case {
        int contrast;
        int passed;
    };
    // A contrast of 26 clears 18 but not 27, hence six checks; 40 clears both 20 and 30.
    const Case cases[] = {{0, 0}, {26, 6}, {40, 12}};
    for (const Case& c : cases) {
        const std::vector<unsigned char> image = diagonalStripes(64, 64, 100, 100 + c.contrast);
        EXPECT_EQ(idsys::IPis_fp_image_raw(image.data(), 64, 64, 5), c.passed) << c.contrast;
    }
}

TEST(IdRawRidges, InfoAddsTheNavigationPercentage) {
    const std::vector<unsigned char> image = diagonalStripes(64, 64, 100, 140);
    int percentage = -7;
    // The return value is the raw check count with a last argument of 5; the percentage comes back
    // beside it.
    EXPECT_EQ(idsys::IPis_fp_image_raw_info(image.data(), 64, 64, &percentage),
              idsys::IPis_fp_image_raw(image.data(), 64, 64, 5));
    EXPECT_EQ(percentage, idsys::navi_count_percentage(image.data(), 64, 64, nullptr));
    // An image too small for the checks and a null image both give 0, the same as no ridges found,
    // not an error code.
    EXPECT_EQ(idsys::IPis_fp_image_raw_info(image.data(), 3, 3, nullptr), 0);
    EXPECT_EQ(idsys::IPis_fp_image_raw(nullptr, 64, 64, 5), 0);
}

TEST(IdBoundaryRatio, CoveredShareOfZeroLeavesTheLengthUndivided) {
    // A small textured patch in a flat image: too little for 1/128 of the image.
    std::vector<unsigned char> image(160 * 160, 200);
    for (int y = 80; y < 84; ++y) {
        for (int x = 80; x < 84; ++x) {
            image[y * 160 + x] = static_cast<unsigned char>((x + y) % 2 ? 20 : 230);
        }
    }
    std::vector<unsigned char> mask(160 * 160, 7);
    // One 1/128 share of 160 x 160 is 200 pixels. Below that the covered share rounds down to 0,
    // and the length is returned times 100 without the division, which would otherwise be by zero.
    const int ratio = idsys::_IPcount_percentage_bsd2(image.data(), 160, 160, mask.data());
    const int edge = idsys::IDcheck_edge_length(mask.data(), 160, 160);
    EXPECT_GT(edge, 0);
    EXPECT_EQ(ratio, edge * 100);
    EXPECT_EQ(idsys::IPcount_percentageBSD2(image.data(), 160, 160), ratio);
}

TEST(IdBoundaryRatio, CoveredShareDividesTheLength) {
    std::vector<unsigned char> image(64 * 64, 200);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 32; ++x) {
            image[y * 64 + x] = static_cast<unsigned char>((x / 3 + y / 3) % 2 ? 20 : 230);
        }
    }
    std::vector<unsigned char> mask(64 * 64, 7);
    const int ratio = idsys::_IPcount_percentage_bsd2(image.data(), 64, 64, mask.data());
    int covered = 0;
    // In this mask 0 marks a covered pixel.
    for (unsigned char m : mask) {
        covered += m == 0 ? 1 : 0;
    }
    // Shares are counted in 1/128 of the image: 2048 covered pixels of 4096 would give 64.
    const int share = covered * 128 / (64 * 64);
    ASSERT_GT(share, 0);
    // The length is multiplied by 100 before the division, so the order matters for rounding.
    EXPECT_EQ(ratio, idsys::IDcheck_edge_length(mask.data(), 64, 64) * 100 / share);
}

TEST(IdBoundaryRatio, TinyImagesGiveZero) {
    const std::vector<unsigned char> image(9, 100);
    EXPECT_EQ(idsys::IPcount_percentageBSD2(image.data(), 3, 3), 0);
    // A null image has its own error code, while a tiny one counts as ratio 0.
    EXPECT_EQ(idsys::IPcount_percentageBSD2(nullptr, 3, 3), idsys::ID_ERR_NO_WORK_IMAGE);
}

}  // namespace
