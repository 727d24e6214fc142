/*
 * Checks the layers that work on planes with a one-value border, and the helpers around them, on
 * inputs small enough to follow by hand. Outputs start filled with kSentinel, so a write outside
 * the expected area shows up as a changed value. Convolutions are also checked for their return
 * value, which is the number of weights they consume. Pooling and flattening are compared with
 * literal results or with the packed form of the same operation.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "algorithm/nets/DeepLearningLib.h"
#include "tests/unit/algorithm/dl_test_util.h"

namespace {

using V = std::vector<int32_t>;

TEST(DlBordered, RelativeTableLayoutsAndTooSmallPlanes) {
    const V in = randomValues(15, 0, 100, 31);  // one 5 x 3 plane
    // Nine taps followed by one bias. The centre tap of 65536 acts as a factor of one, so the
    // layer copies its input.
    const V weights = {0, 0, 0, 0, 65536, 0, 0, 0, 0, 0};
    // Offsets are relative to the centre value in rows of 5: -6 is one row up and one to the left,
    // 5 is one row down.
    const int32_t offsets[9] = {-6, -5, -4, -1, 0, 1, 4, 5, 6};
    // A 5 x 3 plane has a 3 x 1 interior, at indexes 6 to 8. The fourth element must keep its
    // sentinel.
    V packed(3 + 1, kSentinel);
    EXPECT_EQ(dl_rn_layer_convolution_same_padding(in.data(), packed.data(), viewOf(weights), 1, 1,
                                                   5, 3, offsets),
              10);
    EXPECT_EQ(packed, (V{in[6], in[7], in[8], kSentinel}));

    // A plane 2 wide or 2 high has no interior, so nothing is written, yet the 10 weights still
    // count as consumed. A caller stepping through a weight table stays in step.
    V none(4, kSentinel);
    EXPECT_EQ(dl_rn_layer_convolution_same_padding(in.data(), none.data(), viewOf(weights), 1, 1, 2,
                                                   3, offsets),
              10);
    EXPECT_EQ(dl_rn_layer_convolution_same_padding(in.data(), none.data(), viewOf(weights), 1, 1, 5,
                                                   2, offsets),
              10);
    EXPECT_EQ(none, V(4, kSentinel));
}

TEST(DlBordered, ValidPaddingWritesOnlyTheInteriorOfEachPlane) {
    const V in = randomValues(40, 0, 100, 32);  // two 5 x 4 planes
    // Each of the two outputs needs 2 x 9 taps and a bias, 19 weights, which gives the 38
    // returned.
    const V weights = randomValues(2 * 19, -5000, 5000, 33);
    const int32_t offsets[9] = {-6, -5, -4, -1, 0, 1, 4, 5, 6};
    // The last argument picks the layout: 1 keeps the 5 x 4 planes, 0 packs each 3 x 2 interior
    // without gaps, hence 12 values for two planes.
    V bordered(40, kSentinel);
    EXPECT_EQ(dl_rn_layer_convolution_valid_padding(in.data(), bordered.data(), viewOf(weights), 2,
                                                    2, 5, 4, offsets, 1),
              38);
    V packed(12);
    dl_rn_layer_convolution_valid_padding(in.data(), packed.data(), viewOf(weights), 2, 2, 5, 4,
                                          offsets, 0);
    int untouched = 0;
    for (int c = 0; c < 2; ++c) {
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 5; ++x) {
                const int32_t v = bordered[c * 20 + y * 5 + x];
                if (y >= 1 && y <= 2 && x >= 1 && x <= 3) {
                    EXPECT_EQ(v, packed[c * 6 + (y - 1) * 3 + x - 1]);
                } else {
                    untouched += v == kSentinel ? 1 : 0;
                }
            }
        }
    }
    // 40 values less the 12 interior ones leave 28 that must still hold the sentinel.
    EXPECT_EQ(untouched, 28);
}

TEST(DlBordered, FixedSizeSpreadsOneValueOverItsNeighbours) {
    V in(100, 0);
    // An 8 x 8 plane with its border has rows of 10, so row 1, column 1 is index 11.
    in[11] = 1234;  // data pixel (0, 0)
    // With all nine taps at one, each output is the sum of its neighbourhood. Only the pixels (0,
    // 0), (1, 0), (0, 1) and (1, 1) have the value within reach.
    V weights(10, 65536);
    weights[9] = 0;
    V out(100, kSentinel);
    EXPECT_EQ(dl_rn_layer_convolution_typical_8x8(in.data(), out.data(), viewOf(weights), 1, 1),
              10);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            EXPECT_EQ(out[(y + 1) * 10 + x + 1], x < 2 && y < 2 ? 1234 : 0) << x << "," << y;
        }
    }
    EXPECT_TRUE(bordersUntouched(out, 8, 8, 1));
}

TEST(DlBordered, PerPixelOffsetTable) {
    V table(18);
    // Two pixels in one row give bordered rows of 4. The first pixel sits at index 5, and its
    // window runs from 0 to 10; the second is the same shifted by one.
    dl_create_offset_typical(table.data(), 2, 1);
    EXPECT_EQ(table, (V{0, 1, 2, 4, 5, 6, 8, 9, 10, 1, 2, 3, 5, 6, 7, 9, 10, 11}));
}

TEST(DlBordered, PoolingMeetsTheZeroBorder) {
    // One 3 x 3 plane in a 5 x 5 bordered plane.
    const V data = {1,  -2, 3,  //
                    -4, 5,  -6, -7, -8, 9};
    const V in = bordered(data, 3, 3, 1);
    V a = in;
    V out(16, kSentinel);
    dl_max_pool_typical(a.data(), 3, 3, 1, out.data());
    // The 2 x 2 windows start at data pixels 0 and 2, so those at the edge take in border zeros.
    // The lower left one sees -7, -8, 0 and 0 and gives 0, where the flexible form below gives -7.
    EXPECT_EQ(V({out[5], out[6], out[9], out[10]}), (V{5, 3, 0, 9}));
    EXPECT_TRUE(bordersUntouched(out, 2, 2, 1));

    // The flexible form leaves a lone value alone instead.
    V b = in;
    V flexible(16, kSentinel);
    _dl_max_pools_flexible_typical(b.data(), 3, 3, flexible.data(), 1, 1);
    EXPECT_EQ(V({flexible[5], flexible[6], flexible[9], flexible[10]}), (V{5, 3, -7, 9}));
}

TEST(DlBordered, FlexiblePoolingMatchesThePackedForm) {
    for (int mode : {0, 1}) {
        for (int size : {9, 6, 1}) {
            SCOPED_TRACE(std::to_string(mode) + "/" + std::to_string(size));
            // Mode 1 rounds the output side up and mode 0 rounds it down: 9 gives 5 or 4. Size 1
            // in mode 0 gives no output at all, and then the borders alone are checked.
            const int o = mode == 1 ? (size + 1) / 2 : size / 2;
            V packed = randomValues(size * size * 2, -50, 50, 40 + size);
            V in = bordered(packed, size, size, 2);
            V expected(o * o * 2);
            _dl_max_pools_flexible(packed.data(), size, size, expected.data(), 2, mode);
            V out((o + 2) * (o + 2) * 2, kSentinel);
            _dl_max_pools_flexible_typical(in.data(), size, size, out.data(), 2, mode);
            EXPECT_TRUE(bordersUntouched(out, o, o, 2));
            EXPECT_EQ(stripped(out, o, o, 2), expected);
        }
    }
}

TEST(DlBordered, FlattenReadsOnlyTheData) {
    // Two 1 x 2 planes, 3 x 4 values each; data at offsets 4 and 7.
    V in(24, kSentinel);
    in[4] = 1;
    in[7] = 2;
    in[16] = 3;
    in[19] = 4;
    V interleaved(4);
    flatten_typical(in.data(), 1, 2, interleaved.data(), 2);
    // flatten_typical puts the planes of one pixel side by side, while the second form finishes a
    // plane before starting the next. A full layer's weights fit only one of these orders.
    EXPECT_EQ(interleaved, (V{1, 3, 2, 4}));
    V planes(4);
    flatten_typical_type2(in.data(), 1, 2, planes.data(), 2);
    EXPECT_EQ(planes, (V{1, 2, 3, 4}));
}

}  // namespace
