/*
 * Checks the water detector from the network up to the record interface. Hand-built weight tables
 * replace trained ones: some let the head biases alone set the two logits, others pass a single
 * input value through to the second logit, so a decision can be traced to one number or one pixel.
 * The network returns a class index, 0 for water, whereas the layers above it report a verdict of
 * 2 for water and 0 otherwise. Those layers add cropping, a contrast stretch for middling ranges,
 * a probability threshold and error codes, and each is tested with the same few tables.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "algorithm/id/id_detect.h"
#include "algorithm/id/id_detectors.h"
#include "algorithm/id/id_image_type.h"

namespace {

// The value 1 for a weight, with 16 fraction bits: a weight of kOne passes its input on unchanged.
// The head biases below are scaled by 256 instead.
constexpr int32_t kOne = 65536;

// Offsets of the water network's table for an input of w x h: the first two
// convolutions, the 16-unit layer over the flattened planes and the two-logit
// head (16 weights per logit, then the two biases).
struct WaterLayout {
    // Both sides are divided by 4 and rounded up, with 8 planes left. For 108 x 20 that is 8 * 27
    // * 5 = 1080 features, so head is 372 + 17280 + 16 = 17668 and total 17702. For 132 x 32 the
    // features are 8 * 33 * 8 = 2112 and the total is 34214.
    int features;
    int full;
    int head;
    int total;
    WaterLayout(int w, int h) {
        features = 8 * ((w + 3) / 4) * ((h + 3) / 4);
        full = 76 + 296;
        head = full + 16 * features + 16;
        total = head + 34;
    }
};

// A table whose second logit is the mapped grey level (20 v - 2550, cut at 0)
// of the crop's upper-left pixel minus 100, the first logit 0: a crop that
// starts darker than 133 reads as water.
std::vector<int32_t> cornerTable(int w, int h) {
    // With the other weights at zero, one path is open: centre tap, centre tap, unit 0, second
    // logit. Level 132 maps to 90 and gives 90 - 100 = -10, below the first logit's 0, so water
    // wins; level 133 maps to 110 and gives 10, so it loses.
    const WaterLayout at(w, h);
    std::vector<int32_t> t(at.total, 0);
    t[4] = kOne;        // first layer: grey plane, centre tap
    t[76 + 4] = kOne;   // second layer: channel 0, centre tap
    t[at.full] = kOne;  // unit 0: position 0, channel 0
    t[at.head + 16] = kOne;
    t[at.head + 33] = -100 * 256;
    return t;
}

// With zero weights the input has no effect, and the logits are the two biases divided by 256.
std::vector<int32_t> headBiasTable(int w, int h, int32_t first, int32_t second) {
    const WaterLayout at(w, h);
    std::vector<int32_t> t(at.total, 0);
    t[at.head + 32] = first;
    t[at.head + 33] = second;
    return t;
}

// Two planes of 108 x 20, grey first and Laplacian second, one after the other.
std::vector<int32_t> zeroPlanes() {
    return std::vector<int32_t>(2 * 108 * 20, 0);
}

TEST(IdWaterNetwork, ReadsExactlyItsTableAndTheHeadBiasesLast) {
    const std::vector<int32_t> table = headBiasTable(108, 20, 0, 10 * 256);
    // The layout computed here must match the library's own weight count, otherwise the hand-set
    // entries would land in the wrong layer.
    ASSERT_EQ(table.size(), static_cast<size_t>(idsys::kIdWaterWeights));
    int32_t p[2] = {-7, -7};
    EXPECT_EQ(idsys::rn_inference_water_detect(zeroPlanes().data(), 108, 20, table.data(), p, 0),
              1);
    EXPECT_LT(p[0], p[1]);
    // The two shares are whole per cents, so rounding may leave their sum at 99.
    EXPECT_GE(p[0] + p[1], 99);
}

TEST(IdWaterNetwork, EqualLogitsGiveHalfAndHalfAndTheFirstClass) {
    // Both logits are 0; the tie goes to index 0, which is water.
    const std::vector<int32_t> table(idsys::kIdWaterWeights, 0);
    int32_t p[2] = {0, 0};
    EXPECT_EQ(idsys::rn_inference_water_detect(zeroPlanes().data(), 108, 20, table.data(), p, 0),
              0);
    EXPECT_EQ(p[0], 50);
    EXPECT_EQ(p[1], 50);
}

TEST(IdWaterNetwork, BothLogitsSaturatedLowGiveMinusOne) {
    struct Case {
        int32_t first;
        int32_t second;
        int expected;
    };
    // The result is -1 when both logits are at or below -65535. One logit above that limit is
    // enough for a normal decision: -65534 beats -70000 and gives class 1, and two equal values of
    // -65534 fall under the tie rule.
    const Case cases[] = {
        {-65535 * 256, -65535 * 256, -1},
        {-70000 * 256, -65535 * 256, -1},
        {-70000 * 256, -65534 * 256, 1},
        {-65534 * 256, -65534 * 256, 0},
    };
    for (const Case& c : cases) {
        const std::vector<int32_t> table = headBiasTable(108, 20, c.first, c.second);
        int32_t p[2];
        EXPECT_EQ(
            idsys::rn_inference_water_detect(zeroPlanes().data(), 108, 20, table.data(), p, 0),
            c.expected)
            << c.first / 256 << " " << c.second / 256;
    }
}

TEST(IdWaterNetwork, BiasShiftMovesTheDecisionWithoutTouchingTheTable) {
    const std::vector<int32_t> table = headBiasTable(108, 20, 0, 10 * 256);
    const std::vector<int32_t> before = table;
    int32_t p[2];
    // Without the shift this table gives class 1, as in the first network test; the shift turns it
    // to water.
    EXPECT_EQ(
        idsys::rn_inference_water_detect(zeroPlanes().data(), 108, 20, table.data(), p, 16384), 0);
    EXPECT_EQ(table, before);
}

TEST(IdWaterNetwork, RefusesInputsOfOtherSizes) {
    const std::vector<int32_t> table(idsys::kIdWaterWeights, 0);
    // Large enough for either size below, so a refusal is not caused by a short buffer.
    const std::vector<int32_t> planes(2 * 110 * 22, 0);
    int32_t p[2] = {-7, -7};
    EXPECT_EQ(idsys::rn_inference_water_detect(planes.data(), 110, 20, table.data(), p, 0), -1);
    EXPECT_EQ(idsys::rn_inference_water_detect(planes.data(), 108, 22, table.data(), p, 0), -1);
    EXPECT_EQ(p[0], -7);
    // A size of 107 x 19 also rounds up to 27 x 5 cells and so uses the same table layout, while
    // 110 gives 28 cells across and 22 gives 6 down.
    EXPECT_EQ(idsys::rn_inference_water_detect(planes.data(), 107, 19, table.data(), p, 0), 0);
}

TEST(IdWaterFilter, NeutralLevelKeepsTheNetworksDecisionAndHigherLevelsLeanToWater) {
    const std::vector<unsigned char> image(120 * 25, 128);
    const std::vector<int32_t> table = headBiasTable(108, 20, 0, 10 * 256);
    // The table favours the second class by 10. A level of -1 or 72 leaves that decision alone,
    // and 73 is already enough to turn it to water.
    EXPECT_EQ(idsys::IDres_water_identifier_filter(image.data(), 120, 25, table.data(), -1), 0);
    EXPECT_EQ(idsys::IDres_water_identifier_filter(image.data(), 120, 25, table.data(), 72), 0);
    EXPECT_EQ(idsys::IDres_water_identifier_filter(image.data(), 120, 25, table.data(), 73), 2);
}

// A 108 x 20 checkerboard of two levels whose upper-left pixel is `high`.
std::vector<unsigned char> waterCheckerboard(int low, int high) {
    // Half the pixels have each level, so the one per cent cut of the robust range removes
    // neither.
    std::vector<unsigned char> image(108 * 20);
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 108; ++x) {
            image[y * 108 + x] = static_cast<unsigned char>((x + y) % 2 == 0 ? high : low);
        }
    }
    return image;
}

TEST(IdWaterFilter, StretchesExactlyTheRobustRangesFrom33To100) {
    // Unstretched the corner (at most 132) reads as water; stretched it is 255.
    struct Case {
        int low;
        int range;
        int expected;
    };
    // The high end counts from the level below it, so the range is 132 - low - 1: low 99 gives 32
    // and low 30 gives 101, just outside the stretched ranges, while 98 and 31 give 33 and 100,
    // just inside.
    const Case cases[] = {{99, 32, 2}, {98, 33, 0}, {31, 100, 0}, {30, 101, 2}};
    const std::vector<int32_t> table = cornerTable(108, 20);
    for (const Case& c : cases) {
        const std::vector<unsigned char> image = waterCheckerboard(c.low, 132);
        // Confirms the range first, so that a wrong decision below points to the filter and not to
        // the measurement.
        ASSERT_EQ(idsys::image_data_range_roi(image.data(), 108, 20), c.range);
        EXPECT_EQ(idsys::IDres_water_identifier_filter(image.data(), 108, 20, table.data(), -1),
                  c.expected)
            << "range " << c.range;
    }
}

TEST(IdWaterFilter, ImagesSmallerThanTheCropFailWithoutReading) {
    const std::vector<unsigned char> image(100 * 20, 0);
    const std::vector<int32_t> table(idsys::kIdWaterWeights, 0);
    EXPECT_EQ(idsys::IDres_water_identifier_filter(image.data(), 100, 20, table.data(), -1), -1);
    // The call claims 108 * 19 = 2160 - 108 = 2052 pixels but the buffer holds 2000, so the size
    // has to be refused before the pixels are read.
    EXPECT_EQ(idsys::IDres_water_identifier_filter(image.data(), 108, 19, table.data(), -1), -1);
}

TEST(IdWaterDetect, ThresholdIsReachedAtEqualProbability) {
    const std::vector<unsigned char> image(108 * 20, 90);
    const std::vector<int32_t> table(idsys::kIdWaterWeights, 0);
    int32_t p[2];
    int verdict = -1;
    // The return value reports success; the decision itself comes back in verdict. A water share
    // of 50 reaches a threshold of 50 but not 51.
    ASSERT_EQ(idsys::ID_water_detect(image.data(), 108, 20, table.data(), 50, p, &verdict), 0);
    EXPECT_EQ(p[0], 50);
    EXPECT_EQ(verdict, 2);
    ASSERT_EQ(idsys::ID_water_detect(image.data(), 108, 20, table.data(), 51, p, &verdict), 0);
    EXPECT_EQ(verdict, 0);
}

TEST(IdWaterDetect, OnlyExactly132By32TakesTheSecondSensorsNetwork) {
    // Each table is exactly as long as its network reads, so a wrong choice
    // reads past it (the sanitizer run) or misses the biases.
    const std::vector<int32_t> wide = cornerTable(132, 32);
    // This table has 17702 entries against 34214 in the wide one.
    const std::vector<int32_t> narrow = cornerTable(108, 20);
    ASSERT_EQ(wide.size(), 34214u);
    const std::vector<unsigned char> dark(132 * 32, 0);
    int32_t p[2];
    int verdict = -1;
    ASSERT_EQ(idsys::ID_water_detect(dark.data(), 132, 32, wide.data(), 50, p, &verdict), 0);
    EXPECT_EQ(verdict, 2);
    EXPECT_GE(p[0], 50);

    // One row more than 132 x 32 brings back the 108 x 20 crop and the narrow table. Just one
    // pixel is dark, so a crop placed one row or column off would see 255 at its corner and report
    // no water.
    std::vector<unsigned char> taller(132 * 33, 255);
    // The centre 108 x 20 of 132 x 33 starts at row 6, column 12.
    taller[6 * 132 + 12] = 0;
    ASSERT_EQ(idsys::ID_water_detect(taller.data(), 132, 33, narrow.data(), 50, p, &verdict), 0);
    EXPECT_EQ(verdict, 2);
    taller[6 * 132 + 12] = 255;
    ASSERT_EQ(idsys::ID_water_detect(taller.data(), 132, 33, narrow.data(), 50, p, &verdict), 0);
    EXPECT_EQ(verdict, 0);
}

TEST(IdWaterDetect, LaplacianPlaneFollowsTheGreyPlane) {
    // The second logit reads the Laplacian plane's first value instead of the
    // grey level, so each case below goes the other way than its corner's grey
    // level would.
    std::vector<int32_t> table = cornerTable(108, 20);
    // The grey tap has to be cleared, or both planes would add up in the same output.
    table[4] = 0;
    table[9 + 4] = kOne;  // first layer, output 0, input 1 (Laplacian), centre tap
    std::vector<unsigned char> image(108 * 20, 255);
    int32_t p[2];
    int verdict = -1;
    // As a grey level, 0 would read as water, but the Laplacian gives 510 - 100 = 410 and so no
    // water.
    image[0] = 0;  // 255 + 255 and zeros outside the image: 510
    ASSERT_EQ(idsys::ID_water_detect(image.data(), 108, 20, table.data(), 50, p, &verdict), 0);
    EXPECT_EQ(verdict, 0);
    std::fill(image.begin(), image.end(), 0);
    // As a grey level, 200 maps to 1450 and would not be water. The Laplacian is 0 - 4 * 200 =
    // -800, which leaves the second logit below 0.
    image[0] = 200;  // -800
    ASSERT_EQ(idsys::ID_water_detect(image.data(), 108, 20, table.data(), 50, p, &verdict), 0);
    EXPECT_EQ(verdict, 2);
}

TEST(IdWaterDetect, FailuresLeaveTheOutputsAlone) {
    const std::vector<unsigned char> image(100 * 20, 0);
    const std::vector<int32_t> table(idsys::kIdWaterWeights, 0);
    // No successful call writes -7 here, so the values show whether a failed call touched the
    // outputs.
    int32_t p[2] = {-7, -7};
    int verdict = -7;
    EXPECT_EQ(idsys::ID_water_detect(image.data(), 100, 20, table.data(), 50, p, &verdict),
              idsys::ID_ERR_WATER_FAILED);
    EXPECT_EQ(idsys::ID_water_detect(image.data(), 100, 20, nullptr, 50, p, &verdict),
              idsys::ID_ERR_WATER_FAILED);
    EXPECT_EQ(p[0], -7);
    EXPECT_EQ(verdict, -7);
}

TEST(IdWaterApi, RobustRangeChoosesTheStretchedCopyAndScoreIsTheWaterShare) {
    const std::vector<unsigned char> dark(108 * 20, 0);
    const std::vector<unsigned char> bright(108 * 20, 255);
    const std::vector<int32_t> table = cornerTable(108, 20);
    struct Case {
        int range;
        int verdict;
    };
    // The range comes from the caller here and is not measured. The first image is black and reads
    // as water, the second is white and does not, so the verdict tells which of them was used: the
    // second from 33 to 100.
    const Case cases[] = {{32, 2}, {33, 0}, {100, 0}, {101, 2}};
    for (const Case& c : cases) {
        int score = -1;
        int verdict = -1;
        ASSERT_EQ(idsys::ID_WaterDetectApi(dark.data(), bright.data(), 108, 20, 50, table.data(),
                                           c.range, &score, &verdict),
                  0);
        EXPECT_EQ(verdict, c.verdict) << c.range;
        // With the threshold at 50, the score and the verdict must agree.
        EXPECT_EQ(score >= 50, c.verdict == 2) << c.range;
    }
}

TEST(IdWaterApi, NullTableFailsWithOutputsUntouched) {
    const std::vector<unsigned char> image(108 * 20, 0);
    int score = -7;
    int verdict = -7;
    EXPECT_EQ(idsys::ID_WaterDetectApi(image.data(), image.data(), 108, 20, 50, nullptr, 50, &score,
                                       &verdict),
              idsys::ID_ERR_WATER_FAILED);
    EXPECT_EQ(score, -7);
    EXPECT_EQ(verdict, -7);
}

// The record holds bare pointers into the image and the table, so both vectors must outlive its
// use.
idsys::IDImageTypeParam waterParam(const std::vector<unsigned char>& image, int width, int height,
                                   int threshold, const std::vector<int32_t>& table) {
    return idsys::IDImageTypeParam{image.data(), width, height, 0, 0, threshold, 0, table.data()};
}

TEST(IdWaterRecord, ThresholdMinusOneMeansFiftyAndFiftyIsWater) {
    const std::vector<unsigned char> image(120 * 25, 90);
    const std::vector<int32_t> table(idsys::kIdWaterWeights, 0);  // 50 / 50
    struct Case {
        int threshold;
        int verdict;
    };
    // With shares of 50 and 50, a threshold of -1 acts like 50 and gives water, whereas 51 is just
    // missed. The score stays 50 because the threshold affects the verdict alone.
    for (const Case c : {Case{-1, 2}, Case{50, 2}, Case{51, 0}}) {
        int score = -7;
        int verdict = -7;
        ASSERT_EQ(
            idsys::IDWaterDetect(&score, &verdict, waterParam(image, 120, 25, c.threshold, table)),
            0);
        EXPECT_EQ(score, 50);
        EXPECT_EQ(verdict, c.verdict) << c.threshold;
    }
}

TEST(IdWaterRecord, StretchesTheRecordsImageForMidRanges) {
    // Unstretched the corner reads as water; stretched it is 255.
    const std::vector<int32_t> table = cornerTable(108, 20);
    struct Case {
        int low;
        int verdict;
    };
    // The same four edge levels as in the filter test, with ranges 32, 33, 100 and 101. The record
    // carries no range, so it has to be taken from its image.
    for (const Case c : {Case{99, 2}, Case{98, 0}, Case{31, 0}, Case{30, 2}}) {
        const std::vector<unsigned char> image = waterCheckerboard(c.low, 132);
        int score = -1;
        int verdict = -1;
        ASSERT_EQ(idsys::IDWaterDetect(&score, &verdict, waterParam(image, 108, 20, 50, table)), 0);
        EXPECT_EQ(verdict, c.verdict) << c.low;
    }
}

TEST(IdWaterRecord, FailuresLeaveTheOutputsAlone) {
    const std::vector<unsigned char> image(108 * 20, 0);
    const std::vector<int32_t> table(idsys::kIdWaterWeights, 0);
    int score = -7;
    int verdict = -7;
    idsys::IDImageTypeParam p = waterParam(image, 108, 20, 50, table);
    p.waterWeights = nullptr;
    EXPECT_EQ(idsys::IDWaterDetect(&score, &verdict, p), idsys::ID_ERR_WATER_FAILED);
    // The record is rebuilt before each case so that it has one defect at a time. A null image or
    // a zero width gives ID_ERR_NO_WORK_IMAGE; a null table or an image smaller than the crop
    // gives ID_ERR_WATER_FAILED.
    p = waterParam(image, 108, 20, 50, table);
    p.image = nullptr;
    EXPECT_EQ(idsys::IDWaterDetect(&score, &verdict, p), idsys::ID_ERR_NO_WORK_IMAGE);
    p = waterParam(image, 0, 20, 50, table);
    EXPECT_EQ(idsys::IDWaterDetect(&score, &verdict, p), idsys::ID_ERR_NO_WORK_IMAGE);
    p = waterParam(image, 100, 20, 50, table);  // smaller than the crop
    EXPECT_EQ(idsys::IDWaterDetect(&score, &verdict, p), idsys::ID_ERR_WATER_FAILED);
    EXPECT_EQ(score, -7);
    EXPECT_EQ(verdict, -7);
}

}  // namespace
