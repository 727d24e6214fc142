/*
 * Compares layer-chain networks with a reference that applies the same layers one at a time. Both
 * sides get the same input and weight table, and each test checks the outputs as well as the
 * number of weights consumed, so a skipped or misplaced layer shows even if the outputs happen to
 * agree. Two tests cover fixed networks, one runs chains built here through ml_run_chain, and the
 * last one checks which chains are refused.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "algorithm/nets/ml_model.h"
#include "algorithm/nets/ml_sequence.h"
#include "algorithm/platform/g3_result.h"
#include "tests/unit/algorithm/dl_test_util.h"
#include "tests/unit/algorithm/ml_reference.h"

namespace {

using V = std::vector<int32_t>;
using namespace mlref;

TEST(MlChain, MatchPredictorFollowsItsLayerList) {
    const Tensor planes = input(5, 50, 10, -256, 2048, 1);
    // The convolutions take 184 + 148 + 296 + 584 = 1212 values. Two poolings bring 50 x 10 down
    // to 12 x 2, so the first full layer sees 8 x 24 = 192 inputs: 32 x 193 + 2 x 33 = 6242 more
    // values make 7454.
    const V table = mixedTable(1212, 7454, 2);
    Reference ref(table);
    Tensor t = ref.conv(planes, 4);
    t = ref.conv(t, 4);
    t = Reference::pool(t);
    t = ref.conv(t, 8);
    t = ref.conv(t, 8);
    t = Reference::pool(t);
    t = ref.full(Reference::flatten(t), 32);
    t = ref.full(Reference::relu(t), 2);
    ASSERT_EQ(ref.consumed(), 7454u);
    int32_t score = 0;
    EXPECT_EQ(ml_inference_predict_DU528_50x10_5ch(narrowed(planes).data(), 50, 10, viewOf(table),
                                                   &score),
              7454);
    // The score is the margin of the second output over the first, so it is negative when the
    // first is larger.
    EXPECT_EQ(score, t.v[1] - t.v[0]);
}

TEST(MlChain, CoverageNetworkFollowsItsLayerList) {
    const Tensor plane = input(1, 120, 25, 0, 255, 3);
    // The convolutions take 40 + 296 = 336 values. Pooling twice turns 120 x 25 into 30 x 6, and 8
    // x 180 inputs plus a bias make the other 1441.
    const V table = mixedTable(336, 1777, 4);
    Reference ref(table);
    Tensor t = Reference::pool(ref.conv(plane, 4));
    t = Reference::pool(ref.conv(t, 8));
    t = ref.full(Reference::flatten(t), 1);
    int32_t out = 0;
    EXPECT_EQ(ml_inference_predict_VDM_DU528(narrowed(plane).data(), 120, 25, viewOf(table), &out),
              1777);
    EXPECT_EQ(out, t.v[0]);
}

// Strides, residual steps, odd sizes and both kinds of layer, as the runner
// sees them.
TEST(MlChain, RunnerMatchesTheReferenceStepByStep) {
    // The side shrinks from 32 to 16, 8, 4, 2 and 1, so the last convolution leaves 32 single
    // cells and the chain needs no flatten before its full layer. The residual steps keep the
    // number of maps, as their input is added to their output.
    const ml_step strided[] = {
        ml_conv(4, 2),        ml_pool(),      ml_conv(8, 2), ml_conv_residual(8), ml_conv(16, 2),
        ml_conv_residual(16), ml_conv(32, 2), ml_full(16),   ml_relu(),           ml_full(3)};
    const Tensor block = input(1, 32, 32, -255, 255, 5);
    // The convolutions take 9048 values; the table's full length comes from ml_chain_weights,
    // while the reference counts what it reads by itself.
    const V table =
        mixedTable(9048, static_cast<size_t>(ml_chain_weights(strided, {1, 32, 32})), 6);
    Reference ref(table);
    Tensor t = Reference::pool(ref.conv(block, 4, 2));
    t = ref.conv(t, 8, 2);
    t = ref.conv(t, 8, 1, true);
    t = ref.conv(t, 16, 2);
    t = ref.conv(t, 16, 1, true);
    t = ref.conv(t, 32, 2);
    t = ref.full(Reference::relu(ref.full(t, 16)), 3);
    V out(3);
    EXPECT_EQ(
        ml_run_chain(strided, narrowed(block).data(), {1, 32, 32}, viewOf(table), out.data(), 3),
        static_cast<int>(ref.consumed()));
    EXPECT_EQ(out, narrowed(t));

    const ml_step odd[] = {ml_conv(4, 2), ml_conv(8, 2), ml_flatten(),
                           ml_full(16),   ml_relu(),     ml_full(2)};
    // Sides of 27 and 9 do not halve evenly, so the chain and the reference must agree on how a
    // stride of 2 rounds.
    const Tensor planes = input(2, 27, 9, 0, 255, 7);
    // Two input maps make the first convolution 4 x (2 x 9 + 1) = 76 values, and the second takes
    // 8 x 37 = 296.
    const V oddTable =
        mixedTable(76 + 296, static_cast<size_t>(ml_chain_weights(odd, {2, 27, 9})), 8);
    Reference oddRef(oddTable);
    Tensor u = oddRef.conv(oddRef.conv(planes, 4, 2), 8, 2);
    u = oddRef.full(Reference::relu(oddRef.full(Reference::flatten(u), 16)), 2);
    V two(2);
    EXPECT_EQ(
        ml_run_chain(odd, narrowed(planes).data(), {2, 27, 9}, viewOf(oddTable), two.data(), 2),
        static_cast<int>(oddRef.consumed()));
    EXPECT_EQ(two, narrowed(u));
}

TEST(MlChain, RefusesChainsItCannotRun) {
    const V in(64, 1);
    // The table is far longer than the chain that runs below needs, so its length is not what gets
    // that chain refused with other arguments.
    const V table(4096, 0);
    V out(8, kSentinel);
    const ml_step poolFirst[] = {ml_pool(), ml_full(1)};
    // A residual step cannot add 2 input maps to 3 output maps.
    const ml_step widening[] = {ml_conv(2), ml_conv_residual(3), ml_full(1)};
    // Four poolings take a side of 8 to 4, 2, 1 and then nothing.
    const ml_step vanishing[] = {ml_conv(1), ml_pool(), ml_pool(),
                                 ml_pool(),  ml_pool(), ml_full(1)};
    const ml_step fine[] = {ml_conv(1), ml_full(2)};
    EXPECT_EQ(ml_run_chain(poolFirst, in.data(), {1, 8, 8}, viewOf(table), out.data(), 1),
              G3_ERR_ARGUMENT);
    EXPECT_EQ(ml_run_chain(widening, in.data(), {1, 8, 8}, viewOf(table), out.data(), 1),
              G3_ERR_ARGUMENT);
    EXPECT_EQ(ml_run_chain(vanishing, in.data(), {1, 8, 8}, viewOf(table), out.data(), 1),
              G3_ERR_ARGUMENT);
    // The chain ends in 2 outputs, so asking for 3 is refused, although the buffer has room for 8.
    EXPECT_EQ(ml_run_chain(fine, in.data(), {1, 8, 8}, viewOf(table), out.data(), 3),
              G3_ERR_ARGUMENT);
    EXPECT_EQ(ml_run_chain(fine, in.data(), {1, 0, 8}, viewOf(table), out.data(), 2),
              G3_ERR_ARGUMENT);
    // This must come before the call that succeeds, which writes to out.
    EXPECT_EQ(out, V(8, kSentinel));
    // The convolution has 9 taps and a bias, and the full layer has 2 x (64 + 1) values.
    EXPECT_EQ(ml_run_chain(fine, in.data(), {1, 8, 8}, viewOf(table), out.data(), 2), 10 + 130);
}

}  // namespace
