#ifndef ALGORITHM_NETS_ML_MATCH_PREDICTORS_H
#define ALGORITHM_NETS_ML_MATCH_PREDICTORS_H

// The family of two-class match predictors: one member per sensor model and
// patch geometry, each scoring a stack of aligned input planes (width x height
// values each, one plane after the other, only read). Results and refusals as
// in ml_model.h; the score goes to *score and is the second output minus the
// first (32-bit difference) unless a member says otherwise.
//
// Most members share one shape: two 3 x 3 convolutions, a pooling, two more, a
// pooling, the flattened values (position-major) to a hidden layer, ReLU, two
// outputs. Their later layers are built for one input size, so a member takes
// only inputs whose first pooling gives the sizes its own gives (its size, or
// one column or row more or fewer that pools the same), and members without a
// pooling only their own size; ml_vgg6 and ml_vgg6_linear take any size from
// 4 x 4 on.

#include <cstddef>
#include <cstdint>

#include "algorithm/nets/dl_weights.h"
#include "algorithm/nets/ml_sequence.h"
#include "algorithm/weights/ml_weight_tables.h"

// The common sequence with its channel counts.
struct ml_vgg_chain {
    ml_step steps[10];
};

constexpr ml_vgg_chain ml_vgg_predictor(int c1, int c2, int c3, int c4, int hidden,
                                        bool roundUp = false) {
    const ml_step pool = roundUp ? ml_pool_up() : ml_pool();
    return ml_vgg_chain{{ml_conv(c1), ml_conv(c2), pool, ml_conv(c3), ml_conv(c4), pool,
                         ml_flatten(), ml_full(hidden), ml_relu(), ml_full(2)}};
}

// A member of the common shape and the input it is built for.
struct ml_predictor {
    ml_vgg_chain chain;
    ml_shape input;
    constexpr long long weights() const { return ml_chain_weights(chain.steps, input); }
    constexpr ml_predictor with_channels(int channels) const {
        return ml_predictor{chain, ml_shape{channels, input.width, input.height}};
    }
};

inline constexpr ml_vgg_chain kVggSmall = ml_vgg_predictor(4, 4, 8, 8, 32);

inline constexpr ml_predictor kPredictDU528_50x10{kVggSmall, {3, 50, 10}};
inline constexpr ml_predictor kPredictDU528_450{kVggSmall, {3, 50, 9}};
static_assert(kPredictDU528_50x10.weights() == VGG_WEIGHT_DU528_PREDICT_values &&
                  kPredictDU528_450.weights() == VGG_WEIGHT_DU528_PREDICT_values,
              "one table fits both members");
inline constexpr ml_predictor kPredictDU528_50x9p{ml_vgg_predictor(8, 8, 16, 16, 32), {3, 50, 9}};
inline constexpr ml_predictor kPredictDU528_56x8{kVggSmall, {3, 56, 8}};
inline constexpr ml_predictor kPredictDU528_50p{kVggSmall, {3, 50, 50}};
inline constexpr ml_predictor kPredictET523_55x10{kVggSmall, {3, 55, 10}};
inline constexpr ml_predictor kPredictET523_48x11{kVggSmall, {5, 48, 11}};
inline constexpr ml_predictor kPredictVA616{kVggSmall, {5, 45, 8}};
inline constexpr ml_predictor kPredictZU617{kVggSmall, {5, 42, 9}};
inline constexpr ml_predictor kPredictET525_score{kVggSmall, {3, 50, 13}};
inline constexpr ml_predictor kPredictET525_17x17{kVggSmall, {3, 17, 17}};
inline constexpr ml_predictor kPredictET521_19x19{kVggSmall, {3, 19, 19}};
inline constexpr ml_predictor kPredictET522_18p{kVggSmall, {3, 18, 18}};
inline constexpr ml_predictor kPredictZE713_51p{kVggSmall, {3, 51, 51}};
inline constexpr ml_predictor kPredictZE713_learning{kVggSmall, {2, 51, 51}};
inline constexpr ml_predictor kPredictZE713_46p{kVggSmall, {3, 46, 46}};
inline constexpr ml_predictor kPredictZE713_36p{kVggSmall, {3, 36, 36}};
inline constexpr ml_predictor kPredictZE713_35p{kVggSmall, {3, 35, 35}};
inline constexpr ml_predictor kPredictZE713_31p_QTY{kVggSmall, {4, 31, 31}};
inline constexpr ml_predictor kPredictG6_31p{kVggSmall, {3, 31, 31}};
inline constexpr ml_predictor kPredictG6_31p_dist128{ml_vgg_predictor(8, 8, 8, 8, 32), {3, 31, 31}};
inline constexpr ml_predictor kPredictZE713{ml_vgg_predictor(2, 4, 8, 8, 16, true), {3, 48, 48}};
inline constexpr ml_predictor kPredictRA516_int16{ml_vgg_predictor(4, 8, 12, 16, 32), {1, 64, 56}};

// Members that leave the common sequence.
inline constexpr ml_step kPredictDU528_50x9Steps[] = {
    ml_conv(4), ml_conv(8), ml_pool(), ml_flatten(), ml_full(16), ml_relu(), ml_full(2)};
inline constexpr ml_step kPredictET522_14pSteps[] = {
    ml_conv(8), ml_conv(16), ml_pool(), ml_flatten(), ml_full(32), ml_relu(), ml_full(2)};
inline constexpr ml_step kPredictDU528Steps27x6[] = {
    ml_conv(2), ml_conv(4), ml_conv(6), ml_flatten(), ml_full(16), ml_relu(), ml_full(2)};
inline constexpr ml_step kPredictRA516EmbeddedSteps[] = {
    ml_conv(2), ml_pool(), ml_conv(4), ml_pool(), ml_flatten(), ml_full(8), ml_relu(), ml_full(2)};
inline constexpr ml_step kPredictRA516_int16_2Steps[] = {
    ml_conv(4), ml_pool(),   ml_conv(8), ml_pool(),    ml_conv(16),
    ml_pool(),  ml_conv(32), ml_pool(),  ml_flatten(), ml_full(2)};
inline constexpr ml_step kPredictET702Steps[] = {
    ml_conv(8),   ml_conv(12),  ml_pool_up(), ml_conv(16), ml_conv(16),
    ml_pool_up(), ml_flatten(), ml_full(64),  ml_relu(),   ml_full(1)};
inline constexpr ml_step kVgg6LinearSteps[] = {ml_conv(8), ml_conv(8), ml_pool(),    ml_conv(8),
                                               ml_conv(8), ml_pool(),  ml_flatten(), ml_full(8),
                                               ml_relu(),  ml_full(1)};

constexpr ml_shape kPredictDU528_50x9Input{3, 50, 9};
constexpr ml_shape kPredictET522_14pInput{3, 14, 14};
constexpr ml_shape kPredictDU528Input27x6{3, 27, 6};
constexpr ml_shape kPredictRA516EmbeddedInput{3, 20, 16};
constexpr ml_shape kPredictRA516_int16_2Input{1, 56, 56};
constexpr ml_shape kPredictET702Input{2, 36, 48};

// Weight values of the two members of any size.
constexpr long long ml_vgg6_weights(int width, int height) {
    return ml_chain_weights(kVggSmall.steps, ml_shape{3, width, height});
}
constexpr long long ml_vgg6_linear_weights(int width, int height) {
    return ml_chain_weights(kVgg6LinearSteps, ml_shape{2, width, height});
}

int ml_inference_predict_DU528_50x10(const int32_t* planes, int width, int height,
                                     dl_weights weights, int32_t* score);
int ml_inference_predict_DU528_450(const int32_t* planes, int width, int height, dl_weights weights,
                                   int32_t* score);
int ml_vgg_predict_DU528_450(const int32_t* planes, int width, int height, dl_weights weights,
                             int32_t* score);
int ml_vgg_predict_DU528_50x9p(const int32_t* planes, int width, int height, dl_weights weights,
                               int32_t* score);
int ml_vgg_predict_DU528_56x8(const int32_t* planes, int width, int height, dl_weights weights,
                              int32_t* score);
int ml_vgg_predict_DU528_50p(const int32_t* planes, int width, int height, dl_weights weights,
                             int32_t* score);
int ml_inference_predict_ET523_55x10(const int32_t* planes, int width, int height,
                                     dl_weights weights, int32_t* score);
int ml_vgg_predict_ET525_score(const int32_t* planes, int width, int height, dl_weights weights,
                               int32_t* score);
int ml_vgg_predict_ET525_17x17(const int32_t* planes, int width, int height, dl_weights weights,
                               int32_t* score);
int ml_inference_predict_ET521_19x19(const int32_t* planes, int width, int height,
                                     dl_weights weights, int32_t* score);
int ml_vgg_predict_ET522_18p(const int32_t* planes, int width, int height, dl_weights weights,
                             int32_t* score);
int ml_vgg_predict_ZE713_51p(const int32_t* planes, int width, int height, dl_weights weights,
                             int32_t* score);
int ml_vgg_predict_ZE713_learning(const int32_t* planes, int width, int height, dl_weights weights,
                                  int32_t* score);
int ml_vgg_predict_ZE713_46p(const int32_t* planes, int width, int height, dl_weights weights,
                             int32_t* score);
int ml_vgg_predict_ZE713_36p(const int32_t* planes, int width, int height, dl_weights weights,
                             int32_t* score);
int ml_vgg_predict_ZE713_35p(const int32_t* planes, int width, int height, dl_weights weights,
                             int32_t* score);
int ml_vgg_predict_ZE713_31p_QTY(const int32_t* planes, int width, int height, dl_weights weights,
                                 int32_t* score);
int ml_vgg_predict_G6_31p(const int32_t* planes, int width, int height, dl_weights weights,
                          int32_t* score);
int ml_vgg_predict_G6_31p_dist128(const int32_t* planes, int width, int height, dl_weights weights,
                                  int32_t* score);
int ml_vgg_predict_ZE713(const int32_t* planes, int width, int height, dl_weights weights,
                         int32_t* score);
int ml_inference_predict_RA516_int16(const int32_t* planes, int width, int height,
                                     dl_weights weights, int32_t* score);
int ml_vgg6(const int32_t* planes, int width, int height, dl_weights weights, int32_t* score);

// `channels` input planes for the first layer (at least 1).
int ml_inference_predict_ET523_48x11(const int32_t* planes, int width, int height, int channels,
                                     dl_weights weights, int32_t* score);
int ml_inference_predict_VA616(const int32_t* planes, int width, int height, int channels,
                               dl_weights weights, int32_t* score);
int ml_inference_predict_VA616_neon_s16(const int16_t* planes, int width, int height, int channels,
                                        dl_weights weights, int32_t* score);
int ml_inference_predict_ZU617(const int32_t* planes, int width, int height, int channels,
                               dl_weights weights, int32_t* score);

int ml_vgg_predict_DU528_50x9(const int32_t* planes, int width, int height, dl_weights weights,
                              int32_t* score);
int ml_vgg_predict_ET522_14p(const int32_t* planes, int width, int height, dl_weights weights,
                             int32_t* score);
int ml_vgg_predict_DU528(const int32_t* planes, int width, int height, dl_weights weights,
                         int32_t* score);
int ml_vgg_predict_RA516_Embedded(const int32_t* planes, int width, int height, dl_weights weights,
                                  int32_t* score);
// Output 0 - output 1.
int ml_inference_predict_RA516_int16_2(const int32_t* planes, int width, int height,
                                       dl_weights weights, int32_t* score);
// The single output.
int ml_vgg_predict_ET702(const int32_t* planes, int width, int height, dl_weights weights,
                         int32_t* score);
// The single output clamped to 0 to 768.
int ml_vgg6_linear(const int32_t* planes, int width, int height, dl_weights weights,
                   int32_t* score);
// The layers of the 16-bit RA516 member with 8-bit kernels: per-channel float
// scales in the convolutions, unrounded sums in the fully connected layers.
int ml_inference_predict_RA516_int8(const int32_t* planes, int width, int height,
                                    dl_weights weights, int32_t* score);

#endif
