#ifndef ALGORITHM_NETS_ML_GENERATORS_H
#define ALGORITHM_NETS_ML_GENERATORS_H

// Networks that turn image rows into image rows: the boundary networks besides
// the 7-to-3 one (ml_model.h), which predict grey levels beyond an image edge,
// and the image generator (super resolution, wet to normal, heavy to light).
// Results and refusals as in ml_model.h: each returns the weight values it
// consumed or a failure code, and checks the weight view before it writes.
//
// A boundary network reads the first rows of an int32 plane `width` values a
// row (grey levels 0 to 255, zero columns at each side as the front ends lay
// them out) and writes its predictions, clamped to 0 to 255, into the rows that
// follow, between the columns it names; every other value of the plane is left
// as it was.

#include <cstdint>

#include "algorithm/nets/dl_weights.h"
#include "algorithm/nets/ml_model.h"
#include "algorithm/weights/ml_weight_tables.h"

constexpr long long ml_conv5x5_weights(int inputs, int outputs) {
    return static_cast<long long>(outputs) * (25LL * inputs + 1);
}

// Five rows in, one out: 3 x 3 layers 1 -> 16 -> 32 -> 1.
constexpr long long kEdgeWeights =
    ml_conv3x3_weights(1, 16) + ml_conv3x3_weights(16, 32) + ml_conv3x3_weights(32, 1);
static_assert(kEdgeWeights == VGG_WEIGHT_DU528_PREDICT_BOUNDARY_values,
              "the five-row boundary network's table");

// Eleven rows in, five out: 1 -> 4 -> 8 -> 12 -> 16 -> 12 -> 8 -> 1.
constexpr long long kEdge11to5Weights = ml_conv3x3_weights(1, 4) + ml_conv3x3_weights(4, 8) +
                                        ml_conv3x3_weights(8, 12) + ml_conv3x3_weights(12, 16) +
                                        ml_conv3x3_weights(16, 12) + ml_conv3x3_weights(12, 8) +
                                        ml_conv3x3_weights(8, 1);
static_assert(kEdge11to5Weights == VGG_WEIGHT_ZU617_PREDICT_BOUNDARY_11to5_values,
              "the 11-to-5 boundary network's table");

// The 7-to-3 layer list on eleven rows.
constexpr long long kEdge11to5V1Weights = kEdge7to3Weights;

// Five rows of 124 in, one out, the input crops merged in as extra channels.
constexpr long long kEdge2Weights =
    ml_conv3x3_weights(1, 16) + ml_conv3x3_weights(16, 32) + ml_conv3x3_weights(33, 64) + 65 + 1;
static_assert(kEdge2Weights == 23938, "the merging boundary network's table");

// Three 5 x 5 layers 1 -> 4 -> 8 -> 1.
constexpr long long kSuperResolutionWeights =
    ml_conv5x5_weights(1, 4) + ml_conv5x5_weights(4, 8) + ml_conv5x5_weights(8, 1);
static_assert(kSuperResolutionWeights == kImageGeneratorValues, "the image generator's table");

// Workspace values (the network clears what it uses).
constexpr long long ml_edge_workspace(int width) {
    return 320LL * width;
}
constexpr long long ml_edge_11to5_workspace(int width) {
    return 509LL * width - 262;
}
constexpr long long ml_edge_11to5_v1_workspace(int width) {
    return 289LL * width - 262;
}

// Rows 0 to 4 in, row 5 out in columns 2 to width - 3; width at least 5.
// `height` is not read.
int ml_vgg_generate_edge(int32_t* plane, int width, int height, dl_weights weights,
                         int32_t* workspace);

// Rows 0 to 10 in (`rows` is 11), rows 11 to 15 out in columns 3 to width - 4;
// width at least 7.
int ml_vgg_generate_edge_11to5(int32_t* plane, int width, int rows, dl_weights weights,
                               int32_t* workspace);
int ml_vgg_generate_edge_11to5_v1(int32_t* plane, int width, int rows, dl_weights weights,
                                  int32_t* workspace);

// Rows 0 to 4 of a 124-wide plane in (`height` is 5), row 5 out in columns 2 to
// 121; takes its own work areas.
int ml_vgg_generate_edge_2(int32_t* plane, int width, int height, dl_weights weights);

// A width x height plane to one of the same size, written whole, never negative
// and not clamped above. The input is only read and must not be the output.
int ml_predict_SuperResolution(const int32_t* input, int32_t* output, int width, int height,
                               dl_weights weights);
int ml_generate_WettoNormal(const int32_t* input, int32_t* output, int width, int height,
                            dl_weights weights);

#endif
