/*
 * Checks the palm and image-type networks at two levels. The inference functions return the number
 * of table values consumed and write their results through pointers; the wrappers around them take
 * a plane and return a decision. Some inference functions read a work record that has to be
 * created from the plane first and released afterwards, while others read the plane directly.
 * Reference layers give the expected outputs, and tables with preset outputs pin down how ties,
 * thresholds and refused sizes are decided.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "algorithm/nets/ml_palm.h"
#include "algorithm/nets/ml_softmax.h"
#include "algorithm/platform/g3_result.h"
#include "tests/unit/algorithm/dl_test_util.h"
#include "tests/unit/algorithm/ml_reference.h"
#include "tests/unit/algorithm/ml_test_util.h"

namespace {

using V = std::vector<int32_t>;
using namespace mlref;

// The size the work record is made for. With a border of one on each side it becomes 110 x 22 =
// 2420 values.
constexpr int kPalmW = 108;
constexpr int kPalmH = 20;

// Runs `inference` on a model work record of the plane.
int onRecord(const V& plane, const std::function<int(int32_t*)>& inference) {
    int32_t* record = ml_rn_mdl_typical_init(plane.data(), kPalmW, kPalmH);
    EXPECT_NE(record, nullptr);
    const int used = inference(record);
    ml_rn_mdl_typical_uninit(record);
    return used;
}

TEST(MlPalm, EachConsumesExactlyItsSizeFormula) {
    const V plane = randomValues(kPalmW * kPalmH, 0, 255, 1);
    const V two = randomValues(2 * kPalmW * kPalmH, 0, 255, 2);
    const V zu617 = randomValues(132 * 32, 0, 255, 3);
    const ConsumptionCase cases[] = {
        {"six classes", 67294,
         [&](dl_weights w, int32_t* out) {
             return onRecord(plane, [&](int32_t* r) {
                 return ml_rn_inference_typical_six_classes_616(r, kPalmW, kPalmH, w, out);
             });
         }},
        {"palm", 26010,
         [&](dl_weights w, int32_t* out) {
             return onRecord(plane, [&](int32_t* r) {
                 return ml_rn_inference_typical_palm_616(r, kPalmW, kPalmH, w, out);
             });
         }},
        {"palm with percentages", 26010,
         [&](dl_weights w, int32_t* out) {
             return onRecord(plane, [&](int32_t* r) {
                 // The two percentages fill out[0] and out[1], so the output difference goes to
                 // out + 2. The buffer therefore needs room for at least three values.
                 return ml_rn_inference_typical_palm_general(r, kPalmW, kPalmH, w, out, out + 2);
             });
         }},
        {"one plane", 17818,
         [&](dl_weights w, int32_t* out) {
             return ml_rn_inference_typical_palm_general1C(plane.data(), kPalmW, kPalmH, w, out,
                                                           out + 2);
         }},
        {"two planes", 17854,
         [&](dl_weights w, int32_t* out) {
             return ml_rn_inference_typical_palm_general2C(two.data(), kPalmW, kPalmH, w, out,
                                                           out + 2);
         }},
        {"ZU617", 37274,
         [&](dl_weights w, int32_t* out) {
             return ml_rn_inference_typical_palm_ZU617(zu617.data(), 132, 32, w, out, out + 2);
         }},
    };
    for (const auto& c : cases) {
        expectExactConsumption(c);
    }
}

TEST(MlPalm, WorkRecordHoldsTheBorderedPlane) {
    // The values start at 1, so a plane value that strayed into the part of the record expected to
    // be zero would be noticed.
    const V plane = randomValues(kPalmW * kPalmH, 1, 255, 4);
    int32_t* record = ml_rn_mdl_typical_init(plane.data(), kPalmW, kPalmH);
    ASSERT_NE(record, nullptr);
    // The contents are copied out before the release, since the checks below need them afterwards.
    const V values(record, record + kPalmRecordValues);
    ml_rn_mdl_typical_uninit(record);
    EXPECT_EQ(V(values.begin(), values.begin() + 2420), bordered(plane, kPalmW, kPalmH, 1));
    EXPECT_EQ(V(values.begin() + 2420, values.end()), V(kPalmRecordValues - 2420, 0));
    EXPECT_EQ(ml_rn_mdl_typical_init(plane.data(), kPalmW, kPalmH - 1), nullptr);
    // The copy leaves the border as it was.
    V target(3 * 5 * 2, kSentinel);
    ml_rn_create_multiple_padding(V{1, 2, 3, 4, 5, 6}.data(), target.data(), 2, 1, 3, 1);
    // Index 4 is row 1, column 1, the first cell inside the border.
    EXPECT_EQ(target[4], 1);
    // Index 10 within the second channel is row 3, column 1, where the last source value belongs.
    EXPECT_EQ(target[15 + 10], 6);
    EXPECT_EQ(target[0], kSentinel);
    EXPECT_EQ(target[15 + 14], kSentinel);
}

// The residual trunk on 108 x 20: layer strides, residual additions.
Tensor trunk(Reference& ref, const Tensor& in, const int (&strides)[6], int layers) {
    const int outputs[] = {4, 8, 8, 16, 16, 32};
    Tensor t = in;
    for (int k = 0; k < layers; ++k) {
        // Layers 2 and 4 add their input to their output, which needs equal shapes: they keep 8
        // and 16 channels, and the callers give them stride 1. A trunk of five layers leaves the
        // sixth stride unused.
        t = ref.conv(t, outputs[k], strides[k], k == 2 || k == 4);
    }
    return t;
}

TEST(MlPalm, BorderedNetworksFollowTheirLayers) {
    const Tensor in = input(1, kPalmW, kPalmH, 0, 255, 5);
    {
        SCOPED_TRACE("six classes");
        const V table = mixedTable(9048, 67294, 6);
        Reference ref(table);
        Tensor t = trunk(ref, in, {2, 2, 1, 2, 1, 2}, 6);
        // Stride 2 rounds up, so 108 goes to 54, 27, 14 and 7, and 20 goes to 10, 5, 3 and 2: 7 x
        // 2 x 32 = 448. The size is asserted because a different shape would make the next layer
        // read the wrong weights.
        ASSERT_EQ(t.w * t.h * t.c, 448);
        t = ref.full(Reference::relu(ref.full(Reference::flattenChannels(t), 128)), 6);
        int expected = -1;
        // Starting at 0 with a strict comparison means that a class needs a positive output to
        // win, that the lower index keeps a tie, and that -1 remains if no output is positive.
        int64_t level = 0;
        for (int k = 0; k < 6; ++k) {
            if (t.v[k] > level) {
                level = t.v[k];
                expected = k;
            }
        }
        // -9 is neither a class nor the -1 for no class, so a result left unwritten is noticed.
        int imageClass = -9;
        EXPECT_EQ(onRecord(narrowed(in),
                           [&](int32_t* r) {
                               return ml_rn_inference_typical_six_classes_616(
                                   r, kPalmW, kPalmH, viewOf(table), &imageClass);
                           }),
                  67294);
        EXPECT_EQ(imageClass, expected);
        // The wrapper takes the bare plane and returns the class itself, where the inference
        // function returns the count.
        EXPECT_EQ(ml_image_type_six_classes_616(narrowed(in).data(), kPalmW, kPalmH, viewOf(table)),
                  expected);
    }
    {
        SCOPED_TRACE("palm");
        const V table = mixedTable(4408, 26010, 7);
        Reference ref(table);
        Tensor t = Reference::pool(trunk(ref, in, {1, 2, 1, 2, 1, 1}, 5), true);
        // The trunk leaves 27 x 5, and pooling rounds it up to 14 x 3 with 16 channels, giving
        // 672. The plain networks round down instead: there 27 x 5 becomes 13 x 2, or 416 inputs.
        ASSERT_EQ(t.w * t.h * t.c, 672);
        t = ref.full(Reference::relu(ref.full(Reference::flattenChannels(t), 32)), 2);
        int32_t difference = 0;
        int32_t percentages[2] = {-1, -1};
        EXPECT_EQ(onRecord(narrowed(in),
                           [&](int32_t* r) {
                               return ml_rn_inference_typical_palm_general(
                                   r, kPalmW, kPalmH, viewOf(table), percentages, &difference);
                           }),
                  26010);
        EXPECT_EQ(difference, t.v[0] - t.v[1]);
        V expected(2);
        // The expected percentages come from the same softmax function, so this checks which
        // outputs the network passes on and in what order, not the softmax itself.
        ml_softmax_percent(narrowed(t).data(), 2, expected.data());
        EXPECT_EQ(V(percentages, percentages + 2), expected);
        EXPECT_EQ(ml_palm_touch_616(narrowed(in).data(), kPalmW, kPalmH, viewOf(table)),
                  t.v[0] - t.v[1] >= 0 ? 1 : 0);
    }
}

TEST(MlPalm, PlainNetworksFollowTheirLayers) {
    const struct {
        const char* name;
        int channels, w, h;
        size_t values;
    } cases[] = {{"two planes", 2, kPalmW, kPalmH, 17854}, {"ZU617", 1, 132, 32, 37274}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Tensor in = input(c.channels, c.w, c.h, 0, 255, 8);
        // Subtracting the outputs (66) and the hidden layer leaves the convolution part: 17854 -
        // 66 - 32 x 417 = 4444 for two planes, 37274 - 66 - 32 x 1025 = 4408 for one. 417 is 13 x
        // 2 x 16 inputs + 1 bias, and 1025 is 16 x 4 x 16 + 1.
        const V table =
            mixedTable(c.values - 66 - 32 * (c.values == 17854 ? 417 : 1025), c.values, 9);
        Reference ref(table);
        Tensor t = in;
        const int outputs[] = {4, 8, 8, 16, 16};
        const int strides[] = {1, 2, 1, 2, 1};
        for (int k = 0; k < 5; ++k) {
            t = ref.conv(t, outputs[k], strides[k], k == 2 || k == 4);
        }
        // The plain networks use flatten() where the bordered ones use flattenChannels(). The two
        // orders pair values with different weights, so they cannot be swapped.
        t = ref.full(Reference::relu(ref.full(Reference::flatten(Reference::pool(t)), 32)), 2);
        int32_t difference = 0;
        int32_t percentages[2];
        const auto run = c.channels == 2 ? ml_rn_inference_typical_palm_general2C
                                         : ml_rn_inference_typical_palm_ZU617;
        EXPECT_EQ(run(narrowed(in).data(), c.w, c.h, viewOf(table), percentages, &difference),
                  static_cast<int>(c.values));
        EXPECT_EQ(difference, t.v[0] - t.v[1]);
    }
}

TEST(MlPalm, WrappersRefuseOtherSizesAndTouchNothing) {
    // Large enough for two planes of 132 x 33, the largest size tried below, so the buffer covers
    // even the sizes that must be refused.
    const V big(2 * 132 * 33, 100);
    const V t108(26010, 0), t1C(17818, 0), t2C(17854, 0), tZU(37274, 0), t6(67294, 0);
    // 132 x 32 is the size ZU617 expects, and here it must be refused; the reverse is checked
    // after the loop with 108 x 20.
    const std::pair<int, int> wrong108[] = {{108, 21}, {107, 20}, {132, 32}, {0, 0}};
    for (const auto& size : wrong108) {
        const int w = size.first, h = size.second;
        int32_t p[2] = {kSentinel, kSentinel};
        EXPECT_EQ(ml_image_type_six_classes_616(big.data(), w, h, viewOf(t6)), -1);
        EXPECT_EQ(ml_palm_touch_616(big.data(), w, h, viewOf(t108)), -1);
        EXPECT_EQ(ml_palm_touch_general(big.data(), w, h, viewOf(t108), p, 50), -1);
        EXPECT_EQ(ml_palm_touch_general1C(big.data(), w, h, viewOf(t1C), p, 50), -1);
        EXPECT_EQ(ml_palm_touch_general2C(big.data(), w, h, viewOf(t2C), p, 50), -1);
        EXPECT_EQ(p[0], kSentinel);
        EXPECT_EQ(p[1], kSentinel);
    }
    int32_t p[2] = {kSentinel, kSentinel};
    EXPECT_EQ(ml_palm_touch_ZU617(big.data(), kPalmW, kPalmH, viewOf(tZU), p, 50), -1);
    EXPECT_EQ(ml_palm_touch_ZU617(big.data(), 132, 33, viewOf(tZU), p, 50), -1);
    EXPECT_EQ(p[0], kSentinel);
    // A short table is a failure of its own, not a size refusal.
    const V shortTable(17817, 0);
    EXPECT_EQ(ml_palm_touch_general1C(big.data(), kPalmW, kPalmH, viewOf(shortTable), p, 50),
              G3_ERR_LENGTH);
    EXPECT_EQ(ml_image_type_six_classes_616(big.data(), kPalmW, kPalmH, viewOf(V(67293, 0))),
              G3_ERR_LENGTH);
    int32_t difference = 0;
    // The inference function reports a wrong size as G3_ERR_ARGUMENT, where its wrapper above
    // returns -1.
    EXPECT_EQ(
        ml_rn_inference_typical_palm_ZU617(big.data(), kPalmW, kPalmH, viewOf(tZU), p, &difference),
        G3_ERR_ARGUMENT);
}

TEST(MlPalm, PalmTouchGoesToPalmOnEqualOutputs) {
    const V plane(kPalmW * kPalmH, 60);
    const struct {
        V outputs;
        int expected;
    } cases[] = {{{4, 4}, 1}, {{5, 4}, 1}, {{4, 5}, 0}, {{-70000, 70000}, 0}};
    // The decision is output 0 - output 1 >= 0, so 4 and 4 give a difference of 0 and count as
    // palm.
    for (const auto& c : cases) {
        EXPECT_EQ(
            ml_palm_touch_616(plane.data(), kPalmW, kPalmH, viewOf(outputsOnly(26010, c.outputs))),
            c.expected)
            << c.outputs[0] << " " << c.outputs[1];
    }
}

// Equal outputs give 50 and 50: a threshold of 50 is not above percentage 1.
TEST(MlPalm, ThresholdWrappersNeedPercentageOneBelowTheThreshold) {
    const V plane(kPalmW * kPalmH, 60);
    const V two(2 * kPalmW * kPalmH, 60);
    const V zu617(132 * 32, 60);
    using Wrapper = std::function<int(dl_weights, int32_t*, int32_t)>;
    const struct {
        const char* name;
        size_t values;
        Wrapper run;
    } wrappers[] = {
        {"palm", 26010,
         [&](dl_weights w, int32_t* p, int32_t t) {
             return ml_palm_touch_general(plane.data(), kPalmW, kPalmH, w, p, t);
         }},
        {"one plane", 17818,
         [&](dl_weights w, int32_t* p, int32_t t) {
             return ml_palm_touch_general1C(plane.data(), kPalmW, kPalmH, w, p, t);
         }},
        {"two planes", 17854,
         [&](dl_weights w, int32_t* p, int32_t t) {
             return ml_palm_touch_general2C(two.data(), kPalmW, kPalmH, w, p, t);
         }},
        {"ZU617", 37274,
         [&](dl_weights w, int32_t* p, int32_t t) {
             return ml_palm_touch_ZU617(zu617.data(), 132, 32, w, p, t);
         }},
    };
    for (const auto& wrapper : wrappers) {
        SCOPED_TRACE(wrapper.name);
        const V equal = outputsOnly(wrapper.values, {9, 9});
        int32_t p[2];
        // The wrappers return 1 when percentage 1 is below the threshold. Equal outputs give 50,
        // which is not below 50 but is below 51.
        EXPECT_EQ(wrapper.run(viewOf(equal), p, 50), 0);
        EXPECT_EQ(V(p, p + 2), (V{50, 50}));
        EXPECT_EQ(wrapper.run(viewOf(equal), p, 51), 1);
        // Outputs 4096 apart drive the percentages to their ends: percentage 1 is not below even
        // 100 here, and in the next check it is below 1.
        EXPECT_EQ(wrapper.run(viewOf(outputsOnly(wrapper.values, {0, 4096})), p, 100), 0);
        EXPECT_EQ(wrapper.run(viewOf(outputsOnly(wrapper.values, {4096, 0})), p, 1), 1);
    }
}

TEST(MlPalm, SixClassesTiesGoToTheLowerIndexAndNoneAboveZeroToMinusOne) {
    const V plane(kPalmW * kPalmH, 60);
    const struct {
        V outputs;
        int expected;
    } cases[] = {
        {{0, 0, 0, 0, 0, 0}, -1}, {{-5, -1, -9, -3, -2, -8}, -1}, {{0, 3, 7, 7, 2, -1}, 2},
        {{0, 0, 0, 0, 0, 1}, 5},  {{6, 6, 6, 6, 6, 6}, 0},        {{1, 2, 3, 4, 5, 4}, 4},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ml_image_type_six_classes_616(plane.data(), kPalmW, kPalmH,
                                                viewOf(outputsOnly(67294, c.outputs))),
                  c.expected);
    }
}

}  // namespace
