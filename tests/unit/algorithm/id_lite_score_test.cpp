/*
 * Checks a score from 0 to 256 for how much of an image shows ridges, together with the counts of
 * dark corner and border squares. Images are built from diagonal stripes or flat levels and
 * measured in blocks of 16 x 16 pixels. The last argument selects the mode: 0 leaves the image
 * alone, while 1, 2 and 3 write a result over it, so those tests work on a copy.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "algorithm/id/id_detectors.h"
#include "unit/algorithm/id_detect_test_util.h"

namespace {

void fillSquare(std::vector<unsigned char>& image, int width, int left, int top, int side,
                unsigned char value) {
    for (int y = top; y < top + side; ++y) {
        for (int x = left; x < left + side; ++x) {
            image[y * width + x] = value;
        }
    }
}

// The four 32 x 32 corners of a 128 x 128 ridge image set to one flat level.
std::vector<unsigned char> flatCorners(unsigned char level) {
    std::vector<unsigned char> image = diagonalStripes(128, 128, 40, 200);
    // Squares at 0 and 96 touch both edges, since 96 + 32 = 128; each covers 2 x 2 blocks.
    for (int top : {0, 96}) {
        for (int left : {0, 96}) {
            fillSquare(image, 128, left, top, 32, level);
        }
    }
    return image;
}

struct Counted {
    int score;
    int corners;
    int borders;
};

// Takes the image by value so the core has its own buffer. Both counters start at 7, which tells a
// count of 0 from a counter left unwritten.
Counted liteScore(std::vector<unsigned char> image, int width, int height) {
    Counted c{0, 7, 7};
    c.score =
        idsys::IPis_fp_image_lite_core(image.data(), width, height, &c.corners, &c.borders, 0);
    return c;
}

TEST(IdLiteScore, BrightImageScoresZeroWithCountersCleared) {
    const Counted c = liteScore(std::vector<unsigned char>(64 * 64, 245), 64, 64);
    EXPECT_EQ(c.score, 0);
    EXPECT_EQ(c.corners, 0);
    EXPECT_EQ(c.borders, 0);
}

TEST(IdLiteScore, RidgesEverywhereScoreFullAndCountEveryDarkSquare) {
    const Counted c = liteScore(diagonalStripes(128, 128, 40, 200), 128, 128);
    EXPECT_EQ(c.score, 256);
    EXPECT_EQ(c.corners, 4);
    EXPECT_EQ(c.borders, 8);
}

TEST(IdLiteScore, FlatCornersBrighterThanTheMeanAreTakenBack) {
    // Level 230 is below the dark limit (at least 245) but above the image
    // mean, and the corner blocks hold no ridges.
    const Counted shade = liteScore(flatCorners(230), 128, 128);
    EXPECT_EQ(shade.corners, 0);
    // Four of the eight border squares drop out along with the corners.
    EXPECT_EQ(shade.borders, 4);
    // Darker than the mean they stay dark corners.
    const Counted dark = liteScore(flatCorners(20), 128, 128);
    EXPECT_EQ(dark.corners, 4);
    EXPECT_EQ(dark.borders, 8);
}

TEST(IdLiteScore, BorderSquaresNeedFourBlocksAcross) {
    // 63 / 16 gives three whole blocks, one short of four, so no border square is counted although
    // the height has four. The corners still count.
    const Counted c = liteScore(diagonalStripes(63, 64, 40, 200), 63, 64);
    EXPECT_EQ(c.corners, 4);
    EXPECT_EQ(c.borders, 0);
}

TEST(IdLiteScore, ImagesOfOneBlockMeasureNoSquareButStillScore) {
    for (const auto& size : {std::pair<int, int>{16, 64}, {64, 16}}) {
        const Counted c =
            liteScore(diagonalStripes(size.first, size.second, 40, 200), size.first, size.second);
        EXPECT_GE(c.score, 0) << size.first << "x" << size.second;
        EXPECT_LE(c.score, 256);
        EXPECT_EQ(c.corners, 0);
        EXPECT_EQ(c.borders, 0);
    }
}

TEST(IdLiteScore, ImagesSmallerThanABlockAreRefused) {
    for (const auto& size : {std::pair<int, int>{15, 64}, {64, 15}, {0, 0}}) {
        // The buffer stays 64 x 64 whatever size is passed. Mode 1 would write the image, so
        // unchanged pixels and counters show that the refusal comes before any output.
        std::vector<unsigned char> image(64 * 64, 100);
        int corners = 7;
        int borders = 7;
        EXPECT_EQ(idsys::IPis_fp_image_lite_core(image.data(), size.first, size.second, &corners,
                                                 &borders, 1),
                  idsys::ID_ERR_NO_WORK_IMAGE);
        EXPECT_EQ(corners, 7);
        EXPECT_EQ(image, std::vector<unsigned char>(64 * 64, 100));
    }
}

TEST(IdLiteScore, ModesHandOutTheBlockImagesOrLeaveTheImageAlone) {
    // A flat grey image: no block is coherent, so every block is bad.
    const std::vector<unsigned char> flat(64 * 48, 128);
    std::vector<unsigned char> image = flat;
    // Null counters are accepted.
    EXPECT_EQ(idsys::IPis_fp_image_lite_core(image.data(), 64, 48, nullptr, nullptr, 0), 0);
    EXPECT_EQ(image, flat);

    image = flat;
    ASSERT_EQ(idsys::IPis_fp_image_lite_core(image.data(), 64, 48, nullptr, nullptr, 2), 0);
    // 64 x 48 pixels make 4 x 3 = 12 blocks. Mode 2 packs one byte per block at the start of the
    // image, 255 for a bad block, and leaves the rest as it was.
    for (int i = 0; i < 64 * 48; ++i) {
        ASSERT_EQ(image[i], i < 12 ? 255 : 128) << i;
    }
    image = flat;
    // Mode 3 uses the same 12 bytes but gives 0 for these blocks.
    ASSERT_EQ(idsys::IPis_fp_image_lite_core(image.data(), 64, 48, nullptr, nullptr, 3), 0);
    for (int i = 0; i < 64 * 48; ++i) {
        ASSERT_EQ(image[i], i < 12 ? 0 : 128) << i;
    }
}

TEST(IdLiteScore, ModeOneWritesTheNormalisedImage) {
    std::vector<unsigned char> image = diagonalStripes(64, 64, 100, 140);
    const std::vector<unsigned char> before = image;
    // Writing the image does not cost the score: ridges everywhere still give the full 256.
    ASSERT_EQ(idsys::IPis_fp_image_lite_core(image.data(), 64, 64, nullptr, nullptr, 1), 256);
    EXPECT_NE(image, before);
    int low = 255;
    int high = 0;
    for (unsigned char v : image) {
        low = std::min<int>(low, v);
        high = std::max<int>(high, v);
    }
    EXPECT_GT(high - low, 40);  // the local normalisation widens the 40 levels
}

}  // namespace
