#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "algorithm/nets/ml_model.h"
#include "algorithm/nets/ml_sequence.h"
#include "algorithm/platform/g3_result.h"
#include "tests/unit/algorithm/dl_test_util.h"

namespace {

using V = std::vector<int32_t>;

// Layers written out plainly in 64 bits, reading the table from the start.
struct Tensor {
    int c, w, h;
    std::vector<int64_t> v;
    int64_t at(int ch, int x, int y) const {
        return x < 0 || y < 0 || x >= w || y >= h ? 0
                                                  : v[(static_cast<size_t>(ch) * h + y) * w + x];
    }
};

class Reference {
  public:
    explicit Reference(const V& table) : table_(table) {}

    Tensor conv(const Tensor& in, int O, int stride = 1, bool residual = false) {
        Tensor out{O, (in.w + stride - 1) / stride, (in.h + stride - 1) / stride, {}};
        const size_t biases = offset_ + static_cast<size_t>(O) * in.c * 9;
        for (int o = 0; o < O; ++o) {
            for (int y = 0; y < out.h; ++y) {
                for (int x = 0; x < out.w; ++x) {
                    int64_t acc = int64_t{table_[biases + o]} * 256;
                    for (int i = 0; i < in.c; ++i) {
                        for (int t = 0; t < 9; ++t) {
                            acc += table_[offset_ + (static_cast<size_t>(o) * in.c + i) * 9 + t] *
                                   in.at(i, stride * x + t % 3 - 1, stride * y + t / 3 - 1);
                        }
                    }
                    check(acc);
                    out.v.push_back((acc <= 0 ? 0 : (acc + 32768) >> 16) +
                                    (residual ? in.at(o, x, y) : 0));
                }
            }
        }
        offset_ = biases + O;
        return out;
    }

    static Tensor pool(const Tensor& in) {
        Tensor out{in.c, in.w / 2, in.h / 2, {}};
        for (int ch = 0; ch < in.c; ++ch) {
            for (int y = 0; y < out.h; ++y) {
                for (int x = 0; x < out.w; ++x) {
                    out.v.push_back(
                        std::max({in.at(ch, 2 * x, 2 * y), in.at(ch, 2 * x + 1, 2 * y),
                                  in.at(ch, 2 * x, 2 * y + 1), in.at(ch, 2 * x + 1, 2 * y + 1)}));
                }
            }
        }
        return out;
    }

    static Tensor flatten(const Tensor& in) {
        Tensor out{1, in.c * in.w * in.h, 1, {}};
        for (int k = 0; k < in.w * in.h; ++k) {
            for (int ch = 0; ch < in.c; ++ch) {
                out.v.push_back(in.v[static_cast<size_t>(ch) * in.w * in.h + k]);
            }
        }
        return out;
    }

    // Each product rounded to 1/256 (halves up), the sum with the bias floored.
    Tensor full(const Tensor& in, int O) {
        const size_t I = in.v.size();
        Tensor out{1, O, 1, {}};
        for (int o = 0; o < O; ++o) {
            int64_t sum = table_[offset_ + O * I + o];
            for (size_t i = 0; i < I; ++i) {
                sum += floorDiv(in.v[i] * table_[offset_ + o * I + i] + 128, 256);
            }
            check(sum);
            out.v.push_back(floorDiv(sum, 256));
        }
        offset_ += O * (I + 1);
        return out;
    }

    static Tensor relu(Tensor t) {
        for (auto& x : t.v) {
            x = std::max<int64_t>(x, 0);
        }
        return t;
    }

    size_t consumed() const { return offset_; }

  private:
    static int64_t floorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
    // The library sums in 32 bits: the weights here keep every sum well inside.
    static void check(int64_t v) { EXPECT_LT(v < 0 ? -v : v, int64_t{1} << 30); }

    const V& table_;
    size_t offset_ = 0;
};

Tensor input(int c, int w, int h, int32_t low, int32_t high, unsigned seed) {
    const V values = randomValues(static_cast<size_t>(c * w * h), low, high, seed);
    return Tensor{c, w, h, std::vector<int64_t>(values.begin(), values.end())};
}

// Small taps keep the convolutions' sums inside 32 bits; the fully connected
// layers from `convValues` on get weights large enough that every value they
// read moves their outputs.
V mixedTable(size_t convValues, size_t values, unsigned seed) {
    V table = randomValues(convValues, -2500, 2500, seed);
    const V heads = randomValues(values - convValues, -60000, 60000, seed + 1);
    table.insert(table.end(), heads.begin(), heads.end());
    return table;
}

V narrowed(const Tensor& t) {
    return V(t.v.begin(), t.v.end());
}

TEST(MlChain, MatchPredictorFollowsItsLayerList) {
    const Tensor planes = input(5, 50, 10, -256, 2048, 1);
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
    EXPECT_EQ(score, t.v[1] - t.v[0]);
}

TEST(MlChain, CoverageNetworkFollowsItsLayerList) {
    const Tensor plane = input(1, 120, 25, 0, 255, 3);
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
    const ml_step strided[] = {
        ml_conv(4, 2),        ml_pool(),      ml_conv(8, 2), ml_conv_residual(8), ml_conv(16, 2),
        ml_conv_residual(16), ml_conv(32, 2), ml_full(16),   ml_relu(),           ml_full(3)};
    const Tensor block = input(1, 32, 32, -255, 255, 5);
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
    const Tensor planes = input(2, 27, 9, 0, 255, 7);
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
    const V table(4096, 0);
    V out(8, kSentinel);
    const ml_step poolFirst[] = {ml_pool(), ml_full(1)};
    const ml_step widening[] = {ml_conv(2), ml_conv_residual(3), ml_full(1)};
    const ml_step vanishing[] = {ml_conv(1), ml_pool(), ml_pool(),
                                 ml_pool(),  ml_pool(), ml_full(1)};
    const ml_step fine[] = {ml_conv(1), ml_full(2)};
    EXPECT_EQ(ml_run_chain(poolFirst, in.data(), {1, 8, 8}, viewOf(table), out.data(), 1),
              G3_ERR_ARGUMENT);
    EXPECT_EQ(ml_run_chain(widening, in.data(), {1, 8, 8}, viewOf(table), out.data(), 1),
              G3_ERR_ARGUMENT);
    EXPECT_EQ(ml_run_chain(vanishing, in.data(), {1, 8, 8}, viewOf(table), out.data(), 1),
              G3_ERR_ARGUMENT);
    EXPECT_EQ(ml_run_chain(fine, in.data(), {1, 8, 8}, viewOf(table), out.data(), 3),
              G3_ERR_ARGUMENT);
    EXPECT_EQ(ml_run_chain(fine, in.data(), {1, 0, 8}, viewOf(table), out.data(), 2),
              G3_ERR_ARGUMENT);
    EXPECT_EQ(out, V(8, kSentinel));
    EXPECT_EQ(ml_run_chain(fine, in.data(), {1, 8, 8}, viewOf(table), out.data(), 2), 10 + 130);
}

}  // namespace
