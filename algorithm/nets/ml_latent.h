#ifndef ALGORITHM_NETS_ML_LATENT_H
#define ALGORITHM_NETS_ML_LATENT_H

// Networks over short vectors of numbers: fully connected chains (every hidden
// layer followed by a ReLU) and a one-dimensional network over two rows of 400
// samples. Results and refusals as in ml_model.h; each takes its work area from
// the algorithm's allocator.

#include <cstdint>

#include "algorithm/nets/dl_weights.h"
#include "algorithm/nets/ml_sequence.h"

inline constexpr ml_step kFc4Steps[] = {ml_full(128), ml_relu(), ml_full(128), ml_relu(),
                                        ml_full(128), ml_relu(), ml_full(1)};
inline constexpr ml_step kFc3Latent12Steps[] = {ml_full(32), ml_relu(), ml_full(16), ml_relu(),
                                                ml_full(1)};
inline constexpr ml_step kFc6Latent12Steps[] = {ml_full(128), ml_relu(),    ml_full(128),
                                                ml_relu(),    ml_full(128), ml_relu(),
                                                ml_full(64),  ml_relu(),    ml_full(1)};
constexpr long long kFc4Weights = ml_chain_weights(kFc4Steps, ml_shape{1, 6, 1});
constexpr long long kFc3Latent12Weights = ml_chain_weights(kFc3Latent12Steps, ml_shape{1, 8, 1});
constexpr long long kFc6Latent12Weights = ml_chain_weights(kFc6Latent12Steps, ml_shape{1, 8, 1});
static_assert(kFc4Weights == 34049, "six-input regressor");
static_assert(kFc3Latent12Weights == 833, "three-layer record classifier");
static_assert(kFc6Latent12Weights == 42497, "five-layer record classifier");

// Two stages of filters over 20 windows of 40 samples, then 160 -> 64 -> 32 -> 2.
constexpr long long kCnnLatent2x400Weights = 13050;

// round(256 / (1 + e^(-k / 256))), k = 0 .. 1599, at most 255: 128 to 255.
constexpr int kSigmoid2e8Entries = 1600;
extern const int32_t sigmoid_2e8[kSigmoid2e8Entries];

// The single output of 6 -> 128 -> 128 -> 128 -> 1, unclamped.
int ml_fc4(const int32_t inputs[6], dl_weights weights, int32_t* output);

// On a record of twelve fields r0 .. r11 the networks read eight values, each
// times 256: r4, r7, r9, r11, r3 - r4, r6 - r7, r8 - r9, r10 - r11.
// *result = 1 when the output is above 0, else 0.
int ml_fc3_latent_12(const int32_t record[12], dl_weights weights, int* result);
// *result = 0 to 255: sigmoid_2e8 of the output, mirrored (255 - entry) for a
// negative one; 255 from 1,600 on, 0 below -1,599.
int ml_fc6_latent_12(const int32_t record[12], dl_weights weights, int* result);

// Two rows of 400 samples, row after row: *result = output 1 - output 0.
int ml_cnn_latent_2x400(const int32_t samples[800], dl_weights weights, int32_t* result);

#endif
