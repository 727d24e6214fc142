/*
 * Checks a family of small convolution networks that share one calling pattern: input planes,
 * width, height, weight table and a score to fill, with the count of consumed table values
 * returned. Adapters turn each network into a consumption case, and scoreOf() runs one and hands
 * back its score. Layer lists are rebuilt with the reference and compared score for score. Further
 * tests cover refused input sizes, a clamped output, and the hidden values of an 8-bit network.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "algorithm/nets/ml_match_predictors.h"
#include "algorithm/platform/g3_result.h"
#include "tests/unit/algorithm/dl_test_util.h"
#include "tests/unit/algorithm/ml_reference.h"
#include "tests/unit/algorithm/ml_test_util.h"

namespace {

using V = std::vector<int32_t>;
using namespace mlref;

using FamilyMember = int (*)(const int32_t*, int, int, dl_weights, int32_t*);
using KMember = int (*)(const int32_t*, int, int, int, dl_weights, int32_t*);

// The default seed makes repeated calls with the same shape return the same input, so the adapters
// can rebuild it on every run.
V planes(int channels, int width, int height, unsigned seed = 1) {
    return randomValues(static_cast<size_t>(channels * width * height), -256, 512, seed);
}

// The lambda captures by value because it is stored in the returned case and runs after this
// function has ended. The input is a temporary that lives until the call to run is complete.
ConsumptionCase member(const char* name, size_t values, int c, int w, int h, FamilyMember run) {
    return {name, values,
            [=](dl_weights t, int32_t* out) { return run(planes(c, w, h).data(), w, h, t, out); }};
}

// The plane count c serves twice here: it sizes the input and is passed to the network, so the two
// cannot disagree.
ConsumptionCase kMember(const char* name, size_t values, int c, int w, int h, KMember run) {
    return {name, values, [=](dl_weights t, int32_t* out) {
                return run(planes(c, w, h).data(), w, h, c, t, out);
            }};
}

TEST(MlMatchFamily, EachMemberConsumesExactlyItsSizeFormula) {
    // Sizes follow from the pooled shape. For 50 x 10, two halvings give 12 x 2 positions of 8
    // channels, 192 values, so the hidden layer takes 193 x 32 = 6176; with 1140 for the
    // convolutions and 66 for the outputs that makes 7382. 50 x 9 pools to the same shape and
    // needs the same table. Where the plane count varies, each extra plane adds 9 taps to 4
    // filters, hence 36.
    const ConsumptionCase cases[] = {
        member("DU528 50x10", 7382, 3, 50, 10, ml_inference_predict_DU528_50x10),
        member("DU528 450", 7382, 3, 50, 9, ml_inference_predict_DU528_450),
        member("DU528 450, second name", 7382, 3, 50, 9, ml_vgg_predict_DU528_450),
        member("DU528 50x9p", 16682, 3, 50, 9, ml_vgg_predict_DU528_50x9p),
        member("DU528 56x8", 8406, 3, 56, 8, ml_vgg_predict_DU528_56x8),
        member("DU528 50p", 38102, 3, 50, 50, ml_vgg_predict_DU528_50p),
        member("ET523 55x10", 7894, 3, 55, 10, ml_inference_predict_ET523_55x10),
        kMember("ET523 48x11, 5 planes", 7274 + 36 * 5, 5, 48, 11,
                ml_inference_predict_ET523_48x11),
        kMember("VA616, 3 planes", 6870, 3, 45, 8, ml_inference_predict_VA616),
        kMember("VA616, 4 planes", 6906, 4, 45, 8, ml_inference_predict_VA616),
        kMember("VA616, 5 planes", 6942, 5, 45, 8, ml_inference_predict_VA616),
        kMember("ZU617, 5 planes", 6250 + 36 * 5, 5, 42, 9, ml_inference_predict_ZU617),
        member("ET525 score", 10454, 3, 50, 13, ml_vgg_predict_ET525_score),
        member("ET525 17x17", 5334, 3, 17, 17, ml_vgg_predict_ET525_17x17),
        member("ET521 19x19", 5334, 3, 19, 19, ml_inference_predict_ET521_19x19),
        member("ET522 18p", 5334, 3, 18, 18, ml_vgg_predict_ET522_18p),
        member("ZE713 51p", 38102, 3, 51, 51, ml_vgg_predict_ZE713_51p),
        member("ZE713 learning", 38066, 2, 51, 51, ml_vgg_predict_ZE713_learning),
        member("ZE713 46p", 32214, 3, 46, 46, ml_vgg_predict_ZE713_46p),
        member("ZE713 36p", 21974, 3, 36, 36, ml_vgg_predict_ZE713_36p),
        member("ZE713 35p", 17622, 3, 35, 35, ml_vgg_predict_ZE713_35p),
        member("ZE713 31p quality", 13818, 4, 31, 31, ml_vgg_predict_ZE713_31p_QTY),
        member("G6 31p", 13782, 3, 31, 31, ml_vgg_predict_G6_31p),
        member("G6 31p dist128", 14618, 3, 31, 31, ml_vgg_predict_G6_31p_dist128),
        member("ZE713 48x48", 19494, 3, 48, 48, ml_vgg_predict_ZE713),
        member("vgg6 40x12", 1206 + 32 * (8 * 10 * 3 + 1), 3, 40, 12, ml_vgg6),
        member("RA516 int16", 117742, 1, 64, 56, ml_inference_predict_RA516_int16),
        member("RA516 int8", 117742, 1, 64, 56, ml_inference_predict_RA516_int8),
        member("DU528 50x9", 13258, 3, 50, 9, ml_vgg_predict_DU528_50x9),
        member("ET522 14p", 26578, 3, 14, 14, ml_vgg_predict_ET522_14p),
        member("DU528 27x6", 15956, 3, 27, 6, ml_vgg_predict_DU528),
        member("RA516 embedded", 798, 3, 20, 16, ml_vgg_predict_RA516_Embedded),
        member("RA516 int16 2", 6722, 1, 56, 56, ml_inference_predict_RA516_int16_2),
        member("ET702", 115813, 2, 36, 48, ml_vgg_predict_ET702),
        member("vgg6 linear 36x20", 1921 + 8 * (8 * 9 * 5), 2, 36, 20, ml_vgg6_linear),
        {"VA616 16-bit, 5 planes", 6942,
         [](dl_weights t, int32_t* out) {
             const std::vector<int16_t> in(5 * 45 * 8, 77);
             return ml_inference_predict_VA616_neon_s16(in.data(), 45, 8, 5, t, out);
         }},
    };
    for (const auto& c : cases) {
        expectExactConsumption(c);
    }
}

int32_t scoreOf(FamilyMember run, const V& in, int w, int h, const V& table, size_t values) {
    // Starting from the sentinel makes a network that returns without writing its score visible to
    // the caller's comparison.
    int32_t score = kSentinel;
    EXPECT_EQ(run(in.data(), w, h, viewOf(table), &score), static_cast<int>(values));
    return score;
}

// The common sequence, written out: two convolutions, pooling, two more,
// pooling, flatten position-major, hidden layer, ReLU, two outputs.
std::vector<int64_t> commonSequence(Reference& ref, const Tensor& in, const int (&c)[4], int hidden,
                                    bool up) {
    // The nested calls run from the inside out, so the reference reads the weights for c[0] before
    // those for c[1]. That order must match the table, as must the sequence of the statements
    // below.
    Tensor t = ref.conv(ref.conv(in, c[0]), c[1]);
    t = Reference::pool(t, up);
    t = Reference::pool(ref.conv(ref.conv(t, c[2]), c[3]), up);
    // ReLU applies to the hidden layer only; the two outputs stay signed because the score is
    // their difference.
    t = ref.full(Reference::relu(ref.full(Reference::flatten(t), hidden)), 2);
    return t.v;
}

TEST(MlMatchFamily, MembersFollowTheirLayerLists) {
    {
        SCOPED_TRACE("VA616 with three planes");
        const Tensor in = input(3, 45, 8, -256, 512, 1);
        // The first argument adds up the convolutions: 112 is 4 filters x (3 planes x 9 taps + 1
        // bias), then 4 x 37 = 148, 8 x 37 = 296 and 8 x 73 = 584. Rounding down, 45 x 8 pools to
        // 22 x 4 and 11 x 2, so the hidden layer has 176 inputs.
        const V table = mixedTable(112 + 148 + 296 + 584, 6870, 2);
        Reference ref(table);
        const auto out = commonSequence(ref, in, {4, 4, 8, 8}, 32, false);
        int32_t score = 0;
        EXPECT_EQ(ml_inference_predict_VA616(narrowed(in).data(), 45, 8, 3, viewOf(table), &score),
                  6870);
        EXPECT_EQ(score, out[1] - out[0]);
    }
    {
        SCOPED_TRACE("ZE713 on 47 x 47: poolings round up");
        // An odd side makes the rounding matter: 47 goes to 24 and then 12, the same as 48, which
        // gives 1152 inputs to the hidden layer. Rounding down would give 11 x 11 and only 968,
        // and the weights after it would be read from the wrong places.
        const Tensor in = input(3, 47, 47, 0, 255, 3);
        const V table = mixedTable(56 + 76 + 296 + 584, 19494, 4);
        Reference ref(table);
        const auto out = commonSequence(ref, in, {2, 4, 8, 8}, 16, true);
        EXPECT_EQ(scoreOf(ml_vgg_predict_ZE713, narrowed(in), 47, 47, table, 19494),
                  out[1] - out[0]);
    }
    {
        SCOPED_TRACE("DU528 27 x 6: no pooling");
        const Tensor in = input(3, 27, 6, 0, 255, 5);
        const V table = mixedTable(56 + 76 + 222, 15956, 6);
        Reference ref(table);
        // Without pooling the full 27 x 6 positions of 6 channels reach the hidden layer: 972
        // inputs x 16 units + 16 biases = 15568 of the 15956 values.
        Tensor t = ref.conv(ref.conv(ref.conv(in, 2), 4), 6);
        t = ref.full(Reference::relu(ref.full(Reference::flatten(t), 16)), 2);
        EXPECT_EQ(scoreOf(ml_vgg_predict_DU528, narrowed(in), 27, 6, table, 15956),
                  t.v[1] - t.v[0]);
    }
    {
        SCOPED_TRACE("RA516 56 x 56: four stages, output 0 - output 1");
        const Tensor in = input(1, 56, 56, 0, 255, 7);
        const V table = mixedTable(6144, 6722, 8);
        Reference ref(table);
        Tensor t = in;
        // Four halvings take 56 to 28, 14, 7 and 3, so 3 x 3 x 32 = 288 values feed the two
        // outputs directly: 289 x 2 = 578, which with the 6144 convolution values makes 6722.
        for (const int channels : {4, 8, 16, 32}) {
            t = Reference::pool(ref.conv(t, channels));
        }
        t = ref.full(Reference::flatten(t), 2);
        EXPECT_EQ(scoreOf(ml_inference_predict_RA516_int16_2, narrowed(in), 56, 56, table, 6722),
                  t.v[0] - t.v[1]);
    }
    {
        SCOPED_TRACE("ET702: poolings round up, the single output");
        const Tensor in = input(2, 36, 48, 0, 255, 9);
        const V table = mixedTable(5092, 115813, 10);
        Reference ref(table);
        Tensor t = Reference::pool(ref.conv(ref.conv(in, 8), 12), true);
        t = Reference::pool(ref.conv(ref.conv(t, 16), 16), true);
        // 36 x 48 pools to 9 x 12 with 16 channels, 1728 values. There is one output, so the score
        // is that output itself and not a difference.
        t = ref.full(Reference::relu(ref.full(Reference::flatten(t), 64)), 1);
        EXPECT_EQ(scoreOf(ml_vgg_predict_ET702, narrowed(in), 36, 48, table, 115813), t.v[0]);
    }
    {
        SCOPED_TRACE("RA516 embedded");
        const Tensor in = input(3, 20, 16, 0, 255, 11);
        const V table = mixedTable(56 + 76, 798, 12);
        Reference ref(table);
        // 20 x 16 pools to 5 x 4 with 4 channels, giving 80 inputs to the 8 hidden units.
        Tensor t = Reference::pool(ref.conv(Reference::pool(ref.conv(in, 2)), 4));
        t = ref.full(Reference::relu(ref.full(Reference::flatten(t), 8)), 2);
        EXPECT_EQ(scoreOf(ml_vgg_predict_RA516_Embedded, narrowed(in), 20, 16, table, 798),
                  t.v[1] - t.v[0]);
    }
}

// The second name, and the 16-bit variant, compute the same.
TEST(MlMatchFamily, VariantsComputeTheSameScores) {
    const V table = mixedTable(1140, 7382, 13);
    const V in = planes(3, 50, 9, 14);
    EXPECT_EQ(scoreOf(ml_vgg_predict_DU528_450, in, 50, 9, table, 7382),
              scoreOf(ml_inference_predict_DU528_450, in, 50, 9, table, 7382));
    for (const int k : {3, 4, 5}) {
        SCOPED_TRACE(k);
        // 6762 is the part of the table that does not depend on the plane count; three planes add
        // 108 and give 6870.
        const size_t values = 6762 + 36 * static_cast<size_t>(k);
        const V t = mixedTable(values - 6176 - 66, values, static_cast<unsigned>(k));
        // The values span exactly the int16_t range, so the copy below loses nothing and both
        // variants see the same numbers, extremes included.
        const V wide = randomValues(static_cast<size_t>(k * 45 * 8), -32768, 32767, 15);
        const std::vector<int16_t> narrow(wide.begin(), wide.end());
        // The two scores start out different, so the comparison fails if neither call writes its
        // result.
        int32_t a = 1, b = 2;
        EXPECT_EQ(ml_inference_predict_VA616(wide.data(), 45, 8, k, viewOf(t), &a),
                  static_cast<int>(values));
        EXPECT_EQ(ml_inference_predict_VA616_neon_s16(narrow.data(), 45, 8, k, viewOf(t), &b),
                  static_cast<int>(values));
        EXPECT_EQ(a, b);
    }
}

TEST(MlMatchFamily, MembersTakeOnlyInputsThatPoolToTheirSizes) {
    // Outputs of 3 and 10 make the score 10 - 3 = 7, which marks an accepted size.
    const V table = outputsOnly(7382, {3, 10});
    const V big = planes(3, 60, 60);
    int32_t score = kSentinel;
    // 51 x 10 and 50 x 11 halve to 25 x 5 just as 50 x 10 does, so they are accepted.
    EXPECT_EQ(scoreOf(ml_inference_predict_DU528_50x10, big, 51, 10, table, 7382), 7);
    EXPECT_EQ(scoreOf(ml_inference_predict_DU528_50x10, big, 50, 11, table, 7382), 7);
    // These halve to a different first shape: 52 gives 26, 49 gives 24 and a height of 12 gives 6.
    // 49 is refused although 24 would halve again to the same 12 as 25.
    for (const auto& size : {std::pair{52, 10}, std::pair{49, 10}, std::pair{50, 12}}) {
        EXPECT_EQ(ml_inference_predict_DU528_50x10(big.data(), size.first, size.second,
                                                   viewOf(table), &score),
                  G3_ERR_ARGUMENT);
    }
    // This network has no pooling to absorb an extra column, so 28 instead of 27 is refused.
    EXPECT_EQ(ml_vgg_predict_DU528(big.data(), 28, 6, viewOf(V(15956, 0)), &score),
              G3_ERR_ARGUMENT);
    // Rounding up, 49 halves to 25 where 47 and 48 both give 24.
    EXPECT_EQ(ml_vgg_predict_ZE713(big.data(), 49, 48, viewOf(V(19494, 0)), &score),
              G3_ERR_ARGUMENT);
    EXPECT_EQ(ml_vgg6(big.data(), 3, 8, viewOf(V(8000, 0)), &score), G3_ERR_ARGUMENT);
    EXPECT_EQ(ml_inference_predict_VA616(big.data(), 45, 8, 0, viewOf(V(8000, 0)), &score),
              G3_ERR_ARGUMENT);
    // The refusals above share this variable, so it shows that none of them wrote a score.
    EXPECT_EQ(score, kSentinel);
}

TEST(MlMatchFamily, LinearMemberIsClampedToItsRange) {
    // The table size is asked for rather than written out, and scoreOf() then checks that the
    // network consumes exactly that many values.
    const size_t values = static_cast<size_t>(ml_vgg6_linear_weights(16, 12));
    const struct {
        // 768 and 769 test the upper limit from both sides, -5 and 0 the lower one.
        int32_t output, expected;
    } cases[] = {{-5, 0}, {0, 0}, {300, 300}, {768, 768}, {769, 768}, {100000, 768}};
    for (const auto& c : cases) {
        EXPECT_EQ(scoreOf(ml_vgg6_linear, planes(2, 16, 12), 16, 12,
                          outputsOnly(values, {c.output}), values),
                  c.expected);
    }
}

// The 8-bit member sums its fully connected layers without rounding and keeps
// each hidden value, when positive, down by 2^11.
TEST(MlMatchFamily, EightBitMemberShiftsItsHiddenValues) {
    V table(117742, 0);
    // The table ends with 32 hidden biases, then 2 x 32 output weights and 2 output biases, which
    // are the 66. With all earlier weights zero, each hidden value is just its bias, whatever the
    // input.
    const size_t hidden = 117742 - 66 - 32;  // the first layer's biases
    const size_t last = 117742 - 66;
    // (5 << 11) + 100 = 10340 shifts down to 5, and the remainder of 100 is dropped.
    table[hidden + 0] = (5 << 11) + 100;
    // If this negative value were shifted instead of set to 0, it would become -4 and reach output
    // 1 as -4000 through the weight of 1000.
    table[hidden + 1] = -7000;
    table[last + 0] = 3;          // output 0 from hidden 0
    table[last + 32 + 0] = 1;     // output 1 from hidden 0
    table[last + 32 + 1] = 1000;  // ... and from hidden 1, which is 0
    table[last + 64 + 1] = 2;     // output 1's bias
    // Output 0 is 3 x 5 = 15 and output 1 is 1 x 5 + 1000 x 0 + 2 = 7, so the score is 7 - 15 =
    // -8.
    EXPECT_EQ(scoreOf(ml_inference_predict_RA516_int8, planes(1, 64, 56), 64, 56, table, 117742),
              (5 + 2) - 15);
}

}  // namespace
