/*
 * Checks the image preparation steps on tiny images, then the fake-finger front ends that crop an
 * image and score it with a network. A pass-through table first shows where the crop begins.
 * Random weights then compare each front end with a reference that prepares and crops the image
 * here and calls the network directly, so a different crop or preparation can change the score.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "algorithm/nets/dl_api_ext.h"
#include "algorithm/nets/ml_match_predictors.h"
#include "tests/unit/algorithm/dl_probe_util.h"
#include "tests/unit/algorithm/dl_test_util.h"

namespace {

using V = std::vector<int32_t>;
using Bytes = std::vector<unsigned char>;

constexpr int kSpoofW = 70;
constexpr int kSpoofH = 57;

TEST(DlImagePreparation, HistogramEqualisation) {
    // Each level maps to its cumulative share of 255: a flat image reaches 40 / 40, and two of
    // four pixels give 127.5, rounded to 128.
    Bytes flat(40, 100);
    histogram_equalize(flat.data(), 8, 5);
    EXPECT_EQ(flat, Bytes(40, 255));
    Bytes two = {0, 0, 255, 255};
    histogram_equalize(two.data(), 2, 2);
    EXPECT_EQ(two, (Bytes{128, 128, 255, 255}));
}

TEST(DlImagePreparation, UpperMedianOfTheWindowUpAndLeft) {
    // At the border the window shrinks to the pixels that exist. With two left the larger is
    // taken, with four the second largest, 30 of {10, 20, 30, 40}.
    Bytes image = {10, 20, 30, 40};
    EXPECT_EQ(MLimage_median_filter_2x2(image.data(), 2, 2), 0);
    EXPECT_EQ(image, (Bytes{10, 20, 30, 30}));
    Bytes row = {5, 1, 9, 2};
    EXPECT_EQ(MLimage_median_filter_2x2(row.data(), 4, 1), 0);
    EXPECT_EQ(row, (Bytes{5, 5, 9, 9}));
    // Computed from the unfiltered image: 7 = second largest of {9, 1, 7, 3}.
    Bytes square = {9, 1, 7, 3, 0, 0};
    // With filtered neighbours the fourth pixel would see {9, 9, 9, 3} and become 9.
    EXPECT_EQ(MLimage_median_filter_2x2(square.data(), 2, 3), 0);
    EXPECT_EQ(square, (Bytes{9, 9, 9, 7, 7, 3}));
}

TEST(DlImagePreparation, PercentileContrastStretch) {
    Bytes levels = {0, 128, 255, 1};
    MLcontrast_stretching(levels.data(), 2, 2, 0);
    EXPECT_EQ(levels, (Bytes{0, 127, 254, 1}));
    // 1,000 pixels, each level 0..249 four times: c = 20, lo = 4, hi = 245.
    Bytes ramp(1000);
    for (size_t i = 0; i < ramp.size(); ++i) {
        ramp[i] = static_cast<unsigned char>(i / 4);
    }
    // 2 per cent of 1,000 is 20 pixels, or five levels of four, so counting from each end stops at
    // 4 and 245. Results are truncated, 253.9 to 253.
    MLcontrast_stretching(ramp.data(), 100, 10, 2);
    EXPECT_EQ(ramp[0], 0);
    EXPECT_EQ(ramp[4 * 4], 0);
    EXPECT_EQ(ramp[5 * 4], 1);  // (5 - 4) x 255 / 241
    EXPECT_EQ(ramp[125 * 4], 128);
    EXPECT_EQ(ramp[245 * 4], 255);
    EXPECT_EQ(ramp[244 * 4], 253);  // 240 x 255 / 241
    // Both points on one level: that level goes to 0.
    Bytes flat(50, 77);
    MLcontrast_stretching(flat.data(), 10, 5, 2);
    EXPECT_EQ(flat, Bytes(50, 0));
}

// Columns 3..66 of rows 0..55: a pass-through table reads the plane's corner.
TEST(DlFakeFinger, RawCropOrigin) {
    // The table adds no shift and leads the plane's corner to output 1, so the score is the pixel
    // itself.
    const V table =
        probeTable(kPredictRA516_int16.chain.steps, 10, ml_shape{1, 64, 56}, Probe{0, 0, 1, {}});
    Bytes image(kSpoofW * kSpoofH, 0);
    image[3] = 77;
    image[2] = 200;            // column 2 is cut
    image[5 * kSpoofW] = 200;  // so is column 0 of every row
    EXPECT_EQ(MLfake_fingerprint_test_516_int16(image.data(), kSpoofW, kSpoofH, viewOf(table)), 77);
    EXPECT_EQ(MLfake_fingerprint_test_516_int16(Bytes(kSpoofW * kSpoofH, 31).data(), kSpoofW,
                                                kSpoofH, viewOf(table)),
              31);
    // A crop beyond the network's 64 x 56 plane is not run.
    EXPECT_EQ(MLfake_fingerprint_test_516_int16(Bytes(71 * kSpoofH, 31).data(), 71, kSpoofH,
                                                viewOf(table)),
              0);
    // 58 rows leave a crop of 57, one more than the plane has; the uniform 31 would come back as
    // 31 if the network ran.
    EXPECT_EQ(MLfake_fingerprint_test_516_int16(Bytes(kSpoofW * 58, 31).data(), kSpoofW, 58,
                                                viewOf(table)),
              0);
}

// The plane, as the crop rule builds it, straight into the network.
V cropOf(const Bytes& image, int first, int last, int margin, int planeValues) {
    V plane;
    for (int r = first; r <= last; ++r) {
        for (int c = margin; c < kSpoofW - margin; ++c) {
            plane.push_back(image[static_cast<size_t>(r * kSpoofW + c)]);
        }
    }
    // Both crops used below fill their plane exactly, with 56 rows of 64 or of 56 values; a
    // smaller one would be padded with 0.
    plane.resize(static_cast<size_t>(planeValues), 0);
    return plane;
}

TEST(DlFakeFinger, NetworksSeeTheirCrops) {
    Bytes image(kSpoofW * kSpoofH);
    for (size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<unsigned char>((i * 97 + i / kSpoofW * 13) % 256);
    }
    const Bytes original = image;
    {
        const V table =
            randomValues(static_cast<size_t>(kPredictRA516_int16.weights()), -900, 900, 5);
        int32_t expected = 0;
        ASSERT_GE(ml_inference_predict_RA516_int8(cropOf(image, 0, kSpoofH - 2, 3, 64 * 56).data(),
                                                  64, 56, viewOf(table), &expected),
                  0);
        EXPECT_EQ(MLfake_fingerprint_test_516_int8(image.data(), kSpoofW, kSpoofH, viewOf(table)),
                  expected + 5000);
        EXPECT_EQ(MLfake_fingerprint_test_516_int8(image.data(), kSpoofW, kSpoofH,
                                                   dl_weights{table.data(), table.size() - 1}),
                  0);
    }
    {
        const V table = randomValues(static_cast<size_t>(ml_chain_weights(
                                         kPredictRA516_int16_2Steps, kPredictRA516_int16_2Input)),
                                     -900, 900, 6);
        // The reference filters and stretches the whole image before cropping, in that order;
        // percentiles taken from the crop alone could differ.
        Bytes prepared = image;
        ASSERT_EQ(MLimage_median_filter_2x2(prepared.data(), kSpoofW, kSpoofH), 0);
        MLcontrast_stretching(prepared.data(), kSpoofW, kSpoofH, 2);
        int32_t expected = 0;
        ASSERT_GE(
            ml_inference_predict_RA516_int16_2(cropOf(prepared, 1, kSpoofH - 1, 7, 56 * 56).data(),
                                               56, 56, viewOf(table), &expected),
            0);
        // 0 is also what the front ends above return for refused input, so a zero score could hide
        // a refusal.
        ASSERT_NE(expected, 0);
        EXPECT_EQ(
            MLfake_fingerprint_test_516_int16_2(image.data(), kSpoofW, kSpoofH, viewOf(table)),
            expected);
    }
    EXPECT_EQ(image, original);
}

}  // namespace
