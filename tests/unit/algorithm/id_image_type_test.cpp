/*
 * Checks how an image is sorted into empty, water, covered, partial or doubtful. The decision rule
 * is tested alone on a table of verdicts and scores; the run around it is tested with a recording
 * water function, which shows that the empty test comes first, then water, then coverage, and that
 * a failure stops the later ones. The last tests go through the public entries with a real weight
 * table. Parameters start from the sensor defaults, so a test's own thresholds have to be set
 * after that call.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "algorithm/id/id_detect.h"
#include "algorithm/id/id_image_type.h"
#include "unit/algorithm/img_test_util.h"

namespace {

using namespace idsys;

TEST(IdImageType, SensorDefaultsSetOnlyTheThresholds) {
    const unsigned char pixel = 0;
    const int32_t weights[1] = {0};
    struct Case {
        int sensor, a;
    };
    // Sensors 19 and 20 have an empty threshold of their own; 29 and 0 both get 85. The thresholds
    // start as 1 to 4, so one left unset would show.
    for (const Case c : {Case{19, 95}, Case{20, 91}, Case{29, 85}, Case{0, 85}}) {
        IDImageTypeParam p{&pixel, 7, 9, 1, 2, 3, 4, weights};
        IDImageType_sensordefault(&p, c.sensor);
        EXPECT_EQ(p.emptyThresholdA, c.a) << c.sensor;
        EXPECT_EQ(p.emptyThresholdB, 45);
        EXPECT_EQ(p.waterThreshold, 50);
        EXPECT_EQ(p.coverageThreshold, 50);
        EXPECT_EQ(p.image, &pixel);
        EXPECT_EQ(p.width, 7);
        EXPECT_EQ(p.height, 9);
        EXPECT_EQ(p.waterWeights, weights);
    }
    IDImageType_sensordefault(nullptr, 19);  // nothing to fill
}

// One row of the decision table. The verdicts are those of the empty, water and coverage tests, in
// that order, and use the same numbers as the final type.
struct DecideCase {
    const char* name;
    IDTestVerdicts verdicts;
    int emptyScore, waterScore, coverage;
    int width, height;
    int type;
};

// With an empty verdict of 0, a water verdict wins, else the coverage verdict stands. With 1 or 5,
// water needs both its verdict and a score at least as high as the empty score: 60 against 60
// gives 2, 60 against 61 leaves 1. At exactly 120 x 25, a doubtful image with coverage of 33 or
// more is handled as not empty; 32 is not enough.
const DecideCase kDecisions[] = {
    {"not empty, dry, partial", {0, 0, 4}, 10, 10, 30, 100, 30, 4},
    {"not empty, dry, covered", {0, 0, 3}, 10, 10, 90, 100, 30, 3},
    {"not empty, water beats coverage", {0, 2, 4}, 10, 0, 30, 100, 30, 2},
    {"not empty, water beats covered", {0, 2, 3}, 90, 0, 90, 100, 30, 2},
    {"empty, water scores as high", {1, 2, 3}, 60, 60, 0, 100, 30, 2},
    {"empty, water one lower", {1, 2, 3}, 61, 60, 0, 100, 30, 1},
    {"empty, dry", {1, 0, 4}, 10, 99, 0, 100, 30, 1},
    {"doubtful, water", {5, 2, 4}, 50, 50, 0, 100, 30, 2},
    {"doubtful 120x25 covered 33 counts as not empty", {5, 0, 3}, 50, 0, 33, 120, 25, 3},
    {"doubtful 120x25 covered 33, partial verdict", {5, 0, 4}, 50, 0, 33, 120, 25, 4},
    {"doubtful 120x25 covered 32 stays doubtful", {5, 0, 3}, 50, 0, 32, 120, 25, 5},
    {"doubtful 120x25 covered 32 with water", {5, 2, 3}, 50, 50, 32, 120, 25, 2},
    {"doubtful 120x25 covered 32, water scores lower", {5, 2, 3}, 50, 49, 32, 120, 25, 5},
    {"doubtful 120x24 keeps its verdict", {5, 0, 3}, 50, 0, 100, 120, 24, 5},
    {"doubtful 121x25 keeps its verdict", {5, 0, 3}, 50, 0, 100, 121, 25, 5},
    {"empty 120x25 is not overridden", {1, 0, 3}, 50, 0, 100, 120, 25, 1},
};

TEST(IdImageType, DecisionTable) {
    for (const DecideCase& c : kDecisions) {
        const IDImageTypeScore s{c.emptyScore, c.waterScore, c.coverage};
        EXPECT_EQ(IDImageTypeDecide(c.verdicts, s, c.width, c.height, 45), c.type) << c.name;
    }
}

// A stand-in for the water test: answers what the test sets and records what
// it was given.
struct WaterStub {
    int rc = 0;
    int score = 0;
    int verdict = 0;
    int calls = 0;
    const unsigned char* image = nullptr;
    std::vector<unsigned char> stretched;
    int threshold = 0;
    const int32_t* weights = nullptr;
    int range = 0;
};
// The water function has no context argument, so its answers and records live in this global,
// which the fixture resets before each test.
WaterStub stub;

int stubWater(const unsigned char* image, const unsigned char* stretched, int width, int height,
              int threshold, const int32_t* weights, int range, int* score, int* verdict) {
    ++stub.calls;
    stub.image = image;
    // Copied, so the pixels can be compared after the run without relying on the buffer still
    // being there.
    stub.stretched.assign(stretched, stretched + width * height);
    stub.threshold = threshold;
    stub.weights = weights;
    stub.range = range;
    // A failing call leaves score and verdict unwritten, so what the caller then reports is its
    // own starting value.
    if (stub.rc != 0) {
        return stub.rc;
    }
    *score = stub.score;
    *verdict = stub.verdict;
    return 0;
}

class IdImageTypeRun : public ::testing::Test {
  protected:
    void SetUp() override { stub = WaterStub{}; }

    // The result points into img, which must outlive it. The -1 goes in after the defaults because
    // they would overwrite it with 50.
    static IDImageTypeParam paramOf(const TestImage& img) {
        IDImageTypeParam p{img.data(), img.width(), img.height(), 0, 0, -1, 0, kWeights};
        IDImageType_sensordefault(&p, 29);
        p.waterThreshold = -1;
        return p;
    }

    static constexpr int32_t kWeights[2] = {1, 2};
};

TEST_F(IdImageTypeRun, WhiteImageIsEmptyUnlessWaterScoresAsHigh) {
    const TestImage white(120, 25, 255);
    // The empty score of this image is 103, so 103 is a tie that goes to water and 102 is one too
    // low.
    for (const auto& [water, type] : std::vector<std::pair<int, int>>{{103, 2}, {102, 1}}) {
        stub = WaterStub{};
        stub.score = water;
        stub.verdict = ID_TYPE_WATER;
        IDImageTypeScore s{-1, -1, -1};
        int t = -9;
        EXPECT_EQ(IDImageTypeRun(stubWater, nullptr, &s, &t, paramOf(white)), 0);
        EXPECT_EQ(s.emptyScore, 103);
        EXPECT_EQ(s.waterScore, water);
        EXPECT_EQ(s.coverage, 0);  // no split, bright: empty
        EXPECT_EQ(t, type) << water;
    }
    // The water test got the record's image, its stretch, the robust range and
    // the threshold as it stands (-1 is not replaced).
    EXPECT_EQ(stub.image, white.data());
    // A uniform image has no range to stretch and comes through as a copy.
    EXPECT_EQ(stub.stretched, white.pixels());
    EXPECT_EQ(stub.threshold, -1);
    EXPECT_EQ(stub.weights, kWeights);
    EXPECT_EQ(stub.range, 0);
}

TEST_F(IdImageTypeRun, DarkImageIsCoveredAndTheMaskComesBack) {
    const TestImage dark(120, 25, 30);
    TestImage mask(120, 25, 7);
    IDImageTypeScore s{-1, -1, -1};
    int t = -9;
    EXPECT_EQ(IDImageTypeRun(stubWater, mask.data(), &s, &t, paramOf(dark)), 0);
    // Integer division: 1500 / 255 = 5.
    EXPECT_EQ(s.emptyScore, 30 * 50 / 255);
    EXPECT_EQ(s.waterScore, 0);
    EXPECT_EQ(s.coverage, 100);
    EXPECT_EQ(t, ID_TYPE_COVERED);
    // The mask starts at 7, so a full count of 255 shows that the run wrote all 3000 pixels.
    EXPECT_EQ(mask.count(255), 120 * 25);
}

TEST_F(IdImageTypeRun, PartialImageWithStretchedContrast) {
    TestImage img(120, 25, 200);
    img.fill(0, 24, 0, 25, 160);  // a low-contrast finger over a fifth of the sensor
    IDImageTypeScore s{};
    int t = -9;
    ASSERT_EQ(IDImageTypeRun(stubWater, nullptr, &s, &t, paramOf(img)), 0);
    // The range is measured on the original image, not on its stretch.
    EXPECT_EQ(stub.range, image_data_range_roi(img.data(), 120, 25));
    std::vector<unsigned char> stretched = img.pixels();
    for (unsigned char& v : stretched) {
        // The two levels are the minimum and maximum, so the stretch sends 160 to 0 and 200 to
        // 255.
        v = v == 160 ? 0 : 255;
    }
    EXPECT_EQ(stub.stretched, stretched);
    // The filter reaches 6 pixels to each side. The dark part starts at the left edge and can grow
    // only to the right, from 24 to 30 of 120 columns, which is 25 per cent.
    EXPECT_EQ(s.coverage, 30 * 100 / 120);  // widened by the 13 x 13 minimum filter
    EXPECT_EQ(t, ID_TYPE_PARTIAL);
}

TEST_F(IdImageTypeRun, FailedWaterTestEndsTheRun) {
    const TestImage dark(120, 25, 30);
    TestImage mask(120, 25, 7);
    stub.rc = ID_ERR_TEST_FAILED;
    IDImageTypeScore s{-1, -1, -1};
    int t = -9;
    EXPECT_EQ(IDImageTypeRun(stubWater, mask.data(), &s, &t, paramOf(dark)), ID_ERR_TEST_FAILED);
    EXPECT_EQ(t, ID_TYPE_FAILED);
    // The empty test had finished before the failure, so its score stays. The other scores and the
    // mask are cleared at the start of the run and show 0, not the -1 and 7 set above.
    EXPECT_EQ(s.emptyScore, 30 * 50 / 255);
    EXPECT_EQ(s.waterScore, 0);
    EXPECT_EQ(s.coverage, 0);
    EXPECT_EQ(mask.count(0), 120 * 25);  // the coverage test never ran
}

TEST_F(IdImageTypeRun, FailedEmptyTestRunsNoOther) {
    // Four columns are too few for the empty test. The inputs themselves are accepted, so the
    // scores are cleared and the type is set to failed, unlike a refused input, which writes
    // nothing.
    const TestImage narrow(4, 25, 30);
    IDImageTypeScore s{-1, -1, -1};
    int t = -9;
    EXPECT_EQ(IDImageTypeRun(stubWater, nullptr, &s, &t, paramOf(narrow)), ID_ERR_NO_IMAGE);
    EXPECT_EQ(t, ID_TYPE_FAILED);
    EXPECT_EQ(stub.calls, 0);
    EXPECT_EQ(s.emptyScore, 0);
    EXPECT_EQ(s.waterScore, 0);
    EXPECT_EQ(s.coverage, 0);
}

TEST_F(IdImageTypeRun, UnusableInputsWriteNothing) {
    const TestImage dark(120, 25, 30);
    IDImageTypeScore s{-1, -1, -1};
    int t = -9;
    // Each call has one fault only: a null image, a zero width, then a null water function. The
    // record is rebuilt in between so that faults do not add up.
    IDImageTypeParam p = paramOf(dark);
    p.image = nullptr;
    EXPECT_EQ(IDImageTypeRun(stubWater, nullptr, &s, &t, p), ID_ERR_NO_WORK_IMAGE);
    p = paramOf(dark);
    p.width = 0;
    EXPECT_EQ(IDImageTypeRun(stubWater, nullptr, &s, &t, p), ID_ERR_NO_WORK_IMAGE);
    EXPECT_EQ(IDImageTypeRun(nullptr, nullptr, &s, &t, paramOf(dark)), ID_ERR_NO_WORK_IMAGE);
    EXPECT_EQ(s.emptyScore, -1);
    EXPECT_EQ(t, -9);
    EXPECT_EQ(stub.calls, 0);
}

TEST(IdImageTypeEntries, RunTheLibrarysWaterNetwork) {
    // An all-zero water table scores 50 per cent: water at threshold 50, dry at 51.
    const TestImage dark(120, 25, 30);
    const std::vector<int32_t> table(17702, 0);
    struct Case {
        int threshold;
        int type;
    };
    // A score of 50 meets the threshold of 50 and beats the dark image's empty score of 5, so the
    // type is water. At 51 the water verdict is gone and coverage decides.
    for (const Case c : {Case{50, ID_TYPE_WATER}, Case{51, ID_TYPE_COVERED}}) {
        IDImageTypeParam p{dark.data(), 120, 25, 0, 0, 0, 0, table.data()};
        IDImageType_sensordefault(&p, 29);
        p.waterThreshold = c.threshold;
        IDImageTypeScore s{-1, -1, -1};
        int t = -9;
        ASSERT_EQ(IDImageType(&s, &t, p), 0);
        EXPECT_EQ(s.waterScore, 50);
        EXPECT_EQ(t, c.type) << c.threshold;
        // The mask entry must agree with the plain one, and it fills the mask even when water
        // decides the type.
        TestImage mask(120, 25, 7);
        IDImageTypeScore sm{-1, -1, -1};
        int tm = -9;
        ASSERT_EQ(IDImageType_mask(mask.data(), &sm, &tm, p), 0);
        EXPECT_EQ(tm, c.type);
        EXPECT_EQ(sm.coverage, s.coverage);
        EXPECT_EQ(mask.count(255), 120 * 25);
    }
}

TEST(IdImageTypeEntries, MissingWaterTableFailsTheWaterTest) {
    const TestImage dark(120, 25, 30);
    IDImageTypeParam p{dark.data(), 120, 25, 0, 0, 0, 0, nullptr};
    IDImageType_sensordefault(&p, 29);
    IDImageTypeScore s{-1, -1, -1};
    int t = -9;
    // A missing table is an error of the water test, not a dry verdict, so no type comes out
    // although the empty score is already stored.
    EXPECT_EQ(IDImageType(&s, &t, p), ID_ERR_TEST_FAILED);
    EXPECT_EQ(t, ID_TYPE_FAILED);
    EXPECT_EQ(s.emptyScore, 30 * 50 / 255);
    EXPECT_EQ(s.waterScore, 0);
}

}  // namespace
