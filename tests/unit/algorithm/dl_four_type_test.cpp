/*
 * Checks the four-type block classifier: the class given to each 32 x 32 block, the score added up
 * from those classes, and the record of classes and offsets. classByLevel() builds a table whose
 * answer depends on a block's first pixel alone, and gridOf() paints blocks with levels chosen for
 * the wanted classes. Each expected score can then be added up by hand from the layout of the
 * grid.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "algorithm/nets/dl_api_ext.h"
#include "algorithm/platform/g3_result.h"
#include "tests/unit/algorithm/dl_test_util.h"
#include "tests/unit/algorithm/ml_test_util.h"

namespace {

using V = std::vector<int32_t>;
using Bytes = std::vector<unsigned char>;

// The 32 x 32 block network, 1 -> 4 taps, 1,024 -> 2 and 1,024 -> 3 heads, with
// the block's first pixel v passed on: the first head gives (50, v), the second
// (100, v, 3v - 400). So a block is class 0 below 50, 1 up to 100, 2 up to 200,
// 3 above.
V classByLevel() {
    // 40 values for the taps, then 2 x 1,024 + 2 and 3 x 1,024 + 3 for the heads. A head stores
    // its weights output by output and its biases last, so t[a + 1024] is the weight of output 1
    // for the first input.
    V t(40 + 2050 + 3075, 0);
    t[tapAt(0, 1, 0, 0, kCentre)] = kOne;
    const size_t a = 40;
    const size_t b = a + 2050;
    t[a + 2 * 1024] = biasOf(50);
    t[a + 1024] = kOne;
    t[b + 3 * 1024] = biasOf(100);
    t[b + 1024] = kOne;
    t[b + 2 * 1024] = 3 * kOne;
    t[b + 3 * 1024 + 2] = biasOf(-400);
    return t;
}

// Traced through the heads: 10 loses to 50, class 0; 80 gives (100, 80, -160), class 1; 150 gives
// (100, 150, 50), class 2; 230 gives (100, 230, 290), class 3.
constexpr unsigned char kLevel[4] = {10, 80, 150, 230};

// nx x ny blocks side by side, each filled with the level of its class.
Bytes gridOf(int nx, int ny, const std::vector<int>& classes) {
    const int w = 32 * nx;
    Bytes image(static_cast<size_t>(w * 32 * ny));
    for (int y = 0; y < 32 * ny; ++y) {
        for (int x = 0; x < w; ++x) {
            image[static_cast<size_t>(y * w + x)] = kLevel[classes[(y / 32) * nx + x / 32]];
        }
    }
    return image;
}

TEST(DlFourType, ScoresByClassEdgeAndCrowding) {
    const V table = classByLevel();
    // Class 3 counts 10 in these grids. At the edge class 0 counts 2 and class 1 counts 3; inside
    // they count 0 and 2, and class 2 counts 4. With 4 of 10 blocks in class 3 an edge block of
    // class 1 rises to 5, giving 6 x 5 = 30, while with 3 of 10 it stays at 3, giving 7 x 3 = 21.
    const struct {
        const char* name;
        int nx, ny;
        std::vector<int> classes;
        int expected;
    } cases[] = {
        {"3 x 3 of class 0: eight edge blocks of 2", 3, 3, std::vector<int>(9, 0), 16},
        {"3 x 3 of class 3", 3, 3, std::vector<int>(9, 3), 90},
        {"5 x 5 of class 3, capped", 5, 5, std::vector<int>(25, 3), 250},
        {"class 1 around a class 2 centre", 3, 3, {1, 1, 1, 1, 2, 1, 1, 1, 1}, 8 * 3 + 4},
        {"4 of 10 class 3: crowded", 5, 2, {3, 3, 3, 3, 1, 1, 1, 1, 1, 1}, 40 + 30},
        {"3 of 10 class 3: not crowded", 5, 2, {3, 3, 3, 1, 1, 1, 1, 1, 1, 1}, 30 + 21},
        {"interior class 1 and 3", 4, 3, {0, 0, 0, 0, 0, 1, 3, 0, 0, 0, 0, 0}, 20 + 2 + 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes image = gridOf(c.nx, c.ny, c.classes);
        block_info info{};
        // Preset so that the check for 0 below proves the field is written.
        info.percentage = 99;
        EXPECT_EQ(MLfinger_detect_four_type(image.data(), 32 * c.nx, 32 * c.ny, c.nx, c.ny,
                                            viewOf(table), &info),
                  c.expected);
        const int n = c.nx * c.ny;
        EXPECT_EQ(info.percentage, 0);
        EXPECT_EQ(info.count, n);
        for (int k = 0; k < n; ++k) {
            EXPECT_EQ(info.classes[k], c.classes[k]) << k;
            EXPECT_EQ(info.offsets[k], (k / c.nx) * 32 * 32 * c.nx + (k % c.nx) * 32) << k;
        }
        // The entry after the last block keeps its initial zero, so nothing is written past the
        // count.
        EXPECT_EQ(info.classes[n], 0);
        EXPECT_EQ(info.offsets[n], 0);
    }
}

// Blocks spread with gaps: each block's own pixels are classified.
TEST(DlFourType, BlocksComeFromTheirPlacedOffsets) {
    const V table = classByLevel();
    // 100 x 40, two blocks across: gap (100 - 64) / 3 = 12, blocks at 12 and 56; row 4.
    Bytes image(100 * 40, kLevel[0]);
    // One pixel decides each block: a start that is off by one would read kLevel[0] or the decoy
    // in row 3.
    image[4 * 100 + 56] = kLevel[3];
    image[4 * 100 + 12] = kLevel[2];
    image[3 * 100 + 12] = kLevel[3];  // outside the first block
    block_info info{};
    EXPECT_EQ(MLfinger_detect_four_type(image.data(), 100, 40, 2, 1, viewOf(table), &info), 20);
    EXPECT_EQ(info.classes[0], 2);
    EXPECT_EQ(info.classes[1], 3);
    EXPECT_EQ(info.offsets[0], 4 * 100 + 12);
    EXPECT_EQ(info.offsets[1], 4 * 100 + 56);
    EXPECT_EQ(MLfinger_detect_four_type(image.data(), 100, 40, 2, 1, viewOf(table), nullptr), 20);
}

TEST(DlFourType, NoBlocksAndRefusals) {
    const V table = classByLevel();
    const Bytes image(300 * 300, 0);
    block_info info{};
    info.count = 7;
    // No blocks is a valid request that empties the record; the refusals below leave its count at
    // 7.
    EXPECT_EQ(MLfinger_detect_four_type(image.data(), 64, 64, 0, 3, viewOf(table), &info), 0);
    EXPECT_EQ(info.count, 0);
    const struct {
        // In order: narrower than a block, lower than a block, 256 blocks, and an image of 90,000
        // pixels even though it holds just four blocks.
        int w, h, nx, ny;
    } refused[] = {{31, 64, 1, 1}, {64, 31, 1, 1}, {256, 256, 16, 16}, {300, 300, 2, 2}};
    for (const auto& r : refused) {
        info.count = 7;
        EXPECT_EQ(
            MLfinger_detect_four_type(image.data(), r.w, r.h, r.nx, r.ny, viewOf(table), &info),
            G3_ERR_ARGUMENT)
            << r.w << "x" << r.h << " " << r.nx << "x" << r.ny;
        EXPECT_EQ(info.count, 7);
    }
    EXPECT_EQ(MLfinger_detect_four_type(image.data(), 64, 64, 2, 2,
                                        dl_weights{table.data(), table.size() - 1}, &info),
              G3_ERR_LENGTH);
    EXPECT_EQ(info.count, 7);
}

}  // namespace
