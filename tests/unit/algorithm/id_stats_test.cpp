#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "algorithm/id/id_detect.h"
#include "algorithm/id/idsys.h"
#include "unit/algorithm/id_test_util.h"

using namespace idsys;

namespace {

// count pixels of each given level, in order.
std::vector<unsigned char> statLevels(std::initializer_list<std::pair<int, int>> runs) {
    std::vector<unsigned char> out;
    for (const auto& run : runs) {
        out.insert(out.end(), static_cast<size_t>(run.second),
                   static_cast<unsigned char>(run.first));
    }
    return out;
}

std::vector<int32_t> histogramOf(const std::vector<unsigned char>& pixels) {
    std::vector<int32_t> hist(256, 0);
    for (unsigned char p : pixels) {
        ++hist[p];
    }
    return hist;
}

int floatOtsu(const std::vector<unsigned char>& pixels) {
    return otsu_threshold(histogramOf(pixels).data(), static_cast<int>(pixels.size()));
}

// Levels 10, 110 and 210 in equal numbers split equally well above 10 and above
// 110: the integer search keeps the first level, the float search the last.
TEST(IdOtsu, TieRules) {
    const std::vector<unsigned char> three = statLevels({{10, 10}, {110, 10}, {210, 10}});
    EXPECT_EQ(get_threshold_value_Otsu(three.data(), 30), 10);
    EXPECT_EQ(floatOtsu(three), 209);

    const std::vector<unsigned char> two = statLevels({{10, 7}, {200, 5}});
    EXPECT_EQ(get_threshold_value_Otsu(two.data(), 12), 10);
    EXPECT_EQ(floatOtsu(two), 199);

    const std::vector<unsigned char> one = statLevels({{90, 9}});
    EXPECT_EQ(get_threshold_value_Otsu(one.data(), 9), 0);
    EXPECT_EQ(floatOtsu(one), 0);
    EXPECT_EQ(otsu_threshold(std::vector<int32_t>(256, 0).data(), 0), 0);
}

// The split below 50 wins outright; the float search reports the last level of
// the empty run that holds the same split.
TEST(IdOtsu, ClearSplit) {
    const std::vector<unsigned char> img = statLevels({{10, 10}, {50, 10}, {200, 10}});
    EXPECT_EQ(get_threshold_value_Otsu(img.data(), 30), 50);
    EXPECT_EQ(floatOtsu(img), 199);
}

TEST(IdOtsu, InfoMeans) {
    const std::vector<unsigned char> three = statLevels({{10, 10}, {110, 10}, {210, 10}});
    unsigned char bright = 0;
    unsigned char dark = 0;
    EXPECT_EQ(IPotsu_info(three.data(), 10, 3, &bright, &dark), 10);
    EXPECT_EQ(dark, 10);
    EXPECT_EQ(bright, 160);

    // Levels from 240 up take no part in the weighted split.
    const std::vector<unsigned char> mixed = statLevels({{20, 6}, {100, 6}, {250, 8}});
    EXPECT_EQ(IPotsu_info_w(mixed.data(), 5, 4, &bright, &dark), 20);
    EXPECT_EQ(dark, 20);
    EXPECT_EQ(bright, 100);
    EXPECT_EQ(IPotsu_gap_w(mixed.data(), 5, 4), 80);

    const std::vector<unsigned char> white = statLevels({{240, 4}, {255, 5}});
    bright = 9;
    dark = 9;
    EXPECT_EQ(IPotsu_info_w(white.data(), 3, 3, &bright, &dark), 0);
    EXPECT_EQ(bright, 0);
    EXPECT_EQ(dark, 0);
}

TEST(IdEntropy, OneAndTwoBins) {
    // Rows mode: width bins, height - 2 = 8 lines.
    std::vector<int32_t> hist(10, 0);
    hist[3] = 8;
    EXPECT_EQ(get_entropy100(hist.data(), 1, 1, 10, 10), 0);
    hist[3] = 4;
    hist[6] = 4;
    EXPECT_EQ(get_entropy100(hist.data(), 2, 1, 10, 10), 100);
}

// At its own size every pixel but the first is sampled half a pixel up and left.
TEST(IdResample, OwnSizeBlendsWithLeftAndUpper) {
    TestImage img(7, 5);
    img.randomise(12);
    unsigned char** out = resample_image(img.data(), 7, 5, 7, 5);
    ASSERT_NE(out, nullptr);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 7; ++x) {
            const int l = x > 0 ? x - 1 : x;
            const int u = y > 0 ? y - 1 : y;
            const int sum = img.at(l, u) + img.at(x, u) + img.at(l, y) + img.at(x, y);
            EXPECT_EQ(out[y][x], (sum + 2) / 4) << x << "," << y;
        }
    }
    IDFreeImage(out, 5);
}

// Inside a bright border, a 10 x 10 interior of 50 pixels of low and 50 of high.
void twoLevelInterior(const TestImage& img, int border, int low, int high) {
    for (int i = 0; i < 100; ++i) {
        img.at(border + i % 10, border + i / 10) = static_cast<unsigned char>(i < 50 ? low : high);
    }
}

TEST(IdRobustRange, CutsOnePercent) {
    TestImage img(12, 12, 255);
    twoLevelInterior(img, 1, 20, 120);
    // The high level counts from the level below it.
    EXPECT_EQ(image_data_range_roi(img.data(), 12, 12), 99);
    img.at(1, 1) = 0;
    img.at(10, 10) = 250;
    EXPECT_EQ(image_data_range_roi(img.data(), 12, 12), 99);
    TestImage centre(3, 3, 0);
    centre.at(1, 1) = 77;
    EXPECT_EQ(image_data_range_roi(centre.data(), 3, 3), 0);
    TestImage flat(9, 9, 31);
    EXPECT_EQ(image_data_range_roi(flat.data(), 9, 9), 0);
    EXPECT_EQ(image_data_range_roi(flat.data(), 2, 9), -1);
}

TEST(IdRobustRange, VariantMean) {
    TestImage img(14, 14, 255);
    twoLevelInterior(img, 2, 20, 120);
    int mid = -1;
    // Range 20..119, mid level 69: only the low pixels lie inside.
    EXPECT_EQ(image_data_variant_mean(img.data(), 14, 14, &mid), 49);
    EXPECT_EQ(mid, 69);
    mid = -1;
    EXPECT_EQ(image_data_variant_mean(img.data(), 4, 14, &mid), -1);
    EXPECT_EQ(mid, -1);
    const TestImage flat(8, 8, 60);
    EXPECT_EQ(image_data_variant_mean(flat.data(), 8, 8, &mid), 0);
    EXPECT_EQ(mid, 60);
}

TEST(IdBlockIntensity, SumsAndFloor) {
    // A 2 x 2 block in rows of 3.
    const unsigned char block[] = {1, 2, 99, 3, 4, 99};
    EXPECT_EQ(IPcount_intensity(block, 3, 2, 2, 0), 10U);
    EXPECT_EQ(IPcount_average_intensity(block, 3, 2, 2, 0), 2U);
    EXPECT_EQ(IPcount_intensity(block, 3, 2, 2, 2), 0U);
    EXPECT_EQ(IPcount_intensity(block, 3, 2, 2, 1), 10U);
    const unsigned char zero[] = {5, 0};
    EXPECT_EQ(IPcount_intensity(zero, 2, 1, 2, 1), 0U);
    EXPECT_EQ(IPcount_average_intensity(block, 3, 0, 2, 0), 0U);
}

TEST(IdBrightening, Lift) {
    std::vector<unsigned char> img = {244, 245, 250, 255};
    IPvrb2(img.data(), 2, 2, 10);
    EXPECT_EQ(img, (std::vector<unsigned char>{244, 255, 255, 255}));
    img = {0, 200, 254, 255};
    IPvrb2(img.data(), 2, 2, -5);
    EXPECT_EQ(img, (std::vector<unsigned char>{0, 200, 254, 255}));
}

// The pixels from the highest level that at least an eighth of the image reaches
// become white; the others stay.
TEST(IdBrightening, BrightestEighth) {
    for (unsigned seed = 1; seed <= 6; ++seed) {
        TestImage img(23, 17);
        img.randomise(seed, 0, 30 * static_cast<int>(seed) + 40);
        const std::vector<unsigned char> before = img.pixels();
        const int quota = img.size() / 8;
        int level = 255;
        while (level > 0 &&
               static_cast<int>(std::count_if(before.begin(), before.end(),
                                              [level](int v) { return v >= level; })) < quota) {
            --level;
        }
        IPvrb_foot3(img.data(), 23, 17, 8);
        for (int i = 0; i < img.size(); ++i) {
            ASSERT_EQ(img.data()[i], before[i] >= level ? 255 : before[i]) << seed << " " << i;
        }
    }
    TestImage img(4, 4, 100);
    IPvrb_foot3(img.data(), 4, 4, 0);
    EXPECT_EQ(img.count(100), 16);
}

}  // namespace
