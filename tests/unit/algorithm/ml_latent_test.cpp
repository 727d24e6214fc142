/*
 * Runs the small latent classifiers (on six inputs, on a 12-value record and on two rows of 400
 * samples) and checks them against a second computation of the same layers in 64-bit integers. A
 * test builds a weight table, calls the network, compares the returned count with the number of
 * table values the layers need, and compares the result with the reference. Random tables show up
 * a wrong layer order or offset; tables that are zero but for a few entries steer a chosen value
 * to the output, so that limits and rounding are hit exactly.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

#include "algorithm/nets/ml_latent.h"
#include "algorithm/platform/g3_result.h"
#include "tests/unit/algorithm/dl_test_util.h"
#include "tests/unit/algorithm/ml_reference.h"
#include "tests/unit/algorithm/ml_test_util.h"

namespace {

using V = std::vector<int32_t>;
using namespace mlref;

// The rule, rounded to nearest, held at 255.
int sigmoidRule(int k) {
    // The cap takes effect from k = 1597, where the quotient is 255.501 and rounds to 256; k =
    // 1596 gives 255.499 and still rounds to 255 by itself. The literal is a long long because
    // std::min needs both arguments to have the type llround returns.
    return static_cast<int>(std::min(std::llround(256 / (1 + std::exp(-k / 256.0))), 255LL));
}

// What the five-layer classifier makes of its output x.
int decided(int64_t x) {
    if (x >= 0) {
        // The narrowing cast is reached only for outputs below 1600, so a large 64-bit value is
        // settled before it could be cut.
        return x >= 1600 ? 255 : sigmoidRule(static_cast<int>(x));
    }
    // Negative outputs mirror positive ones around 127.5, not around 128: 0 gives 128, while -1
    // gives 255 - 128 = 127.
    return x <= -1600 ? 0 : 255 - sigmoidRule(static_cast<int>(-x));
}

TEST(MlLatent, SigmoidTableFollowsItsRuleHeldAt255) {
    for (int k = 0; k < kSigmoid2e8Entries; ++k) {
        ASSERT_EQ(sigmoid_2e8[k], sigmoidRule(k)) << k;
    }
    EXPECT_EQ(sigmoid_2e8[0], 128);
    EXPECT_EQ(std::llround(256 / (1 + std::exp(-1599 / 256.0))), 256);  // the rule's own end
    EXPECT_EQ(sigmoid_2e8[1599], 255);
}

TEST(MlLatent, EachConsumesExactlyItsSizeFormula) {
    const V record = randomValues(12, -50, 50, 1);
    const V samples = randomValues(800, 0, 255, 2);
    // A fully connected layer takes (inputs + 1 bias) x units values. Six inputs through 128, 128,
    // 128 and 1 units need 7 x 128 + 2 x 129 x 128 + 129 = 34049; eight inputs through 32, 16 and
    // 1 need 9 x 32 + 33 x 16 + 17 = 833.
    const ConsumptionCase cases[] = {
        {"six inputs", 34049,
         [](dl_weights w, int32_t* out) {
             return ml_fc4(V{1, 2, 3, 4, 5, 6}.data(), w, out);
         }},
        {"three layers on a record", 833,
         [&](dl_weights w, int32_t* out) { return ml_fc3_latent_12(record.data(), w, out); }},
        {"five layers on a record", 42497,
         [&](dl_weights w, int32_t* out) { return ml_fc6_latent_12(record.data(), w, out); }},
        {"two rows of samples", 13050,
         [&](dl_weights w, int32_t* out) { return ml_cnn_latent_2x400(samples.data(), w, out); }},
    };
    for (const auto& c : cases) {
        expectExactConsumption(c);
    }
}

int fc6(int32_t output) {
    // -7 lies outside 0 to 255, so a call that leaves the result unwritten cannot pass for a valid
    // class value.
    int result = -7;
    EXPECT_EQ(ml_fc6_latent_12(V(12, 3).data(), viewOf(outputsOnly(42497, {output})), &result),
              42497);
    return result;
}

TEST(MlLatent, FiveLayerClassifierMapsItsOutputThroughTheTable) {
    // 1599 and 1600 stand on either side of the cut-off in decided() and must agree, as must their
    // negatives. The outputs of 8000000 check that values far past the table do not index it.
    const struct {
        int32_t output;
        int expected;
    } cases[] = {
        {0, 128},
        {1, sigmoid_2e8[1]},
        {1596, sigmoid_2e8[1596]},
        {1599, 255},
        {1600, 255},
        {8000000, 255},
        {-1, 255 - sigmoid_2e8[1]},
        {-1596, 255 - sigmoid_2e8[1596]},
        {-1599, 0},
        {-1600, 0},
        {-8000000, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fc6(c.output), c.expected) << c.output;
    }
}

TEST(MlLatent, ThreeLayerClassifierNeedsAPositiveOutput) {
    // The comparison is strict: an output of exactly 0 yields 0, and 1 is the smallest output that
    // yields 1.
    for (const auto& c : {std::pair{0, 0}, std::pair{1, 1}, std::pair{-3, 0}, std::pair{900, 1}}) {
        int result = -7;
        EXPECT_EQ(ml_fc3_latent_12(V(12, 3).data(), viewOf(outputsOnly(833, {c.first})), &result),
                  833);
        EXPECT_EQ(result, c.second) << c.first;
    }
}

// The eight values a record gives the networks, times 256.
Tensor recordInputs(const V& r) {
    // Four fields come first, then four differences, and the order decides which weight each one
    // meets. With r[3] = 10 and r[4] = 4, input 0 is 4 x 256 = 1024 and input 4 is 6 x 256 = 1536.
    const int64_t values[] = {r[4],        r[7],        r[9],        r[11],
                              r[3] - r[4], r[6] - r[7], r[8] - r[9], r[10] - r[11]};
    Tensor t{1, 8, 1, {}};
    for (const int64_t v : values) {
        t.v.push_back(v * 256);
    }
    return t;
}

// Applies one fully connected layer per size, with ReLU after each but the last, so the final
// outputs keep their sign for the caller to compare. The reference takes its values from the table
// as it goes, so the sizes must be given in layer order.
Tensor chain(Reference& ref, Tensor t, std::initializer_list<int> sizes) {
    const int* last = sizes.end() - 1;
    for (const int* s = sizes.begin(); s != sizes.end(); ++s) {
        t = ref.full(t, *s);
        if (s != last) {
            t = Reference::relu(t);
        }
    }
    return t;
}

TEST(MlLatent, FullyConnectedNetworksFollowTheirLayers) {
    for (unsigned seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        const Tensor six = input(1, 6, 1, -3000, 3000, seed);
        const V t4 = randomValues(34049, -400, 400, seed + 10);
        Reference r4(t4);
        const Tensor out4 = chain(r4, six, {128, 128, 128, 1});
        int32_t output = 0;
        EXPECT_EQ(ml_fc4(narrowed(six).data(), viewOf(t4), &output), 34049);
        EXPECT_EQ(output, out4.v[0]);

        // Fields 0, 1, 2 and 5 are random too: the networks must not read them.
        const V record = randomValues(12, -20, 20, seed + 20);
        const V t3 = randomValues(833, -30000, 30000, seed + 30);
        Reference r3(t3);
        int result = -7;
        EXPECT_EQ(ml_fc3_latent_12(record.data(), viewOf(t3), &result), 833);
        EXPECT_EQ(result, chain(r3, recordInputs(record), {32, 16, 1}).v[0] > 0 ? 1 : 0);

        const V t6 = randomValues(42497, -3000, 3000, seed + 40);
        Reference r6(t6);
        EXPECT_EQ(ml_fc6_latent_12(record.data(), viewOf(t6), &result), 42497);
        EXPECT_EQ(result, decided(chain(r6, recordInputs(record), {128, 128, 128, 64, 1}).v[0]));
    }
}

// Stage 1: eight filters of 40 taps over 20 windows; stage 2: the 160 values
// read as 16 channels of 10 positions, sixteen filters of 16 taps; then the
// fully connected head on the 16 x 10 values position-major.
TEST(MlLatent, SampleNetworkFollowsItsStages) {
    for (unsigned seed = 1; seed <= 3; ++seed) {
        const V samples = randomValues(800, 0, 255, seed);
        V table = randomValues(600, -2000, 3000, seed + 1);
        const V head = randomValues(13050 - 600, -40000, 40000, seed + 2);
        table.insert(table.end(), head.begin(), head.end());
        // Table layout used by the loops below: 8 x 40 weights at 0, their 8 biases at 320, 16 x
        // 16 weights at 328, their 16 biases at 584, and the head from 600 on.
        std::vector<int64_t> stage1(160);
        for (int f = 0; f < 8; ++f) {
            for (int w = 0; w < 20; ++w) {
                int64_t acc = int64_t{table[320 + f]} * 256;
                for (int k = 0; k < 40; ++k) {
                    acc += int64_t{samples[40 * w + k]} * table[40 * f + k];
                }
                stage1[f * 20 + w] = Reference::relu(acc);
            }
        }
        Tensor flat{1, 160, 1, std::vector<int64_t>(160)};
        for (int g = 0; g < 16; ++g) {
            for (int p = 0; p < 10; ++p) {
                int64_t acc = int64_t{table[584 + g]} * 256;
                for (int c = 0; c < 16; ++c) {
                    // Reading 20 windows as two runs of 10 makes channels 2f and 2f + 1 the first
                    // and second half of filter f's output: channel 3, position 4 is stage1[34],
                    // which is filter 1, window 14.
                    acc += table[328 + 16 * g + c] * stage1[c * 10 + p];
                }
                flat.v[p * 16 + g] = Reference::relu(acc);
            }
        }
        // The two stages above index the table directly, so the reference must step over their 600
        // values before it reads the head. The consumed count then confirms that the head ends
        // exactly at the table's end.
        Reference ref(table);
        ref.skip(600);
        const Tensor out = chain(ref, flat, {64, 32, 2});
        ASSERT_EQ(ref.consumed(), 13050u);
        int32_t result = 0;
        EXPECT_EQ(ml_cnn_latent_2x400(samples.data(), viewOf(table), &result), 13050);
        EXPECT_EQ(result, out.v[1] - out.v[0]);
    }
}

// A stage-1 value of exactly 0 (or below) is stored as 0; half a unit rounds up.
TEST(MlLatent, SampleStagesRoundAtHalfAUnit) {
    for (const auto& c :
         {std::pair{0, 0}, std::pair{-1, 0}, std::pair{127, 0}, std::pair{128, 1}}) {
        // With zero samples and an otherwise zero table, only the path set up here carries a
        // value. A bias of 127 gives 127 x 256 = 32512, just under half of 65536, and is stored as
        // 0; 128 gives 32768 and is stored as 1.
        V table(13050, 0);
        table[320 + 1] = c.first;   // filter 1's bias: value = bias x 256
        table[328 + 2] = kOne;      // stage-2 filter 0 reads channel 2 (filter 1, windows 0-9)
        table[600] = kOne;          // hidden 0 reads position 0, filter 0
        // 10304 is the size of the first hidden layer, 161 x 64.
        table[600 + 10304] = kOne;  // the second hidden layer's unit 0 reads hidden 0
        // 2080 is the size of the second hidden layer, 65 x 32; the further 32 skips output 0's
        // weights.
        table[600 + 10304 + 2080 + 32] = kOne;  // output 1 reads it
        int32_t result = -7;
        EXPECT_EQ(ml_cnn_latent_2x400(V(800, 0).data(), viewOf(table), &result), 13050);
        EXPECT_EQ(result, c.second) << c.first;
    }
}

}  // namespace
