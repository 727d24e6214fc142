/*
 * Defines small classifiers and regressors as lists of steps and runs them all through
 * ml_run_chain. The step lists are constants, and the static assertions tie each one to the weight
 * count of its table at the sizes used. The wrappers prepare the input or turn the raw outputs
 * into a decision, and a negative result from the chain is passed on with the decision outputs
 * unwritten.
 */
#include <cstdint>

#include "algorithm/nets/ml_model.h"
#include "algorithm/nets/ml_softmax.h"

namespace {

// The 32 x 32 block reaches the 8 x 8 planes of the second layer through a
// pooling after the first.
constexpr ml_step kFingerBlockSteps[] = {
    ml_conv(4, 2),        ml_pool(),      ml_conv(8, 2), ml_conv_residual(8), ml_conv(16, 2),
    ml_conv_residual(16), ml_conv(32, 2), ml_full(128),  ml_relu(),           ml_full(2)};
// The sides shrink 32, 16, 8, 4, 2, 1, so the first full layer reads 32 values.
constexpr ml_shape kFingerBlockInput{1, 32, 32};
static_assert(ml_chain_weights(kFingerBlockSteps, kFingerBlockInput) == 13530, "finger block");

constexpr ml_step kWaterSteps[] = {ml_conv(4, 2), ml_conv(8, 2), ml_flatten(),
                                   ml_full(16),   ml_relu(),     ml_full(2)};
// Two strides of 2 turn 108 x 20 into 27 x 5, so the count is 76 + 296 + 16 (8 x 135 + 1) + 2 x 17
// = 17702.
static_assert(ml_chain_weights(kWaterSteps, ml_shape{2, 108, 20}) == 17702, "water");
static_assert(ml_chain_weights(kWaterSteps, ml_shape{2, 132, 32}) == 34214, "water, 617");

constexpr ml_step kCoverageOneStageSteps[] = {ml_conv(4), ml_pool(), ml_flatten(), ml_full(1)};
constexpr ml_step kCoverageTwoStageSteps[] = {ml_conv(4), ml_pool(),    ml_conv(8),
                                              ml_pool(),  ml_flatten(), ml_full(1)};
static_assert(ml_chain_weights(kCoverageOneStageSteps, ml_shape{1, 56, 46}) == 2617, "VDM");
static_assert(ml_chain_weights(kCoverageTwoStageSteps, ml_shape{1, 116, 20}) == 1497, "VDM 116");
// Pooling rounds down: 25 becomes 12, then 6. The last layer thus has 8 x 30 x 6 inputs and a
// bias, 1441 values.
static_assert(ml_chain_weights(kCoverageTwoStageSteps, ml_shape{1, 120, 25}) == 1777, "VDM 528");

int water(const int32_t* planes, int width, int height, dl_weights weights, int32_t percentages[2],
          int* waterClass) {
    int32_t out[2];
    const int used = ml_run_chain(kWaterSteps, planes, ml_shape{2, width, height}, weights, out, 2);
    if (used < 0) {
        return used;
    }
    ml_softmax_percent(out, 2, percentages);
    // The class stays -1 when both outputs are -65535 or less. The strict comparison below gives a
    // tie to class 0.
    int best = -1;
    int32_t level = -65535;
    for (int k = 0; k < 2; ++k) {
        if (out[k] > level) {
            level = out[k];
            best = k;
        }
    }
    *waterClass = best;
    return used;
}

}  // namespace

int ml_rn_is_finger_block(int32_t* block, int32_t bias, dl_weights weights, int* finger) {
    for (int i = 0; i < 32 * 32; ++i) {
        // Maps 0 to 255 onto -255 to 255 (0 to -255, 128 to 1). The caller's block is changed even
        // if the network then refuses, so it must be refilled before another call.
        block[i] = static_cast<int32_t>(2 * static_cast<uint32_t>(block[i]) - 255u);
    }
    int32_t out[2];
    const int used = ml_run_chain(kFingerBlockSteps, block, kFingerBlockInput, weights, out, 2);
    // The sum is taken in 64 bits so that a large bias cannot overflow. Outputs 100 and 90 give 0
    // with bias 0 and 1 with bias 11.
    if (used >= 0) {
        *finger = int64_t{out[0]} < int64_t{out[1]} + bias ? 1 : 0;
    }
    return used;
}

int ml_inference_water_detect(const int32_t* planes, int width, int height, dl_weights weights,
                              int32_t percentages[2], int* waterClass) {
    return water(planes, width, height, weights, percentages, waterClass);
}

// Same steps as the other water network; the sizes passed in decide how many weights are needed.
int ml_inference_water_detect_617(const int32_t* planes, int width, int height, dl_weights weights,
                                  int32_t percentages[2], int* waterClass) {
    return water(planes, width, height, weights, percentages, waterClass);
}

int ml_predict_VDM(const int32_t* plane, int width, int height, dl_weights weights,
                   int32_t* output) {
    return ml_run_chain(kCoverageOneStageSteps, plane, ml_shape{1, width, height}, weights, output,
                        1);
}

// Differs from ml_predict_VDM by a second convolution and pooling, so their tables are not
// interchangeable.
int ml_vgg_predict_528_VDM_crop_116(const int32_t* plane, int width, int height, dl_weights weights,
                                    int32_t* output) {
    return ml_run_chain(kCoverageTwoStageSteps, plane, ml_shape{1, width, height}, weights, output,
                        1);
}

int ml_inference_predict_VDM_DU528(const int32_t* plane, int width, int height, dl_weights weights,
                                   int32_t* output) {
    return ml_run_chain(kCoverageTwoStageSteps, plane, ml_shape{1, width, height}, weights, output,
                        1);
}
