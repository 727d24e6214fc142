#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "algorithm/extract/g3_bad_block.h"
#include "algorithm/extract/g3_extract.h"
#include "algorithm/image/g3_sys.h"
#include "algorithm/nets/dl_api.h"
#include "algorithm/weights/ml_weight_tables.h"
#include "tests/unit/algorithm/feature_set_util.h"
#include "tests/unit/algorithm/img_test_util.h"
#include "tests/unit/algorithm/option_test_util.h"
#include "tests/unit/algorithm/ridge_test_util.h"

namespace {

using feature_util::Image;
using feature_util::makeSet;
using feature_util::point;
using feature_util::Set;

const dl_weights kVA616{VGG_WEIGHT_BLOCK_QTY_VA616, VGG_WEIGHT_BLOCK_QTY_VA616_values};

struct FreeBoxes {
    void operator()(bad_block_box* boxes) const { KSFree(boxes); }
};
using Boxes = std::unique_ptr<bad_block_box, FreeBoxes>;

// Vertical stripes one pixel wide, so every 2 x 2 cell spans both grey levels.
void blockStripes(const TestImage& image, unsigned char a, unsigned char b) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            image.at(x, y) = x % 2 == 0 ? a : b;
        }
    }
}

// A wet smear from column `from` on: the ridges run together into a dark area
// where only a trace of them is left (a tenth of their contrast).
void smear(const TestImage& image, int from) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = from; x < image.width(); ++x) {
            image.at(x, y) = static_cast<unsigned char>(40 + (image.at(x, y) - 140) / 10);
        }
    }
}

struct BlockCase {
    unsigned char a;
    unsigned char b;
    int blockClass;
    int score;  // 25 x the quality level; 0 for class 3, which is left out
};

// The VA616 table rates a block by the range of its 2 x 2 cells and, when it has
// no ridges, by its grey level: dark is bad finger (0), light no finger (3).
TEST(BadBlocks, TheVA616TableClassifiesBlocksByRangeAndLevel) {
    const BlockCase cases[] = {
        {240, 240, 3, 0},  {40, 40, 0, 0},    {100, 100, 0, 0},  {160, 160, 3, 0},
        {40, 48, 0, 0},    {230, 238, 3, 0},  {100, 130, 1, 50}, {60, 200, 2, 100},
        {100, 136, 1, 25}, {110, 152, 2, 75},
    };
    for (const BlockCase& c : cases) {
        const TestImage image(16, 16);
        blockStripes(image, c.a, c.b);
        block_info info{};
        EXPECT_EQ(MLfinger_detect_three_type_616_16(image.data(), 16, 16, 1, 1, kVA616, &info),
                  c.score)
            << int{c.a} << "/" << int{c.b};
        EXPECT_EQ(info.count, 1);
        EXPECT_EQ(info.classes[0], c.blockClass) << int{c.a} << "/" << int{c.b};
        EXPECT_EQ(info.percentage, c.blockClass == 3 ? 0 : 100);
    }
}

// A raw VA616-sized image, ridges on the left and a wet smear on the right: the
// overlapping blocks of the smear are bad, those of the ridges not.
TEST(BadBlocks, OverlappingBlocksOfARawImageTellRidgesFromASmear) {
    const TestImage image(120, 25, RidgeFinger(7).touch(120, 25, 0, 0, 1, 3));
    smear(image, 64);
    block_info info{};
    MLfinger_detect_three_type_616_16(image.data(), 120, 25, 8, 2, kVA616, &info);
    ASSERT_EQ(info.count, 16);
    const int columns[8] = {0, 14, 29, 44, 59, 74, 89, 103};
    for (int i = 0; i < 16; ++i) {
        const int column = columns[i % 8];
        EXPECT_EQ(info.offsets[i], (i < 8 ? 0 : 9 * 120) + column) << i;
        if (column >= 64) {
            EXPECT_EQ(info.classes[i], 0) << i;
        } else if (column + 16 <= 64) {
            EXPECT_TRUE(info.classes[i] == 1 || info.classes[i] == 2) << i;
        }
    }
}

block_info blocksOf(std::initializer_list<std::pair<uint16_t, uint8_t>> blocks) {
    block_info info{};
    for (const auto& b : blocks) {
        info.offsets[info.count] = b.first;
        info.classes[info.count] = b.second;
        ++info.count;
    }
    return info;
}

TEST(BadBlocks, TheClassMapHoldsEachBlocksClassFromItsOffset) {
    // Block 1 overlaps block 0 and wins; block 2 runs past the right and lower
    // edges and is cut there.
    const block_info info = blocksOf({{0, 2}, {10, 0}, {4 * 40 + 30, 1}});
    Image map(set_mlqty_map(&info, 40, 20));
    ASSERT_NE(map, nullptr);
    struct Pixel {
        int x;
        int y;
        int value;
    };
    const Pixel pixels[] = {{0, 0, 2},  {9, 15, 2}, {10, 0, 0}, {25, 15, 0},
                            {26, 0, 0}, {0, 16, 0}, {30, 4, 1}, {39, 19, 1},
                            {29, 4, 0}, {30, 3, 0}, {39, 3, 0}, {0, 19, 0}};
    for (const Pixel& p : pixels) {
        EXPECT_EQ(map.get()[p.y][p.x], p.value) << p.x << "," << p.y;
    }
    const TestImage copy(40, 20);
    std::memcpy(copy.data(), map.get()[0], 40 * 20);
    EXPECT_EQ(copy.count(2), 10 * 16);
    EXPECT_EQ(copy.count(1), 10 * 16);
    Image empty(set_mlqty_map(&info, 0, 20));  // no row to place a block in
}

struct BoxCase {
    int boundary;
    int box[2][4];  // left, right, top, bottom of the two blocks
};

// Boxes in resampled, border-extended coordinates, widened by the pattern
// radius: ((k + T) s) / 1024 - m to ((k + T) s + 15 s) / 1024 + m.
TEST(BadBlocks, BoxesFollowTheBlocksIntoResampledCoordinates) {
    const block_info info = blocksOf({{0, 0}, {9 * 120 + 104, 2}});
    const BoxCase cases[] = {
        {3, {{-9, 28, -6, 32}, {126, 163, 6, 44}}},
        {55, {{-3, 34, -3, 34}, {132, 170, 9, 46}}},
        {0, {{-9, 28, -9, 28}, {126, 163, 2, 40}}},
        {-3, {{-9, 28, -9, 28}, {126, 163, 2, 40}}},  // no extension ran: no shift
    };
    Option o = optionFor(23);
    o->scale = 1330;
    o->patch_radius = 9;
    o->bad_block_mode = 2;
    for (const BoxCase& c : cases) {
        o->boundary_net = c.boundary;
        unsigned char** mask = nullptr;
        bad_block_box* made = nullptr;
        count_bad_block(&info, 120, 25, &mask, &made, o.get());
        Boxes boxes(made);
        EXPECT_EQ(mask, nullptr);
        ASSERT_NE(boxes, nullptr);
        for (int i = 0; i < 2; ++i) {
            const bad_block_box& b = boxes.get()[i];
            EXPECT_EQ(b.block_class, info.classes[i]);
            const int got[4] = {b.left, b.right, b.top, b.bottom};
            for (int k = 0; k < 4; ++k) {
                EXPECT_EQ(got[k], c.box[i][k]) << c.boundary << " block " << i << " bound " << k;
            }
        }
    }
}

TEST(BadBlocks, TheModeChoosesMaskBoxesOrNothing) {
    const block_info info = blocksOf({{0, 0}, {20, 2}});
    Option o = optionFor(23);
    for (const int mode : {0, 1, 2, 3}) {
        o->bad_block_mode = mode;
        unsigned char** mask = nullptr;
        bad_block_box* boxes = nullptr;
        count_bad_block(&info, 40, 20, &mask, &boxes, o.get());
        Image ownedMask(mask);
        Boxes ownedBoxes(boxes);
        EXPECT_EQ(mask != nullptr, mode == 1) << mode;
        EXPECT_EQ(boxes != nullptr, mode == 2) << mode;
        if (mask != nullptr) {
            Image expected(set_mlqty_map(&info, 40, 20));
            EXPECT_EQ(std::memcmp(mask[0], expected.get()[0], 40 * 20), 0);
        }
    }
}

std::vector<std::pair<int, int>> positions(const g3_features* set) {
    std::vector<std::pair<int, int>> out;
    for (int i = 0; i < set->point_count; ++i) {
        out.emplace_back(set->points[i].x, set->points[i].y);
    }
    return out;
}

// The positions of the points of `set` that the revocation keeps, with the
// blocks of `info` on a width x height raw image.
std::vector<std::pair<int, int>> keptBy(const block_info& info, int width, int height,
                                        const g3_option* o, const g3_features* set) {
    unsigned char** mask = nullptr;
    bad_block_box* boxes = nullptr;
    count_bad_block(&info, width, height, &mask, &boxes, o);
    Image ownedMask(mask);
    Boxes ownedBoxes(boxes);
    const Set copy(g3_clone_features(set));
    revoke_bad_block_points(copy.get(), bad_blocks{mask, boxes, info.count, width, height}, o);
    return positions(copy.get());
}

// Mode 1 maps each point back to the raw image, x0 = (x 1024) / s - T and
// y0 = (y 1024) / s - U, truncating, and revokes it on a class-0 pixel there.
TEST(BadBlocks, TheMaskRevokesPointsThatMapBackOntoBadPixels) {
    TestImage mask(40, 20, 2);     // good everywhere but
    mask.fill(1, 2, 0, 20, 0);     // column 1
    mask.fill(20, 40, 10, 20, 0);  // and the lower right quarter
    Option o = optionFor(23);
    o->scale = 2048;
    o->boundary_net = 3;
    o->bad_block_mode = 1;
    const Set set = makeSet({
        point(3, 20, 10),   // x0 1 (1.5 truncated): bad
        point(5, 20, 20),   // x0 2: good
        point(50, 30, 30),  // (25, 12): bad
        point(50, 25, 40),  // (25, 9): good
        point(38, 4, 50),   // y0 -1: outside, kept
        point(80, 30, 60),  // x0 40: outside, kept
        point(79, 45, 70),  // (39, 19): bad
    });
    revoke_bad_block_points(set.get(), bad_blocks{mask.rows(), nullptr, 0, 40, 20}, o.get());
    const std::vector<std::pair<int, int>> kept = {{5, 20}, {50, 25}, {38, 4}, {80, 30}};
    EXPECT_EQ(positions(set.get()), kept);
}

TEST(BadBlocks, BoxesRevokePointsInsideBadBoxesBoundsIncluded) {
    const bad_block_box boxes[] = {{2, 0, 100, 0, 100}, {0, 10, 20, 5, 15}, {1, 30, 40, 5, 15}};
    Option o = optionFor(23);
    o->bad_block_mode = 2;
    const Set set = makeSet({point(10, 5, 1), point(20, 15, 2), point(15, 10, 3), point(9, 10, 4),
                             point(21, 10, 5), point(15, 16, 6), point(35, 10, 7)});
    revoke_bad_block_points(set.get(), bad_blocks{nullptr, boxes, 3, 40, 20}, o.get());
    const std::vector<std::pair<int, int>> kept = {{9, 10}, {21, 10}, {15, 16}, {35, 10}};
    EXPECT_EQ(positions(set.get()), kept);
}

// One bad block and its good neighbour, seen through the mask and through the
// boxes: the boxes reach the pattern radius beyond the block, the mask does not.
TEST(BadBlocks, BoxesReachThePatternRadiusBeyondTheBlockTheMaskDoesNot) {
    const block_info info = blocksOf({{0, 0}, {16, 2}});
    Option o = optionFor(23);
    o->scale = 1024;
    o->boundary_net = 0;
    o->patch_radius = 9;
    const Set set = makeSet({point(8, 8, 1), point(20, 8, 2), point(28, 8, 3)});
    std::vector<std::pair<int, int>> kept[2];
    for (const int mode : {1, 2}) {
        o->bad_block_mode = mode;
        kept[mode - 1] = keptBy(info, 40, 20, o.get(), set.get());
    }
    EXPECT_EQ(kept[0], (std::vector<std::pair<int, int>>{{20, 8}, {28, 8}}));
    EXPECT_EQ(kept[1], (std::vector<std::pair<int, int>>{{28, 8}}));
}

// The extraction itself: the points of bad-block modes 1 and 2 are those of
// mode 0 less the ones on bad blocks of the raw image's classification.
TEST(BadBlocks, ExtractionRevokesThePointsOnBadBlocks) {
    const TestImage image(120, 25, RidgeFinger(3).touch(120, 25, 0, 0, 2, 3));
    smear(image, 74);
    Option o = optionFor(23);
    g3_features* out = nullptr;
    ASSERT_EQ(g3_extract(image.rows(), 120, 25, &out, o.get()), 0);
    const Set all(out);
    block_info info{};
    MLfinger_detect_three_type_616_16(image.data(), 120, 25, 8, 2, kVA616, &info);
    int removed[2] = {0, 0};
    for (const int mode : {1, 2}) {
        o->bad_block_mode = mode;
        ASSERT_EQ(g3_extract(image.rows(), 120, 25, &out, o.get()), 0) << mode;
        const Set revoked(out);
        EXPECT_EQ(positions(revoked.get()), keptBy(info, 120, 25, o.get(), all.get())) << mode;
        removed[mode - 1] = all->point_count - revoked->point_count;
        EXPECT_GT(revoked->point_count, 0) << mode;
    }
    EXPECT_GT(removed[0], 0);
    EXPECT_GT(removed[1], removed[0]);
}

// Only sensor type 23 classifies its blocks, and an image of more blocks than a
// classification holds gets none; with nothing classified nothing is revoked (an
// empty class map would revoke every point).
TEST(BadBlocks, WithoutClassifiedBlocksTheExtractionRevokesNothing) {
    struct Case {
        const char* what;
        int sensorType;
        unsigned finger;
        int width;
        int height;
        unsigned noiseSeed;
        int smearFrom;  // the width: no smear
    };
    const Case cases[] = {
        {"more blocks than a classification holds", 23, 5, 400, 160, 4, 400},
        {"a sensor of another type", 29, 3, 120, 25, 2, 74},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TestImage image(c.width, c.height,
                              RidgeFinger(c.finger).touch(c.width, c.height, 0, 0, c.noiseSeed, 3));
        smear(image, c.smearFrom);
        Option o = optionFor(static_cast<uint32_t>(c.sensorType));
        g3_features* out = nullptr;
        ASSERT_EQ(g3_extract(image.rows(), c.width, c.height, &out, o.get()), 0);
        const Set all(out);
        ASSERT_GT(all->point_count, 0);
        for (const int mode : {1, 2}) {
            o->bad_block_mode = mode;
            ASSERT_EQ(g3_extract(image.rows(), c.width, c.height, &out, o.get()), 0) << mode;
            const Set same(out);
            EXPECT_EQ(positions(same.get()), positions(all.get())) << mode;
        }
    }
}

}  // namespace
