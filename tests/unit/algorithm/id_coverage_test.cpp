#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "algorithm/id/idsys.h"
#include "unit/algorithm/id_test_util.h"

using namespace idsys;

namespace {

TEST(IdPatchStats, VarianceAndSum) {
    const std::vector<unsigned char> equal(36, 77);
    EXPECT_EQ(IDcount_stddev(equal.data(), 36), 0);
    EXPECT_EQ(IDcont_block_intensity(equal.data(), 36), 36 * 77);
    EXPECT_EQ(IDcount_stddev(equal.data(), 0), -1);
    EXPECT_EQ(IDcount_stddev(equal.data(), -3), 0);
    // Mean 127 truncated: (127^2 + 128^2) / 2.
    const unsigned char pair[] = {0, 255};
    EXPECT_EQ(IDcount_stddev(pair, 2), 16256);
}

TEST(IdPatchStats, PutDataCopiesTheBlock) {
    TestImage img(9, 7);
    img.randomise(3);
    std::vector<unsigned char> block(9, 0);
    IDput_data_into_array(img.data(), 9, 5, 2, block.data(), 3);
    for (int k = 0; k < 3; ++k) {
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(block[k * 3 + i], img.at(5 + i, 2 + k));
        }
    }
}

// Columns 0..noise-1 alternate 0 and 255 (variance 16256 per patch), the rest
// alternate rest - spread and rest + spread.
void texture(const TestImage& img, int noise, int rest, int spread) {
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            const bool odd = (x + y) % 2 != 0;
            img.at(x, y) = x < noise ? (odd ? 255 : 0) : (odd ? rest + spread : rest - spread);
        }
    }
}

int coverage(const TestImage& img, const TestImage* mask, int mode, int bright) {
    return IDcount_percentage_bsd_opt2(img.rows(), img.width(), img.height(),
                                       mask == nullptr ? nullptr : mask->rows(), mode, 128, bright);
}

TEST(IdCoverage, UniformImageIsUncovered) {
    TestImage img(30, 20, 128);
    TestImage mask(30, 20, 7);
    EXPECT_EQ(coverage(img, &mask, 0, 1), 0);
    EXPECT_EQ(mask.count(255), mask.size());
}

// A pixel's patch starts two columns to its left, so the columns up to
// noise + 1 touch the ridged part; with the bar from the ridged blocks (1905)
// nothing else is textured.
TEST(IdCoverage, MaskFollowsTheTexture) {
    TestImage img(30, 20);
    texture(img, 12, 128, 0);
    TestImage mask(30, 20, 7);
    EXPECT_EQ(coverage(img, &mask, 2, 0), 14 * 20 * 128 / 600);
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 30; ++x) {
            ASSERT_EQ(mask.at(x, y), x <= 13 ? 0 : 255) << x << "," << y;
        }
    }
    EXPECT_EQ(coverage(img, nullptr, 2, 0), 14 * 20 * 128 / 600);
}

// A flat dark part is darker than the ridge level: it counts in mode 0 only
// when the bright flag lets flat patches count.
TEST(IdCoverage, ModesAndBrightFlag) {
    TestImage img(30, 20);
    texture(img, 12, 10, 0);
    const int ridged = 14 * 20 * 128 / 600;
    struct Case {
        int mode;
        int bright;
        int want;
    };
    const Case cases[] = {{0, 1, 128}, {0, 0, ridged}, {1, 1, ridged}, {2, 1, ridged}};
    for (const Case& c : cases) {
        EXPECT_EQ(coverage(img, nullptr, c.mode, c.bright), c.want) << c.mode << " " << c.bright;
    }
}

// Without a whole block row the texture bar stays at 20, so a faint texture of
// variance 25 counts; with blocks the strong texture raises the bar above it.
TEST(IdCoverage, NoBlocksKeepTheLowestBar) {
    TestImage low(30, 6);
    texture(low, 12, 128, 5);
    EXPECT_EQ(coverage(low, nullptr, 2, 0), 128);
    TestImage tall(30, 12);
    texture(tall, 12, 128, 5);
    EXPECT_EQ(coverage(tall, nullptr, 2, 0), 14 * 12 * 128 / 360);
    TestImage tiny(5, 9, 0);
    EXPECT_EQ(coverage(tiny, nullptr, 2, 0), 0);
}

TEST(IdMaskMeasures, EdgeLength) {
    TestImage mask(10, 5, 0);
    mask.fill(0, 5, 0, 5, 255);
    // One boundary pixel per row, the last row left out.
    EXPECT_EQ(IDcheck_edge_length(mask.data(), 10, 5), 4);
    EXPECT_EQ(IDcheck_edge_length(mask.data(), 10, 1), 0);
    TestImage top(6, 4, 0);
    top.fill(0, 6, 0, 2, 255);
    // Row 1 sees the covered row below it in columns 0..4.
    EXPECT_EQ(IDcheck_edge_length(top.data(), 6, 4), 5);
    EXPECT_EQ(IDmask_area(top.data(), 6, 4), 12);
    EXPECT_EQ(IDmask_area(top.data(), 0, 4), 0);
}

TEST(IdMaskMeasures, ScoreAndGrey) {
    EXPECT_EQ(IDnormalize_vdm_converage_score(10, 4, 4, 0), 2560);
    EXPECT_EQ(IDnormalize_vdm_converage_score(3, 8, 8, 0), 192);
    EXPECT_EQ(IDnormalize_vdm_converage_score(10, 4, 4, 1), -1);   // area 15 / 16 = 0
    EXPECT_EQ(IDnormalize_vdm_converage_score(10, 1, 1, 40), -1);  // negative area
    EXPECT_EQ(IDnormalize_vdm_converage_score(-10, 4, 4, 0), -2560);
    unsigned char bytes[] = {64, 63, 1, 0};
    IDvdm_to_gray(bytes, 2, 2);
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[1], 252);
    EXPECT_EQ(bytes[2], 4);
    EXPECT_EQ(bytes[3], 0);
}

}  // namespace
