/*
 * Pins down how the layer kernels read their weight table, round their accumulators and refuse bad
 * arguments. The first tests run a layer on a plane of one pixel, so that a single accumulator can
 * be worked out by hand. The later ones drive a list of kernels through one common signature, once
 * with a table of the exact length and once with one value missing, and then pass impossible
 * counts and strides. Refused calls must leave the output at kSentinel.
 */
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "algorithm/nets/DeepLearningLib.h"
#include "algorithm/platform/g3_result.h"
#include "tests/unit/algorithm/dl_test_util.h"

namespace {

// One output value of a 1 x 1 plane: a single input, the centre tap 1 and every
// other tap 0, so the accumulator is bias << 8 plus the value itself.
int32_t singleOutput(int32_t value, int32_t bias) {
    const std::vector<int32_t> weights = {0, 0, 0, 0, 1, 0, 0, 0, 0, bias};
    int32_t out = kSentinel;
    EXPECT_EQ(dl_rn_forward_propagations(&value, 1, 1, &out, viewOf(weights), 1, 1, 1), 10);
    return out;
}

// An accumulator at or below zero gives 0; above that the result is (accumulator + 0x8000) >> 16.
// So 0x17FFF becomes 0x1FFFF and gives 1, and 0x18000 becomes 0x20000 and gives 2. The clamp looks
// at the accumulator before the rounding term is added, which is why 0x7FFF8000 ends as -32768 and
// not as 0.
TEST(DlWeights, ReluRoundingOfTheAccumulator) {
    const struct {
        int32_t accumulator;
        int32_t expected;
    } cases[] = {
        {-5, 0},
        {0, 0},
        {0x7FFF, 0},
        {0x8000, 1},
        {0x17FFF, 1},
        {0x18000, 2},
        {INT_MIN, 0},
        // The rounding term wraps at 32 bits and the shift is arithmetic.
        {0x7FFF8000, -32768},
        {0x7FFF7FFF, 32767},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.accumulator);
        EXPECT_EQ(singleOutput(c.accumulator, 0), c.expected);
    }
}

TEST(DlWeights, BiasIsShiftedWithin32Bits) {
    EXPECT_EQ(singleOutput(0, 256), 1);        // 256 << 8 = 65536, one in the activations' scale
    EXPECT_EQ(singleOutput(0x8000, -128), 0);  // -32768 + 32768
    EXPECT_EQ(singleOutput(0, 1 << 23), 0);    // 2^31 wraps negative
    // 0x7FFFFF << 8 is 0x7FFFFF00, still positive, so it passes the clamp; adding 0x8000 then
    // wraps to 0x80007F00, whose upper half is -32768.
    EXPECT_EQ(singleOutput(0, 0x7FFFFF), -32768);
    // The centre tap meets the value, the others the zero border.
    const int32_t value = 3;
    // 3 x 65536 plus 512 << 8 makes 327680, which is 5 x 65536.
    const std::vector<int32_t> weights = {9, 9, 9, 9, 65536, 9, 9, 9, 9, 512};
    int32_t out = 0;
    dl_rn_forward_propagations(&value, 1, 1, &out, viewOf(weights), 1, 1, 1);
    EXPECT_EQ(out, 5);
}

TEST(DlWeights, LinearRoundingKeepsNegatives) {
    // -0x18000 + 0x8000 is -0x10000, and the shift gives -1: the value -1.5 rounds up to -1, with
    // no clamp to 0.
    const int32_t value = -0x18000;
    const std::vector<int32_t> weights = {0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
    int32_t out = 0;
    EXPECT_EQ(
        dl_rn_forward_propagations_dialtion_linear(&value, 1, 1, &out, viewOf(weights), 1, 1, 1),
        10);
    EXPECT_EQ(out, -1);
}

TEST(DlWeights, ViewsReadLittleEndianValuesAtAnyAlignment) {
    // The leading 0xEE shifts the two values by one byte, so the reads cannot count on four-byte
    // alignment.
    const unsigned char bytes[] = {0xEE, 0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
    const dl_weights w{bytes + 1, 2};
    EXPECT_EQ(dl_weight(w, 0), 1);
    EXPECT_EQ(dl_weight(w, 1), -1);
    const dl_weights rest = dl_weights_after(w, 1);
    EXPECT_EQ(rest.count, 1u);
    EXPECT_EQ(dl_weight(rest, 0), -1);
    // Skipping more values than the view holds gives an empty view; the count does not wrap below
    // zero.
    EXPECT_EQ(dl_weights_after(w, 5).count, 0u);
    EXPECT_EQ(dl_weights_slice(w, 0, 1).count, 1u);
}

// A layer kernel and the weight count its shape consumes.
struct Shape {
    std::string name;
    // For the 3 x 3 layers this is nine taps per pair of input and output plus one bias per
    // output: 5->4 needs 9 x 20 + 4 = 184.
    int expected;
    std::function<int(dl_weights, int32_t*)> run;
};

std::vector<Shape> shapes() {
    // The tables are static because the returned functions outlive this call and still use them.
    // 200 values cover the largest input, two planes of 10 x 10.
    static const std::vector<int32_t> in = randomValues(2 * 10 * 10, -50, 50, 3);
    static const std::vector<int16_t> in16(in.begin(), in.end());
    static const std::vector<int32_t> table = [] {
        std::vector<int32_t> t(8 * 8 * 9);
        dl_create_offset_typical(t.data(), 8, 8);
        return t;
    }();
    // Distances from a pixel to its 3 x 3 neighbours in a plane 10 wide: -10 is the pixel above,
    // 11 the one below and to the right.
    static const int32_t relative[9] = {-11, -10, -9, -1, 0, 1, 9, 10, 11};
    static const float scales[3] = {1.0f, 0.5f, 2.0f};
    const int32_t* p = in.data();
    return {
        {"3x3 5->4", 184,
         [=](dl_weights w, int32_t* o) {
             return dl_rn_forward_propagations(p, 4, 4, o, w, 5, 4, 1);
         }},
        {"3x3 4->4", 148,
         [=](dl_weights w, int32_t* o) {
             return dl_rn_forward_propagations(p, 4, 4, o, w, 4, 4, 2);
         }},
        {"3x3 4->8", 296,
         [=](dl_weights w, int32_t* o) {
             return dl_rn_forward_propagations_stride1(p, 4, 4, o, w, 4, 8);
         }},
        {"3x3 8->8", 584,
         [=](dl_weights w, int32_t* o) {
             return dl_rn_forward_propagations_stride1(p, 3, 3, o, w, 8, 8);
         }},
        {"stride1_s16", 57,
         [=](dl_weights w, int32_t* o) {
             return dl_rn_forward_propagations_stride1_s16(in16.data(), 4, 4, o, w, 2, 3);
         }},
        {"flexible_padding", 57,
         [=](dl_weights w, int32_t* o) {
             return dl_rn_forward_propagations_flexible_padding(p, 4, 4, o, w, 2, 3, 1, 0);
         }},
        {"kstride", 57,
         [=](dl_weights w, int32_t* o) {
             return dl_rn_forward_propagations_kstride(p, 4, 4, o, w, 2, 3, 2);
         }},
        {"kernal_5 2->3", 153,
         [=](dl_weights w, int32_t* o) {
             return dl_rn_forward_propagations_kernal_5(p, 4, 4, o, w, 2, 3, 1);
         }},
        {"dialtion_linear", 57,
         [=](dl_weights w, int32_t* o) {
             return dl_rn_forward_propagations_dialtion_linear(p, 4, 4, o, w, 2, 3, 1);
         }},
        {"one_dimension", 21,
         [=](dl_weights w, int32_t* o) {
             // Three taps a pair instead of nine: 3 x 2 x 3 + 3 = 21.
             return dl_rn_forward_propagations_one_dimension(p, 4, 4, o, w, 2, 3, 1, 1);
         }},
        {"uint8", 57,
         [=](dl_weights w, int32_t* o) {
             return dl_rn_forward_propagations_uint8(p, 4, 4, o, w, 2, 3, 1, scales);
         }},
        {"square", 57,
         [=](dl_weights w, int32_t* o) { return dl_forward_propagations(p, 5, o, w, 2, 3); }},
        {"same_padding", 57,
         [=](dl_weights w, int32_t* o) {
             return dl_rn_layer_convolution_same_padding(p, o, w, 2, 3, 10, 10, relative);
         }},
        {"valid_padding", 57,
         [=](dl_weights w, int32_t* o) {
             return dl_rn_layer_convolution_valid_padding(p, o, w, 2, 3, 10, 10, relative, 1);
         }},
        {"typical per pixel", 57,
         [=](dl_weights w, int32_t* o) {
             return dl_rn_forward_propagations_typical(p, 8, 8, o, w, 2, 3, table.data());
         }},
        {"typical one function", 57,
         [=](dl_weights w, int32_t* o) {
             return dl_rn_layer_convolution_typical(p, 8, 8, o, w, 2, 3, table.data());
         }},
        {"typical 8x8", 57,
         [=](dl_weights w, int32_t* o) {
             return dl_rn_layer_convolution_typical_8x8(p, o, w, 2, 3);
         }},
        {"typical mxn", 57,
         [=](dl_weights w, int32_t* o) {
             return dl_rn_layer_convolution_typical_mxn(p, 8, 8, o, w, 2, 3, 2);
         }},
        {"full_connect", 18,
         [=](dl_weights w, int32_t* o) { return dl_rn_full_connect(p, 5, o, w, 3); }},
        {"full_connect_32bit", 18,
         [=](dl_weights w, int32_t* o) { return dl_rn_full_connect_32bit(p, 5, o, w, 3); }},
        {"full_connect_int8", 18,
         [=](dl_weights w, int32_t* o) { return dl_rn_full_connect_int8(p, 5, o, w, 3); }},
        {"full_connect_binarize", 18,
         [=](dl_weights w, int32_t* o) {
             // This kernel writes bytes, so it borrows the int32_t buffer as unsigned char, which
             // may alias any type.
             return dl_rn_full_connect_binarize(p, 5, reinterpret_cast<unsigned char*>(o), w, 3);
         }},
        {"full_connect input-major", 15,
         [=](dl_weights w, int32_t* o) {
             static const std::vector<int32_t> biases = {1, 2, 3};
             // The biases arrive in a view of their own and are left out of the returned count, 5
             // x 3 = 15.
             return dl_full_connect(p, 5, o, w, 3, viewOf(biases));
         }},
    };
}

TEST(DlWeights, EveryKernelReturnsItsCountAndRefusesAShortTable) {
    for (const Shape& shape : shapes()) {
        SCOPED_TRACE(shape.name);
        // Exactly as long as the shape: a read past it is an ASan fault.
        const std::vector<int32_t> weights =
            randomValues(static_cast<size_t>(shape.expected), -100, 100, 7);
        std::vector<int32_t> out(4096, kSentinel);
        EXPECT_EQ(shape.run(viewOf(weights), out.data()), shape.expected);

        std::vector<int32_t> untouched(4096, kSentinel);
        // Same storage with a count one too small, so the refusal has to come from the count. The
        // comparison after the call shows that the length is checked before the first output is
        // written.
        const dl_weights shorter{weights.data(), weights.size() - 1};
        EXPECT_EQ(shape.run(shorter, untouched.data()), G3_ERR_LENGTH);
        EXPECT_EQ(untouched, std::vector<int32_t>(4096, kSentinel));
    }
}

TEST(DlWeights, NegativeCountsAndBadStridesAreRefused) {
    const std::vector<int32_t> in(16, 1);
    const std::vector<int32_t> weights(1000, 1);
    std::vector<int32_t> out(64, kSentinel);
    // With 1000 weights on hand, -1 planes must be refused as a bad length and not pass as a shape
    // that needs fewer weights than none.
    EXPECT_EQ(dl_rn_forward_propagations(in.data(), 4, 4, out.data(), viewOf(weights), -1, 1, 1),
              G3_ERR_LENGTH);
    EXPECT_EQ(dl_rn_forward_propagations(in.data(), 4, 4, out.data(), viewOf(weights), 1, -1, 1),
              G3_ERR_LENGTH);
    EXPECT_EQ(dl_rn_forward_propagations(in.data(), 4, 4, out.data(), viewOf(weights), 1, 1, 0),
              G3_ERR_ARGUMENT);
    EXPECT_EQ(dl_rn_forward_propagations(in.data(), -4, 4, out.data(), viewOf(weights), 1, 1, 1),
              G3_ERR_ARGUMENT);
    EXPECT_EQ(
        dl_rn_forward_propagations_kstride(in.data(), 4, 4, out.data(), viewOf(weights), 1, 1, 0),
        G3_ERR_ARGUMENT);
    // Four inputs and a bias for INT_MAX outputs make 5 x INT_MAX values, more than 32 bits can
    // count.
    EXPECT_EQ(dl_rn_full_connect(in.data(), 4, out.data(), viewOf(weights), INT_MAX),
              G3_ERR_LENGTH);
    EXPECT_EQ(out, std::vector<int32_t>(64, kSentinel));
    // Zero outputs consume nothing, and a plane of no values is no fault.
    EXPECT_EQ(dl_rn_forward_propagations(in.data(), 4, 4, out.data(), viewOf(weights), 3, 0, 1), 0);
    // The count depends on the plane numbers alone: 9 x 1 x 2 + 2 = 20, even when the width is 0
    // and nothing is written.
    EXPECT_EQ(dl_rn_forward_propagations(in.data(), 0, 4, out.data(), viewOf(weights), 1, 2, 1),
              20);
    EXPECT_EQ(out, std::vector<int32_t>(64, kSentinel));
}

}  // namespace
