/*
 * Checks the functions that feed images, feature values and coverage maps to small networks and
 * turn the raw output into a score. Two kinds of weight table separate the halves of that work:
 * outputsOnly fixes the network's output, which isolates the final scaling and clamping, and
 * probeTable passes one chosen input through, which isolates the mapping and position of the
 * samples. The diagonal test also runs the network directly on samples computed in the test. Bad
 * sizes, short tables and zero divisors are checked for their results as well.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "algorithm/nets/dl_api_ext.h"
#include "algorithm/nets/ml_latent.h"
#include "algorithm/nets/ml_match_predictors.h"
#include "algorithm/platform/g3_result.h"
#include "tests/unit/algorithm/dl_probe_util.h"
#include "tests/unit/algorithm/dl_test_util.h"
#include "tests/unit/algorithm/ml_test_util.h"

namespace {

using V = std::vector<int32_t>;
using Bytes = std::vector<unsigned char>;
using CoverageMaps = std::vector<uint16_t>;

// The steps and shapes here fix the length of the weight table, so they have to agree with the
// networks inside the functions under test.
constexpr ml_step kOneStage[] = {ml_conv(4), ml_pool(), ml_flatten(), ml_full(1)};
constexpr ml_step kTwoStage[] = {ml_conv(4), ml_pool(),    ml_conv(8),
                                 ml_pool(),  ml_flatten(), ml_full(1)};
constexpr ml_shape kVdm{1, 57, 46};
constexpr ml_shape kVdm116{1, 116, 20};

TEST(DlCoverageFront, OutputsClampedAndScaled) {
    const struct {
        int32_t output;
        // The first score is the output x 100 / 256 and the second the output / 10, both cut to
        // whole numbers and held within 0 to 100. An output of 300 gives 117, clamped to 100, in
        // the first and 30 in the second.
        int vdm, crop116;
    } cases[] = {{-5, 0, 0},     {0, 0, 0},      {128, 50, 12},    {256, 100, 25},
                 {300, 100, 30}, {999, 100, 99}, {1000, 100, 100}, {1500, 100, 100}};
    const Bytes image(57 * 46, 90);
    const Bytes wide(116 * 20, 90);
    for (const auto& c : cases) {
        const V one = outputsOnly(ml_chain_weights(kOneStage, kVdm), {c.output});
        const V two = outputsOnly(ml_chain_weights(kTwoStage, kVdm116), {c.output});
        // The size is passed as 0 x 0 and the score still comes out, so this check does not depend
        // on those arguments. The 116 x 20 one refuses a zero width.
        EXPECT_EQ(MLvdm_check(image.data(), 0, 0, viewOf(one)), c.vdm) << c.output;
        EXPECT_EQ(MLvdm_528_check_crop_116(wide.data(), 116, 20, viewOf(two)), c.crop116)
            << c.output;
    }
}

// Pixels unchanged for the 57 x 46 check, (v x 255) >> 6 for the 116 x 20 one.
TEST(DlCoverageFront, ValueMappings) {
    const V one = probeTable(kOneStage, kVdm, Probe{});
    const V two = probeTable(kTwoStage, kVdm116, Probe{});
    const struct {
        unsigned char v;
        int vdm, crop116;
    } cases[] = {{128, 50, 51}, {255, 99, 100}, {64, 25, 25}, {200, 78, 79}};
    for (const auto& c : cases) {
        Bytes image(57 * 46, 0);
        image[0] = c.v;
        EXPECT_EQ(MLvdm_check(image.data(), 1, 1, viewOf(one)), c.vdm) << int{c.v};
        Bytes wide(116 * 20, 0);
        // The only pixel set is at row 1, column 1, unlike the first check, which is probed at its
        // very first pixel.
        wide[116 + 1] = c.v;
        EXPECT_EQ(MLvdm_528_check_crop_116(wide.data(), 116, 20, viewOf(two)), c.crop116)
            << int{c.v};
    }
    EXPECT_EQ(MLvdm_check(nullptr, 57, 46, viewOf(one)), G3_ERR_ARGUMENT);
    EXPECT_EQ(MLvdm_528_check_crop_116(Bytes(4).data(), 0, 4, viewOf(two)), G3_ERR_ARGUMENT);
    // A table one value short is reported with a length error.
    EXPECT_EQ(MLvdm_check(Bytes(57 * 46).data(), 57, 46, dl_weights{one.data(), one.size() - 1}),
              G3_ERR_LENGTH);
}

TEST(DlLatentFront, SixValuesInOrderTimes256) {
    for (int j = 0; j < 6; ++j) {
        // The table passes on input j alone, so each argument is shown to arrive in its own
        // position, multiplied by 256.
        const V table = probeTable(kFc4Steps, ml_shape{1, 6, 1}, Probe{j, 0, 0, {}});
        EXPECT_EQ(MLlatent_predict(1, 2, 3, 4, 5, 6, viewOf(table)), (j + 1) * 256) << j;
    }
    const V table = probeTable(kFc4Steps, ml_shape{1, 6, 1}, Probe{});
    // This function answers a table that is too short with 0, so a caller cannot tell that failure
    // from a real result of 0.
    EXPECT_EQ(MLlatent_predict(1, 2, 3, 4, 5, 6, dl_weights{table.data(), table.size() - 1}), 0);
}

TEST(DlLatentFront, PairRecordThroughTheSigmoid) {
    // The table fixes the output, so the record's values do not matter. Output 0 reads the first
    // sigmoid entry, and 1600 either way reaches the ends, 255 and 0.
    const int32_t record[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    EXPECT_EQ(MLlatent_predict_G5_pair(record, viewOf(outputsOnly(kFc6Latent12Weights, {0}))),
              sigmoid_2e8[0]);
    EXPECT_EQ(MLlatent_predict_G5_pair(record, viewOf(outputsOnly(kFc6Latent12Weights, {1600}))),
              255);
    EXPECT_EQ(MLlatent_predict_G5_pair(record, viewOf(outputsOnly(kFc6Latent12Weights, {-1600}))),
              0);
}

// The parameter block: offset, divisor, then the network's table.
V parameters(int32_t o, int32_t d, const V& table) {
    V p{o, d};
    p.insert(p.end(), table.begin(), table.end());
    return p;
}

TEST(DlLatentFront, DiagonalScoreIsTheResultOver256Plus127) {
    const struct {
        int32_t result;
        int score;
    } cases[] = {{0, 127},    {255, 127},   {-255, 127},  {256, 128},
                 {-256, 126}, {32512, 254}, {40000, 255}, {-40000, 0}};
    const CoverageMaps P(200 * 200, 5), Q(P);
    for (const auto& c : cases) {
        const V p = parameters(0, 1, outputsOnly(kCnnLatent2x400Weights, {0, c.result}));
        EXPECT_EQ(MLlatent_predict_G5_diagonal_pixels(P.data(), Q.data(), 200, 200, viewOf(p)),
                  c.score)
            << c.result;
    }
}

// Main and anti-diagonals of P, then of Q, each ((v - o) x 256) / d toward zero.
TEST(DlLatentFront, DiagonalSamplesMatchTheNetworkOnThemDirectly) {
    CoverageMaps P(200 * 200), Q(200 * 200);
    for (size_t i = 0; i < P.size(); ++i) {
        // The two multipliers fill the maps with different patterns of 0 to 999, so swapping the
        // maps or the diagonals changes the samples.
        P[i] = static_cast<uint16_t>((i * 7919) % 1000);
        Q[i] = static_cast<uint16_t>((i * 104729) % 1000);
    }
    // Small filters, heads large enough that the samples move the result.
    V table = randomValues(600, -2500, 2500, 11);
    const V heads = randomValues(kCnnLatent2x400Weights - 600, -100000, 100000, 12);
    table.insert(table.end(), heads.begin(), heads.end());
    const int32_t o = 500, d = 7;
    V samples(800);
    for (int k = 0; k < 200; ++k) {
        // A step of 201 walks down the main diagonal of a 200 wide map, and k x 200 + 199 - k
        // walks down the other. P[0] is 0, so the first sample is -500 x 256 / 7 = -18285.
        samples[k] = (P[k * 201] - o) * 256 / d;
        samples[200 + k] = (P[k * 200 + 199 - k] - o) * 256 / d;
        samples[400 + k] = (Q[k * 201] - o) * 256 / d;
        samples[600 + k] = (Q[k * 200 + 199 - k] - o) * 256 / d;
    }
    int32_t result = 0;
    ASSERT_GE(ml_cnn_latent_2x400(samples.data(), viewOf(table), &result), 0);
    // The bounds keep the score clear of both clamps, and the quotient must not be 0, since a
    // score of 127 would also come from a network that ignored its samples.
    ASSERT_GT(result, -127 * 256);
    ASSERT_LT(result, 128 * 256);
    ASSERT_NE(result / 256, 0) << result;
    const V p = parameters(o, d, table);
    EXPECT_EQ(MLlatent_predict_G5_diagonal_pixels(P.data(), Q.data(), 200, 200, viewOf(p)),
              result / 256 + 127);
    // P has to come first: exchanging the maps must give another score.
    EXPECT_NE(MLlatent_predict_G5_diagonal_pixels(Q.data(), P.data(), 200, 200, viewOf(p)),
              result / 256 + 127);
    EXPECT_EQ(MLlatent_predict_G5_diagonal_pixels(P.data(), Q.data(), 199, 200, viewOf(p)),
              G3_ERR_ARGUMENT);
    EXPECT_EQ(MLlatent_predict_G5_diagonal_pixels(P.data(), Q.data(), 200, 200,
                                                  viewOf(parameters(o, 0, table))),
              G3_ERR_ARGUMENT);
}

// The window starts at row h / 4, column s / 4; values ((v + 16) >> 3) / d.
TEST(DlCompatibilityFront, WindowOriginMappingAndPlaneOrder) {
    const struct {
        int s, h, plane, expected;
    } cases[] = {{200, 200, 0, 51}, {200, 200, 1, 26}, {240, 200, 0, 51}, {240, 204, 1, 26}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.s << "x" << c.h << " plane " << c.plane);
        const V table =
            probeTable(kVgg6LinearSteps, ml_shape{2, c.s / 2, c.h / 2}, Probe{c.plane, 0, 0, {}});
        CoverageMaps A(static_cast<size_t>(c.s * c.h), 0), B(A);
        // For 240 x 204 this is row 51, column 60, index 12300. Unequal sides reveal a mix-up of
        // width and height.
        const size_t origin = static_cast<size_t>((c.h / 4) * c.s + c.s / 4);
        A[origin] = 800;
        B[origin] = 400;
        // A window starting one row or column early would read 2000, which maps to 126 and fits
        // neither expected value.
        A[origin - c.s] = B[origin - c.s] = 2000;  // the row above the window
        A[origin - 1] = B[origin - 1] = 2000;      // the column before it
        EXPECT_EQ(MLbds_compatibility(A.data(), B.data(), c.s, c.h, 2, viewOf(table)), c.expected);
    }
}

TEST(DlCompatibilityFront, UndersizedMapsAndZeroDivisorRefused) {
    const V table = probeTable(kVgg6LinearSteps, ml_shape{2, 100, 100}, Probe{});
    const CoverageMaps A(200 * 200, 1000);
    // The smallest accepted size, as a baseline for the refusals: (1016 >> 3) / 1 = 127. The next
    // two calls each have one side of 199, and the larger other side does not make up for it.
    EXPECT_EQ(MLbds_compatibility(A.data(), A.data(), 200, 200, 1, viewOf(table)), 127);
    EXPECT_EQ(MLbds_compatibility(A.data(), A.data(), 199, 201, 1, viewOf(table)), G3_ERR_ARGUMENT);
    EXPECT_EQ(MLbds_compatibility(A.data(), A.data(), 201, 199, 1, viewOf(table)), G3_ERR_ARGUMENT);
    EXPECT_EQ(MLbds_compatibility(A.data(), A.data(), 200, 200, 0, viewOf(table)), G3_ERR_ARGUMENT);
    EXPECT_EQ(MLbds_compatibility(A.data(), nullptr, 200, 200, 1, viewOf(table)), G3_ERR_ARGUMENT);
}

}  // namespace
