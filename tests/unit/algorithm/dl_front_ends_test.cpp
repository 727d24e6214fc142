/*
 * Checks the front ends that cut an image into blocks, classify the blocks and grade the image,
 * along with the match planes, the descriptor workspace and the 7 to 3 edge prediction. Placement
 * comes first, since the samples and the recorded offsets depend on where blocks start. The
 * scoring tests then use outputsOnly() tables, which fix the network's outputs so that each block
 * gets the same class and the score follows by arithmetic. ridgeImage() supplies the picture for
 * the test with the built-in quality table, and extend() wraps the edge front end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "algorithm/nets/dl_api.h"
#include "algorithm/platform/KernelSysLib.h"
#include "algorithm/platform/g3_result.h"
#include "algorithm/weights/ml_weight_tables.h"
#include "tests/unit/algorithm/dl_test_util.h"
#include "tests/unit/algorithm/ml_test_util.h"

namespace {

using V = std::vector<int32_t>;
using Bytes = std::vector<unsigned char>;

struct Placed {
    int count;
    std::vector<uint16_t> offsets;
};

Placed place(int width, int height, int nx, int ny, int size) {
    const Bytes pixels(static_cast<size_t>(width) * height, 0);
    const block_grid g{pixels.data(), width, height, nx, ny, size};
    // The buffer holds the largest grid; it is then cut to the returned count, with a negative
    // return treated as no blocks.
    std::vector<uint16_t> offsets(kMaxBlocks, 0xFFFF);
    const int n = ml_blocks_info(&g, offsets.data());
    offsets.resize(static_cast<size_t>(std::max(n, 0)));
    return {n, offsets};
}

// Offsets run along each row of blocks before the next row, the order in which the front ends
// number their blocks.
std::vector<uint16_t> offsetsAt(int width, const std::vector<int>& rows,
                                const std::vector<int>& columns) {
    std::vector<uint16_t> out;
    for (int r : rows) {
        for (int c : columns) {
            out.push_back(static_cast<uint16_t>(r * width + c));
        }
    }
    return out;
}

TEST(DlBlocks, PlacementSpreadsBlocksWithEqualGapsOrOverlapsThemEdgeToEdge) {
    const Placed ra520 = place(57, 46, 3, 2, 16);
    EXPECT_EQ(ra520.count, 6);
    // The gap keeps its fraction until a start is rounded down. Down the image it is (46 - 32) / 3
    // = 4.67, so rows start at 4.67 and 25.33, that is 4 and 25; a gap cut to 4 would give 24.
    // Across, (57 - 48) / 4 = 2.25 gives 2, 20 and 38.
    EXPECT_EQ(ra520.offsets, offsetsAt(57, {4, 25}, {2, 20, 38}));
    // Four blocks of 16 need 64 pixels but only 46 are there, so the starts are (46 - 16) / 3 = 10
    // apart.
    const Placed overlapping = place(46, 16, 4, 1, 16);
    EXPECT_EQ(overlapping.offsets, offsetsAt(46, {0}, {0, 10, 20, 30}));  // the last ends at 45
    EXPECT_EQ(place(15, 40, 1, 2, 16).count, 0);                          // narrower than a block
}

TEST(DlBlocks, SamplesAreTheBlocksPixelsOrTheWholeSmallImage) {
    Bytes pixels(57 * 46);
    for (size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = static_cast<unsigned char>(i * 7 % 251);
    }
    const block_grid g{pixels.data(), 57, 46, 3, 2, 16};
    V samples(6 * 256, kSentinel);
    std::vector<uint16_t> offsets(6);
    ASSERT_EQ(ml_vgg_sample_blocks(&g, samples.data(), offsets.data()), 6);
    for (int b = 0; b < 6; ++b) {
        for (int i = 0; i < 256; ++i) {
            // Samples are stored block after block, 256 each; i / 16 is the row in the block and i
            // % 16 the column.
            ASSERT_EQ(samples[b * 256 + i], pixels[offsets[b] + (i / 16) * 57 + i % 16]);
        }
    }
    // An image of exactly one block is copied whole, and the offsets array is not written on that
    // path.
    const block_grid whole{pixels.data(), 16, 16, 1, 1, 16};
    std::vector<uint16_t> untouched(1, 0xFFFF);
    ASSERT_EQ(ml_vgg_sample_blocks(&whole, samples.data(), untouched.data()), 1);
    EXPECT_EQ(V(samples.begin(), samples.begin() + 256), V(pixels.begin(), pixels.begin() + 256));
    EXPECT_EQ(untouched[0], 0xFFFF);
    EXPECT_EQ(count_block_sum(V{1, -2, 30}.data(), 3), 29);
    EXPECT_EQ(count_block_sum(nullptr, 0), 0);
}

// A 57 x 46 image of ridges whose block at column `white` of the lower row of
// blocks is left empty (255).
Bytes ridgeImage(int amplitude, int whiteColumn) {
    // amplitude 0 gives a flat image of 128, and a negative whiteColumn leaves no block empty.
    Bytes pixels(57 * 46);
    for (int y = 0; y < 46; ++y) {
        for (int x = 0; x < 57; ++x) {
            // Waves six pixels long that shift by 0.3 pixel per row; amplitude 100 keeps the
            // values between 28 and 228, inside a byte.
            const double v = 128 + amplitude * std::cos(2 * M_PI * (x + 0.3 * y) / 6.0);
            pixels[y * 57 + x] = static_cast<unsigned char>(std::lround(v));
        }
    }
    // Rows 25 to 40 are the lower row of blocks in the 3 x 2 placement checked above, so column 20
    // whitens exactly its middle block, number 4.
    for (int y = 25; whiteColumn >= 0 && y < 41; ++y) {
        for (int x = whiteColumn; x < whiteColumn + 16; ++x) {
            pixels[y * 57 + x] = 255;
        }
    }
    return pixels;
}

dl_weights blockQualityTable() {
    return dl_weights{VGG_WEIGHT_BLOCK_QTY_DU528, VGG_WEIGHT_BLOCK_QTY_DU528_values};
}

TEST(DlBlockQuality, RidgeBlocksScoreHighAndAnEmptyBlockIsLeftOut) {
    block_info info{};
    const Bytes ridges = ridgeImage(100, 20);
    EXPECT_EQ(
        MLfinger_detect_three_type_16(ridges.data(), 57, 46, 3, 2, blockQualityTable(), &info),
        100);
    EXPECT_EQ(info.count, 6);
    // The white block gets class 4 and drops out of the mean. The other five are class 2, so the
    // score is 25 x 4 = 100, and 5 of 6 blocks counted makes 83 percent.
    EXPECT_EQ(std::vector<int>(info.classes, info.classes + 6),
              (std::vector<int>{2, 2, 2, 2, 4, 2}));
    EXPECT_EQ(info.percentage, 83);
    EXPECT_EQ(std::vector<uint16_t>(info.offsets, info.offsets + 6),
              offsetsAt(57, {4, 25}, {2, 20, 38}));

    // Flat blocks do count, as class 0: the percentage is 100 although the score is 0.
    const Bytes flat = ridgeImage(0, -1);
    EXPECT_EQ(MLfinger_detect_three_type_16(flat.data(), 57, 46, 3, 2, blockQualityTable(), &info),
              0);
    EXPECT_EQ(info.percentage, 100);
}

TEST(DlBlockQuality, ScoreIsTwentyFiveTimesTheMeanSquaredClass) {
    const Bytes pixels = ridgeImage(100, -1);
    // The largest output names the class: class 2 gives 25 x 4 = 100, class 1 gives 25 and class 0
    // gives 0.
    const struct {
        V outputs;
        int score;
    } cases[] = {{{0, 0, 9}, 100}, {{0, 9, 0}, 25}, {{9, 0, 0}, 0}};
    for (const auto& c : cases) {
        const V table = outputsOnly(VGG_WEIGHT_BLOCK_QTY_DU528_values, c.outputs);
        EXPECT_EQ(
            MLfinger_detect_three_type_16(pixels.data(), 57, 46, 3, 2, viewOf(table), nullptr),
            c.score);
    }
}

// A grid of more blocks than the record counts in its byte (16 x 16) scores zero
// as well, with an empty record.
TEST(DlBlockQuality, NoBlockOrARefusedTableScoresZero) {
    const Bytes pixels = ridgeImage(100, -1);
    block_info info{};
    // One grid has no columns; the other has 256 blocks, one more than a byte can count.
    for (const auto& [nx, ny] : {std::pair<int, int>{0, 2}, {16, 16}}) {
        info.count = 99;
        EXPECT_EQ(MLfinger_detect_three_type_16(pixels.data(), 57, 46, nx, ny, blockQualityTable(),
                                                &info),
                  0)
            << nx << " x " << ny;
        EXPECT_EQ(info.count, 0) << nx << " x " << ny;
        EXPECT_EQ(info.percentage, 0) << nx << " x " << ny;
    }
    info.count = 99;
    // The score is 0 here too, so only the untouched record tells a refused table from a grid
    // without blocks.
    EXPECT_EQ(
        MLfinger_detect_three_type_16(pixels.data(), 57, 46, 3, 2,
                                      viewOf(V(VGG_WEIGHT_BLOCK_QTY_DU528_values - 1, 0)), &info),
        0);
    EXPECT_EQ(info.count, 99);  // untouched
}

TEST(DlBlockQuality, FourClassBlocksGradeByTheirPercentages) {
    const Bytes pixels = ridgeImage(100, -1);
    // Equal outputs fall to class 0. Classes 1 and 2 earn 50 and 100 when their output leads
    // clearly and 25 less when it leads by little. Class 3 blocks do not count, so with nothing
    // else present both score and percentage are 0.
    const struct {
        const char* what;
        V logits;
        int score;
        int percentage;
        int blockClass;
    } cases[] = {
        {"all equal: class 0", {0, 0, 0, 0}, 0, 100, 0},
        {"sure class 1", {0, 3000, 0, 0}, 50, 100, 1},
        {"unsure class 1", {0, 100, 0, 0}, 25, 100, 1},
        {"sure class 2", {0, 0, 3000, 0}, 100, 100, 2},
        {"unsure class 2", {0, 0, 60, 0}, 75, 100, 2},
        {"class 3 is left out", {0, 0, 0, 3000}, 0, 0, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        block_info info{};
        const V table = outputsOnly(2388, c.logits);
        EXPECT_EQ(
            MLfinger_detect_three_type_616_16(pixels.data(), 57, 46, 4, 3, viewOf(table), &info),
            c.score);
        EXPECT_EQ(info.count, 12);
        EXPECT_EQ(info.percentage, c.percentage);
        EXPECT_EQ(info.classes[11], c.blockClass);
        // The last of the 4 x 3 blocks starts at row 30 = 46 - 16 but at column 40, one short of
        // 57 - 16 = 41, because the column step 41 / 3 is not whole.
        EXPECT_EQ(info.offsets[11], 30 * 57 + 40);
    }
}

// The record counts its blocks in a byte: 255 overlapping blocks are classified and
// counted, 256 (a 240 x 240 image in blocks of a sixteenth of a side, plus one) are
// refused rather than counted as none.
TEST(DlBlockQuality, FourClassBlocksNoMoreThanTheRecordCounts) {
    const Bytes pixels(240 * 240, 128);
    const V table = outputsOnly(2388, {0, 0, 3000, 0});
    const struct {
        int nx;
        int ny;
        int score;
        int count;  // 99: the record untouched
    } cases[] = {{15, 17, 100, 255}, {17, 15, 100, 255}, {16, 16, 0, 99}};
    // A count of 256 would wrap to 0 in the byte. Unlike the three-class front end above, this one
    // leaves the record as it was for such a grid.
    for (const auto& c : cases) {
        block_info info{};
        info.count = 99;
        EXPECT_EQ(MLfinger_detect_three_type_616_16(pixels.data(), 240, 240, c.nx, c.ny,
                                                    viewOf(table), &info),
                  c.score)
            << c.nx << " x " << c.ny;
        EXPECT_EQ(info.count, c.count) << c.nx << " x " << c.ny;
    }
}

TEST(DlFingerBlocks, ThirtyTwoPixelBlocksScoreZeroOneOrFourEach) {
    const Bytes pixels(64 * 64, 90);
    const struct {
        V outputs;
        int each;
    } cases[] = {{{0, 0, 5}, 4}, {{0, 5, 0}, 1}, {{5, 0, 0}, 0}};
    for (const auto& c : cases) {
        const V table = outputsOnly(297, c.outputs);
        block_info info{};
        // The score is a sum over the blocks and not a mean: 4 for class 2, 1 for class 1, 0 for
        // class 0. The percentage stays 0 here.
        EXPECT_EQ(MLfinger_detect_three_type(pixels.data(), 64, 64, 3, 2, viewOf(table), &info),
                  6 * c.each);
        EXPECT_EQ(info.count, 6);
        EXPECT_EQ(info.percentage, 0);
        // Without a record 256 blocks are accepted, and the sum is held at 256: class 2 blocks
        // would otherwise reach 1,024.
        EXPECT_EQ(MLfinger_detect_three_type(pixels.data(), 64, 64, 16, 16, viewOf(table), nullptr),
                  std::min(256 * c.each, 256));
    }
    // Only the blocks whose centre lies within the radius of the image centre.
    const V table = outputsOnly(297, {0, 5, 0});
    // The blocks start at 0, 16 and 32, so their centres lie at 16, 32 and 48 around the image
    // centre 32. The middle block and its four neighbours, 16 away, are within 20; the corners,
    // 22.6 away, are not.
    EXPECT_EQ(
        MLfinger_detect_three_type_circle(pixels.data(), 64, 64, 3, 3, 20, viewOf(table), nullptr),
        5);
    EXPECT_EQ(
        MLfinger_detect_three_type_circle(pixels.data(), 64, 64, 3, 3, 100, viewOf(table), nullptr),
        9);
}

TEST(DlFingerBlocks, DecisionsOnTheOutputs) {
    const V samples(256, 0);
    EXPECT_EQ(
        ml_vgg_is_finger_block_three_type(samples.data(), viewOf(outputsOnly(297, {1, 2, 3}))), 2);
    // When the two largest outputs are equal, the lower class wins.
    EXPECT_EQ(
        ml_vgg_is_finger_block_three_type(samples.data(), viewOf(outputsOnly(297, {1, 3, 3}))), 1);
    EXPECT_EQ(MLvgg_is_finger_block(samples.data(), 0, viewOf(outputsOnly(292, {5, 3}))), 1);
    // The first output leads by 5 - 3 = 2. An offset of 0 keeps that lead and the answer is 1; -2
    // uses it up, and a tie answers 0.
    EXPECT_EQ(MLvgg_is_finger_block(samples.data(), -2, viewOf(outputsOnly(292, {5, 3}))), 0);
    EXPECT_EQ(MLvgg_is_finger_block(samples.data(), 0, viewOf(V(10, 0))), G3_ERR_LENGTH);
}

TEST(DlMatchPlanes, ThreePlanesAreTheFirstThreeOfFive) {
    const std::vector<uint16_t> d = {0, 243, 486, 487, 65535, 7};
    const std::vector<uint16_t> s = {0, 15, 16, 100, 65535, 48};
    const Bytes a = {0, 1, 1, 0, 1, 0};
    const Bytes b = {0, 200, 3, 4, 5, 255};
    // Two overloads: with both byte maps the result has five planes of 6 values, without them
    // three. The caller owns the returned buffer and frees it with KSFree.
    int32_t* five = MLmatch_predict_gen_checkblock(d.data(), s.data(), a.data(), b.data(), 3, 2);
    int32_t* three = MLmatch_predict_gen_checkblock(d.data(), s.data(), 3, 2);
    ASSERT_NE(five, nullptr);
    ASSERT_NE(three, nullptr);
    // Plane after plane, six values each: the distance scaled to 256 at 486, its validity of 256
    // or -256, the second map divided by 32 and rounded (48 gives 1.5 and so 2), the first byte
    // map times 256, and the second byte map unchanged.
    const V want = {0, 128,  256, 256, 0,   4,   256, 256, 256, 256, -256, 256, 0, 0, 1,
                    3, 2048, 2,   0,   256, 256, 0,   256, 0,   0,   200,  3,   4, 5, 255};
    EXPECT_EQ(V(five, five + 30), want);
    EXPECT_EQ(V(three, three + 18), V(want.begin(), want.begin() + 18));
    KSFree(five);
    KSFree(three);
}

TEST(DlDescriptorWorkspace, ComesZeroed) {
    unsigned char* w = static_cast<unsigned char*>(MLdescriptor_init());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(Bytes(w, w + kMLDescriptorWorkspaceBytes), Bytes(kMLDescriptorWorkspaceBytes, 0));
    MLdescriptor_uninit(w);
    // Releasing a null workspace is allowed.
    MLdescriptor_uninit(nullptr);
}

// With the hand-built table the network copies the rows nearest an edge outward,
// mirrored: the predicted row next to the edge repeats the edge row.
struct FrontExtended {
    int rc;
    int width;
    int height;
    Bytes pixels;
};

FrontExtended extend(const Bytes& source, int width, int height, int rows, int columns) {
    FrontExtended e{0, width, height,
                    Bytes(static_cast<size_t>(width + 2 * columns) * (height + 2 * rows), 0)};
    // Sized by the front end's own function for this very image. The sentinel fill means a result
    // that relied on a zeroed workspace would show up as wrong pixels.
    V workspace(MLgenerate_edge_7to3_workspace(width, height, columns), kSentinel);
    e.rc = MLgenerate_edge_7to3(source.data(), e.pixels.data(), &e.width, &e.height, rows, columns,
                                dl_weights{VGG_WEIGHT_DU528_PREDICT_BOUNDARY_7to3,
                                           VGG_WEIGHT_DU528_PREDICT_BOUNDARY_7to3_values},
                                workspace.data());
    return e;
}

TEST(DlBoundary, SevenToThreeMirrorsTheRowsNearestEachEdge) {
    const Bytes src = randomBytes(120 * 25, 4);
    const FrontExtended e = extend(src, 120, 25, 3, 0);
    ASSERT_EQ(e.rc, 0);
    ASSERT_EQ(e.width, 120);
    ASSERT_EQ(e.height, 31);
    const auto row = [&](const Bytes& b, int w, int r) {
        return Bytes(b.begin() + r * w, b.begin() + (r + 1) * w);
    };
    for (int r = 0; r < 25; ++r) {
        EXPECT_EQ(row(e.pixels, 120, r + 3), row(src, 120, r)) << r;
    }
    // The source fills rows 3 to 27, so added rows 2, 1, 0 repeat source rows 0, 1, 2 and added
    // rows 28, 29, 30 repeat source rows 24, 23, 22.
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(row(e.pixels, 120, 2 - k), row(src, 120, k)) << k;
        EXPECT_EQ(row(e.pixels, 120, 28 + k), row(src, 120, 24 - k)) << k;
    }
}

TEST(DlBoundary, ColumnsArePredictedFromTheRowExtendedImage) {
    const Bytes src = randomBytes(12 * 9, 5);
    const FrontExtended e = extend(src, 12, 9, 3, 3);
    ASSERT_EQ(e.rc, 0);
    ASSERT_EQ(e.width, 18);
    ASSERT_EQ(e.height, 15);
    const auto at = [&](int x, int y) { return e.pixels[y * 18 + x]; };
    // All 15 rows are compared, the six predicted ones included, so the corners must come from
    // rows already extended.
    for (int y = 0; y < 15; ++y) {
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(at(2 - k, y), at(3 + k, y)) << y;
            EXPECT_EQ(at(15 + k, y), at(14 - k, y)) << y;
        }
    }
    for (int y = 0; y < 9; ++y) {
        for (int x = 0; x < 12; ++x) {
            EXPECT_EQ(at(x + 3, y + 3), src[y * 12 + x]);
        }
    }
}

TEST(DlBoundary, RefusesWhatItIsNotBuiltFor) {
    const Bytes src = randomBytes(12 * 9, 6);
    // Width, height, rows, columns: two rows, two columns, then a height and a width of 6, one
    // less than the seven the network reads in the direction being extended.
    for (const auto& c :
         std::vector<std::vector<int>>{{12, 9, 2, 0}, {12, 9, 3, 2}, {12, 6, 3, 0}, {6, 9, 3, 3}}) {
        const FrontExtended e =
            extend(Bytes(src.begin(), src.begin() + c[0] * c[1]), c[0], c[1], c[2], c[3]);
        EXPECT_EQ(e.rc, G3_ERR_ARGUMENT);
        EXPECT_EQ(e.width, c[0]);
        EXPECT_EQ(e.pixels, Bytes(e.pixels.size(), 0));
    }
}

}  // namespace
