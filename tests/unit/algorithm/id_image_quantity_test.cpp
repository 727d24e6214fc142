/*
 * Checks how an image is prepared before its finger quantity is rated. The entry points either
 * shrink it or cut out its centre and then run a block classifier; the tests do the same
 * preparation by hand, call the classifier directly and require equal results. The general entry
 * point picks the route by size and returns only the score, so it is compared with the route it
 * should have taken. Remaining cases cover the built-in table's ratings, refusals and logging.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "algorithm/id/id_detect.h"
#include "algorithm/id/id_detectors.h"
#include "algorithm/id/idsys.h"
#include "algorithm/nets/dl_api.h"
#include "algorithm/platform/plat_log_linux.h"
#include "algorithm/weights/ml_weight_tables.h"
#include "unit/algorithm/id_detect_test_util.h"

namespace {

// The entry points take no table argument, so the direct call matches them only as long as they
// use this same one.
const dl_weights kTable{IDVGG_WEIGHT_BLOCK_QTY_DU528_VA616,
                        IDVGG_WEIGHT_BLOCK_QTY_DU528_VA616_values};

// Ridges left of column `edge`, flat grey right of it.
std::vector<unsigned char> partRidges(int width, int height, int edge) {
    // The ridges cover just part of the width so that some blocks count and others do not. An
    // image that was uniform would give the same answer for a wrong crop or grid.
    std::vector<unsigned char> image = diagonalStripes(width, height, 60, 190);
    for (int y = 0; y < height; ++y) {
        for (int x = edge; x < width; ++x) {
            image[y * width + x] = 128;
        }
    }
    return image;
}

struct Quantity {
    int rc;
    int percentage;
    int score;
};

// Runs the classifier without any preparation, so the pixels must already have the final size and
// lie row after row. Its return value is the score, the percentage comes from the info record, and
// rc is the 0 of a successful call.
Quantity expected(const unsigned char* pixels, int width, int height, int nx, int ny) {
    block_info info{};
    const int score =
        MLfinger_detect_three_type_616_16(pixels, width, height, nx, ny, kTable, &info);
    return {0, info.percentage, score};
}

void expectSame(const Quantity& got, const Quantity& want) {
    EXPECT_EQ(got.rc, want.rc);
    EXPECT_EQ(got.percentage, want.percentage);
    EXPECT_EQ(got.score, want.score);
}

TEST(IdImageQuantity, Exactly132By32IsShrunkTo94By23In6By2Blocks) {
    const std::vector<unsigned char> image = partRidges(132, 32, 60);
    unsigned char** resized = idsys::resample_image(image.data(), 132, 32, 94, 23);
    ASSERT_NE(resized, nullptr);
    // Reads resized[0] as one flat image, which relies on the rows lying directly behind each
    // other. It has to run before the image is freed; the result holds plain numbers and stays
    // valid afterwards.
    const Quantity want = expected(resized[0], 94, 23, 6, 2);
    idsys::IDFreeImage(resized, 23);
    // Makes sure the picture really is mixed; at 0 or 100 percent the comparison below could pass
    // with the wrong blocks.
    EXPECT_GT(want.percentage, 0);
    EXPECT_LT(want.percentage, 100);
    Quantity got{};
    got.rc = idsys::IDapi_get_img_qty617(image.data(), 132, 32, &got.percentage, &got.score);
    expectSame(got, want);
    int score = -1;
    // At exactly 132 x 32 the general entry point must agree with the shrinking route.
    EXPECT_EQ(idsys::IDapi_get_img_qty(image.data(), 132, 32, &score), 0);
    EXPECT_EQ(score, want.score);
}

TEST(IdImageQuantity, OtherSizesUseTheCentre108By21In7By2Blocks) {
    // 132 x 33: the crop starts at row 6, column 12.
    const std::vector<unsigned char> image = partRidges(132, 33, 70);
    std::vector<unsigned char> crop(108 * 21);
    for (int y = 0; y < 21; ++y) {
        for (int x = 0; x < 108; ++x) {
            // The margins are halved: (33 - 21) / 2 = 6 rows and (132 - 108) / 2 = 12 columns.
            crop[y * 108 + x] = image[(y + 6) * 132 + x + 12];
        }
    }
    const Quantity want = expected(crop.data(), 108, 21, 7, 2);
    EXPECT_GT(want.percentage, 0);
    EXPECT_LT(want.percentage, 100);
    Quantity got{};
    got.rc = idsys::IDapi_get_img_qty616(image.data(), 132, 33, &got.percentage, &got.score);
    expectSame(got, want);
    int score = -1;
    // One row more than 32 is enough to switch the general entry point to the centre crop.
    EXPECT_EQ(idsys::IDapi_get_img_qty(image.data(), 132, 33, &score), 0);
    EXPECT_EQ(score, want.score);
}

TEST(IdImageQuantity, A108By21ImageIsUsedWhole) {
    const std::vector<unsigned char> image = partRidges(108, 21, 50);
    Quantity got{};
    got.rc = idsys::IDapi_get_img_qty616(image.data(), 108, 21, &got.percentage, &got.score);
    // With no margin to cut, the classifier must see the input itself, so the image serves
    // directly as the reference.
    expectSame(got, expected(image.data(), 108, 21, 7, 2));
}

TEST(IdImageQuantity, OwnTableRatesRidgesAboveFlatGrey) {
    Quantity ridges{};
    const std::vector<unsigned char> striped = diagonalStripes(108, 21, 60, 190);
    ridges.rc =
        idsys::IDapi_get_img_qty616(striped.data(), 108, 21, &ridges.percentage, &ridges.score);
    EXPECT_EQ(ridges.rc, 0);
    EXPECT_EQ(ridges.percentage, 100);
    EXPECT_GT(ridges.score, 0);
    Quantity flat{};
    const std::vector<unsigned char> grey(108 * 21, 128);
    flat.rc = idsys::IDapi_get_img_qty616(grey.data(), 108, 21, &flat.percentage, &flat.score);
    // Flat grey is a valid image without finger: the call succeeds and both numbers are 0.
    EXPECT_EQ(flat.rc, 0);
    EXPECT_EQ(flat.percentage, 0);
    EXPECT_EQ(flat.score, 0);
}

TEST(IdImageQuantity, SmallImagesAreRefusedOrGiveNoBlock) {
    const std::vector<unsigned char> image(50 * 20, 100);
    int percentage = -7;
    int score = -7;
    // Too small for a 108 x 21 crop by one column and by twelve rows. The buffer's 1000 pixels
    // still cover the claimed 107 * 9 = 963.
    EXPECT_EQ(idsys::IDapi_get_img_qty616(image.data(), 107, 9, &percentage, &score),
              idsys::ID_ERR_NO_IMAGE);
    EXPECT_EQ(idsys::IDapi_get_img_qty(image.data(), 50, 20, &score), idsys::ID_ERR_NO_IMAGE);
    EXPECT_EQ(score, -7);
    // Shrunk to 7 x 7: one block that does not fit.
    EXPECT_EQ(idsys::IDapi_get_img_qty617(image.data(), 10, 10, &percentage, &score), 0);
    EXPECT_EQ(percentage, 0);
    EXPECT_EQ(score, 0);
}

// The size suits both routes, so each refusal is due to the null pointer. The other output is
// passed where there is one and must keep its -7.
TEST(IdImageQuantity, NullArgumentsAreRefused) {
    const std::vector<unsigned char> image(132 * 32, 100);
    int value = -7;
    EXPECT_EQ(idsys::IDapi_get_img_qty617(nullptr, 132, 32, &value, &value),
              idsys::ID_ERR_NO_IMAGE);
    EXPECT_EQ(idsys::IDapi_get_img_qty617(image.data(), 132, 32, nullptr, &value),
              idsys::ID_ERR_NO_IMAGE);
    EXPECT_EQ(idsys::IDapi_get_img_qty616(image.data(), 132, 32, &value, nullptr),
              idsys::ID_ERR_NO_IMAGE);
    EXPECT_EQ(value, -7);
}

TEST(IdImageQuantity, EntryPointLogsBothLinesOnEveryPath) {
    // The level is global and shared with the other tests, so it is put back as soon as the output
    // has been captured.
    const uint32_t saved = g_log_level;
    g_log_level = ALGO_LOG_TRACE;
    int score = 0;
    ::testing::internal::CaptureStdout();
    // A null image makes the call return early, which is the path where the closing log line would
    // most easily be skipped.
    const int rc = idsys::IDapi_get_img_qty(nullptr, 132, 32, &score);
    const std::string out = ::testing::internal::GetCapturedStdout();
    g_log_level = saved;
    EXPECT_EQ(rc, idsys::ID_ERR_NO_IMAGE);
    EXPECT_NE(out.find("995901==>"), std::string::npos);
    EXPECT_NE(out.find("9959FF==>"), std::string::npos);
}

}  // namespace
