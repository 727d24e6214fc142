/*
 * Checks the descriptor networks against a reference computed from the same seeded weight tables.
 * A test builds the input planes, runs the network on a record prefilled with sentinels, then
 * compares the bits at the descriptor's offset with the reference and looks for sentinels that
 * were overwritten. On success the networks return the number of weights they consumed, so the
 * count is asserted before the bits are compared. The one-dimensional network has its own
 * reference here; the others share the one in the utility header.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "algorithm/nets/ml_descriptors.h"
#include "algorithm/platform/g3_result.h"
#include "tests/unit/algorithm/dl_test_util.h"
#include "tests/unit/algorithm/ml_descriptor_util.h"
#include "tests/unit/algorithm/ml_reference.h"
#include "tests/unit/algorithm/ml_test_util.h"

namespace {

using V = std::vector<int32_t>;
using namespace mlref;

constexpr size_t kRecord18Values = kDescriptor18RecordBytes / 4;
constexpr size_t kRecordValues = kDescriptorRecordBytes / 4;

// The offset is in bytes, so it is added after the cast and not to the int32_t pointer. In a
// record the descriptor takes one byte per bit, unlike the 16 packed bytes that MLdescriptor_36
// gives.
Bits bitsAt(const V& record, size_t at) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(record.data()) + at;
    return Bits(bytes, bytes + kDescriptorBits);
}

// The record with the bordered input planes at its start and sentinels after.
V recordWith(const V& borderedInput, size_t values) {
    // The copy does no bounds check, so values must be at least the size of the bordered input.
    V record(values, kSentinel);
    std::copy(borderedInput.begin(), borderedInput.end(), record.begin());
    return record;
}

// 1 x 3 (row) or 3 x 1 (column) layers with a zero border of one.
Tensor line(Reference& ref, const Tensor& in, int O, bool column) {
    Tensor out{O, in.w, in.h, {}};
    // Weights come first, three per pair of output and input channel, then one bias per output.
    // For O = 4 and two input channels the biases start at 24 and the layer takes 28 values.
    const size_t biases = static_cast<size_t>(O) * in.c * 3;
    for (int o = 0; o < O; ++o) {
        for (int y = 0; y < in.h; ++y) {
            for (int x = 0; x < in.w; ++x) {
                int64_t acc = ref.weight(biases + o) * 256;
                for (int i = 0; i < in.c; ++i) {
                    for (int t = 0; t < 3; ++t) {
                        // Tap 1 lies on the cell itself, taps 0 and 2 on its neighbours along the
                        // chosen axis. Cells at an edge ask for coordinate -1 or for the width or
                        // height, so in.at has to give 0 there.
                        acc += ref.weight((static_cast<size_t>(o) * in.c + i) * 3 + t) *
                               in.at(i, column ? x : x + t - 1, column ? y + t - 1 : y);
                    }
                }
                Reference::check(acc);
                out.v.push_back(Reference::relu(acc));
            }
        }
    }
    // weight() counts from the reference's current position, so the layer is skipped only after
    // its last use.
    ref.skip(biases + O);
    return out;
}

// Two row and column pairs give 4 planes each, stacked to 8 and pooled; a third pair brings them
// back to 4, followed by dense layers of 64 and 128 outputs. The convolutions take 28 + 3 * 52 +
// 200 + 100 = 484 values and the last dense layer 64 * 128 + 128 = 8320, which makes the 8804 of
// the size formula.
Bits oneDimensionReference(const Tensor& in, const V& table) {
    Reference ref(table);
    const Tensor first = line(ref, line(ref, in, 4, false), 4, true);
    const Tensor second = line(ref, line(ref, first, 4, false), 4, true);
    Tensor both = first;
    both.c = 8;
    both.v.insert(both.v.end(), second.v.begin(), second.v.end());
    Tensor t = line(ref, Reference::pool(both, true), 8, false);
    t = line(ref, t, 4, true);
    // The last layer gets no relu, because the sign of its sums is the result.
    t = ref.full(Reference::relu(ref.full(Reference::flatten(t), 64)), kDescriptorBits);
    Bits bits;
    for (const int64_t v : t.v) {
        bits.push_back(v >= 0 ? 1 : 0);
    }
    EXPECT_EQ(ref.consumed(), table.size());
    return bits;
}

TEST(MlDescriptor, EachConsumesExactlyItsSizeFormula) {
    const ConsumptionCase cases[] = {
        {"18 x 18, two inputs", 33564,
         [](dl_weights w, int32_t*) {
             V record(kRecord18Values, 0);
             return ml_vgg_descriptor_typical_2input_5layers(record.data(), 18, 18, w,
                                                             record.data());
         }},
        {"two 16-bit planes", 33564,
         [](dl_weights w, int32_t*) {
             V record(kRecordValues, 0);
             return ml_vgg_descriptor_typical_2channel(
                 reinterpret_cast<const int16_t*>(record.data()), 0, 0, w, record.data());
         }},
        {"three planes", 33600,
         [](dl_weights w, int32_t*) {
             V record(kRecordValues, 0);
             V output(kRecordValues, 0);
             return ml_vgg_descriptor_typical_3channel(record.data(), 0, 0, w, output.data());
         }},
        {"one dimension, 8 x 6", 8804 + 64 * (4 * 4 * 3 + 1),
         [](dl_weights w, int32_t*) {
             V record(kRecordValues, 0);
             return ml_one_dimention(V(2 * 8 * 6, 5).data(), 8, 6, w, record.data());
         }},
        {"one dimension, 16 x 16", 8804 + 64 * (4 * 8 * 8 + 1),
         [](dl_weights w, int32_t*) {
             V record(kRecordValues, 0);
             return ml_one_dimention(V(2 * 16 * 16, 5).data(), 16, 16, w, record.data());
         }},
    };
    for (const auto& c : cases) {
        expectExactConsumption(c);
    }
    EXPECT_EQ(ml_one_dimention_weights(16, 16), 8804 + 64 * (4 * 8 * 8 + 1));
}

TEST(MlDescriptor, EighteenPixelNetworkFollowsItsLayers) {
    const Tensor in = input(2, 18, 18, -300, 255, 1);
    const V table = descriptorTable(33564, 2);
    V record = recordWith(bordered(narrowed(in), 18, 18, 2), kRecord18Values);
    ASSERT_EQ(ml_vgg_descriptor_typical_2input_5layers(record.data(), 18, 18, viewOf(table),
                                                       record.data()),
              33564);
    const Bits bits = bitsAt(record, kDescriptor18At);
    EXPECT_EQ(bits, referenceDescriptor(in, table, false));
    // The four values between the last tensor and the descriptor are left alone.
    EXPECT_EQ(V(record.begin() + 5396, record.begin() + 5400), V(4, kSentinel));
    // A record used before gives the same bits: every tensor region is cleared.
    V again = record;
    // The input still comes from record, so this copy can hold junk right from value 800, where
    // the two bordered 20 x 20 planes end.
    std::fill(again.begin() + 800, again.begin() + 5396, 77777);
    ASSERT_EQ(ml_vgg_descriptor_typical_2input_5layers(record.data(), 18, 18, viewOf(table),
                                                       again.data()),
              33564);
    EXPECT_EQ(bitsAt(again, kDescriptor18At), bits);
    EXPECT_EQ(ml_vgg_descriptor_typical_2input_5layers(record.data(), 16, 16, viewOf(table),
                                                       again.data()),
              G3_ERR_ARGUMENT);
}

TEST(MlDescriptor, SixteenPixelNetworksFollowTheirLayers) {
    const Tensor two = input(2, 16, 16, -300, 300, 3);
    const V table = descriptorTable(33564, 4);
    const V wide = bordered(narrowed(two), 16, 16, 2);
    V record(kRecordValues, kSentinel);
    auto* input16 = reinterpret_cast<int16_t*>(record.data());
    // Each value is narrowed to 16 bits, so the 2 * 18 * 18 = 648 input values fill just 324 slots
    // of the record.
    std::copy(wide.begin(), wide.end(), input16);
    ASSERT_EQ(ml_vgg_descriptor_typical_2channel(input16, 0, 0, viewOf(table), record.data()),
              33564);
    EXPECT_EQ(bitsAt(record, kDescriptorAt), referenceDescriptor(two, table, true));
    // Nothing between the tensors and the descriptor is written.
    EXPECT_EQ(V(record.begin() + 2500, record.begin() + 5648), V(5648 - 2500, kSentinel));

    const Tensor three = input(3, 16, 16, 0, 255, 5);
    const V table3 = descriptorTable(33600, 6);
    V record3 = recordWith(bordered(narrowed(three), 16, 16, 3), kRecordValues);
    V output(kRecordValues, kSentinel);
    ASSERT_EQ(
        ml_vgg_descriptor_typical_3channel(record3.data(), 0, 0, viewOf(table3), output.data()),
        33600);
    EXPECT_EQ(bitsAt(output, kDescriptorAt), referenceDescriptor(three, table3, true));
    EXPECT_EQ(V(output.begin(), output.begin() + 5648), V(5648, kSentinel));
    EXPECT_EQ(V(record3.begin() + 3148, record3.end()), V(kRecordValues - 3148, kSentinel));
}

TEST(MlDescriptor, OneDimensionalNetworkFollowsItsLayers) {
    for (const auto& size : {std::pair{8, 6}, std::pair{12, 10}}) {
        const int w = size.first, h = size.second;
        const Tensor in = input(2, w, h, 0, 255, static_cast<unsigned>(w));
        // The count depends on the size through the first dense layer: 8 x 6 pools to 4 x 3 in 4
        // planes, which is 48 inputs, so 8804 + 64 * 49 = 11940.
        const size_t values = static_cast<size_t>(ml_one_dimention_weights(w, h));
        const V table = mixedTable(484, values, static_cast<unsigned>(h));
        V record(kRecordValues, kSentinel);
        ASSERT_EQ(ml_one_dimention(narrowed(in).data(), w, h, viewOf(table), record.data()),
                  static_cast<int>(values));
        EXPECT_EQ(bitsAt(record, kDescriptorAt), oneDimensionReference(in, table));
        EXPECT_EQ(V(record.begin(), record.begin() + 5648), V(5648, kSentinel));
    }
    V record(kRecordValues, kSentinel);
    // 20000 values are more than 8 x 6 needs, so the refusals below come from the size and not
    // from a short table.
    const V table(20000, 0);
    EXPECT_EQ(ml_one_dimention(V(2 * 9 * 6, 1).data(), 9, 6, viewOf(table), record.data()),
              G3_ERR_ARGUMENT);
    EXPECT_EQ(ml_one_dimention(V(2 * 8 * 6, 1).data(), 8, 0, viewOf(table), record.data()),
              G3_ERR_ARGUMENT);
    EXPECT_EQ(record, V(kRecordValues, kSentinel));
}

// A sum of exactly 0 gives 1; a bias of -1 (-256 at the sum's scale) gives 0.
TEST(MlDescriptor, ZeroSumsGiveOne) {
    // With zero weights each output sum is just its bias. The last 128 values are those biases, so
    // the index below changes bit 5 alone.
    V table(33564, 0);
    table[33564 - 128 + 5] = -1;
    V record(kRecord18Values, 0);
    ASSERT_EQ(ml_vgg_descriptor_typical_2input_5layers(record.data(), 18, 18, viewOf(table),
                                                       record.data()),
              33564);
    Bits expected(kDescriptorBits, 1);
    expected[5] = 0;
    EXPECT_EQ(bitsAt(record, kDescriptor18At), expected);
}

}  // namespace
