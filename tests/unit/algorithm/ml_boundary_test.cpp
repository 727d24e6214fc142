/*
 * Tests the network that extends a strip of 7 rows by 3 predicted rows, written into the same
 * plane below the strip. runNetwork calls it on a copy of the plane with a guarded workspace, and
 * the tests compare the copy with the plane as it was. A table that copies rows gives results
 * known exactly, random weights are compared with the reference layers of mlref, and unsuitable
 * arguments must leave the plane unchanged.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "algorithm/nets/ml_model.h"
#include "algorithm/platform/g3_result.h"
#include "algorithm/weights/ml_weight_tables.h"
#include "tests/unit/algorithm/dl_test_util.h"
#include "tests/unit/algorithm/ml_reference.h"
#include "tests/unit/algorithm/ml_test_util.h"

namespace {

using V = std::vector<int32_t>;
using mlref::Maps;
using mlref::Region;
using mlref::stripLayer;

constexpr int kRows = 7;
constexpr int kPlaneRows = 12;  // two rows beyond the predicted ones must stay as they are
// Offset of the last layer's weights. With 3 x 3 taps and a bias per output, the layers before it
// take 40 + 296 + 876 + 1744 = 2956 values, and the last takes 16 x 9 + 1 = 145, which makes 3101.
constexpr size_t kLastLayer = 2956;
constexpr int kBoundaryCanaries = 16;

V copyRowsTable() {
    return tableValues(VGG_WEIGHT_DU528_PREDICT_BOUNDARY_7to3,
                       VGG_WEIGHT_DU528_PREDICT_BOUNDARY_7to3_values);
}

// A strip: rows 0 to 6 grey levels (0 and 255 among them), the rest sentinels.
V boundaryStrip(int width, unsigned seed) {
    V plane = randomValues(static_cast<size_t>(width) * kPlaneRows, 0, 255, seed);
    plane[0] = 0;
    // Row 6, column 2 is the first cell mirrored into the predictions, so the largest grey level
    // goes through the network at every width used here.
    plane[static_cast<size_t>(6 * width + 2)] = 255;
    std::fill(plane.begin() + kRows * width, plane.end(), kSentinel);
    return plane;
}

struct BoundaryOutcome {
    int result;
    V plane;
    bool canariesKept;
};

// The plane is taken by value: the network writes into this copy, and the caller still has the
// original to compare with.
BoundaryOutcome runNetwork(const V& table, V plane, int width) {
    // The canaries sit right behind the size that ml_edge_7to3_workspace asks for, so a write just
    // past that size shows up as a changed sentinel.
    V workspace(static_cast<size_t>(ml_edge_7to3_workspace(width)) + kBoundaryCanaries, kSentinel);
    const int result =
        ml_vgg_generate_edge_7to3(plane.data(), width, kRows, viewOf(table), workspace.data());
    const bool kept = std::all_of(workspace.end() - kBoundaryCanaries, workspace.end(),
                                  [](int32_t v) { return v == kSentinel; });
    return BoundaryOutcome{result, plane, kept};
}

// Every value outside rows 7 to 9, columns 2 to width - 3, is as it was.
void expectOnlyBoundaryPredictionsWritten(const V& before, const V& after, int width) {
    // This covers the source rows, the two columns at either side of the predicted rows, and rows
    // 10 and 11 below them.
    for (int row = 0; row < kPlaneRows; ++row) {
        for (int column = 0; column < width; ++column) {
            const bool predicted = row >= 7 && row <= 9 && column >= 2 && column <= width - 3;
            if (!predicted) {
                EXPECT_EQ(planeAt(after, width, row, column), planeAt(before, width, row, column))
                    << "row " << row << " column " << column;
            }
        }
    }
}

TEST(MlBoundary, CopyRowsTableMirrorsTheEdgeRowsBitExactly) {
    // Width 5 is the smallest accepted and leaves a single predicted column, since 2 to width - 3
    // is 2 to 2.
    for (const int width : {5, 9, 124}) {
        SCOPED_TRACE("width " + std::to_string(width));
        const V before = boundaryStrip(width, static_cast<unsigned>(width));
        const BoundaryOutcome run = runNetwork(copyRowsTable(), before, width);
        EXPECT_EQ(run.result, 3101);
        EXPECT_TRUE(run.canariesKept);
        expectOnlyBoundaryPredictionsWritten(before, run.plane, width);
        for (int column = 2; column <= width - 3; ++column) {
            // The rows are reflected about the strip's lower edge: 7 takes 6, 8 takes 5 and 9
            // takes 4.
            EXPECT_EQ(planeAt(run.plane, width, 7, column), planeAt(before, width, 6, column));
            EXPECT_EQ(planeAt(run.plane, width, 8, column), planeAt(before, width, 5, column));
            EXPECT_EQ(planeAt(run.plane, width, 9, column), planeAt(before, width, 4, column));
        }
    }
}

// Doubling the last layer's taps doubles the copies, which stop at 255;
// negating them makes every sum negative, which gives 0.
TEST(MlBoundary, PredictionsAreClampedTo255AndNegativeSumsToZero) {
    const int width = 40;
    const V before = boundaryStrip(width, 3);
    for (const int32_t tap : {2 * kOne, -kOne}) {
        V table = copyRowsTable();
        // The single output map has one centre tap for each of the three paths that carry a copied
        // row, so all three have to change.
        for (int path = 0; path < 3; ++path) {
            table[tapAt(kLastLayer, 16, 0, path, kCentre)] = tap;
        }
        const BoundaryOutcome run = runNetwork(table, before, width);
        ASSERT_EQ(run.result, 3101);
        for (int column = 2; column <= width - 3; ++column) {
            for (int r = 0; r < 3; ++r) {
                const int32_t source = planeAt(before, width, 6 - r, column);
                // A grey level of 100 doubles to 200 and is kept, while 200 doubles to 400 and is
                // capped at 255.
                const int32_t expected = tap > 0 ? std::min(2 * source, 255) : 0;
                EXPECT_EQ(planeAt(run.plane, width, 7 + r, column), expected) << column << " " << r;
            }
        }
    }
}

TEST(MlBoundary, LayersAndBordersMatchAReferenceOnRandomWeights) {
    for (const int width : {5, 11}) {
        SCOPED_TRACE("width " + std::to_string(width));
        V table = randomValues(3101, -4000, 4000, 17 + width);
        const V before = boundaryStrip(width, 5);
        // Regions are half-open ranges of columns, then rows. At width 5 the innermost one is
        // column 2, rows 2 to 4: one column of three values.
        const Region all{0, width, 0, kRows};
        const Region inner{1, width - 1, 1, kRows - 1};
        const Region innermost{2, width - 2, 2, kRows - 2};
        // The reference gets the 7 source rows only, without the sentinels below them.
        Maps maps(1, std::vector<int64_t>(before.begin(), before.begin() + width * kRows));
        // The offsets are running sums of the layer sizes: 4 x 10 = 40, then 8 x 37 more is 336,
        // 12 x 73 more is 1212, and 16 x 109 more is 2956.
        maps = stripLayer(maps, width, kRows, all, table, 0, 4);
        maps = stripLayer(maps, width, kRows, inner, table, 40, 8);
        maps = stripLayer(maps, width, kRows, inner, table, 336, 12);
        maps = stripLayer(maps, width, kRows, innermost, table, 1212, 16);
        maps = stripLayer(maps, width, kRows, innermost, table, kLastLayer, 1);
        const BoundaryOutcome run = runNetwork(table, before, width);
        ASSERT_EQ(run.result, 3101);
        EXPECT_TRUE(run.canariesKept);
        expectOnlyBoundaryPredictionsWritten(before, run.plane, width);
        for (int r = 0; r < 3; ++r) {
            for (int column = 2; column <= width - 3; ++column) {
                // Rows 2 to 4 of the final map are the predictions for plane rows 7 to 9, hence r
                // + 2 here and 7 + r below.
                const int64_t expected = std::min<int64_t>(maps[0][(r + 2) * width + column], 255);
                EXPECT_EQ(planeAt(run.plane, width, 7 + r, column), expected) << r << " " << column;
            }
        }
    }
}

TEST(MlBoundary, RefusesWhatItIsNotBuiltForAndWritesNothing) {
    const int width = 9;
    const V before = boundaryStrip(width, 8);
    const V table = copyRowsTable();
    V plane = before;
    V workspace(static_cast<size_t>(ml_edge_7to3_workspace(width)), kSentinel);
    // 3100 values, one fewer than the layers read.
    const V shortTable(table.begin(), table.end() - 1);
    EXPECT_EQ(
        ml_vgg_generate_edge_7to3(plane.data(), width, kRows, viewOf(shortTable), workspace.data()),
        G3_ERR_LENGTH);
    EXPECT_EQ(ml_vgg_generate_edge_7to3(plane.data(), width, 6, viewOf(table), workspace.data()),
              G3_ERR_ARGUMENT);
    // At width 4 the predicted columns would run from 2 to 1, so there is nothing to predict.
    EXPECT_EQ(ml_vgg_generate_edge_7to3(plane.data(), 4, kRows, viewOf(table), workspace.data()),
              G3_ERR_ARGUMENT);
    // One plane goes through all three refused calls, so a write by any of them would show here.
    EXPECT_EQ(plane, before);
}

}  // namespace
