/*
 * Checks the front ends that enlarge an image by predicting rows above and below it and columns on
 * both sides. run() gives a front end a zeroed output and a large workspace and returns the result
 * code, the new size and the pixels as one EdgeExtended. Hand-made tables from oneRowCopy() and
 * outputsOnly() turn the networks into plain copies or constants, so the expected pixels can be
 * worked out from the source. The later tests cover refused arguments, the two-digit codes that
 * choose a front end, and the workspace size those codes ask for.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "algorithm/nets/dl_api.h"
#include "algorithm/platform/g3_result.h"
#include "algorithm/weights/ml_weight_tables.h"
#include "tests/unit/algorithm/dl_test_util.h"
#include "tests/unit/algorithm/ml_test_util.h"

namespace {

using V = std::vector<int32_t>;
using Bytes = std::vector<unsigned char>;

constexpr int kAbove = 1;  // tap on the row above the window centre

using EdgeFrontEnd = std::function<int(const unsigned char*, unsigned char*, int*, int*, int, int,
                                       dl_weights, int32_t*)>;

struct EdgeExtended {
    int rc;
    int width;
    int height;
    Bytes pixels;  // (width + 2 columns) x (height + 2 rows), whatever the outcome
    // Set from the requested columns and not from the returned width, so at() still finds the
    // right pixel when a call is refused and width stays unchanged.
    int stride;
    int at(int x, int y) const { return pixels[static_cast<size_t>(y) * stride + x]; }
};

// A generous workspace: the front ends are sized by their own functions below.
EdgeExtended run(const EdgeFrontEnd& f, const Bytes& source, int width, int height, int rows,
                 int columns, const V& table) {
    const int stride = width + 2 * columns;
    EdgeExtended e{0, width, height, Bytes(static_cast<size_t>(stride) * (height + 2 * rows), 0),
                   stride};
    V workspace(MLgenerate_edge_11to5_workspace(width + 20, height + 20, 5), kSentinel);
    // Width and height go in as the source size and are overwritten with the extended size on
    // success.
    e.rc = f(source.data(), e.pixels.data(), &e.width, &e.height, rows, columns, viewOf(table),
             workspace.data());
    return e;
}

// The one-row network reduced to one path down the middle column: the output
// is input row 2 + a + b of its five-row window (a, b the row offsets of the
// two valid layers' taps) plus `add`.
V oneRowCopy(int tapSecond, int tapThird, int32_t add) {
    // The table starts at zero, so just the three taps and the bias set below contribute. Two
    // kAbove taps give 2 - 1 - 1 = row 0, the window row farthest from the edge; two kBelow taps
    // give row 4, the nearest one.
    V table(VGG_WEIGHT_DU528_PREDICT_BOUNDARY_values, 0);
    table[tapAt(0, 1, 0, 0, kCentre)] = kOne;
    table[tapAt(160, 16, 0, 0, tapSecond)] = kOne;
    table[tapAt(4800, 32, 0, 0, tapThird)] = kOne;
    table[convBiasAt(4800, 32, 1, 0)] = biasOf(add);
    return table;
}

const EdgeFrontEnd kElevenToFive = MLgenerate_edge_11to5;
const EdgeFrontEnd kOneRow = MLgenerate_edge;
const EdgeFrontEnd kSevenToThree = MLgenerate_edge_7to3;

TEST(DlEdge, ElevenToFiveMirrorsTheElevenRowsAndColumnsNearestEachEdge) {
    const V table = tableValues(VGG_WEIGHT_ZU617_PREDICT_BOUNDARY_11to5,
                                VGG_WEIGHT_ZU617_PREDICT_BOUNDARY_11to5_values);
    const int W = 14;
    const int H = 12;
    const Bytes src = randomBytes(W * H, 21);
    const EdgeExtended e = run(kElevenToFive, src, W, H, 5, 5, table);
    ASSERT_EQ(e.rc, 0);
    EXPECT_EQ(e.width, 24);
    EXPECT_EQ(e.height, 22);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            ASSERT_EQ(e.at(x + 5, y + 5), src[y * W + x]) << x << " " << y;
        }
    }
    // For k = 0, added row 4 repeats source row 0 and added row 17 repeats source row 11. For k =
    // 4, the outermost rows 0 and 21 show source rows 4 and 7.
    for (int k = 0; k < 5; ++k) {
        for (int x = 0; x < W; ++x) {
            EXPECT_EQ(e.at(x + 5, 4 - k), src[k * W + x]) << "above " << k;
            EXPECT_EQ(e.at(x + 5, 17 + k), src[(H - 1 - k) * W + x]) << "below " << k;
        }
        // Columns come from the row-extended image, so the corners too.
        for (int y = 0; y < 22; ++y) {
            // Source columns fill 5 to 18, so column 4 pairs with 5 and column 19 with 18, and the
            // pairs move apart by one on either side as k grows.
            EXPECT_EQ(e.at(4 - k, y), e.at(5 + k, y)) << "left " << k << " " << y;
            EXPECT_EQ(e.at(19 + k, y), e.at(18 - k, y)) << "right " << k << " " << y;
        }
    }
}

TEST(DlEdge, ElevenToFiveWithoutColumnsLeavesTheWidth) {
    const V table = tableValues(VGG_WEIGHT_ZU617_PREDICT_BOUNDARY_11to5,
                                VGG_WEIGHT_ZU617_PREDICT_BOUNDARY_11to5_values);
    const Bytes src = randomBytes(3 * 11, 22);
    // A width of 3 passes because no columns are asked for. The height of 11 is just enough for
    // the network's rows, so the outermost rows come from source row 4 at the top and 6 at the
    // bottom.
    const EdgeExtended e = run(kElevenToFive, src, 3, 11, 5, 0, table);
    ASSERT_EQ(e.rc, 0);
    EXPECT_EQ(e.width, 3);
    EXPECT_EQ(e.height, 21);
    for (int x = 0; x < 3; ++x) {
        EXPECT_EQ(e.at(x, 0), src[4 * 3 + x]);
        EXPECT_EQ(e.at(x, 20), src[6 * 3 + x]);
    }
}

// Each run reads the five plane rows from its own on, so with a table that
// copies the farthest window row the k-th prediction outward is the source row
// five further in; the rows are predicted before the columns.
TEST(DlEdge, OneRowRunsReadTheRowsPredictedBeforeThem) {
    const V farthest = oneRowCopy(kAbove, kAbove, 0);
    const int W = 9;
    const int H = 8;
    const Bytes src = randomBytes(W * H, 23);
    const EdgeExtended e = run(kOneRow, src, W, H, 4, 2, farthest);
    ASSERT_EQ(e.rc, 0);
    EXPECT_EQ(e.width, 13);
    EXPECT_EQ(e.height, 16);
    // Above the image, the window for k = 0 is source rows 4 to 0 from far to near; for k = 1 it
    // is source rows 3 to 0 and the row just predicted. The farthest rows are therefore 4 and 3.
    for (int k = 0; k < 4; ++k) {
        for (int x = 0; x < W; ++x) {
            EXPECT_EQ(e.at(x + 2, 3 - k), src[(4 - k) * W + x]) << "above " << k;
            EXPECT_EQ(e.at(x + 2, 12 + k), src[(H - 5 + k) * W + x]) << "below " << k;
        }
    }
    // The source fills columns 2 to 10, so added column 1 reads column 6 and added column 0 reads
    // column 5. Going over all 16 rows includes the predicted ones, which would still be empty if
    // columns were done first.
    for (int y = 0; y < 16; ++y) {
        EXPECT_EQ(e.at(1, y), e.at(6, y)) << y;
        EXPECT_EQ(e.at(0, y), e.at(5, y)) << y;
        EXPECT_EQ(e.at(11, y), e.at(6, y)) << y;
        EXPECT_EQ(e.at(12, y), e.at(7, y)) << y;
    }
}

TEST(DlEdge, OneRowPredictionsBuildOnEachOther) {
    // Two taps below pick the window row nearest the edge, which from the second step on is the
    // previous prediction.
    const V edgePlusTen = oneRowCopy(kBelow, kBelow, 10);
    const int W = 6;
    const int H = 5;
    const Bytes src = randomBytes(W * H, 24, 200);
    const EdgeExtended e = run(kOneRow, src, W, H, 3, 0, edgePlusTen);
    ASSERT_EQ(e.rc, 0);
    EXPECT_EQ(e.height, 11);
    for (int k = 0; k < 3; ++k) {
        for (int x = 0; x < W; ++x) {
            // An edge value of 100 is followed outward by 110, 120 and 130; reading the source
            // edge each time would give 110 throughout.
            EXPECT_EQ(e.at(x, 2 - k), src[x] + 10 * (k + 1)) << k;
            EXPECT_EQ(e.at(x, 8 + k), std::min(255, src[(H - 1) * W + x] + 10 * (k + 1))) << k;
        }
    }
}

// A table that only sets the last bias writes that value wherever the front end
// predicts: exactly the frame around the source, which stays as it was.
struct FrameCase {
    const char* name;
    EdgeFrontEnd f;
    size_t values;
    int rows;
    int columns;
};

TEST(DlEdge, PredictionsFillExactlyTheFrameAroundTheSource) {
    const FrameCase cases[] = {
        {"7 to 3", kSevenToThree, VGG_WEIGHT_DU528_PREDICT_BOUNDARY_7to3_values, 3, 3},
        {"11 to 5", kElevenToFive, VGG_WEIGHT_ZU617_PREDICT_BOUNDARY_11to5_values, 5, 5},
        {"11 to 5, rows only", kElevenToFive, VGG_WEIGHT_ZU617_PREDICT_BOUNDARY_11to5_values, 5, 0},
        {"one row", kOneRow, VGG_WEIGHT_DU528_PREDICT_BOUNDARY_values, 2, 1},
        {"one row, columns only", kOneRow, VGG_WEIGHT_DU528_PREDICT_BOUNDARY_values, 0, 4},
        {"one row, rows only", kOneRow, VGG_WEIGHT_DU528_PREDICT_BOUNDARY_values, 4, 0},
    };
    const int W = 13;
    const int H = 11;
    const Bytes src = randomBytes(W * H, 25, 70);
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.name);
        // With the weights at zero a prediction is 77 whatever the window holds, so any wrong
        // pixel points to placement and not to the network.
        const EdgeExtended e = run(c.f, src, W, H, c.rows, c.columns, outputsOnly(c.values, {77}));
        ASSERT_EQ(e.rc, 0);
        ASSERT_EQ(e.width, W + 2 * c.columns);
        ASSERT_EQ(e.height, H + 2 * c.rows);
        for (int y = 0; y < e.height; ++y) {
            for (int x = 0; x < e.width; ++x) {
                // Position in source coordinates; a negative value or one past the end lies in the
                // predicted frame.
                const int sx = x - c.columns;
                const int sy = y - c.rows;
                const bool inside = sx >= 0 && sx < W && sy >= 0 && sy < H;
                ASSERT_EQ(e.at(x, y), inside ? src[sy * W + sx] : 77) << x << " " << y;
            }
        }
    }
}

struct Refusal {
    const char* name;
    EdgeFrontEnd f;
    int width;
    int height;
    int rows;
    int columns;
};

// The cases sit just outside what is accepted. The 11 to 5 network adds exactly five rows, with no
// columns or five, and needs eleven source rows, and eleven source columns once columns are asked
// for. The one-row network adds at most four either way and needs five source rows or columns in
// the direction it extends.
TEST(DlEdge, RefusesCountsAndSizesItIsNotBuiltFor) {
    const Refusal cases[] = {
        {"11 to 5, four rows", kElevenToFive, 20, 20, 4, 0},
        {"11 to 5, three columns", kElevenToFive, 20, 20, 5, 3},
        {"11 to 5, no rows", kElevenToFive, 20, 20, 0, 5},
        {"11 to 5, ten rows high", kElevenToFive, 20, 10, 5, 0},
        {"11 to 5, ten columns wide", kElevenToFive, 10, 20, 5, 5},
        {"one row, five rows", kOneRow, 20, 20, 5, 0},
        {"one row, five columns", kOneRow, 20, 20, 0, 5},
        {"one row, negative", kOneRow, 20, 20, -1, 0},
        {"one row, four rows high", kOneRow, 20, 4, 1, 0},
        {"one row, four columns wide", kOneRow, 4, 20, 0, 1},
        {"one row, empty", kOneRow, 0, 20, 1, 0},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        // The extra element keeps data() pointing at real storage for the 0 x 20 case, where an
        // empty vector may return null.
        const Bytes src = randomBytes(static_cast<size_t>(c.width) * c.height + 1, 26);
        // Negative counts are raised to 0 for the buffer sizes alone; the call below still
        // receives them as they are.
        const int stride = c.width + 2 * std::max(c.columns, 0);
        Bytes dst(static_cast<size_t>(stride) * (c.height + 2 * std::max(c.rows, 0)) + 1, 0);
        V workspace(MLgenerate_edge_11to5_workspace(40, 40, 5), 0);
        int w = c.width;
        int h = c.height;
        // The zero table is a temporary. It lives until the end of this full expression, so the
        // view of it holds for the whole call, but it could not be kept in a variable.
        EXPECT_EQ(
            c.f(src.data(), dst.data(), &w, &h, c.rows, c.columns,
                viewOf(V(VGG_WEIGHT_ZU617_PREDICT_BOUNDARY_11to5_values, 0)), workspace.data()),
            G3_ERR_ARGUMENT);
        // A refusal must leave both the size and the output untouched.
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        EXPECT_EQ(dst, Bytes(dst.size(), 0));
    }
}

// Code -> front end: the size shows the counts, the top row which built-in
// table ran (the mirroring tables put source row U - 1 there, the one-row
// table repeats the edge row).
struct CodeCase {
    // The tens digit is the number of columns added on each side and the units digit the number of
    // rows: 12 turns 24 x 16 into 26 x 20.
    int code;
    int rc;
    int width;
    int height;
    int topRow;  // source row that reappears as the first row, between the added columns
};

TEST(DlEdge, EachCodeTakesItsFrontEnd) {
    const int W = 24;
    const int H = 16;
    const Bytes src = randomBytes(W * H, 27);
    // Codes 12 and 40 show that the one-row counts may differ from each other. A 3 or 5 is taken
    // alone as rows or doubled, so 30, 35, 53 and 13 are refused, as are digits above 5, zero,
    // negative and three-digit codes.
    const CodeCase cases[] = {
        {3, 0, 24, 22, 2},
        {33, 0, 30, 22, 2},
        {5, 0, 24, 26, 4},
        {55, 0, 34, 26, 4},
        {2, 0, 24, 20, 0},
        {22, 0, 28, 20, 0},
        {4, 0, 24, 24, 0},
        {44, 0, 32, 24, 0},
        {12, 0, 26, 20, 0},
        {40, 0, 32, 16, 0},
        {1, 0, 24, 18, 0},
        {35, G3_ERR_ARGUMENT, 0, 0, 0},
        {53, G3_ERR_ARGUMENT, 0, 0, 0},
        {30, G3_ERR_ARGUMENT, 0, 0, 0},
        {13, G3_ERR_ARGUMENT, 0, 0, 0},
        {6, G3_ERR_ARGUMENT, 0, 0, 0},
        {66, G3_ERR_ARGUMENT, 0, 0, 0},
        {100, G3_ERR_ARGUMENT, 0, 0, 0},
        {0, G3_ERR_ARGUMENT, 0, 0, 0},
        {-3, G3_ERR_ARGUMENT, 0, 0, 0},
    };
    for (const CodeCase& c : cases) {
        SCOPED_TRACE("code " + std::to_string(c.code));
        // A refused code asks for no workspace, so a size of 0 and an error code must go together.
        const size_t values = MLgenerate_edge_code_workspace(W, H, c.code);
        EXPECT_EQ(values == 0, c.rc != 0);
        const int columns = c.rc == 0 ? c.code / 10 : 0;
        Bytes dst(static_cast<size_t>(W + 20) * (H + 20), 0);
        // The one element past the requested size is a guard, checked after the call.
        V workspace(values + 1, kSentinel);
        int w = W;
        int h = H;
        ASSERT_EQ(
            MLgenerate_edge_code(src.data(), dst.data(), &w, &h, c.code, workspace.data(), values),
            c.rc);
        if (c.rc != 0) {
            EXPECT_EQ(w, W);
            EXPECT_EQ(dst, Bytes(dst.size(), 0));
            continue;
        }
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        EXPECT_EQ(workspace[values], kSentinel) << "wrote past what it asked for";
        // Skips the added columns of the first output row. For code 40 no rows are added, so that
        // row is source row 0 itself.
        EXPECT_EQ(Bytes(dst.begin() + columns, dst.begin() + columns + W),
                  Bytes(src.begin() + c.topRow * W, src.begin() + (c.topRow + 1) * W));
    }
}

TEST(DlEdge, UndersizedWorkspaceIsRefused) {
    const int W = 30;
    const int H = 14;
    const Bytes src = randomBytes(W * H, 28);
    for (const int code : {3, 33, 5, 55, 4, 44}) {
        SCOPED_TRACE(code);
        const size_t values = MLgenerate_edge_code_workspace(W, H, code);
        ASSERT_GT(values, 0u);
        V workspace(values, 0);
        Bytes dst(static_cast<size_t>(W + 10) * (H + 10), 0);
        int w = W;
        int h = H;
        // One value too few has to be noticed before anything is written: size, output and
        // workspace are all compared with their starting state.
        EXPECT_EQ(MLgenerate_edge_code(src.data(), dst.data(), &w, &h, code, workspace.data(),
                                       values - 1),
                  G3_ERR_LENGTH);
        EXPECT_EQ(w, W);
        EXPECT_EQ(h, H);
        EXPECT_EQ(dst, Bytes(dst.size(), 0));
        EXPECT_EQ(workspace, V(values, 0));
        // Reuses w and h, which still hold the source size, and shows that the size asked for is
        // also enough.
        EXPECT_EQ(
            MLgenerate_edge_code(src.data(), dst.data(), &w, &h, code, workspace.data(), values),
            0);
    }
    // A longer column strip needs more than the row strip alone.
    EXPECT_GT(MLgenerate_edge_code_workspace(12, 40, 55),
              MLgenerate_edge_code_workspace(12, 40, 5));
}

}  // namespace
