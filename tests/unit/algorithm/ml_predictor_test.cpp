#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "algorithm/image/g3_sys.h"
#include "algorithm/nets/IMLAdapters.h"
#include "algorithm/nets/ml_model.h"
#include "algorithm/platform/g3_result.h"
#include "algorithm/weights/ml_weight_tables.h"
#include "tests/unit/algorithm/dl_test_util.h"
#include "tests/unit/algorithm/ml_test_util.h"

namespace {

using V = std::vector<int32_t>;

constexpr int kPredictorW = 50;
constexpr int kPredictorH = 10;
constexpr int kCells = kPredictorW * kPredictorH;
constexpr size_t kValues = 7454;
// Where the layers start in the table.
constexpr size_t kConv1 = 0, kConv2 = 184, kConv4 = 332, kConv5 = 628, kHidden = 1212,
                 kOutput = 7388;

// A table that carries input plane `plane` (plus `shift`) unchanged through
// channel 3 of every convolution, feeds flattened element `element` to hidden
// unit 0 and that unit to output 1: the score is the pooled value found there.
V probeTable(int plane, int32_t shift, int element) {
    V table(kValues, 0);
    table[tapAt(kConv1, 5, 3, plane, kCentre)] = kOne;
    table[convBiasAt(kConv1, 5, 4, 3)] = biasOf(shift);
    table[tapAt(kConv2, 4, 3, 3, kCentre)] = kOne;
    table[tapAt(kConv4, 4, 3, 3, kCentre)] = kOne;
    table[tapAt(kConv5, 8, 3, 3, kCentre)] = kOne;
    table[kHidden + static_cast<size_t>(element)] = kOne;
    table[kOutput + 32] = kOne;
    return table;
}

// Flattened element of channel c at pooled column x, row y (12 x 2 positions).
int positionMajor(int x, int y, int c) {
    return (y * 12 + x) * 8 + c;
}

int32_t score(const V& planes, const V& table) {
    int32_t s = kSentinel;
    EXPECT_EQ(ml_inference_predict_DU528_50x10_5ch(planes.data(), kPredictorW, kPredictorH,
                                                   viewOf(table), &s),
              static_cast<int>(kValues));
    return s;
}

void setCell(V& planes, int plane, int column, int row, int32_t value) {
    planes[static_cast<size_t>(plane * kCells + row * kPredictorW + column)] = value;
}

// The fully connected layer reads the pooled planes position by position, all
// eight channels of a position together: element (row x 12 + column) x 8 + c.
TEST(MlMatchPredictor, FlattenIsPositionMajor) {
    V planes(5 * kCells, 0);
    setCell(planes, 4, 21, 5, 77);  // pooled column 5, row 1
    setCell(planes, 4, 4, 0, 55);   // pooled column 1, row 0
    EXPECT_EQ(score(planes, probeTable(4, 0, positionMajor(5, 1, 3))), 77);
    EXPECT_EQ(score(planes, probeTable(4, 0, positionMajor(1, 0, 3))), 55);
    // Read channel-major, the same position would be element 3 x 24 + 17.
    EXPECT_EQ(score(planes, probeTable(4, 0, 3 * 24 + 1 * 12 + 5)), 0);
    // The poolings drop columns 48 and 49 and rows 8 and 9.
    V dropped(5 * kCells, 0);
    setCell(dropped, 4, 48, 8, 90);
    for (int element = 0; element < 192; ++element) {
        ASSERT_EQ(score(dropped, probeTable(4, 0, element)), 0) << element;
    }
}

TEST(MlMatchPredictor, ScoreIsTheSecondOutputMinusTheFirst) {
    const V planes = randomValues(5 * kCells, 0, 256, 1);
    V table = randomValues(kValues, -3000, 3000, 2);
    const int32_t s = score(planes, table);
    EXPECT_NE(s, 0);
    // Swapping the two rows of the last layer, biases too, negates the score.
    for (size_t i = 0; i < 32; ++i) {
        std::swap(table[kOutput + i], table[kOutput + 32 + i]);
    }
    std::swap(table[kValues - 2], table[kValues - 1]);
    EXPECT_EQ(score(planes, table), -s);
}

TEST(MlMatchPredictor, NegativeHiddenValuesReachTheLastLayerAsZero) {
    const V planes(5 * kCells, 0);
    V table(kValues, 0);
    table[kOutput - 32] = biasOf(-5);  // hidden unit 0
    table[kOutput - 31] = biasOf(3);   // hidden unit 1
    table[kOutput + 32] = kOne;        // output 1 = hidden 0 + hidden 1
    table[kOutput + 33] = kOne;
    EXPECT_EQ(score(planes, table), 3);
}

TEST(MlMatchPredictor, TheHandedInTableIsNeutral) {
    const V table = tableValues(WGT_IMAGE_MATCH_PREDICT, WGT_IMAGE_MATCH_PREDICT_values);
    EXPECT_EQ(score(randomValues(5 * kCells, -256, 2048, 3), table), 0);
}

TEST(MlMatchPredictor, RefusesOtherGridsAndShortTables) {
    const V planes(5 * 60 * 12, 0);
    const V table(kValues, 0);
    int32_t s = kSentinel;
    EXPECT_EQ(ml_inference_predict_DU528_50x10_5ch(planes.data(), 60, 12, viewOf(table), &s),
              G3_ERR_ARGUMENT);
    const V shortTable(kValues - 1, 0);
    EXPECT_EQ(ml_inference_predict_DU528_50x10_5ch(planes.data(), kPredictorW, kPredictorH,
                                                   viewOf(shortTable), &s),
              G3_ERR_LENGTH);
    EXPECT_EQ(s, kSentinel);
}

// The adapter's grid images, every cell "no pair" and zero but one.
class PredictorAdapter : public ::testing::Test {
  protected:
    void SetUp() override {
        d_ = G3CAllocUShortImage(kPredictorW, kPredictorH);
        s_ = G3CAllocUShortImage(kPredictorW, kPredictorH);
        a_ = G3CAllocByteImage(kPredictorW, kPredictorH);
        b_ = G3CAllocByteImage(kPredictorW, kPredictorH);
        ASSERT_TRUE(d_ && s_ && a_ && b_);
        for (int i = 0; i < kCells; ++i) {
            d_[0][i] = 65535;
        }
    }
    void TearDown() override {
        G3FreeImage(d_);
        G3FreeImage(s_);
        G3FreeImage(a_);
        G3FreeImage(b_);
    }
    int adapter(const V& table) {
        void* const maps[4] = {d_, s_, a_, b_};
        return IMLmatch_predict_DU528_50x10(maps, kPredictorW, kPredictorH, table.data());
    }
    // The probed cell: column 21, row 5, pooled to column 5, row 1.
    static constexpr int kCell = 5 * kPredictorW + 21;
    uint16_t** d_ = nullptr;
    uint16_t** s_ = nullptr;
    unsigned char** a_ = nullptr;
    unsigned char** b_ = nullptr;
};

TEST_F(PredictorAdapter, BuildsTheFivePlanesFromTheGridMaps) {
    const struct {
        const char* what;
        uint16_t d, s;
        unsigned char a, b;
        int plane;
        int32_t shift, expected;
    } cases[] = {
        {"distance 0", 0, 0, 0, 0, 0, 0, 0},
        {"distance 1", 1, 0, 0, 0, 0, 0, 1},
        {"distance 243", 243, 0, 0, 0, 0, 0, 128},
        {"distance 486", 486, 0, 0, 0, 0, 0, 256},
        {"distance 487", 487, 0, 0, 0, 0, 0, 256},
        {"distance 65534", 65534, 0, 0, 0, 0, 0, 256},
        {"no pair", 65535, 0, 1, 200, 0, 0, 0},
        {"valid pair", 7, 0, 0, 0, 1, 300, 556},
        {"no pair is -256", 65535, 0, 0, 0, 1, 300, 44},
        {"second map", 7, 100, 0, 0, 2, 0, 3},
        {"second map at its top", 7, 65535, 0, 0, 2, 0, 2048},
        {"map A scaled", 65535, 0, 1, 0, 3, 0, 256},
        {"map B as it is", 65535, 0, 0, 200, 4, 0, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        d_[0][kCell] = c.d;
        s_[0][kCell] = c.s;
        a_[0][kCell] = c.a;
        b_[0][kCell] = c.b;
        EXPECT_EQ(adapter(probeTable(c.plane, c.shift, positionMajor(5, 1, 3))), c.expected);
    }
}

TEST_F(PredictorAdapter, MissingTableOrMapGivesTheNeutralScore) {
    const V table = probeTable(4, 0, positionMajor(5, 1, 3));
    b_[0][kCell] = 9;
    EXPECT_EQ(adapter(table), 9);
    void* const maps[4] = {d_, s_, nullptr, b_};
    EXPECT_EQ(IMLmatch_predict_DU528_50x10(maps, kPredictorW, kPredictorH, table.data()), 0);
    void* const all[4] = {d_, s_, a_, b_};
    EXPECT_EQ(IMLmatch_predict_DU528_50x10(all, kPredictorW, kPredictorH, nullptr), 0);
    EXPECT_EQ(IMLmatch_predict_DU528_50x10(all, 40, kPredictorH, table.data()), 0);
}

}  // namespace
