#ifndef ALGORITHM_NETS_ML_MODEL_H
#define ALGORITHM_NETS_ML_MODEL_H

// The algorithm's fixed-point networks. Each is a plain function over one weight
// view that runs the layer kernels in a fixed order and keeps nothing between
// calls. Every network returns the weight values it consumed (its table's
// exact size, so a longer view is read no further) or, before it writes any
// result, G3_ERR_LENGTH for a view shorter than its layers read, G3_ERR_ARGUMENT
// for sizes it is not built for, G3_ERR_NO_MEMORY when its work area cannot be
// had. Its result goes to the out arguments.
//
// Planes are signed 32-bit values, row by row, channel after channel; bordered
// planes keep a zero border of one value around each w x h plane.

#include <cstdint>

#include "algorithm/nets/dl_weights.h"
#include "algorithm/nets/ml_sequence.h"
#include "algorithm/weights/ml_weight_tables.h"

// Shapes of the networks' weight tables.
constexpr long long ml_conv3x3_weights(int inputs, int outputs) {
    return ml_step_weights(ml_conv(outputs), ml_shape{inputs, 1, 1});
}
constexpr long long ml_full_weights(int inputs, int outputs) {
    return ml_step_weights(ml_full(outputs), ml_shape{1, inputs, 1});
}

// The boundary network: 3 x 3 layers 1 -> 4 -> 8 -> 12 -> 16 -> 1 over a strip,
// alternating compact and bordered outputs.
constexpr long long kEdge7to3Weights = ml_conv3x3_weights(1, 4) + ml_conv3x3_weights(4, 8) +
                                       ml_conv3x3_weights(8, 12) + ml_conv3x3_weights(12, 16) +
                                       ml_conv3x3_weights(16, 1);
static_assert(kEdge7to3Weights == VGG_WEIGHT_DU528_PREDICT_BOUNDARY_7to3_values,
              "the boundary network's table");

// The image-match predictor of the DU528 sensor on its 5 x 50 x 10 input.
inline constexpr ml_step kPredictDU528Steps[] = {ml_conv(4), ml_conv(4), ml_pool(),    ml_conv(8),
                                                 ml_conv(8), ml_pool(),  ml_flatten(), ml_full(32),
                                                 ml_relu(),  ml_full(2)};
constexpr ml_shape kPredictDU528Input{5, 50, 10};
constexpr long long kPredictDU528Weights = ml_chain_weights(kPredictDU528Steps, kPredictDU528Input);
static_assert(kPredictDU528Weights == WGT_IMAGE_MATCH_PREDICT_values,
              "the image-match predictor's table");

// The three-class block-quality network on a 16 x 16 block.
inline constexpr ml_step kBlockQualitySteps[] = {ml_conv(4),   ml_pool(),   ml_conv(8), ml_pool(),
                                                 ml_flatten(), ml_full(32), ml_relu(),  ml_full(3)};
constexpr long long kBlockQuality16Weights =
    ml_chain_weights(kBlockQualitySteps, ml_shape{1, 16, 16});
static_assert(kBlockQuality16Weights == VGG_WEIGHT_BLOCK_QTY_DU528_values,
              "the block-quality network's table");

// Workspace values the boundary network needs for a strip `width` values wide:
// its compact outputs, then room for the larger of its two bordered outputs
// (140 width - 280 from a width of 7 on; narrower strips need more).
constexpr long long ml_edge_7to3_workspace(int width) {
    return 60LL * width - 120 +
           (56LL * width > 80LL * width - 160 ? 56LL * width : 80LL * width - 160);
}

// From the seven strip rows 0 to 6 of `plane` (`width` values a row, at least
// ten rows; row 6 the one next to the edge) predicts rows 7, 8 and 9, columns 2
// to width - 3, as grey levels 0 to 255; every other value of `plane` is left
// as it was. `rows` must be 7 and `width` at least 5; `workspace` holds
// ml_edge_7to3_workspace(width) values and is the only other memory written.
int ml_vgg_generate_edge_7to3(int32_t* plane, int width, int rows, dl_weights weights,
                              int32_t* workspace);

// Scores five 50 x 10 planes (distance, validity, second distance, partial
// area, uniqueness), only read: *score = second output - first output.
int ml_inference_predict_DU528_50x10_5ch(const int32_t* planes, int width, int height,
                                         dl_weights weights, int32_t* score);

// Class 0, 1 or 2 of a width x height block of grey levels (16 x 16 on the
// road; any size from 4 x 4 on): 2 when output 2 is above both others, else 1
// when output 1 is above output 0, else 0.
int ml_vgg_inference_qty_16(const int32_t* block, int width, int height, dl_weights weights,
                            int* blockClass);

// Classifiers on square blocks without padding (16 -> 14 -> 12 -> 6 -> 4 -> 2 ->
// 1): three outputs, or two and *finger = 1 when output 0 is above output 1.
int ml_vgg_inference_qty(const int32_t* block, int32_t result[3], dl_weights weights);
int mlvgg_inference(const int32_t* block, int32_t result[2], dl_weights weights, int* finger);

// Classifiers on bordered blocks (18 x 18 or 34 x 34 values), only read; the
// workspace is the caller's (5,920, 3,104 and 3,392 values).
constexpr long long kBlockQuality32Workspace = 5920;
constexpr long long kBlockQualityVA616Workspace = 3104;
constexpr long long kBlockQualityDU528Workspace = 3392;
int ml_vgg_inference_qty_32(const int32_t* block, int width, int height, int32_t* workspace,
                            dl_weights weights, int* blockClass);
int ml_vgg_inference_qty_DU528_VA616_16(const int32_t* block, int width, int height,
                                        int32_t* workspace, dl_weights weights,
                                        int32_t percentages[4]);
int ml_vgg_inference_qty_VA616_16(const int32_t* block, int width, int height, int32_t* workspace,
                                  dl_weights weights, int32_t percentages[4]);
int ml_vgg_inference_qty_DU528_16(const int32_t* block, int width, int height, int32_t* workspace,
                                  dl_weights weights, int32_t percentages[4]);

// Finger or not of a 32 x 32 block, which is rewritten (v -> 2 v - 255):
// *finger = 1 when output 0 < output 1 + bias.
int ml_rn_is_finger_block(int32_t* block, int32_t bias, dl_weights weights, int* finger);

// Water on the sensor from two planes (108 x 20; 132 x 32 for the second
// sensor): two percentages and the class -1, 0 or 1 of the larger output above
// -65535, the first on a tie.
int ml_inference_water_detect(const int32_t* planes, int width, int height, dl_weights weights,
                              int32_t percentages[2], int* waterClass);
int ml_inference_water_detect_617(const int32_t* planes, int width, int height, dl_weights weights,
                                  int32_t percentages[2], int* waterClass);

// Coverage scores of one plane (56 x 46, 116 x 20 and 120 x 25): the single
// output.
int ml_predict_VDM(const int32_t* plane, int width, int height, dl_weights weights,
                   int32_t* output);
int ml_vgg_predict_528_VDM_crop_116(const int32_t* plane, int width, int height, dl_weights weights,
                                    int32_t* output);
int ml_inference_predict_VDM_DU528(const int32_t* plane, int width, int height, dl_weights weights,
                                   int32_t* output);

#endif
