/*
 * Checks how a finger verdict for a whole image is built from verdicts on 32 x 32 blocks. Blocks
 * are sampled on a grid, screened by their pixel sum, classified, and interior gaps are filled;
 * the share of finger blocks then decides. Most tests use a table that calls any classified block
 * a finger, so the block's brightness alone steers the outcome and the counting can be checked
 * exactly. The last test uses the built-in table on ridge patterns.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "algorithm/id/id_detectors.h"
#include "unit/algorithm/id_detect_test_util.h"

namespace {

// VGG tables (292 values) whose head always says finger, or never.
std::vector<int32_t> vggAlways(bool finger) {
    std::vector<int32_t> t(292, 0);
    // With the other weights at zero the image has no influence, and this one value decides
    // between the two outputs. Left at zero the outputs are equal, which counts as no finger.
    t[290] = finger ? 100 * 256 : 0;
    return t;
}

dl_weights view(const std::vector<int32_t>& t) {
    return dl_weights{t.data(), t.size()};
}

// A tiled image: block (row, column) of 32 x 32 pixels at its own level.
std::vector<unsigned char> tiles(int nx, int ny, const std::vector<int>& levels) {
    const int width = 32 * nx;
    std::vector<unsigned char> image(static_cast<size_t>(width) * 32 * ny);
    for (int y = 0; y < 32 * ny; ++y) {
        for (int x = 0; x < width; ++x) {
            // Levels are listed row by row, so block (1, 2) of a grid five wide reads entry 1 * 5
            // + 2 = 7.
            image[y * width + x] = static_cast<unsigned char>(levels[(y / 32) * nx + x / 32]);
        }
    }
    return image;
}

TEST(IdFingerBlocks, BlockSumsOutside35To220PerPixelAreNotClassified) {
    struct Case {
        int base;
        int odd;  // the level of one pixel
        int verdict;
    };
    // Sums 35,839, 35,840, 225,280 and 225,281.
    const Case cases[] = {{35, 34, 0}, {35, 35, 1}, {220, 220, 1}, {220, 221, 0}};
    const std::vector<int32_t> table = vggAlways(true);
    for (const Case& c : cases) {
        std::vector<unsigned char> image(32 * 32, static_cast<unsigned char>(c.base));
        // Changing one pixel by one level moves the sum by exactly 1, which puts it just inside or
        // just outside a limit: 35 * 1024 = 35,840 is still classified, 35,839 is not. Both limits
        // belong to the accepted range.
        image[517] = static_cast<unsigned char>(c.odd);
        idsys::finger_detect_record record{};
        EXPECT_EQ(idsys::vgg_finger_detect(image.data(), 32, 32, 1, 1, 0, view(table), 0, &record),
                  c.verdict);
        EXPECT_EQ(record.count, 1);
        EXPECT_EQ(record.verdict[0], c.verdict);
        EXPECT_EQ(record.percentage, 100 * c.verdict);
    }
}

TEST(IdFingerBlocks, ExactlyHalfTheBlocksIsNoFinger) {
    const std::vector<int32_t> table = vggAlways(true);
    idsys::finger_detect_record record{};
    // Level 250 sums to 256,000, above the limit of 225,280, so such a block is no finger whatever
    // the table says. A 2 x 2 grid has no interior block, so no gap is filled and two of four stay
    // at 50 percent, which is not enough.
    const std::vector<unsigned char> half = tiles(2, 2, {128, 250, 250, 128});
    EXPECT_EQ(idsys::vgg_finger_detect(half.data(), 64, 64, 2, 2, 0, view(table), 0, &record), 0);
    EXPECT_EQ(record.percentage, 50);
    EXPECT_EQ(record.count, 4);
    const std::vector<unsigned char> more = tiles(2, 2, {128, 250, 128, 128});
    EXPECT_EQ(idsys::vgg_finger_detect(more.data(), 64, 64, 2, 2, 0, view(table), 0, &record), 1);
    EXPECT_EQ(record.percentage, 75);
    // Offsets count pixels from the start of the image, row * 64 + column, so the lower blocks
    // begin at 2048 and 2080.
    const int16_t offsets[4] = {0, 32, 32 * 64, 32 * 64 + 32};
    for (int b = 0; b < 4; ++b) {
        EXPECT_EQ(record.offset[b], offsets[b]);
    }
    // The entry after the last block keeps the zero it was initialised with.
    EXPECT_EQ(record.offset[4], 0);
}

TEST(IdFingerBlocks, InteriorHolesAmongFingerBlocksAreFilled) {
    // 5 x 3 blocks: F finger (mean 128), o not (250); only the middle row's
    // three inner blocks can be filled.
    const int F = 128;
    const int o = 250;
    struct Case {
        const char* name;
        std::vector<int> levels;
        int percentage;
    };
    const Case cases[] = {
        {"one hole, eight finger neighbours", {F, F, F, F, F, F, F, o, F, F, F, F, F, F, F}, 100},
        {"two holes side by side", {F, F, F, F, F, F, o, o, F, F, F, F, F, F, F}, 100},
        {"seven neighbours, none a hole", {o, F, F, F, F, F, o, F, F, F, F, F, F, F, F}, 86},
        {"a hole on the border stays", {F, F, o, F, F, F, F, F, F, F, F, F, F, F, F}, 93},
    };
    // In the second case each hole has seven finger neighbours and the other hole as its eighth,
    // and both are filled. In the third the eighth neighbour is a corner block, which cannot be
    // filled itself, so the inner hole stays too: 13 of 15 is 86 percent, truncated. A lone border
    // hole leaves 14 of 15, or 93.
    const std::vector<int32_t> table = vggAlways(true);
    for (const Case& c : cases) {
        const std::vector<unsigned char> image = tiles(5, 3, c.levels);
        idsys::finger_detect_record record{};
        EXPECT_EQ(idsys::vgg_finger_detect(image.data(), 160, 96, 5, 3, 0, view(table), 0, &record),
                  1)
            << c.name;
        EXPECT_EQ(record.percentage, c.percentage) << c.name;
    }
}

TEST(IdFingerBlocks, ResidualFlagChoosesTheResidualClassifier) {
    // A residual table whose second output bias wins: finger. The VGG path
    // reads its first 292 values (zeros): equal outputs, no finger.
    std::vector<int32_t> table(13530, 0);
    table.back() = 100 * 256;
    const std::vector<unsigned char> image(32 * 32, 128);
    // The two calls differ only in the flag before the record, so the change of verdict comes from
    // the classifier. A null record is accepted and the verdict is still returned.
    EXPECT_EQ(idsys::vgg_finger_detect(image.data(), 32, 32, 1, 1, 0, view(table), 1, nullptr), 1);
    EXPECT_EQ(idsys::vgg_finger_detect(image.data(), 32, 32, 1, 1, 0, view(table), 0, nullptr), 0);
}

TEST(IdFingerBlocks, SmallImagesAreOneBlockOrNone) {
    const std::vector<int32_t> table = vggAlways(true);
    idsys::finger_detect_record record{};
    // A stale value that must be overwritten with 0, because the single block starts at the first
    // pixel.
    record.offset[0] = 99;
    // The whole image is the block's first 600 values, the rest 0: a sum of
    // 600 x 255 lies in the classified range.
    const std::vector<unsigned char> small(20 * 30, 255);
    EXPECT_EQ(idsys::vgg_finger_detect(small.data(), 20, 30, 5, 3, 0, view(table), 0, &record), 1);
    EXPECT_EQ(record.count, 1);
    EXPECT_EQ(record.offset[0], 0);
    EXPECT_EQ(record.verdict[0], 1);
    EXPECT_EQ(record.percentage, 100);
    // Narrower than a block but taller: no block lies inside.
    const std::vector<unsigned char> narrow(20 * 100, 128);
    EXPECT_EQ(idsys::vgg_finger_detect(narrow.data(), 20, 100, 5, 3, 0, view(table), 0, &record),
              0);
    EXPECT_EQ(record.count, 0);
    EXPECT_EQ(record.percentage, 0);
}

TEST(IdFingerBlocks, BlockCountOutsideOneTo255WritesNothing) {
    const std::vector<int32_t> table = vggAlways(true);
    const std::vector<unsigned char> image(512 * 512, 128);
    idsys::finger_detect_record record{};
    // Both requests, 16 * 16 = 256 blocks and 0 * 3 = 0, must return before touching this count.
    record.count = 7;
    EXPECT_EQ(idsys::vgg_finger_detect(image.data(), 512, 512, 16, 16, 0, view(table), 0, &record),
              0);
    EXPECT_EQ(idsys::vgg_finger_detect(image.data(), 512, 512, 0, 3, 0, view(table), 0, &record),
              0);
    EXPECT_EQ(record.count, 7);
}

TEST(IdFingerBlocks, SamplerOverlapsBlocksThatDoNotFit) {
    std::vector<unsigned char> image(100 * 40);
    for (size_t i = 0; i < image.size(); ++i) {
        // Each pixel holds its column number, so the first value of a sampled block tells which
        // column it was taken from.
        image[i] = static_cast<unsigned char>(i % 100);
    }
    const block_grid grid{image.data(), 100, 40, 5, 1, 32};
    // Each block takes 32 * 32 = 1024 consecutive values, so block b starts at b * 1024.
    std::vector<int32_t> blocks(5 * 32 * 32);
    int16_t offsets[5] = {};
    ASSERT_EQ(idsys::vgg_sample_blocks(&grid, blocks.data(), offsets), 5);
    // Step (100 - 32) / 4 = 17 columns; one row of blocks, 4 rows below the top.
    for (int b = 0; b < 5; ++b) {
        // Five blocks side by side would need 160 columns, so they overlap. The last starts at 68
        // and ends exactly at column 100; the vertical start is (40 - 32) / 2 = 4.
        EXPECT_EQ(offsets[b], 4 * 100 + 17 * b);
        EXPECT_EQ(blocks[b * 1024], 17 * b);
    }
}

// Both images average 125 in each block, well inside the classified range, so the sum limits
// cannot explain the difference. It comes from the contrast: stripes 130 levels apart are ridges,
// stripes 30 apart are not. The 160 x 96 image divides evenly into 5 x 3 blocks.
TEST(IdFingerBlocks, OwnTableCallsRidgesFingerAndFlatGreyNot) {
    idsys::finger_detect_record record{};
    const std::vector<unsigned char> ridges = diagonalStripes(160, 96, 60, 190);
    EXPECT_EQ(idsys::IPvgg_finger_detect(nullptr, ridges.data(), 160, 96, &record), 1);
    EXPECT_EQ(record.percentage, 100);
    EXPECT_EQ(record.count, 15);
    const std::vector<unsigned char> faint = diagonalStripes(160, 96, 110, 140);
    EXPECT_EQ(idsys::IPvgg_finger_detect(nullptr, faint.data(), 160, 96, &record), 0);
    EXPECT_EQ(record.percentage, 0);
}

}  // namespace
