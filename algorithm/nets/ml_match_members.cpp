// The match predictors that do not fit the shared chain table: their own layer
// chains, 8-bit and 16-bit weights, and the linear vgg6 head.

#include <algorithm>
#include <cstddef>
#include <iterator>

#include "algorithm/nets/DeepLearningLib.h"
#include "algorithm/nets/ml_decide.h"
#include "algorithm/nets/ml_match_predictors.h"
#include "algorithm/nets/ml_match_runner.h"
#include "algorithm/platform/KernelSysLib.h"
#include "algorithm/platform/g3_result.h"

// A 3 x 3 convolution takes 9 x inputs x outputs + outputs values, a full layer inputs x outputs +
// outputs. Here that is 112 + 296, then 25 x 4 x 8 = 800 flattened values into 16 (12,816), then
// 34: 13,258 in all. Changing a step or input size breaks the build here instead of misreading a
// weight table.
static_assert(ml_chain_weights(kPredictDU528_50x9Steps, kPredictDU528_50x9Input) == 13258,
              "DU528 50 x 9, one block");
static_assert(ml_chain_weights(kPredictET522_14pSteps, kPredictET522_14pInput) == 26578,
              "ET522 14 x 14");
// Without a pooling the full 27 x 6 x 6 = 972 values reach the hidden layer, which holds 15,568 of
// the weights.
static_assert(ml_chain_weights(kPredictDU528Steps27x6, kPredictDU528Input27x6) == 15956,
              "DU528 27 x 6");
static_assert(ml_chain_weights(kPredictRA516EmbeddedSteps, kPredictRA516EmbeddedInput) == 798,
              "RA516 embedded");
// Four poolings take 56 to 28, 14, 7 and 3, so 3 x 3 x 32 = 288 values feed the two outputs.
static_assert(ml_chain_weights(kPredictRA516_int16_2Steps, kPredictRA516_int16_2Input) == 6722,
              "RA516 56 x 56");
static_assert(ml_chain_weights(kPredictET702Steps, kPredictET702Input) == 115813, "ET702");
// The bracket is the flattened size, 36 x 20 pooled twice to 9 x 5 with 8 channels; 1921 covers
// the convolutions, the last layer and the hidden layer's 8 offsets.
static_assert(ml_vgg6_linear_weights(36, 20) == 1921 + 8 * (8 * 9 * 5), "vgg6 linear");

namespace {

// Per-output-channel scales of the four convolutions of the 8-bit RA516 member.
const float kRA516Int8Scales[4][16] = {
    {0.003088f, 0.002689f, 0.004187f, 0.004569f},
    {0.012983f, 0.02419f, 0.005614f, 0.012554f, 0.005781f, 0.010312f, 0.009627f, 0.011959f},
    {0.003868f, 0.00274f, 0.003168f, 0.002399f, 0.002119f, 0.002595f, 0.001711f, 0.001745f,
     0.003066f, 0.0027f, 0.00173f, 0.00245f},
    {0.002441f, 0.004333f, 0.001221f, 0.004078f, 0.001606f, 0.003646f, 0.001263f, 0.001397f,
     0.001347f, 0.001491f, 0.001061f, 0.001527f, 0.001007f, 0.001702f, 0.001771f, 0.001574f},
};

}  // namespace

int ml_vgg_predict_DU528_50x9(const int32_t* planes, int width, int height, dl_weights weights,
                              int32_t* score) {
    // The first pooling makes 25 x 4, so widths 50 and 51 and heights 8 and 9 are accepted.
    return ml_score_member(kPredictDU528_50x9Steps, kPredictDU528_50x9Input, planes, width, height,
                           weights, score);
}

int ml_vgg_predict_ET522_14p(const int32_t* planes, int width, int height, dl_weights weights,
                             int32_t* score) {
    return ml_score_member(kPredictET522_14pSteps, kPredictET522_14pInput, planes, width, height,
                           weights, score);
}

int ml_vgg_predict_DU528(const int32_t* planes, int width, int height, dl_weights weights,
                         int32_t* score) {
    // This chain has no pooling, so only exactly 27 x 6 passes the size check.
    return ml_score_member(kPredictDU528Steps27x6, kPredictDU528Input27x6, planes, width, height,
                           weights, score);
}

int ml_vgg_predict_RA516_Embedded(const int32_t* planes, int width, int height, dl_weights weights,
                                  int32_t* score) {
    return ml_score_member(kPredictRA516EmbeddedSteps, kPredictRA516EmbeddedInput, planes, width,
                           height, weights, score);
}

int ml_inference_predict_RA516_int16_2(const int32_t* planes, int width, int height,
                                       dl_weights weights, int32_t* score) {
    // The score is output 0 minus output 1, the reverse of ml_score_member, so the chain is run
    // directly and subtracted here.
    int32_t out[2];
    const int used =
        ml_run_member(kPredictRA516_int16_2Steps, std::size(kPredictRA516_int16_2Steps),
                      kPredictRA516_int16_2Input, planes, width, height, weights, out, 2);
    if (used >= 0) {
        *score = ml_difference(out[0], out[1]);
    }
    return used;
}

// Its two halves live in the algorithm's work area rather than on the stack.
int ml_vgg_predict_ET702(const int32_t* planes, int width, int height, dl_weights weights,
                         int32_t* score) {
    // The single output is the score itself, so it goes straight to *score with no difference
    // taken.
    return ml_run_member(kPredictET702Steps, std::size(kPredictET702Steps), kPredictET702Input,
                         planes, width, height, weights, score, 1);
}

int ml_vgg6_linear(const int32_t* planes, int width, int height, dl_weights weights,
                   int32_t* score) {
    int32_t out = 0;
    // The given size is passed as its own nominal size, so the size check cannot refuse it; the
    // weight table must be the one built for that width and height.
    const int used =
        ml_run_member(kVgg6LinearSteps, std::size(kVgg6LinearSteps), ml_shape{2, width, height},
                      planes, width, height, weights, &out, 1);
    if (used >= 0) {
        *score = std::clamp(out, 0, 768);
    }
    return used;
}

// The first layer reads the 16-bit planes; the rest of the chain runs on its
// output.
int ml_inference_predict_VA616_neon_s16(const int16_t* planes, int width, int height, int channels,
                                        dl_weights weights, int32_t* score) {
    // The steps pointer below points into this local copy, so the copy has to live until the last
    // layer has run.
    const ml_predictor member = kPredictVA616.with_channels(channels);
    const ml_step* steps = member.chain.steps;
    if (channels < 1 || !ml_member_fits(steps, 10, member.input, width, height)) {
        return G3_ERR_ARGUMENT;
    }
    // The count is taken at the nominal 45 x 8 but holds for the accepted sizes too, since they
    // pool alike. Five channels need 6,942 values.
    if (weights.count < static_cast<size_t>(member.weights())) {
        return G3_ERR_LENGTH;
    }
    // Room for the first layer's four output planes at full size; widening before the
    // multiplication keeps the product out of int.
    int32_t* first = static_cast<int32_t*>(
        KSCAlloc(4 * static_cast<size_t>(width) * static_cast<size_t>(height), sizeof(int32_t)));
    if (first == nullptr) {
        return G3_ERR_NO_MEMORY;
    }
    int32_t out[2];
    ml_layer_chain chain(weights);
    chain.run([&](dl_weights w) {
        return dl_rn_forward_propagations_stride1_s16(planes, width, height, first, w, channels, 4);
    });
    // Skips the first convolution, already done, and runs the other nine steps on its 4 channels.
    chain.run([&](dl_weights w) {
        return ml_run_chain(steps + 1, 9, first, ml_shape{4, width, height}, w, out, 2);
    });
    // Freed before the status is looked at, so a failed layer releases the buffer as well.
    KSFree(first);
    if (chain.status() >= 0) {
        *score = ml_difference(out[1], out[0]);
    }
    return chain.status();
}

namespace {

// Negative values to 0, the others down by 2^11.
void positiveShift(int32_t* v, int count) {
    for (int i = 0; i < count; ++i) {
        // For example 5000 becomes 2, and 2047 becomes 0.
        v[i] = v[i] < 0 ? 0 : v[i] >> 11;
    }
}

}  // namespace

// The layers alternate between two halves of 8 W H values each.
int ml_inference_predict_RA516_int8(const int32_t* planes, int width, int height,
                                    dl_weights weights, int32_t* score) {
    // Only the shape and weight count are borrowed from the 16-bit member; the layers below are
    // written out by hand and must stay in step with its chain.
    const ml_predictor& member = kPredictRA516_int16;
    if (!ml_member_fits(member.chain.steps, 10, member.input, width, height)) {
        return G3_ERR_ARGUMENT;
    }
    if (weights.count < static_cast<size_t>(member.weights())) {
        return G3_ERR_LENGTH;
    }
    // The largest content is the second convolution's 8 full-size channels. After the pooling, 16
    // channels of a quarter of the area need only half as much.
    const size_t half = 8 * static_cast<size_t>(width) * static_cast<size_t>(height);
    int32_t* a = static_cast<int32_t*>(KSCAlloc(2 * half, sizeof(int32_t)));
    if (a == nullptr) {
        return G3_ERR_NO_MEMORY;
    }
    int32_t* b = a + half;
    // Integer division drops an odd last column or row, so 65 x 57 gives the same 32 x 28 as 64 x
    // 56.
    const int w2 = width / 2;
    const int h2 = height / 2;
    // 64 x 56 gives 16 x 16 x 14 = 3584, the input count of the hidden layer.
    const int flat = 16 * (w2 / 2) * (h2 / 2);
    int32_t out[2];
    ml_layer_chain chain(weights);
    chain.run([&](dl_weights w) {
        return dl_rn_forward_propagations_uint8(planes, width, height, a, w, 1, 4, 1,
                                                kRA516Int8Scales[0]);
    });
    chain.run([&](dl_weights w) {
        return dl_rn_forward_propagations_uint8(a, width, height, b, w, 4, 8, 1,
                                                kRA516Int8Scales[1]);
    });
    // The pooling uses no weights, so it shares the step of the convolution that reads its result;
    // b can then be overwritten.
    chain.run([&](dl_weights w) {
        _dl_max_pools_flexible(b, width, height, a, 8, 0);
        return dl_rn_forward_propagations_uint8(a, w2, h2, b, w, 8, 12, 1, kRA516Int8Scales[2]);
    });
    chain.run([&](dl_weights w) {
        return dl_rn_forward_propagations_uint8(b, w2, h2, a, w, 12, 16, 1, kRA516Int8Scales[3]);
    });
    // Pools a into b, reorders b into a, then writes the 32 hidden values to b, where they are
    // rectified and scaled down in place before the output layer reads them.
    chain.run([&](dl_weights w) {
        _dl_max_pools_flexible(a, w2, h2, b, 16, 0);
        flatten(b, w2 / 2, h2 / 2, a, 16);
        const int used = dl_rn_full_connect_int8(a, flat, b, w, 32);
        positiveShift(b, 32);
        return used;
    });
    chain.run([&](dl_weights w) { return dl_rn_full_connect_int8(b, 32, out, w, 2); });
    // b points into the same block, so this one call releases both halves.
    KSFree(a);
    if (chain.status() >= 0) {
        *score = ml_difference(out[1], out[0]);
    }
    return chain.status();
}
