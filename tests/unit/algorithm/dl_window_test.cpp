/*
 * Checks windowed layers and padding copies against values worked out independently. Most layer
 * tests build the expected accumulator from the bias times 256 and windowSum, which treats
 * positions outside the plane as zero, then round it and compare output by output. Several output
 * buffers carry one extra slot holding kSentinel, so that a write just past the end shows. The
 * padding tests state the expected layout outright.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "algorithm/nets/DeepLearningLib.h"
#include "algorithm/platform/KernelSysLib.h"
#include "tests/unit/algorithm/dl_test_util.h"

namespace {

using V = std::vector<int32_t>;

// Sum of an n x n window of taps `spacing` apart whose top-left corner lies at
// (x0, y0) of the input bordered by `pad` zeros; 64-bit, the test keeps it small.
int64_t windowSum(const V& in, int w, int h, const int32_t* taps, int n, int spacing, int pad,
                  int x0, int y0) {
    int64_t sum = 0;
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            // Moves from bordered to input coordinates: with pad = 2, a corner at x0 = 0 puts the
            // first tap at column -2, which adds nothing.
            const int x = x0 + c * spacing - pad;
            const int y = y0 + r * spacing - pad;
            if (x >= 0 && y >= 0 && x < w && y < h) {
                sum += int64_t{taps[r * n + c]} * in[y * w + x];
            }
        }
    }
    return sum;
}

TEST(DlWindow, FiveByFiveAndDilatedLayersAgainstTheirWindows) {
    const int w = 7;
    const int h = 6;
    const V in = randomValues(w * h, -500, 500, 11);
    for (int stride : {1, 2, 3}) {
        SCOPED_TRACE(stride);
        const int ow = (w + stride - 1) / stride;
        const int oh = (h + stride - 1) / stride;
        V five = randomValues(26, -800, 800, 12 + stride);
        V dilated = randomValues(10, -800, 800, 13 + stride);
        V fiveOut(ow * oh + 1, kSentinel);
        V dilatedOut(ow * oh + 1, kSentinel);
        EXPECT_EQ(dl_rn_forward_propagations_kernal_5(in.data(), w, h, fiveOut.data(), viewOf(five),
                                                      1, 1, stride),
                  26);
        EXPECT_EQ(dl_rn_forward_propagations_dialtion_linear(in.data(), w, h, dilatedOut.data(),
                                                             viewOf(dilated), 1, 1, stride),
                  10);
        EXPECT_EQ(fiveOut.back(), kSentinel);
        EXPECT_EQ(dilatedOut.back(), kSentinel);
        for (int y = 0; y < oh; ++y) {
            for (int x = 0; x < ow; ++x) {
                // A border of 2 centres the five-wide window on pixel (x * stride, y * stride).
                // The sum stays within 25 x 500 x 800 + 800 x 256, about 10.2 million, so 32 bits
                // in the kernel do not wrap.
                const int64_t a = five[25] * 256 +
                                  windowSum(in, w, h, five.data(), 5, 1, 2, x * stride, y * stride);
                EXPECT_EQ(fiveOut[y * ow + x], a <= 0 ? 0 : (a + 32768) >> 16);
                // Three taps two apart span five pixels, so a border of 2 centres this window as
                // well.
                const int64_t d = dilated[9] * 256 + windowSum(in, w, h, dilated.data(), 3, 2, 2,
                                                               x * stride, y * stride);
                EXPECT_EQ(dilatedOut[y * ow + x], (d + 32768) >> 16);  // floor: no ReLU
            }
        }
    }
}

// Any border and stride: the output planes are as large as the window pass over
// the bordered plane makes them.
TEST(DlWindow, FlexiblePaddingFollowsTheWindowPass) {
    const int w = 6;
    const int h = 5;
    const V in = randomValues(w * h * 2, -400, 400, 51);
    // Two outputs, each with 2 x 9 taps and a bias: 36 taps come first, then the biases at 36 and
    // 37.
    const V weights = randomValues(2 * 19, -900, 900, 52);
    const struct { int pad, stride; } cases[] = {{0, 1}, {1, 1}, {2, 1}, {2, 2}, {3, 2}, {0, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.pad) + "/" + std::to_string(c.stride));
        // Counts the positions a three-wide window can take. Border 3 and stride 2 give (6 + 6 -
        // 3) / 2 + 1 = 5 columns; border 0 and stride 3 give 2 columns and 1 row.
        const int ow = (w + 2 * c.pad - 3) / c.stride + 1;
        const int oh = (h + 2 * c.pad - 3) / c.stride + 1;
        V out(2 * ow * oh + 1, kSentinel);
        EXPECT_EQ(dl_rn_forward_propagations_flexible_padding(
                      in.data(), w, h, out.data(), viewOf(weights), 2, 2, c.stride, c.pad),
                  38);
        EXPECT_EQ(out.back(), kSentinel);
        for (int o = 0; o < 2; ++o) {
            for (int y = 0; y < oh; ++y) {
                for (int x = 0; x < ow; ++x) {
                    int64_t a = weights[36 + o] * 256;
                    for (int i = 0; i < 2; ++i) {
                        // windowSum indexes from the start of its vector, so each input plane is
                        // cut out first.
                        const V plane(in.begin() + i * w * h, in.begin() + (i + 1) * w * h);
                        a += windowSum(plane, w, h, weights.data() + (o * 2 + i) * 9, 3, 1, c.pad,
                                       x * c.stride, y * c.stride);
                    }
                    EXPECT_EQ(out[(o * oh + y) * ow + x], a <= 0 ? 0 : (a + 32768) >> 16);
                }
            }
        }
    }
}

TEST(DlWindow, SquarePlanesBelowThreeGiveNoOutput) {
    const V in(4, 9);
    const V weights = {1, 1, 1, 1, 1, 1, 1, 1, 1, 256};
    V out(4, kSentinel);
    // No 3 x 3 window fits in a plane narrower than 3, yet the call succeeds and reports its 10
    // weights.
    for (int n : {0, 1, 2}) {
        EXPECT_EQ(dl_forward_propagations(in.data(), n, out.data(), viewOf(weights), 1, 1), 10);
    }
    EXPECT_EQ(out, V(4, kSentinel));
}

TEST(DlWindow, KstrideModes) {
    const V in = randomValues(16, -300, 300, 21);
    const V weights = randomValues(10, -20000, 20000, 22);
    V out(4 + 1, kSentinel);
    EXPECT_EQ(
        dl_rn_forward_propagations_kstride(in.data(), 4, 4, out.data(), viewOf(weights), 1, 1, 2),
        10);
    EXPECT_EQ(out.back(), kSentinel);
    // Windows start at even columns and rows of the unbordered plane; only the added
    // right column and bottom row are zero.
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 2; ++x) {
            // With no border, the window at x = 1 covers columns 2 to 4; column 4 lies outside the
            // plane and counts as zero.
            const int64_t a =
                weights[9] * 256 + windowSum(in, 4, 4, weights.data(), 3, 1, 0, 2 * x, 2 * y);
            EXPECT_EQ(out[y * 2 + x], a <= 0 ? 0 : (a + 32768) >> 16);
        }
    }
    const V bias = {1, 1, 1, 1, 1, 1, 1, 1, 1, 384};
    V biasesOnly(4 + 1, kSentinel);
    // With 3 as the last argument the kernel still fills four outputs, each expected to equal the
    // rounded bias.
    EXPECT_EQ(dl_rn_forward_propagations_kstride(in.data(), 4, 4, biasesOnly.data(), viewOf(bias),
                                                 1, 1, 3),
              10);
    EXPECT_EQ(biasesOnly, (V{2, 2, 2, 2, kSentinel}));  // (384 << 8 + 0x8000) >> 16
}

// Unlike in the layers above, the bias is added unshifted and no 16-bit shift follows. The scaled
// value is truncated before the bias joins it: -3.5 becomes -3 and 5 makes it 2, where truncating
// the finished sum 1.5 would give 1.
TEST(DlWindow, ScaledLayerStartsAtTheBiasAndClearsNegatives) {
    const struct {
        int32_t value, tap, bias;
        float scale;
        int32_t expected;
    } cases[] = {
        {10, 3, 4, 0.5f, 19},                    // 30 x 0.5 + 4
        {-7, 1, 5, 0.5f, 2},                     // -3.5 truncates to -3
        {-100, 1, 0, 1.0f, 0},                   // negatives become 0
        {1 << 20, 1 << 10, 0, 2.0f, INT32_MAX},  // 2^31 saturates
        {1 << 20, 1 << 11, 0, 1.0f, 0},          // the sum wraps to -2^31
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        const V weights = {0, 0, 0, 0, c.tap, 0, 0, 0, 0, c.bias};
        int32_t out = kSentinel;
        EXPECT_EQ(dl_rn_forward_propagations_uint8(&c.value, 1, 1, &out, viewOf(weights), 1, 1, 1,
                                                   &c.scale),
                  10);
        EXPECT_EQ(out, c.expected);
    }
}

TEST(DlPadding, CopiesAndTheirInverse) {
    const V plane = {1, 2, 3, 4};
    V padded(16, kSentinel);
    dl_create_multiple_padding(plane.data(), padded.data(), 1, 2, 2, 1);
    for (int i = 0; i < 16; ++i) {
        // The plane sits in rows 1 and 2, columns 1 and 2 of a 4 x 4 square. The other twelve
        // values keep kSentinel: the copy does not clear the border.
        const bool data = i == 5 || i == 6 || i == 9 || i == 10;
        EXPECT_EQ(padded[i] != kSentinel, data) << i;
    }
    EXPECT_EQ(V({padded[5], padded[6], padded[9], padded[10]}), plane);

    const V two = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};  // two 3 x 2 planes
    V wide((3 + 4) * (2 + 4) * 2, 0);
    dl_create_multiple_padding(two.data(), wide.data(), 2, 3, 2, 2);
    EXPECT_EQ(wide[2 * 7 + 2], 1);
    // A bordered plane takes 7 x 6 = 42 values, so this is row 3, column 4 of the second plane,
    // its last value.
    EXPECT_EQ(wide[42 + 3 * 7 + 4], 12);
    // Shrinking works in place: the 12 packed values end up at the front of the same buffer.
    EXPECT_EQ(dl_shrink_multiple_padding(wide.data(), 2, 3, 2, 2), 2);
    EXPECT_EQ(V(wide.begin(), wide.begin() + 12), two);

    const std::vector<int16_t> small = {-1, 2};
    std::vector<int16_t> small16(12, 7);
    dl_create_multiple_padding_s16(small.data(), small16.data(), 1, 2, 1, 1);
    EXPECT_EQ(small16, (std::vector<int16_t>{7, 7, 7, 7, 7, -1, 2, 7, 7, 7, 7, 7}));

    // The result is 4 wide and 3 high, so the last four arguments act as top 0, bottom 1, left 2
    // and right 0. The buffer belongs to the caller, who releases it with KSFree.
    int32_t* flexible = dl_create_padding_flexible(plane.data(), 2, 2, 0, 1, 2, 0);
    ASSERT_NE(flexible, nullptr);
    EXPECT_EQ(V(flexible, flexible + 12), (V{0, 0, 1, 2, 0, 0, 3, 4, 0, 0, 0, 0}));
    KSFree(flexible);
    EXPECT_EQ(dl_create_padding_flexible(plane.data(), 2, 2, -1, 0, 0, 0), nullptr);
}

}  // namespace
