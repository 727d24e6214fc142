/*
 * Checks the measures that tell how much of an image is dark or wet, using small images whose
 * answer can be worked out by hand or by a slower direct formula. Otsu thresholds come first, then
 * the two dark shares with their optional mask. The wet share follows in steps: log table,
 * entropy, row and column counts, and the percentage made from them. The block detector is
 * likewise tested from its histogram helpers up to its final result. Random pixels come from fixed
 * seeds, so a failure can be repeated.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

#include "algorithm/image/img_util.h"
#include "algorithm/platform/KernelSysLib.h"
#include "algorithm/platform/g3_result.h"
#include "tests/unit/algorithm/img_test_util.h"

namespace {

using namespace img_util;

TEST(ImgOtsu, TwoLevelsSplitAtTheLowerOneAndOneLevelGivesZero) {
    std::vector<unsigned char> run(50, 30);
    run.insert(run.end(), 20, 170);
    EXPECT_EQ(get_threshold_value_Otsu(run.data(), static_cast<int>(run.size())), 30);
    const std::vector<unsigned char> flat(40, 99);
    EXPECT_EQ(get_threshold_value_Otsu(flat.data(), 40), 0);

    TestImage img(6, 5, 250);
    for (int y = 1; y <= 3; ++y) {
        img.at(1, y) = 12;
        img.at(2, y) = 12;
        img.at(3, y) = 80;
    }
    // Only the rectangle counts: the 250s around it are outside.
    EXPECT_EQ(get_threshold_value_ROI_Otsu(img.rows(), 0, 0, image_roi{1, 3, 1, 3}), 12);
    // The bounds are inclusive, so this takes in all 30 pixels: six of 12, three of 80 and
    // twenty-one of 250. Splitting after 80 gives a between-class variance of about 9737 against
    // 7517 after 12, so the threshold moves up to 80.
    EXPECT_EQ(get_threshold_value_ROI_Otsu(img.rows(), 0, 0, image_roi{0, 5, 0, 4}), 80);
}

// A dark image of 20 with a bright 10 x 10 patch in one corner: pixels farther
// from it than two window radii are dark and flat, over 99 % of the image.
TEST(ImgDark, DarkShareWithBias) {
    const int w = 300;
    const int h = 100;
    TestImage img(w, h, 20);
    img.fill(0, 10, 0, 10, 255);
    TestImage mask(w, h, 0);
    uint32_t result = 0;
    ASSERT_EQ(count_dark_percentage_bias(mask.rows(), img.rows(), w, h, 3, 128, 10, 2, &result),
              G3_OK);
    // Pixels outside the patch but below 16 in both directions are left unchecked, because their
    // windows may mix bright and dark.
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (x >= 16 || y >= 16) {
                ASSERT_EQ(mask.at(x, y), 255) << x << "," << y;
            }
            if (x < 10 && y < 10) {
                ASSERT_EQ(mask.at(x, y), 0) << x << "," << y;
            }
        }
    }
    // At least 30000 - 256 = 29744 pixels are marked, so the integer share is 99 and the bias of 2
    // would give 101 without the cap.
    const int dark = mask.count(255);
    EXPECT_EQ(result, std::min(100, 100 * dark / (w * h) + 2));
    EXPECT_EQ(result, 100u);  // 99 % dark and the bias, capped

    uint32_t none = 0;
    // The mask is optional: with null the share is still computed. The image is the same, so the
    // count from the first mask serves here too, now without a bias.
    ASSERT_EQ(count_dark_percentage_bias(nullptr, img.rows(), w, h, 3, 128, 10, 0, &none), G3_OK);
    EXPECT_EQ(none, 100u * dark / (w * h));
}

TEST(ImgDark, UniformAndBrightImagesGiveTheBiasAlone) {
    // Grey 0 matters most: an all-black image still counts as 0 % dark, since a pixel is not dark
    // without something brighter to compare with.
    for (int grey : {0, 128, 255}) {
        SCOPED_TRACE(grey);
        TestImage img(40, 25, static_cast<unsigned char>(grey));
        uint32_t result = 0;
        ASSERT_EQ(count_dark_percentage_bias(nullptr, img.rows(), 40, 25, 3, 128, 10, 2, &result),
                  G3_OK);
        EXPECT_EQ(result, 2u);
        unsigned char plain = 9;
        ASSERT_EQ(count_dark_percentage(nullptr, img.rows(), 40, 25, 3, 128, 10, &plain), G3_OK);
        EXPECT_EQ(plain, 0);
    }
    // A refused call leaves the output as it was, so a caller has to look at the return code
    // before using the result.
    uint32_t result = 7;
    EXPECT_EQ(count_dark_percentage_bias(nullptr, nullptr, 0, 25, 3, 128, 10, 2, &result),
              G3_ERR_ARGUMENT);
    EXPECT_EQ(result, 7u);
}

// Without a stretch the Otsu level must lie above the dark bulk: a grey patch of
// 60 beside the bright one puts it there.
TEST(ImgDark, MedianVariantCountsFlatDarkPixels) {
    const int w = 60;
    const int h = 40;
    TestImage img(w, h, 20);
    img.fill(0, 10, 0, 10, 255);
    img.fill(w - 10, w, h - 10, h, 60);
    TestImage mask(w, h, 0);
    unsigned char result = 0;
    ASSERT_EQ(count_dark_percentage(mask.rows(), img.rows(), w, h, 3, 128, 10, &result), G3_OK);
    EXPECT_EQ(mask.at(30, 30), 255);
    EXPECT_EQ(mask.at(5, 5), 0);
    EXPECT_EQ(result, 100 * mask.count(255) / (w * h));
    // 75 % is 1800 of 2400 pixels. The two patches take 200, which leaves room for 400 more around
    // them to miss the mark.
    EXPECT_GE(result, 75);
}

// Entries are decimal logarithms in 16-bit fixed point, rounded to nearest: log10(2) * 65536 =
// 19728.3 gives 19728. Entry 0 has no logarithm and holds 0, so the loop starts at 1.
TEST(ImgWet, LogTableFollowsItsRule) {
    EXPECT_EQ(LOG_2e16[0], 0);
    EXPECT_EQ(LOG_2e16[2], 19728);
    EXPECT_EQ(LOG_2e16[10], 65536);
    EXPECT_EQ(LOG_2e16[128], 138098);
    for (int x = 1; x <= 128; ++x) {
        EXPECT_EQ(LOG_2e16[x], std::lround(std::log10(x) * 65536.0)) << x;
    }
}

// Entropy in hundredths of a bit, against a floating-point Shannon entropy.
TEST(ImgWet, EntropyFollowsShannon) {
    std::mt19937 generator(5);
    // The heights give n = 10, 48, 128 and 298, so the last total lies beyond index 128, the
    // highest table entry checked above.
    for (int height : {12, 50, 130, 300}) {
        SCOPED_TRACE(height);
        const int width = 40;
        // The first and last rows are not counted, so the histogram of row counts must sum to
        // height - 2.
        const int n = height - 2;
        std::vector<int32_t> hist(width, 0);
        std::uniform_int_distribution<int> pick(0, 7);
        for (int i = 0; i < n; ++i) {
            ++hist[pick(generator) * pick(generator) % width];
        }
        double h = 0;
        int nonEmpty = 0;
        for (int32_t c : hist) {
            if (c > 0) {
                const double p = static_cast<double>(c) / n;
                h -= p * std::log2(p);
                ++nonEmpty;
            }
        }
        EXPECT_NEAR(get_entropy100(hist.data(), nonEmpty, 1, width, height), 100 * h, 1.5);
    }
}

TEST(ImgWet, StrengthCountsDarkPixelsOfTheInnerRowsAndColumns) {
    // 5 x 4: values at or below 39 are wet.
    const std::vector<unsigned char> img = {39, 39, 39,  39, 39,  //
                                            0,  40, 10,  0,  0,   //
                                            0,  0,  0,   0,  0,   //
                                            39, 39, 255, 39, 39};
    // The last argument picks the direction: 1 gives one count per row over columns 1 to 3, 0 one
    // count per column over rows 1 and 2. Row 1 holds 40, 10, 0 there, and 40 is just too bright,
    // so its count is 2.
    int32_t* rows = FindStrength(img.data(), 5, 4, 1);
    int32_t* columns = FindStrength(img.data(), 5, 4, 0);
    ASSERT_NE(rows, nullptr);
    ASSERT_NE(columns, nullptr);
    EXPECT_EQ(std::vector<int32_t>(rows, rows + 4), (std::vector<int32_t>{3, 2, 3, 2}));
    EXPECT_EQ(std::vector<int32_t>(columns, columns + 5), (std::vector<int32_t>{2, 1, 2, 2, 2}));
    int nonEmpty = 0;
    // Only the inner rows 1 and 2 enter the histogram. Their counts are 2 and 3, so bins 2 and 3
    // get one each and two bins are non-empty.
    int32_t* hist = get_non_zero_hist(rows, &nonEmpty, 1, 5, 4);
    ASSERT_NE(hist, nullptr);
    EXPECT_EQ(std::vector<int32_t>(hist, hist + 5), (std::vector<int32_t>{0, 0, 1, 1, 0}));
    EXPECT_EQ(nonEmpty, 2);
    // The caller owns all three arrays and must release them with KSFree.
    KSFree(hist);
    KSFree(rows);
    KSFree(columns);
}

TEST(ImgWet, WetShare) {
    TestImage dry(40, 30, 40);
    uint32_t result = 9;
    ASSERT_EQ(get_wet_percentage(dry.rows(), 40, 30, &result), G3_OK);
    EXPECT_EQ(result, 0u);

    // A tenth of the pixels wet at random: the counts spread over enough values
    // that the two entropies pass the bar.
    TestImage wet(100, 100, 200);
    std::mt19937 generator(2);
    for (int i = 0; i < 100 * 100; ++i) {
        if (std::uniform_int_distribution<int>(0, 9)(generator) == 0) {
            wet.data()[i] = 10;
        }
    }
    ASSERT_EQ(get_wet_percentage(wet.rows(), 100, 100, &result), G3_OK);
    // Groups equal counts and takes the Shannon entropy of the groups, in hundredths of a bit. If
    // all counts were equal it would be 0.
    const auto entropy = [](const std::vector<int>& counts) {
        std::map<int, int> bins;
        for (int c : counts) {
            ++bins[c];
        }
        double h = 0;
        for (const auto& b : bins) {
            const double p = static_cast<double>(b.second) / counts.size();
            h -= p * std::log2(p);
        }
        return 100 * h;
    };
    std::vector<int> rowCounts;
    std::vector<int> columnCounts;
    // One index serves as row for r and as column for c, which works because the image is square.
    // The outermost pixels are skipped in both directions.
    for (int i = 1; i < 99; ++i) {
        int r = 0;
        int c = 0;
        for (int j = 1; j < 99; ++j) {
            r += wet.at(j, i) <= 39;
            c += wet.at(i, j) <= 39;
        }
        rowCounts.push_back(r);
        columnCounts.push_back(c);
    }
    const double s = entropy(rowCounts) + entropy(columnCounts);
    // The share is 0 at an entropy sum of 575 and reaches 100 at 1075; a sum of 625 gives 10.
    // Above 585 the expected value is over 2, so a result of 0 cannot pass.
    ASSERT_GT(s, 585);
    EXPECT_NEAR(static_cast<double>(result), std::min((s - 575) / 5, 100.0), 1.0);
}

TEST(ImgWetBlocks, HistogramHelpers) {
    EXPECT_EQ(check_line(nullptr, 0), -255);
    const unsigned char flat[64] = {};
    int32_t hist[256] = {};
    // The return value of -1 does not mean that nothing was done: the histogram is filled all the
    // same.
    EXPECT_EQ(fill_hist_table(flat, 64, hist), -1);  // the first eight bytes do not vary
    EXPECT_EQ(hist[0], 64);
    unsigned char varied[64];
    for (int i = 0; i < 64; ++i) {
        varied[i] = static_cast<unsigned char>(100 + i % 8 * 2);  // range 14
    }
    EXPECT_EQ(is_avail_block(varied, 64), 1);
    // The average of 100, 102 ... 114 is 107. The 64 zeros left in hist by the call before do not
    // pull it down.
    EXPECT_EQ(fill_hist_table(varied, 64, hist), 107);

    int32_t h[256] = {};
    h[10] = 2;
    h[20] = 1;
    h[60] = 1;
    // (2 * 10 + 20 + 60) / 4 = 25. A range without entries, or with its ends swapped, gives 0
    // instead of dividing by zero.
    EXPECT_EQ(find_hist_avg(h, 0, 255), 25);
    EXPECT_EQ(find_hist_avg(h, 30, 50), 0);
    EXPECT_EQ(find_hist_avg(h, 50, 30), 0);
    int32_t upper = -1;
    int32_t lower = -1;
    // The overall average of 25 splits the histogram, and each side is averaged again: (2 * 10 +
    // 20) / 3 = 13 below and 60 above.
    get_hist_mlr(h, &upper, &lower);
    EXPECT_EQ(lower, 13);  // 0 ... 25
    EXPECT_EQ(upper, 60);  // 25 ... 255
    int32_t sum[256] = {};
    // The second call adds to the first, so the sum table has to start at zero.
    joint_histogram(h, sum);
    joint_histogram(h, sum);
    EXPECT_EQ(sum[10], 4);
}

TEST(ImgWetBlocks, OverlapOfABlockRangeWithTheGlobalRange) {
    struct Case {
        int lower, upper, want;
    };
    // The global range 50 to 150 holds 101 values, and full cover scales to 128. The two sides
    // differ: a block wholly below gives 45 - 50 + 1 = -4 and so a negative overlap, while one
    // wholly above gives 0.
    const Case cases[] = {
        {60, 100, 41 * 128 / 101},   // inside [50, 150]
        {40, 160, 128},              // covers it
        {40, 100, 51 * 128 / 101},   // starts below
        {30, 45, -4 * 128 / 101},    // wholly below
        {120, 170, 31 * 128 / 101},  // ends above
        {155, 170, 0},               // wholly above
    };
    for (const Case& c : cases) {
        wet_block_stat block{c.lower, c.upper, 0, -1};
        count_correlation(&block, 150, 50);
        EXPECT_EQ(block.overlap, c.want) << c.lower << ".." << c.upper;
    }
}

TEST(ImgWetBlocks, BrightImageHasNoUsableBlock) {
    TestImage img(64, 48);
    img.randomise(6, 212, 255);
    int result = 0;
    ASSERT_EQ(wet_finger_detector(img.rows(), 64, 48, &result), G3_OK);
    // 255 cannot be a percentage; it stands for no usable block and comes with G3_OK, so callers
    // must test for it. A width of 7, too small for one 8 x 8 block, ends the same way.
    EXPECT_EQ(result, 255);
    ASSERT_EQ(wet_finger_detector(img.rows(), 7, 48, &result), G3_OK);
    EXPECT_EQ(result, 255);
}

// Dark blocks of two kinds: ones that span the whole global range (ridges and
// valleys apart) and ones squeezed to a narrow band (ridges run together).
TEST(ImgWetBlocks, NarrowDarkBlocksCountAsWet) {
    TestImage img(64, 16, 250);
    for (int bx = 0; bx < 8; ++bx) {
        const bool narrow = bx >= 6;
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                const bool ridge = (x + y) % 2 == 0;
                img.at(bx * 8 + x, y) =
                    static_cast<unsigned char>(narrow ? (ridge ? 60 : 75) : (ridge ? 20 : 180));
            }
        }
    }
    int result = 0;
    ASSERT_EQ(wet_finger_detector(img.rows(), 64, 16, &result), G3_OK);
    // The eight blocks of the lower half stay at a flat 250 and do not enter the divisor.
    // Otherwise the share would be 100 * 2 / 16 = 12, not 25.
    EXPECT_EQ(result, 100 * 2 / 8);
}

}  // namespace
