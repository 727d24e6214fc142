/*
 * Tests the classifier networks and the softmax they report percentages with. First, each network
 * is run with a table slightly too long and one value too short, to pin down how much it reads.
 * The decision tests then mostly use outputsOnly, which makes a network's outputs known numbers
 * whatever the input, so that ties, thresholds and signs can be checked one by one. Synthetic
 * ridge blocks exercise the built-in block quality table, and the softmax is compared with the
 * exponential function and with percentages worked out by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "algorithm/nets/ml_model.h"
#include "algorithm/nets/ml_softmax.h"
#include "algorithm/platform/g3_result.h"
#include "algorithm/weights/ml_weight_tables.h"
#include "tests/unit/algorithm/dl_test_util.h"
#include "tests/unit/algorithm/ml_test_util.h"

namespace {

using V = std::vector<int32_t>;

// Blocks of 16 x 16 and 32 x 32 with a border of one cell on every side. The networks that take
// them are still told the inner size.
constexpr int kBordered16 = 18 * 18;
constexpr int kBordered32 = 34 * 34;

// Each network reads exactly its table: a view one value short is refused
// before any result is written, and a longer view is read no further.
TEST(MlNetworks, EachConsumesExactlyItsTable) {
    struct Network {
        const char* name;
        size_t values;
        // Returns the number of values consumed, or an error code. The pointer receives the
        // network's result and has room for four values.
        std::function<int(dl_weights, int32_t*)> run;
    };
    // The inputs are constant fillings, as only the count and the refusal matter here.
    const Network networks[] = {
        {"boundary", 3101,
         [](dl_weights w, int32_t*) {
             // Ten rows: the 7 that are read and room for the 3 that are predicted. The result
             // goes into this plane, so out stays unused for this network.
             V plane(124 * 10, 0), work(static_cast<size_t>(ml_edge_7to3_workspace(124)));
             return ml_vgg_generate_edge_7to3(plane.data(), 124, 7, w, work.data());
         }},
        {"match predictor", 7454,
         [](dl_weights w, int32_t* out) {
             const V planes(5 * 50 * 10, 1);
             return ml_inference_predict_DU528_50x10_5ch(planes.data(), 50, 10, w, out);
         }},
        {"block quality 16", 4563,
         [](dl_weights w, int32_t* out) {
             const V block(256, 9);
             return ml_vgg_inference_qty_16(block.data(), 16, 16, w, out);
         }},
        {"square three classes", 297,
         [](dl_weights w, int32_t* out) { return ml_vgg_inference_qty(V(256, 9).data(), out, w); }},
        {"square finger", 292,
         [](dl_weights w, int32_t* out) {
             // The two raw outputs go into a local array; the finger decision is what reaches out.
             int32_t two[2];
             return mlvgg_inference(V(256, 9).data(), two, w, out);
         }},
        {"block quality 32", 5165,
         [](dl_weights w, int32_t* out) {
             V work(static_cast<size_t>(kBlockQuality32Workspace));
             return ml_vgg_inference_qty_32(V(kBordered32, 0).data(), 32, 32, work.data(), w, out);
         }},
        {"block quality VA616", 2388,
         [](dl_weights w, int32_t* out) {
             V work(static_cast<size_t>(kBlockQualityVA616Workspace));
             return ml_vgg_inference_qty_VA616_16(V(kBordered16, 0).data(), 16, 16, work.data(), w,
                                                  out);
         }},
        {"block quality DU528", 2132,
         [](dl_weights w, int32_t* out) {
             V work(static_cast<size_t>(kBlockQualityDU528Workspace));
             return ml_vgg_inference_qty_DU528_16(V(kBordered16, 0).data(), 16, 16, work.data(), w,
                                                  out);
         }},
        {"finger block", 13530,
         [](dl_weights w, int32_t* out) {
             // The network rewrites its block, so each run gets a fresh one.
             V block(1024, 128);
             return ml_rn_is_finger_block(block.data(), 0, w, out);
         }},
        {"water", 17702,
         [](dl_weights w, int32_t* out) {
             int32_t cls;
             return ml_inference_water_detect(V(2 * 108 * 20, 3).data(), 108, 20, w, out, &cls);
         }},
        {"water 617", 34214,
         [](dl_weights w, int32_t* out) {
             int32_t cls;
             return ml_inference_water_detect_617(V(2 * 132 * 32, 3).data(), 132, 32, w, out, &cls);
         }},
        {"coverage", 2617,
         [](dl_weights w, int32_t* out) {
             return ml_predict_VDM(V(56 * 46, 3).data(), 56, 46, w, out);
         }},
        {"coverage 116", 1497,
         [](dl_weights w, int32_t* out) {
             return ml_vgg_predict_528_VDM_crop_116(V(116 * 20, 3).data(), 116, 20, w, out);
         }},
        {"coverage DU528", 1777,
         [](dl_weights w, int32_t* out) {
             return ml_inference_predict_VDM_DU528(V(120 * 25, 3).data(), 120, 25, w, out);
         }},
    };
    for (const auto& n : networks) {
        SCOPED_TRACE(n.name);
        // The table really holds the five extra values, so the longer view is a valid one.
        const V table = randomValues(n.values + 5, -300, 300, static_cast<unsigned>(n.values));
        V out(4, kSentinel);
        EXPECT_EQ(n.run(dl_weights{table.data(), n.values + 5}, out.data()),
                  static_cast<int>(n.values));
        V untouched(4, kSentinel);
        EXPECT_EQ(n.run(dl_weights{table.data(), n.values - 1}, untouched.data()), G3_ERR_LENGTH);
        EXPECT_EQ(untouched, V(4, kSentinel));
    }
}

TEST(MlNetworks, BuiltInTablesAreExactlyWhatTheirNetworksRead) {
    EXPECT_EQ(VGG_WEIGHT_DU528_PREDICT_BOUNDARY_7to3_values, 3101u);
    EXPECT_EQ(VGG_WEIGHT_BLOCK_QTY_DU528_values, 4563u);
    EXPECT_EQ(WGT_IMAGE_MATCH_PREDICT_values, 7454u);
    // Only the count is compared here; the classes this table gives are tested further down.
    int blockClass = -1;
    const V block(256, 100);
    EXPECT_EQ(
        ml_vgg_inference_qty_16(
            block.data(), 16, 16,
            dl_weights{VGG_WEIGHT_BLOCK_QTY_DU528, VGG_WEIGHT_BLOCK_QTY_DU528_values}, &blockClass),
        4563);
}

// The class starts at -1, which is none of the classes 0 to 2, so a call that sets no class cannot
// pass for a valid answer.
int qualityClass(const V& block, const V& table, int width = 16, int height = 16) {
    int blockClass = -1;
    EXPECT_GE(ml_vgg_inference_qty_16(block.data(), width, height, viewOf(table), &blockClass), 0);
    return blockClass;
}

TEST(MlBlockQuality, ClassTiesGoToTheLowerClass) {
    const struct {
        V outputs;
        int expected;
    } cases[] = {
        {{5, 5, 5}, 0}, {{1, 7, 7}, 1}, {{7, 7, 1}, 0}, {{1, 2, 3}, 2},
        {{3, 2, 1}, 0}, {{1, 3, 2}, 1}, {{2, 1, 2}, 0}, {{-9, -8, -7}, 2},
    };
    // The largest output wins and the first of equals is kept. With {-9, -8, -7} a search that
    // started from 0 instead of the first output would find no maximum.
    for (const auto& c : cases) {
        EXPECT_EQ(qualityClass(V(256, 50), outputsOnly(4563, c.outputs)), c.expected)
            << c.outputs[0] << " " << c.outputs[1] << " " << c.outputs[2];
    }
}

TEST(MlBlockQuality, OtherBlockSizesScaleTheFirstFullyConnectedLayer) {
    // 8 x 12: planes of 4 x 6 and 2 x 3, so 8 x 2 x 3 = 48 inputs.
    const size_t values = 40 + 296 + 32 * 49 + 99;
    // Only the first full layer depends on the block's size: 32 x 49 values here against 32 x 129
    // for 16 x 16, where the total is 4563.
    int blockClass = -1;
    const V table = outputsOnly(values, {0, 4, 1});
    EXPECT_EQ(ml_vgg_inference_qty_16(V(96, 7).data(), 8, 12, viewOf(table), &blockClass),
              static_cast<int>(values));
    EXPECT_EQ(blockClass, 1);
    // Halving 3 twice gives 1 and then 0, which leaves the full layer without inputs.
    EXPECT_EQ(ml_vgg_inference_qty_16(V(9, 7).data(), 3, 3, viewOf(table), &blockClass),
              G3_ERR_ARGUMENT);
}

// Synthetic blocks for the hand-built table: ridges are a sinusoid of grey
// levels across the block at an angle, the sensor's background is light.
V ridgeBlock(double period, double angle, int mean, int amplitude) {
    // Nothing is clamped, so mean plus or minus amplitude has to stay within 0 to 255: 128 and 100
    // give 28 to 228.
    V block(256);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            // The angle is in radians and turns the direction in which the wave advances. At angle
            // 0 and period 8, column 0 holds mean + amplitude and column 4 holds mean - amplitude,
            // the same in each row.
            const double phase = (x * std::cos(angle) + y * std::sin(angle)) * 2 * M_PI / period;
            block[y * 16 + x] =
                static_cast<int32_t>(std::lround(mean + amplitude * std::cos(phase)));
        }
    }
    return block;
}

TEST(MlBlockQuality, HandBuiltTableRatesRidgesHighAndFlatOrEmptyBlocksLow) {
    const V table = tableValues(VGG_WEIGHT_BLOCK_QTY_DU528, VGG_WEIGHT_BLOCK_QTY_DU528_values);
    for (const double angle : {0.0, 0.5, 1.2, 2.4}) {
        for (const double period : {7.0, 9.0, 11.0}) {
            // The class follows the contrast: ridges from 28 to 228 are rated 2, and fainter ones
            // from 110 to 170 are rated 1, at each angle and period tried.
            EXPECT_EQ(qualityClass(ridgeBlock(period, angle, 128, 100), table), 2)
                << angle << " " << period;
            EXPECT_EQ(qualityClass(ridgeBlock(period, angle, 140, 30), table), 1)
                << angle << " " << period;
        }
    }
    EXPECT_EQ(qualityClass(V(256, 0), table), 0);                       // black
    EXPECT_EQ(qualityClass(V(256, 128), table), 0);                     // flat grey
    EXPECT_EQ(qualityClass(V(256, 255), table), 0);                     // empty sensor
    EXPECT_EQ(qualityClass(randomValues(256, 225, 250, 7), table), 0);  // empty with noise
    // A light block with a few dark specks has contrast but no ridges.
    V specks(256, 240);
    // Single cells at row 1, column 1; row 8, column 2; and row 15, column 10, far enough apart to
    // form no line.
    specks[17] = specks[130] = specks[250] = 40;
    EXPECT_EQ(qualityClass(specks, table), 0);
}

TEST(MlBlockQuality, SquareClassifiersOnUnpaddedBlocks) {
    // The three outputs are handed over raw: -2 comes back negative, so nothing clips the last
    // layer.
    int32_t three[3] = {kSentinel, kSentinel, kSentinel};
    EXPECT_EQ(ml_vgg_inference_qty(V(256, 9).data(), three, viewOf(outputsOnly(297, {4, -2, 7}))),
              297);
    EXPECT_EQ(V(three, three + 3), (V{4, -2, 7}));
    // A finger needs the first output strictly above the second, so the tie {2, 2} gives 0.
    const struct {
        V outputs;
        int finger;
    } cases[] = {{{3, 2}, 1}, {{2, 2}, 0}, {{-1, 5}, 0}};
    for (const auto& c : cases) {
        int32_t two[2];
        int finger = -1;
        EXPECT_EQ(
            mlvgg_inference(V(256, 9).data(), two, viewOf(outputsOnly(292, c.outputs)), &finger),
            292);
        EXPECT_EQ(finger, c.finger) << c.outputs[0] << " " << c.outputs[1];
    }
}

// Head A (after the convolution's 40 values) decides "none" only when its
// second output is strictly below its first; head B then gives 1 to 3.
TEST(MlBlockQuality, ThirtyTwoBlocksTwoHeads) {
    const struct {
        V a, b;
        int expected;
    } cases[] = {
        {{5, 4}, {0, 0, 9}, 0}, {{4, 4}, {0, 0, 9}, 3}, {{4, 4}, {1, 1, 1}, 1},
        {{0, 9}, {1, 2, 2}, 2}, {{0, 9}, {3, 2, 1}, 1},
    };
    // In the first case head B clearly favours 3, yet the result is 0, so head A has the final
    // say. With {4, 4} the tie passes the decision on to head B, where equal outputs go to the
    // lower class.
    for (const auto& c : cases) {
        // outputsOnly sets the biases at the end of the table, which belong to head B.
        V table = outputsOnly(5165, c.b);
        // Head A has 2 outputs over 4 maps of 16 x 16, so 2 x 1024 = 2048 weights come before its
        // two biases. Together with the 3 x 1025 values of head B and the convolution's 40, that
        // makes 5165.
        table[40 + 2048] = biasOf(c.a[0]);
        table[40 + 2049] = biasOf(c.a[1]);
        V work(static_cast<size_t>(kBlockQuality32Workspace), kSentinel);
        int blockClass = -1;
        EXPECT_EQ(ml_vgg_inference_qty_32(V(kBordered32, 0).data(), 32, 32, work.data(),
                                          viewOf(table), &blockClass),
                  5165);
        EXPECT_EQ(blockClass, c.expected);
    }
    int blockClass = -1;
    V work(static_cast<size_t>(kBlockQuality32Workspace));
    // The table has the right length, so the block size is what gets refused. The temporary
    // vectors live until the end of the full expression, which is long enough for the call to read
    // them.
    EXPECT_EQ(ml_vgg_inference_qty_32(V(kBordered32, 0).data(), 16, 16, work.data(),
                                      viewOf(V(5165, 0)), &blockClass),
              G3_ERR_ARGUMENT);
}

TEST(MlBlockQuality, FourClassNetworksGivePercentages) {
    V work(static_cast<size_t>(kBlockQualityDU528Workspace));
    int32_t percent[4];
    EXPECT_EQ(ml_vgg_inference_qty_VA616_16(V(kBordered16, 0).data(), 16, 16, work.data(),
                                            viewOf(outputsOnly(2388, {0, 0, 0, 0})), percent),
              2388);
    // Four equal outputs share 100 evenly.
    EXPECT_EQ(V(percent, percent + 4), V(4, 25));
    EXPECT_EQ(ml_vgg_inference_qty_DU528_16(V(kBordered16, 0).data(), 16, 16, work.data(),
                                            viewOf(outputsOnly(2132, {0, 0, 0, 5000})), percent),
              2132);
    // 256 stands for one power of e, so 5000 is about 19.5 powers ahead and the other classes
    // truncate to 0.
    EXPECT_EQ(V(percent, percent + 4), (V{0, 0, 0, 100}));
}

TEST(MlSoftmax, ExponentTablesFollowTheirRule) {
    // The fractional part of the exponent, in steps of 1/256 and scaled by 1024: entry 0 is 1024
    // and entry 255 is 2773.
    for (int k = 0; k < 256; ++k) {
        EXPECT_EQ(exp_rem_1024[k], std::llround(1024 * std::exp(k / 256.0))) << k;
    }
    // The whole part of the exponent, scaled by 65536: entry 1 is 178145. The last entries exceed
    // 32 bits, hence llround and its 64-bit result.
    for (int j = 0; j < 16; ++j) {
        EXPECT_EQ(exp_i64[j], std::llround(65536 * std::exp(static_cast<double>(j)))) << j;
    }
}

TEST(MlSoftmax, Percentages) {
    // For {0, 256} the shares are 1 / (1 + e) = 26.9% and 73.1%, which truncate to 26 and 73. The
    // pairs of INT32_MIN and INT32_MAX differ by more than 32 signed bits can hold, so the
    // distance to the largest has to be taken in a wider type.
    const struct {
        V logits, expected;
    } cases[] = {
        {{7, 7}, {50, 50}},
        {{-300, -300, -300, -300}, {25, 25, 25, 25}},
        {{0, 0, 0}, {33, 33, 33}},  // truncated: 99 in all
        {{0, 256}, {26, 73}},       // e to 1
        {{100}, {100}},
        {{0, 4096}, {0, 100}},  // more than 4095 below the largest
        {{INT32_MIN, INT32_MAX}, {0, 100}},
        {{INT32_MAX, INT32_MIN, INT32_MAX}, {50, 0, 50}},
    };
    for (const auto& c : cases) {
        // One value more than there are logits, to catch a write past the last percentage.
        V out(c.logits.size() + 1, kSentinel);
        ml_softmax_percent(c.logits.data(), static_cast<int>(c.logits.size()), out.data());
        EXPECT_EQ(V(out.begin(), out.end() - 1), c.expected) << c.logits[0];
        EXPECT_EQ(out.back(), kSentinel);
    }
}

TEST(MlWater, ClassOfTheOutputAboveTheFloor) {
    // An output has to exceed -65535 to count, so -65535 itself gives -1 and -65534 is enough.
    // Among outputs above that floor the larger wins, and {0, 0} goes to class 0.
    const struct {
        V outputs;
        int expected;
    } cases[] = {
        {{-65535, -65535}, -1},
        {{-70000, -65535}, -1},
        {{-65535, -65534}, 1},
        {{0, 0}, 0},
        {{1, 2}, 1},
        {{3, 2}, 0},
        {{-70000, 5}, 1},
        {{-65534, -70000}, 0},
    };
    for (const auto& c : cases) {
        // Both sensors' networks must decide alike; they differ here in plane size and table
        // length.
        for (const bool sensor617 : {false, true}) {
            const int w = sensor617 ? 132 : 108;
            const int h = sensor617 ? 32 : 20;
            const V table = outputsOnly(sensor617 ? 34214 : 17702, c.outputs);
            const V planes(static_cast<size_t>(2 * w * h), 50);
            int32_t percent[2];
            // 9 is not an expected class, so a -1 must have been written by the call.
            int waterClass = 9;
            const auto detect =
                sensor617 ? ml_inference_water_detect_617 : ml_inference_water_detect;
            EXPECT_GT(detect(planes.data(), w, h, viewOf(table), percent, &waterClass), 0);
            EXPECT_EQ(waterClass, c.expected) << c.outputs[0] << " " << c.outputs[1];
            // The percentages come from the raw outputs without regard to the floor, so they are
            // filled in even when the class is -1.
            V expected(2);
            ml_softmax_percent(c.outputs.data(), 2, expected.data());
            EXPECT_EQ(V(percent, percent + 2), expected);
        }
    }
}

TEST(MlFingerBlock, RewritesTheBlockAndComparesWithTheBias) {
    V block(1024);
    for (int i = 0; i < 1024; ++i) {
        // Runs through all 256 grey levels four times, so the rewriting is checked for each of
        // them.
        block[i] = i % 256;
    }
    int finger = -1;
    // The call's second argument is added to the second output, and the block counts as finger
    // when the first output is strictly below that sum.
    const V table = outputsOnly(13530, {5, 3});
    EXPECT_EQ(ml_rn_is_finger_block(block.data(), 3, viewOf(table), &finger), 13530);
    EXPECT_EQ(finger, 1);  // 5 < 3 + 3
    for (int i = 0; i < 1024; ++i) {
        // Grey levels 0 to 255 are stretched in place to the odd numbers from -255 to 255.
        ASSERT_EQ(block[i], 2 * (i % 256) - 255) << i;
    }
    // A new block is needed because the first one no longer holds grey levels.
    V again(1024, 0);
    EXPECT_EQ(ml_rn_is_finger_block(again.data(), 2, viewOf(table), &finger), 13530);
    EXPECT_EQ(finger, 0);  // 5 < 3 + 2 fails
}

TEST(MlCoverage, SingleOutput) {
    int32_t out = kSentinel;
    EXPECT_EQ(ml_inference_predict_VDM_DU528(V(120 * 25, 9).data(), 120, 25,
                                             viewOf(outputsOnly(1777, {-12})), &out),
              1777);
    // The output is passed on as it is: a negative value is neither clipped to 0 nor turned into a
    // percentage.
    EXPECT_EQ(out, -12);
}

}  // namespace
