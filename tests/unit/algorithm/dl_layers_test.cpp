/*
 * Checks pooling, fully connected and reshaping layers against small results worked out by hand,
 * and pooling also against a direct search of each window. The layers write through raw pointers
 * and are told no output size, so several buffers are longer than the result and filled with
 * kSentinel; a tail that keeps it shows that writing stopped in time. Tensors are planar, one
 * channel after another, until flatten interleaves them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "algorithm/nets/DeepLearningLib.h"
#include "tests/unit/algorithm/dl_test_util.h"

namespace {

using V = std::vector<int32_t>;

// In ceil mode a lone last column or row stands alone; in floor mode it is dropped.
TEST(DlPooling, CeilAndFloorOnAFiveByThreePlane) {
    const V plane = {1, 9, 2,  3,  7,  //
                     4, 0, 8,  1,  6,  //
                     5, 2, -1, -3, -4};
    V in = plane;
    V out(6 + 4, kSentinel);
    // Ceil mode gives 3 x 2 outputs. The last window of the top row is {7, 6}, so 7, and the
    // corner -4 is a window by itself.
    _dl_max_pools_flexible(in.data(), 5, 3, out.data(), 1, 1);
    EXPECT_EQ(out, (V{9, 8, 7, 5, -1, -4, kSentinel, kSentinel, kSentinel, kSentinel}));

    in = plane;
    V floor(2 + 4, kSentinel);
    _dl_max_pools_flexible(in.data(), 5, 3, floor.data(), 1, 0);
    EXPECT_EQ(floor, (V{9, 8, kSentinel, kSentinel, kSentinel, kSentinel}));
}

TEST(DlPooling, OutputShapes) {
    // Mode 1 rounds the halved sizes up and mode 0 down. A 1 x 1 plane in mode 0 therefore has no
    // output, and its buffer consists of the 8 guard values alone.
    const struct {
        int w, h, mode, ow, oh;
    } cases[] = {{1, 1, 1, 1, 1},   {1, 1, 0, 0, 0}, {50, 10, 0, 25, 5}, {25, 5, 0, 12, 2},
                 {25, 5, 1, 13, 3}, {4, 4, 1, 2, 2}, {2, 7, 1, 1, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " mode " +
                     std::to_string(c.mode));
        const int channels = 3;
        V in = randomValues(static_cast<size_t>(c.w * c.h * channels), -99, 99, c.w + c.h);
        const V original = in;
        V out(static_cast<size_t>(c.ow * c.oh * channels) + 8, kSentinel);
        _dl_max_pools_flexible(in.data(), c.w, c.h, out.data(), channels, c.mode);
        EXPECT_EQ(V(out.end() - 8, out.end()), V(8, kSentinel));
        // Each output is the largest of its window of the original plane.
        for (int ch = 0; ch < channels; ++ch) {
            for (int y = 0; y < c.oh; ++y) {
                for (int x = 0; x < c.ow; ++x) {
                    int32_t best = INT32_MIN;
                    for (int k = 0; k < 4; ++k) {
                        const int sx = 2 * x + k % 2;
                        const int sy = 2 * y + k / 2;
                        // A ceil-mode window can reach past the edge: at width 25, x = 12 covers
                        // columns 24 and 25, and 25 is left out.
                        if (sx < c.w && sy < c.h) {
                            best = std::max(best, original[(ch * c.h + sy) * c.w + sx]);
                        }
                    }
                    EXPECT_EQ(out[(ch * c.oh + y) * c.ow + x], best);
                }
            }
        }
    }
}

TEST(DlPooling, SquarePlanesAndTheCeilShorthand) {
    V in = {1, 2,  3,   4,  //
            5, 6,  7,   8,  //
            9, 10, -11, -12, 13, -14, -15, -16};
    V out(4);
    dl_max_pools(in.data(), 4, out.data(), 1);
    EXPECT_EQ(out, (V{6, 8, 13, -11}));
    V single = {-7};
    V one(1);
    _dl_max_pools(single.data(), 1, 1, one.data(), 1);
    EXPECT_EQ(one[0], -7);
}

TEST(DlFullConnect, RoundingOfTheTermsAndTheSum) {
    // Each product p becomes (p + 128) >> 8 before the bias is added, and the sum is shifted by 8
    // again. The shifts floor, so a tiny negative sum ends as -1, not 0.
    const struct {
        int32_t input, weight, bias, expected;
    } cases[] = {
        {3, 100, 0, 0},            // (300 + 128) >> 8 = 1, then 1 >> 8 = 0
        {-3, 100, 0, -1},          // -172 >> 8 = -1, then -1 >> 8 = -1
        {5, 65536, 256, 6},        // (1280 + 256) >> 8
        {65536, 65536, 0, 65536},  // the product needs 64 bits
    };
    for (const auto& c : cases) {
        const V weights = {c.weight, c.bias};
        int32_t out = kSentinel;
        EXPECT_EQ(dl_rn_full_connect(&c.input, 1, &out, viewOf(weights), 1), 2);
        EXPECT_EQ(out, c.expected);
    }
    // The 32-bit form lets the same product wrap.
    const int32_t big = 65536;
    const V weights = {65536, 0};
    int32_t out = kSentinel;
    dl_rn_full_connect_32bit(&big, 1, &out, viewOf(weights), 1);
    EXPECT_EQ(out, 0);
}

TEST(DlFullConnect, SeveralOutputsAndTheOtherForms) {
    const V in = {1, -2, 3};
    // Output-major rows of three weights, then two biases.
    const V weights = {65536, 131072, 196608, -65536, 0, -65536, 1, 2};
    V out(2, kSentinel);
    // A weight of 65536 turns x into 256x after the first shift. Output 0 sums 256 x (1 - 4 + 9) +
    // 1 = 1537, output 1 sums 256 x (-1 - 3) + 2 = -1022. The return value counts the weights and
    // biases used.
    EXPECT_EQ(dl_rn_full_connect(in.data(), 3, out.data(), viewOf(weights), 2), 8);
    EXPECT_EQ(out, (V{6, -4}));  // 1537 / 256 and -1022 / 256, floored
    EXPECT_EQ(dl_rn_full_connect_int8(in.data(), 3, out.data(), viewOf(weights), 2), 8);
    EXPECT_EQ(out, (V{1 + 65536 - 262144 + 589824, 2 - 65536 - 196608}));

    // Input-major weights and separate biases give the same as the first form.
    const V transposed = {65536, -65536, 131072, 0, 196608, -65536};
    const V biases = {1, 2};
    V same(2, kSentinel);
    EXPECT_EQ(dl_full_connect(in.data(), 3, same.data(), viewOf(transposed), 2, viewOf(biases)), 6);
    EXPECT_EQ(same, (V{6, -4}));
}

TEST(DlFullConnect, BinarizeTakesTheSignOfTheWideSum) {
    const V zeros(4, 0);
    // With zero input the biases alone decide: 0 gives a set bit, -1 a clear one.
    const V weights = {5, 5, 5, 5, 5, 5, 5, 5, 0, -1};
    unsigned char bits[2] = {9, 9};
    EXPECT_EQ(dl_rn_full_connect_binarize(zeros.data(), 4, bits, viewOf(weights), 2), 10);
    EXPECT_EQ(bits[0], 1);
    EXPECT_EQ(bits[1], 0);
    // The bias is positive, but 2^23 moved up by 8 bits is 2^31, which wraps to the lowest int32,
    // so the bit is clear.
    const V shiftWraps = {0, 1 << 23};
    dl_rn_full_connect_binarize(zeros.data(), 1, bits, viewOf(shiftWraps), 1);
    EXPECT_EQ(bits[0], 0);
    // Products beyond 32 bits keep their sign in the 64-bit sum.
    const V large = {INT32_MAX, INT32_MAX};
    const V heavy = {INT32_MAX, INT32_MAX, 0};
    dl_rn_full_connect_binarize(large.data(), 2, bits, viewOf(heavy), 1);
    EXPECT_EQ(bits[0], 1);
}

TEST(DlReshape, FlattenSubpixelUpSamplingAndMerge) {
    const V two = {10, 11, 20, 21};  // channels a and b of 2 x 1
    V flat(4);
    flatten(two.data(), 2, 1, flat.data(), 2);
    EXPECT_EQ(flat, (V{10, 20, 11, 21}));

    const V four = {0, 1, 2, 3};
    V shuffled(4);
    subpixel(four.data(), 1, 1, shuffled.data(), 4);
    EXPECT_EQ(shuffled, (V{0, 1, 2, 3}));
    // Two groups of 2 x 1 planes: output k takes channels k, 2 + k, 4 + k, 6 + k.
    const V eight = {0, 1, 10, 11, 20, 21, 30, 31, 40, 41, 50, 51, 60, 61, 70, 71};
    V big(16);
    // Output 0 is 4 x 2: channels 0 and 2 alternate along its top row, 4 and 6 along the bottom
    // one.
    subpixel(eight.data(), 2, 1, big.data(), 8);
    EXPECT_EQ(big, (V{0, 20, 1, 21, 40, 60, 41, 61, 10, 30, 11, 31, 50, 70, 51, 71}));

    const V pq = {7, 8};
    V up(12);
    up_sampling(pq.data(), 2, 1, up.data(), 2, 3, 1);
    EXPECT_EQ(up, (V{7, 7, 8, 8, 7, 7, 8, 8, 7, 7, 8, 8}));

    V buf = {1, 2, 3, 4, kSentinel, kSentinel, kSentinel, kSentinel, kSentinel};
    const V add = {5, 6, 7, 8};
    // The second tensor goes right behind the first one's four values, and the result points at
    // its start. The first buffer must have room for both.
    EXPECT_EQ(merge_layer(buf.data(), add.data(), 2, 1, 2, 2), buf.data() + 4);
    EXPECT_EQ(buf, (V{1, 2, 3, 4, 5, 6, 7, 8, kSentinel}));
}

TEST(DlReshape, MatchPredictorPoolingChainFlattensTo192) {
    V in = randomValues(50 * 10 * 8, 0, 1000, 4);
    V half(25 * 5 * 8);
    V quarter(12 * 2 * 8 + 1, kSentinel);
    _dl_max_pools_flexible(in.data(), 50, 10, half.data(), 8, 0);
    _dl_max_pools_flexible(half.data(), 25, 5, quarter.data(), 8, 0);
    EXPECT_EQ(quarter.back(), kSentinel);
    // 25 x 5 loses column 24 and row 4 on its way to 12 x 2; times 8 channels that is 192. A plane
    // has 24 values, so channel 1 begins at index 24.
    V vector(192);
    flatten(quarter.data(), 12, 2, vector.data(), 8);
    EXPECT_EQ(vector[1], quarter[24]);  // pixel 0 of channel 1
}

}  // namespace
