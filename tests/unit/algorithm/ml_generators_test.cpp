/*
 * Checks networks that produce pixels: boundary networks that predict rows below a strip, and a
 * three-layer image generator offered under two names. Boundary networks write into the plane they
 * read, so sentinels follow the input rows and the plane is compared before and after. Those with
 * a workspace are listed as Boundary entries, whose callbacks give the workspace size, the run and
 * a reference; the merging network has its own test. Random tables exercise the arithmetic, and
 * the hand-built ones are checked for their effect, such as mirroring edge rows or passing an
 * image through.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "algorithm/nets/ml_generators.h"
#include "algorithm/platform/g3_result.h"
#include "algorithm/weights/ml_weight_tables.h"
#include "tests/unit/algorithm/dl_test_util.h"
#include "tests/unit/algorithm/ml_reference.h"
#include "tests/unit/algorithm/ml_test_util.h"

namespace {

using V = std::vector<int32_t>;
using namespace mlref;

constexpr int kExtraRows = 2;  // rows beyond the predicted ones, which must stay as they are
// Spare workspace values past the size the network's own formula asks for; a write there means
// that the formula is too small.
constexpr int kGeneratorCanaries = 16;

// A boundary network as the tests drive it.
struct Boundary {
    const char* name;
    int inputRows;
    int predictedRows;
    int margin;  // predictions in columns margin to width - 1 - margin
    size_t values;
    std::function<long long(int)> workspace;
    std::function<int(int32_t*, int, dl_weights, int32_t*)> run;
    // The predicted rows before clamping, width values each.
    std::function<std::vector<int64_t>(const V&, int, const V&)> reference;
};

// The strip's layers in its own coordinates; the last map's rows `first` on.
std::vector<std::vector<int64_t>> lastRows(const Maps& maps, int width, int first, int count) {
    std::vector<std::vector<int64_t>> rows;
    for (int r = 0; r < count; ++r) {
        // The last layer has one output, so just map 0 is read. Rows keep their full width, margin
        // columns included, so that a column index means the same here as in the plane.
        rows.emplace_back(maps[0].begin() + (first + r) * width,
                          maps[0].begin() + (first + r + 1) * width);
    }
    return rows;
}

Maps inputMaps(const V& plane, int width, int rows) {
    // Cuts off the rows to be predicted, so that the reference cannot see them.
    return Maps(1, std::vector<int64_t>(plane.begin(), plane.begin() + width * rows));
}

std::vector<int64_t> joined(const std::vector<std::vector<int64_t>>& rows) {
    std::vector<int64_t> all;
    for (const auto& r : rows) {
        all.insert(all.end(), r.begin(), r.end());
    }
    return all;
}

// The regions shrink by one cell per side from layer to layer, which leaves row 2 and columns 2 to
// width - 3. The offsets add up the layer sizes: 9 * 16 + 16 = 160, then 16 * 32 * 9 + 32 = 4640
// more to reach 4800, then 32 * 9 + 1 = 289 for the total of 5089.
std::vector<int64_t> fiveRowReference(const V& plane, int width, const V& table) {
    const int rows = 5;
    Maps m = inputMaps(plane, width, rows);
    m = stripLayer(m, width, rows, {0, width, 0, rows}, table, 0, 16);
    m = stripLayer(m, width, rows, {1, width - 1, 1, rows - 1}, table, 160, 32);
    m = stripLayer(m, width, rows, {2, width - 2, 2, rows - 2}, table, 4800, 1);
    return joined(lastRows(m, width, 2, 1));
}

std::vector<int64_t> elevenToFiveReference(const V& plane, int width, const V& table) {
    const int rows = 11;
    // ring(k) leaves out k cells on each side, so ring(3) of 11 rows is rows 3 to 7, the five that
    // are predicted.
    auto ring = [&](int k) { return Region{k, width - k, k, rows - k}; };
    Maps m = inputMaps(plane, width, rows);
    const struct {
        int ring;
        size_t offset;
        int outputs;
    } layers[] = {{0, 0, 4},     {1, 40, 8},   {1, 336, 12}, {2, 1212, 16},
                  {2, 2956, 12}, {3, 4696, 8}, {3, 5568, 1}};
    // Each offset has to equal the sizes of the layers before it, or the wrong weights are read: 8
    // planes to 12 take 8 * 12 * 9 + 12 = 876 values, hence 336 + 876 = 1212.
    for (const auto& l : layers) {
        m = stripLayer(m, width, rows, ring(l.ring), table, l.offset, l.outputs);
    }
    return joined(lastRows(m, width, 3, 5));
}

std::vector<int64_t> elevenToFiveV1Reference(const V& plane, int width, const V& table) {
    const int rows = 11;
    auto ring = [&](int k) { return Region{k, width - k, k, rows - k}; };
    Maps m = inputMaps(plane, width, rows);
    m = stripLayer(m, width, rows, ring(0), table, 0, 4);
    m = stripLayer(m, width, rows, ring(1), table, 40, 8);
    m = stripLayer(m, width, rows, ring(2), table, 336, 12);
    m = stripLayer(m, width, rows, ring(3), table, 1212, 16);
    m = stripLayer(m, width, rows, ring(3), table, 2956, 1);
    return joined(lastRows(m, width, 3, 5));
}

// Later tests pick entries by index, 0 for the five-row network and 1 for the 11 to 5 one, so new
// entries belong at the end.
const Boundary kBoundaries[] = {
    {"five rows", 5, 1, 2, 5089, ml_edge_workspace,
     [](int32_t* p, int w, dl_weights t, int32_t* ws) {
         return ml_vgg_generate_edge(p, w, 5, t, ws);
     },
     fiveRowReference},
    {"11 to 5", 11, 5, 3, 5641, ml_edge_11to5_workspace,
     [](int32_t* p, int w, dl_weights t, int32_t* ws) {
         return ml_vgg_generate_edge_11to5(p, w, 11, t, ws);
     },
     elevenToFiveReference},
    {"11 to 5, first version", 11, 5, 3, 3101, ml_edge_11to5_v1_workspace,
     [](int32_t* p, int w, dl_weights t, int32_t* ws) {
         return ml_vgg_generate_edge_11to5_v1(p, w, 11, t, ws);
     },
     elevenToFiveV1Reference},
};

// Input rows of grey levels (0 and 255 among them), the rest sentinels.
V generatorStrip(const Boundary& b, int width, unsigned seed) {
    const int rows = b.inputRows + b.predictedRows + kExtraRows;
    V plane = randomValues(static_cast<size_t>(width * rows), 0, 255, seed);
    // Both extremes are set by hand. The 255 sits in the last input row at the first predicted
    // column, where a table that copies the edge row must bring it into the output.
    plane[0] = 0;
    plane[static_cast<size_t>((b.inputRows - 1) * width + b.margin)] = 255;
    std::fill(plane.begin() + b.inputRows * width, plane.end(), kSentinel);
    return plane;
}

struct GeneratorOutcome {
    int result;
    V plane;
    bool canariesKept;
};

// The plane is taken by value, so the caller keeps its strip for comparing before and after.
GeneratorOutcome runBoundary(const Boundary& b, const V& table, V plane, int width) {
    V workspace(static_cast<size_t>(b.workspace(width)) + kGeneratorCanaries, kSentinel);
    const int result = b.run(plane.data(), width, viewOf(table), workspace.data());
    const bool kept = std::all_of(workspace.end() - kGeneratorCanaries, workspace.end(),
                                  [](int32_t v) { return v == kSentinel; });
    return GeneratorOutcome{result, plane, kept};
}

// Every value outside the predicted rows and columns is as it was.
void expectOnlyGeneratedPredictionsWritten(const Boundary& b, const V& before, const V& after,
                                           int width) {
    for (size_t i = 0; i < before.size(); ++i) {
        const int row = static_cast<int>(i) / width;
        const int column = static_cast<int>(i) % width;
        const bool predicted = row >= b.inputRows && row < b.inputRows + b.predictedRows &&
                               column >= b.margin && column < width - b.margin;
        if (!predicted) {
            ASSERT_EQ(after[i], before[i]) << "row " << row << " column " << column;
        }
    }
}

TEST(MlGenerators, EachConsumesExactlyItsSizeFormula) {
    for (const Boundary& b : kBoundaries) {
        const int width = 12;
        expectExactConsumption({b.name, b.values, [&](dl_weights w, int32_t*) {
                                    // The strip and the workspace are built inside the callback,
                                    // so that each call starts from the same input.
                                    V plane = generatorStrip(b, width, 1);
                                    V ws(static_cast<size_t>(b.workspace(width)));
                                    return b.run(plane.data(), width, w, ws.data());
                                }});
    }
    const V image = randomValues(24 * 9, 0, 255, 4);
    const ConsumptionCase others[] = {
        {"merging boundary", 23938,
         [](dl_weights w, int32_t*) {
             V plane(124 * 6, 7);
             return ml_vgg_generate_edge_2(plane.data(), 124, 5, w);
         }},
        {"super resolution", 1113,
         [&](dl_weights w, int32_t* out) {
             V output(image.size());
             const int used = ml_predict_SuperResolution(image.data(), output.data(), 24, 9, w);
             // Hands on a sample of the output, but after a refusal leaves the caller's value as
             // it was, so that a refused run does not look like a write.
             out[0] = used < 0 ? out[0] : output[0];
             return used;
         }},
        {"wet to normal", 1113,
         [&](dl_weights w, int32_t*) {
             V output(image.size());
             return ml_generate_WettoNormal(image.data(), output.data(), 24, 9, w);
         }},
    };
    for (const auto& c : others) {
        expectExactConsumption(c);
    }
}

TEST(MlGenerators, BoundaryNetworksMatchAReferenceOnRandomWeights) {
    for (const Boundary& b : kBoundaries) {
        // 2 * margin + 1 is the narrowest width with a column left to predict: 5 for margin 2 and
        // 7 for margin 3.
        for (const int width : {2 * b.margin + 1, 13}) {
            SCOPED_TRACE(std::string(b.name) + ", width " + std::to_string(width));
            // The range leans to the positive side so that sums survive; rows of nothing but zeros
            // would match without testing much, which the count of positive values below rules
            // out.
            const V table = randomValues(b.values, -2500, 6000, static_cast<unsigned>(width));
            const V before = generatorStrip(b, width, static_cast<unsigned>(b.values));
            const GeneratorOutcome run = runBoundary(b, table, before, width);
            ASSERT_EQ(run.result, static_cast<int>(b.values));
            EXPECT_TRUE(run.canariesKept);
            expectOnlyGeneratedPredictionsWritten(b, before, run.plane, width);
            const std::vector<int64_t> expected = b.reference(before, width, table);
            int positive = 0;
            for (int r = 0; r < b.predictedRows; ++r) {
                for (int column = b.margin; column < width - b.margin; ++column) {
                    const int64_t e = expected[static_cast<size_t>(r * width + column)];
                    positive += e > 0;
                    // Only the upper limit is applied here, so the reference must already have
                    // turned negative sums into 0.
                    EXPECT_EQ(planeAt(run.plane, width, b.inputRows + r, column),
                              std::min<int64_t>(e, 255))
                        << r << " " << column;
                }
            }
            EXPECT_GT(positive, 0);
        }
    }
}

TEST(MlGenerators, BoundaryNetworksRefuseAndWriteNothing) {
    for (const Boundary& b : kBoundaries) {
        SCOPED_TRACE(b.name);
        const int width = 2 * b.margin + 1;
        const V before = generatorStrip(b, width, 3);
        V plane = before;
        V workspace(static_cast<size_t>(b.workspace(width)), kSentinel);
        const V shortTable(b.values - 1, 0);
        // A table one value short and a width with no column to predict give different codes, and
        // neither may leave a trace in the plane.
        EXPECT_EQ(b.run(plane.data(), width, viewOf(shortTable), workspace.data()), G3_ERR_LENGTH);
        const V table(b.values, 0);
        EXPECT_EQ(b.run(plane.data(), width - 1, viewOf(table), workspace.data()), G3_ERR_ARGUMENT);
        EXPECT_EQ(plane, before);
    }
    V plane(124 * 6, 3);
    const V table(23938, 0);
    EXPECT_EQ(ml_vgg_generate_edge_2(plane.data(), 124, 4, viewOf(table)), G3_ERR_ARGUMENT);
    EXPECT_EQ(ml_vgg_generate_edge_2(plane.data(), 120, 5, viewOf(table)), G3_ERR_ARGUMENT);
    V planeRows(60 * 12, 3);
    V workspace(static_cast<size_t>(ml_edge_11to5_workspace(60)));
    EXPECT_EQ(
        ml_vgg_generate_edge_11to5(planeRows.data(), 60, 10, viewOf(V(5641, 0)), workspace.data()),
        G3_ERR_ARGUMENT);
    EXPECT_EQ(plane, V(124 * 6, 3));
}

TEST(MlGenerators, FiveRowTableRepeatsTheEdgeRow) {
    const Boundary& b = kBoundaries[0];
    const V table =
        tableValues(VGG_WEIGHT_DU528_PREDICT_BOUNDARY, VGG_WEIGHT_DU528_PREDICT_BOUNDARY_values);
    for (const int width : {5, 9, 124}) {
        const V before = generatorStrip(b, width, static_cast<unsigned>(width));
        const GeneratorOutcome run = runBoundary(b, table, before, width);
        ASSERT_EQ(run.result, 5089);
        expectOnlyGeneratedPredictionsWritten(b, before, run.plane, width);
        for (int column = 2; column <= width - 3; ++column) {
            // The prediction belongs to strip row 2, and its source, row 4, lies two rows below,
            // within reach of three 3 x 3 layers.
            EXPECT_EQ(planeAt(run.plane, width, 5, column), planeAt(before, width, 4, column))
                << column;
        }
    }
}

TEST(MlGenerators, ElevenToFiveTableMirrorsTheEdgeRowsBitExactly) {
    const Boundary& b = kBoundaries[1];
    const V table = tableValues(VGG_WEIGHT_ZU617_PREDICT_BOUNDARY_11to5,
                                VGG_WEIGHT_ZU617_PREDICT_BOUNDARY_11to5_values);
    for (const int width : {7, 12, 126}) {
        SCOPED_TRACE("width " + std::to_string(width));
        const V before = generatorStrip(b, width, static_cast<unsigned>(width) + 40);
        const GeneratorOutcome run = runBoundary(b, table, before, width);
        ASSERT_EQ(run.result, 5641);
        EXPECT_TRUE(run.canariesKept);
        expectOnlyGeneratedPredictionsWritten(b, before, run.plane, width);
        for (int r = 0; r < 5; ++r) {
            for (int column = 3; column <= width - 4; ++column) {
                // Row 11 copies row 10, row 12 copies row 9, and so on to row 15 from row 6. The
                // first predicted row is strip row 3, whose source lies seven rows below, as far
                // as seven 3 x 3 layers can carry a value.
                EXPECT_EQ(planeAt(run.plane, width, 11 + r, column),
                          planeAt(before, width, 10 - r, column))
                    << r << " " << column;
            }
        }
    }
}

// Doubling the last layer's tap doubles the copy, which stops at 255; negating
// it makes every sum negative, which gives 0.
TEST(MlGenerators, PredictionsAreClampedTo255AndNegativeSumsToZero) {
    const Boundary& b = kBoundaries[0];
    const int width = 30;
    const V before = generatorStrip(b, width, 9);
    for (const int32_t tap : {2 * kOne, -kOne}) {
        V table = tableValues(VGG_WEIGHT_DU528_PREDICT_BOUNDARY,
                              VGG_WEIGHT_DU528_PREDICT_BOUNDARY_values);
        // The last layer starts at 4800 and has 32 input planes and one output. The table is
        // loaded anew for each tap, so the edits do not add up.
        table[tapAt(4800, 32, 0, 0, kBelow)] = tap;
        const GeneratorOutcome run = runBoundary(b, table, before, width);
        ASSERT_EQ(run.result, 5089);
        for (int column = 2; column <= width - 3; ++column) {
            const int32_t source = planeAt(before, width, 4, column);
            // With the doubled tap a source of 100 gives 200, and one of 200 gives 255 instead of
            // 400.
            EXPECT_EQ(planeAt(run.plane, width, 5, column),
                      tap > 0 ? std::min(2 * source, 255) : 0);
        }
    }
}

// Two valid layers with the input crops merged in as extra channels, and a
// 1 x 1 layer over the 65 channels.
TEST(MlGenerators, MergingBoundaryNetworkMatchesAReference) {
    const int width = 124;
    V plane = randomValues(static_cast<size_t>(width * 8), 0, 255, 11);
    std::fill(plane.begin() + 5 * width, plane.end(), kSentinel);
    const V before = plane;
    const V table = randomValues(23938, -3000, 5000, 12);
    Reference ref(table);
    // The first layer keeps the 124 x 5 size; the two valid layers lose a cell per side, giving
    // 122 x 3 and then 120 x 1.
    Tensor t = ref.conv(
        Tensor{1, width, 5, std::vector<int64_t>(plane.begin(), plane.begin() + 5 * width)}, 16);
    t = ref.valid(t, 32);
    // The crop must have the size of the 122 x 3 map, so it takes columns 1 to 122 of the last
    // three input rows, not of the middle ones. Appended after the 32 planes it becomes the 33rd
    // channel.
    for (int y = 2; y <= 4; ++y) {
        t.v.insert(t.v.end(), plane.begin() + y * width + 1, plane.begin() + y * width + 123);
    }
    t.c = 33;
    t = ref.valid(t, 64);
    // Columns 2 to 121 of the edge row join as the 65th channel, so the final layer can pass them
    // on directly.
    t.v.insert(t.v.end(), plane.begin() + 4 * width + 2, plane.begin() + 4 * width + 122);
    t.c = 65;
    std::vector<int64_t> expected;
    for (int p = 0; p < 120; ++p) {
        // 65 weights are followed by the bias, counted from the reference's current position,
        // which moves on only after the loop.
        int64_t acc = ref.weight(65) * 256;
        for (int k = 0; k < 65; ++k) {
            acc += ref.weight(static_cast<size_t>(k)) * t.v[static_cast<size_t>(k * 120 + p)];
        }
        expected.push_back(std::min<int64_t>(Reference::relu(acc), 255));
    }
    ref.skip(66);
    ASSERT_EQ(ref.consumed(), 23938u);
    ASSERT_EQ(ml_vgg_generate_edge_2(plane.data(), width, 5, viewOf(table)), 23938);
    for (size_t i = 0; i < plane.size(); ++i) {
        const int row = static_cast<int>(i) / width;
        const int column = static_cast<int>(i) % width;
        if (row == 5 && column >= 2 && column <= 121) {
            EXPECT_EQ(plane[i], expected[static_cast<size_t>(column - 2)]) << column;
        } else {
            ASSERT_EQ(plane[i], before[i]) << row << " " << column;
        }
    }
}

// Sentinels in the output reveal a pixel that the network failed to write. The network is chosen
// by function pointer, so both names go through the same checks.
V generate(const V& image, int width, int height, const V& table, bool wetToNormal = false) {
    V output(image.size(), kSentinel);
    const auto network = wetToNormal ? ml_generate_WettoNormal : ml_predict_SuperResolution;
    EXPECT_EQ(network(image.data(), output.data(), width, height, viewOf(table)), 1113);
    return output;
}

TEST(MlGenerators, ImageGeneratorFollowsItsThreeLayersUnderBothNames) {
    const int width = 13;
    const int height = 7;
    const Tensor image = input(1, width, height, 0, 255, 21);
    const V table = randomValues(1113, -1500, 3000, 22);
    Reference ref(table);
    // The 5 x 5 layers take 104, 808 and 201 values, 1113 in all, and keep the size of the image,
    // as the comparison with the output needs.
    Tensor t = ref.conv(image, 4, 1, false, 5);
    t = ref.conv(t, 8, 1, false, 5);
    t = ref.conv(t, 1, 1, false, 5);
    ASSERT_EQ(ref.consumed(), 1113u);
    const V output = generate(narrowed(image), width, height, table);
    EXPECT_EQ(output, narrowed(t));
    EXPECT_EQ(generate(narrowed(image), width, height, table, true), output);
    EXPECT_TRUE(std::all_of(output.begin(), output.end(), [](int32_t v) { return v >= 0; }));
}

TEST(MlGenerators, HandBuiltImageTablesPassTheImageThroughUnclamped) {
    const unsigned char* tables[] = {Sep14_w2n_4031_W2N_table, Jun01_w2n_1995_W2N_table,
                                     Mar15_w2n_5028_W2N_table, Sep14_h2l_1912_H2l_table,
                                     Jul16_h2l_2499_H2L_table, Mar22_srz_e200_SRZ_table,
                                     Feb04_w2n_2000_W2N_table};
    const V image = randomValues(40 * 30, 0, 255, 23);
    for (const unsigned char* raw : tables) {
        // The length of one table is used for all seven, so they must stay equally long.
        V table = tableValues(raw, Sep14_w2n_4031_W2N_table_values);
        EXPECT_EQ(generate(image, 40, 30, table), image);
        // The last layer starts at 104 + 808 = 912, and tap 12 = 2 * 5 + 2 is the centre of its
        // first 5 x 5 kernel.
        table[104 + 808 + 12] = 2 * kOne;  // the last layer's middle tap
        V doubled = image;
        for (int32_t& v : doubled) {
            v *= 2;
        }
        // Doubled pixels can reach 510, so a limit at 255 like that of the boundary networks would
        // fail here.
        EXPECT_EQ(generate(image, 40, 30, table, true), doubled);
    }
}

TEST(MlGenerators, ImageGeneratorRefusesEmptyImagesAndShortTables) {
    V output(4, kSentinel);
    const V image(4, 9);
    // An empty width is an argument error even with a full table, while a table of 1112 values is
    // a length error.
    EXPECT_EQ(ml_predict_SuperResolution(image.data(), output.data(), 0, 4, viewOf(V(1113, 0))),
              G3_ERR_ARGUMENT);
    EXPECT_EQ(ml_predict_SuperResolution(image.data(), output.data(), 2, 2, viewOf(V(1112, 0))),
              G3_ERR_LENGTH);
    EXPECT_EQ(output, V(4, kSentinel));
}

}  // namespace
