/*
 * Gives each match predictor its own entry point while sharing one implementation. An entry point
 * picks a constant member, which pairs a step list with the input shape it was built for, and
 * hands it on with the caller's planes, sizes and weights; the status and the score come back
 * unchanged from ml_score_member. Three entry points also take a channel count and one takes its
 * shape from the call. The static assertions pin the weight counts, so a changed step list or
 * shape stops the build instead of misreading a table.
 */
#include <cstddef>

#include "algorithm/nets/ml_match_predictors.h"
#include "algorithm/nets/ml_match_runner.h"

// Weight values of each member, by its shape.
static_assert(kPredictDU528_50x10.weights() == 7382, "DU528 50 x 10");
// Same count as 50 x 10, because halving twice and rounding down takes both 9 and 10 to 2 and 50
// to 12: 1206 + 32 (8 x 12 x 2 + 1) = 7382.
static_assert(kPredictDU528_450.weights() == 7382, "DU528 50 x 9");
static_assert(kPredictDU528_50x9p.weights() == 16682, "DU528 50 x 9, eight channels");
// Here the halvings end at 14 x 2, giving 1206 + 32 (8 x 28 + 1) = 8406.
static_assert(kPredictDU528_56x8.weights() == 8406, "DU528 56 x 8");
static_assert(kPredictDU528_50p.weights() == 38102, "DU528 50 x 50");
static_assert(kPredictET523_55x10.weights() == 7894, "ET523 55 x 10");
// The 36 is the share of one input plane, nine taps for each of four outputs. With three planes
// the count would be 7274 + 108 = 7382.
static_assert(kPredictET523_48x11.with_channels(1).weights() == 7274 + 36, "ET523 48 x 11");
static_assert(kPredictVA616.with_channels(1).weights() == 6762 + 36, "VA616");
static_assert(kPredictZU617.with_channels(1).weights() == 6250 + 36, "ZU617");
static_assert(kPredictET525_score.weights() == 10454, "ET525 score");
// Sides 17, 18 and 19 all halve to 4, so this and the next two members have tables of equal
// length, and a count alone cannot tell them apart.
static_assert(kPredictET525_17x17.weights() == 5334, "ET525 17 x 17");
static_assert(kPredictET521_19x19.weights() == 5334, "ET521 19 x 19");
static_assert(kPredictET522_18p.weights() == 5334, "ET522 18 x 18");
static_assert(kPredictZE713_51p.weights() == 38102, "ZE713 51 x 51");
// 36 values below the 51 x 51 member, the share of one input plane.
static_assert(kPredictZE713_learning.weights() == 38066, "ZE713 learning");
static_assert(kPredictZE713_46p.weights() == 32214, "ZE713 46 x 46");
static_assert(kPredictZE713_36p.weights() == 21974, "ZE713 36 x 36");
// One pixel less than 36 costs a whole step after two halvings, 8 x 8 instead of 9 x 9: 32 x 8 x
// 17 = 4352 values fewer.
static_assert(kPredictZE713_35p.weights() == 17622, "ZE713 35 x 35");
// One plane's 36 values more than the G6 member of the same size.
static_assert(kPredictZE713_31p_QTY.weights() == 13818, "ZE713 31 x 31 quality");
static_assert(kPredictG6_31p.weights() == 13782, "G6 31 x 31");
static_assert(kPredictG6_31p_dist128.weights() == 14618, "G6 31 x 31, eight channels");
static_assert(kPredictZE713.weights() == 19494, "ZE713 48 x 48");
static_assert(kPredictRA516_int16.weights() == 117742, "RA516");
// The full layer has 32 outputs, each with 8 x 10 x 3 taps and a bias, where 10 and 3 are a
// quarter of 40 and 12. The 1206 does not depend on the size, and the total is 8918.
static_assert(ml_vgg6_weights(40, 12) == 1206 + 32 * (8 * 10 * 3 + 1), "vgg6");

namespace {

// Passes both the member's own shape and the caller's width and height, so ml_score_member sees
// the two side by side. The member is taken by reference and may be a temporary, since it is
// needed just for the duration of the call.
int scoreOf(const ml_predictor& member, const int32_t* planes, int width, int height,
            dl_weights weights, int32_t* score) {
    return ml_score_member(member.chain.steps, member.input, planes, width, height, weights, score);
}

}  // namespace

int ml_inference_predict_DU528_50x10(const int32_t* planes, int width, int height,
                                     dl_weights weights, int32_t* score) {
    return scoreOf(kPredictDU528_50x10, planes, width, height, weights, score);
}

int ml_inference_predict_DU528_450(const int32_t* planes, int width, int height, dl_weights weights,
                                   int32_t* score) {
    return scoreOf(kPredictDU528_450, planes, width, height, weights, score);
}

// Second name for the 50 x 9 predictor; it forwards to the function above, so both use the same
// member and the same table.
int ml_vgg_predict_DU528_450(const int32_t* planes, int width, int height, dl_weights weights,
                             int32_t* score) {
    return ml_inference_predict_DU528_450(planes, width, height, weights, score);
}

// Same input size as the 450 predictor but a larger network, 16682 weights against 7382, so the
// two tables cannot be swapped.
int ml_vgg_predict_DU528_50x9p(const int32_t* planes, int width, int height, dl_weights weights,
                               int32_t* score) {
    return scoreOf(kPredictDU528_50x9p, planes, width, height, weights, score);
}

int ml_vgg_predict_DU528_56x8(const int32_t* planes, int width, int height, dl_weights weights,
                              int32_t* score) {
    return scoreOf(kPredictDU528_56x8, planes, width, height, weights, score);
}

int ml_vgg_predict_DU528_50p(const int32_t* planes, int width, int height, dl_weights weights,
                             int32_t* score) {
    return scoreOf(kPredictDU528_50p, planes, width, height, weights, score);
}

int ml_inference_predict_ET523_55x10(const int32_t* planes, int width, int height,
                                     dl_weights weights, int32_t* score) {
    return scoreOf(kPredictET523_55x10, planes, width, height, weights, score);
}

int ml_vgg_predict_ET525_score(const int32_t* planes, int width, int height, dl_weights weights,
                               int32_t* score) {
    return scoreOf(kPredictET525_score, planes, width, height, weights, score);
}

// Needs 5334 weights, as do the 19 x 19 and 18 x 18 predictors below; the caller has to pair each
// table with its own function.
int ml_vgg_predict_ET525_17x17(const int32_t* planes, int width, int height, dl_weights weights,
                               int32_t* score) {
    return scoreOf(kPredictET525_17x17, planes, width, height, weights, score);
}

int ml_inference_predict_ET521_19x19(const int32_t* planes, int width, int height,
                                     dl_weights weights, int32_t* score) {
    return scoreOf(kPredictET521_19x19, planes, width, height, weights, score);
}

int ml_vgg_predict_ET522_18p(const int32_t* planes, int width, int height, dl_weights weights,
                             int32_t* score) {
    return scoreOf(kPredictET522_18p, planes, width, height, weights, score);
}

int ml_vgg_predict_ZE713_51p(const int32_t* planes, int width, int height, dl_weights weights,
                             int32_t* score) {
    return scoreOf(kPredictZE713_51p, planes, width, height, weights, score);
}

// Takes 38066 weights, not the 38102 of the 51 x 51 predictor above.
int ml_vgg_predict_ZE713_learning(const int32_t* planes, int width, int height, dl_weights weights,
                                  int32_t* score) {
    return scoreOf(kPredictZE713_learning, planes, width, height, weights, score);
}

int ml_vgg_predict_ZE713_46p(const int32_t* planes, int width, int height, dl_weights weights,
                             int32_t* score) {
    return scoreOf(kPredictZE713_46p, planes, width, height, weights, score);
}

int ml_vgg_predict_ZE713_36p(const int32_t* planes, int width, int height, dl_weights weights,
                             int32_t* score) {
    return scoreOf(kPredictZE713_36p, planes, width, height, weights, score);
}

int ml_vgg_predict_ZE713_35p(const int32_t* planes, int width, int height, dl_weights weights,
                             int32_t* score) {
    return scoreOf(kPredictZE713_35p, planes, width, height, weights, score);
}

// Takes 13818 weights; the G6 predictor for 31 x 31 below takes 13782, so a table for that one is
// too short here.
int ml_vgg_predict_ZE713_31p_QTY(const int32_t* planes, int width, int height, dl_weights weights,
                                 int32_t* score) {
    return scoreOf(kPredictZE713_31p_QTY, planes, width, height, weights, score);
}

int ml_vgg_predict_G6_31p(const int32_t* planes, int width, int height, dl_weights weights,
                          int32_t* score) {
    return scoreOf(kPredictG6_31p, planes, width, height, weights, score);
}

// The larger of the two G6 networks, with 14618 weights against 13782.
int ml_vgg_predict_G6_31p_dist128(const int32_t* planes, int width, int height, dl_weights weights,
                                  int32_t* score) {
    return scoreOf(kPredictG6_31p_dist128, planes, width, height, weights, score);
}

int ml_vgg_predict_ZE713(const int32_t* planes, int width, int height, dl_weights weights,
                         int32_t* score) {
    return scoreOf(kPredictZE713, planes, width, height, weights, score);
}

// The largest table of the family, 117742 values. Despite the name, the planes arrive as 32-bit
// values like those of the other predictors.
int ml_inference_predict_RA516_int16(const int32_t* planes, int width, int height,
                                     dl_weights weights, int32_t* score) {
    return scoreOf(kPredictRA516_int16, planes, width, height, weights, score);
}

// Built for any size: its own size is the one it is given.
int ml_vgg6(const int32_t* planes, int width, int height, dl_weights weights, int32_t* score) {
    // The member is built on the spot with three planes of the caller's size, so its shape always
    // agrees with the arguments, and the weight count follows the size: a table made for 40 x 12
    // fits other sizes just when their quartered sides have the same product.
    return scoreOf(ml_predictor{kVggSmall, {3, width, height}}, planes, width, height, weights,
                   score);
}

// The channel count replaces the one in the constant member, which itself stays unchanged, and it
// must match both the planes and the table: one channel takes 7310 weights, two take 7346.
int ml_inference_predict_ET523_48x11(const int32_t* planes, int width, int height, int channels,
                                     dl_weights weights, int32_t* score) {
    return scoreOf(kPredictET523_48x11.with_channels(channels), planes, width, height, weights,
                   score);
}

// Works like the 48 x 11 predictor on a smaller table: 6798 weights for one channel and 36 more
// for each further one.
int ml_inference_predict_VA616(const int32_t* planes, int width, int height, int channels,
                               dl_weights weights, int32_t* score) {
    return scoreOf(kPredictVA616.with_channels(channels), planes, width, height, weights, score);
}

// Needs 6286 weights for one channel and 6322 for two.
int ml_inference_predict_ZU617(const int32_t* planes, int width, int height, int channels,
                               dl_weights weights, int32_t* score) {
    return scoreOf(kPredictZU617.with_channels(channels), planes, width, height, weights, score);
}
