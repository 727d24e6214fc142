#ifndef ALGORITHM_NETS_ML_PALM_H
#define ALGORITHM_NETS_ML_PALM_H

// Whole-image classifiers with residual connections: palm touch or finger, and
// which of six types a VA616 image is. The inference functions follow
// ml_model.h (weight values consumed or a failure code, results through the out
// arguments). Each wrapper checks the image size first and returns -1 for
// another size, touching nothing; else its decision, or the failure code (below
// -1) of a short table or of memory running out.
//
// The bordered members keep their tensors as bordered planes in one model work
// record; the plain members run on packed planes.

#include <cstdint>

#include "algorithm/nets/dl_weights.h"
#include "algorithm/nets/ml_model.h"
#include "algorithm/nets/ml_sequence.h"

constexpr int kPalmWidth = 108;
constexpr int kPalmHeight = 20;
constexpr int kPalmZU617Width = 132;
constexpr int kPalmZU617Height = 32;

// Model work record: the bordered 108 x 20 input in values 0 to 2,419, area A
// from 2,420, area B from 21,780, 19,360 values each.
constexpr int kPalmRecordValues = 41140;

inline constexpr ml_step kPalmPlainSteps[] = {
    ml_conv(4), ml_conv(8, 2), ml_conv_residual(8), ml_conv(16, 2), ml_conv_residual(16),
    ml_pool(),  ml_flatten(),  ml_full(32),         ml_relu(),      ml_full(2)};

// The residual trunk's five 3 x 3 layers 1 -> 4 -> 8 -> 8 -> 16 -> 16.
constexpr long long kPalmTrunkWeights = ml_conv3x3_weights(1, 4) + ml_conv3x3_weights(4, 8) +
                                        ml_conv3x3_weights(8, 8) + ml_conv3x3_weights(8, 16) +
                                        ml_conv3x3_weights(16, 16);
// Bordered: pooled to 16 x 14 x 3, 672 values, 32 hidden, 2 outputs.
constexpr long long kPalm616Weights =
    kPalmTrunkWeights + ml_full_weights(672, 32) + ml_full_weights(32, 2);
// Bordered: a sixth layer 16 -> 32 to 32 x 7 x 2, 448 values, 128 hidden, 6 outputs.
constexpr long long kSixClasses616Weights = kPalmTrunkWeights + ml_conv3x3_weights(16, 32) +
                                            ml_full_weights(448, 128) + ml_full_weights(128, 6);
static_assert(kPalm616Weights == 26010, "bordered palm network");
static_assert(kSixClasses616Weights == 67294, "six-class network");
constexpr long long kPalmGeneral1CWeights =
    ml_chain_weights(kPalmPlainSteps, ml_shape{1, kPalmWidth, kPalmHeight});
constexpr long long kPalmGeneral2CWeights =
    ml_chain_weights(kPalmPlainSteps, ml_shape{2, kPalmWidth, kPalmHeight});
constexpr long long kPalmZU617Weights =
    ml_chain_weights(kPalmPlainSteps, ml_shape{1, kPalmZU617Width, kPalmZU617Height});
static_assert(kPalmGeneral1CWeights == 17818, "one-plane palm network");
static_assert(kPalmGeneral2CWeights == 17854, "two-plane palm network");
static_assert(kPalmZU617Weights == 37274, "ZU617 palm network");

// Copies `count` packed planes of width x height into the interiors of planes
// with a border of `border`; the borders are not written.
void ml_rn_create_multiple_padding(const int32_t* src, int32_t* dst, int count, int width,
                                   int height, int border);

// A zero-filled model work record holding the 108 x 20 plane inside a border of
// one, or null (another size, or no memory); released with
// ml_rn_mdl_typical_uninit.
int32_t* ml_rn_mdl_typical_init(const int32_t* plane, int width, int height);
void ml_rn_mdl_typical_uninit(int32_t* record);

// On a model work record (width 108, height 20). *imageClass: the index of the
// largest of the six outputs above 0, the lower on a tie; -1 when none is.
int ml_rn_inference_typical_six_classes_616(int32_t* record, int width, int height,
                                            dl_weights weights, int* imageClass);
// *difference = output 0 - output 1.
int ml_rn_inference_typical_palm_616(int32_t* record, int width, int height, dl_weights weights,
                                     int32_t* difference);
// The same, and the two softmax percentages.
int ml_rn_inference_typical_palm_general(int32_t* record, int width, int height, dl_weights weights,
                                         int32_t percentages[2], int32_t* difference);

// On packed planes: one (general1C, ZU617) or two (general2C) of 108 x 20, or
// 132 x 32 for ZU617.
int ml_rn_inference_typical_palm_general1C(const int32_t* plane, int width, int height,
                                           dl_weights weights, int32_t percentages[2],
                                           int32_t* difference);
int ml_rn_inference_typical_palm_general2C(const int32_t* planes, int width, int height,
                                           dl_weights weights, int32_t percentages[2],
                                           int32_t* difference);
int ml_rn_inference_typical_palm_ZU617(const int32_t* plane, int width, int height,
                                       dl_weights weights, int32_t percentages[2],
                                       int32_t* difference);

// The class; -1 also when no output is above 0.
int ml_image_type_six_classes_616(const int32_t* plane, int width, int height, dl_weights weights);
// 1 when output 0 - output 1 >= 0, else 0.
int ml_palm_touch_616(const int32_t* plane, int width, int height, dl_weights weights);
// 1 when percentage 1 < threshold, else 0.
int ml_palm_touch_general(const int32_t* plane, int width, int height, dl_weights weights,
                          int32_t percentages[2], int32_t threshold);
int ml_palm_touch_general2C(const int32_t* planes, int width, int height, dl_weights weights,
                            int32_t percentages[2], int32_t threshold);
int ml_palm_touch_general1C(const int32_t* plane, int width, int height, dl_weights weights,
                            int32_t percentages[2], int32_t threshold);
int ml_palm_touch_ZU617(const int32_t* plane, int width, int height, dl_weights weights,
                        int32_t percentages[2], int32_t threshold);

#endif
