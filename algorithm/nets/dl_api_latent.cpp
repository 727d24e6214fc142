/*
 * Prepares records and map samples for several small networks and returns their output as a score,
 * class or percentage. The public functions do not call one another and keep no state. Networks
 * report a refusal as a negative return value, separate from the result; MLlatent_predict turns it
 * into 0, and the others hand it on.
 */
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>

#include "algorithm/nets/dl_api_ext.h"
#include "algorithm/nets/ml_latent.h"
#include "algorithm/nets/ml_match_predictors.h"
#include "algorithm/nets/ml_model.h"
#include "algorithm/platform/KernelSysLib.h"
#include "algorithm/platform/g3_result.h"

namespace {

constexpr int kDiagonalSide = 200;
constexpr int kDiagonalValues = 4 * kDiagonalSide;
constexpr int kWindow = 100;
constexpr int kLeastSide = 2 * kWindow;

// ((v - o) x 256) / d toward zero, kept inside 32 bits.
int32_t scaled(uint16_t v, int32_t o, int32_t d) {
    // The 64-bit step matters because the difference times 256 can pass 32 bits. With o = 200 and
    // d = 300, v = 1000 gives 204800 / 300 = 682 and v = 100 gives -25600 / 300 = -85.
    const int64_t q = (int64_t{v} - o) * 256 / d;
    return static_cast<int32_t>(std::clamp<int64_t>(q, INT32_MIN, INT32_MAX));
}

}  // namespace

int MLlatent_predict(int a, int b, int c, int d, int e, int f, dl_weights weights) {
    const int values[6] = {a, b, c, d, e, f};
    int32_t inputs[6];
    for (int k = 0; k < 6; ++k) {
        // Shifting as unsigned keeps negative values well defined: -3 becomes -768. Values outside
        // -2^23..2^23 - 1 wrap.
        inputs[k] = static_cast<int32_t>(static_cast<uint32_t>(values[k]) << 8);
    }
    int32_t out = 0;
    return ml_fc4(inputs, weights, &out) < 0 ? 0 : out;
}

int MLlatent_predict_G5_pair(const int32_t record[12], dl_weights weights) {
    if (record == nullptr) {
        return G3_ERR_ARGUMENT;
    }
    int32_t copy[12];
    std::memcpy(copy, record, sizeof copy);
    int result = 0;
    const int used = ml_fc6_latent_12(copy, weights, &result);
    return used < 0 ? used : result;
}

// Elements k, 200 + k, 400 + k and 600 + k: the main and anti-diagonal of P,
// then of Q.
int MLlatent_predict_G5_diagonal_pixels(const uint16_t* P, const uint16_t* Q, int width, int height,
                                        dl_weights parameters) {
    // The count is tested before entry 1 is read, and that divisor before scaled uses it.
    if (P == nullptr || Q == nullptr || width != kDiagonalSide || height != kDiagonalSide ||
        parameters.count < 2 || dl_weight(parameters, 1) == 0) {
        return G3_ERR_ARGUMENT;
    }
    const int32_t o = dl_weight(parameters, 0);
    const int32_t d = dl_weight(parameters, 1);
    int32_t samples[kDiagonalValues];
    for (int k = 0; k < kDiagonalSide; ++k) {
        // For k = 3 these are 603 and 796. width can also serve as the stride of samples, since it
        // has been checked to be 200.
        const int main = k * width + k;
        const int anti = k * width + (width - 1 - k);
        samples[k] = scaled(P[main], o, d);
        samples[width + k] = scaled(P[anti], o, d);
        samples[2 * width + k] = scaled(Q[main], o, d);
        samples[3 * width + k] = scaled(Q[anti], o, d);
    }
    int32_t out = 0;
    const int used = ml_cnn_latent_2x400(samples, dl_weights_after(parameters, 2), &out);
    if (used < 0) {
        return used;
    }
    // The cast drops the fraction toward zero: out = -1000 gives -3.9, then -3, and a score of
    // 124.
    const int score = static_cast<int>(static_cast<float>(out) / 256.0f) + 127;
    return std::clamp(score, 0, 255);
}

int MLbds_compatibility(const uint16_t* A, const uint16_t* B, int s, int h, int divisor,
                        dl_weights weights) {
    if (A == nullptr || B == nullptr || s < kLeastSide || h < kLeastSide || divisor == 0) {
        return G3_ERR_ARGUMENT;
    }
    const size_t planeValues = static_cast<size_t>(s / 2) * static_cast<size_t>(h / 2);
    int32_t* planes = static_cast<int32_t*>(KSCAlloc(2 * planeValues, sizeof(int32_t)));
    if (planes == nullptr) {
        return G3_ERR_NO_MEMORY;
    }
    // With s = h = 200 this is 10000 + 50, row 50 and column 50, so the window spans 50..149 both
    // ways.
    const size_t start = static_cast<size_t>(s) * static_cast<size_t>(h) / 4 + s / 4;
    const uint16_t* maps[2] = {A, B};
    for (size_t m = 0; m < 2; ++m) {
        for (int r = 0; r < kWindow; ++r) {
            const uint16_t* row = maps[m] + start + static_cast<size_t>(r) * s;
            // Output rows are s / 2 apart, matching the width given to the network; for sides
            // above 201 the loop fills only the top left 100 x 100 of each plane.
            int32_t* out = planes + m * planeValues + static_cast<size_t>(r) * (s / 2);
            for (int c = 0; c < kWindow; ++c) {
                // With a divisor of 2, a value of 1000 gives 1016 >> 3 = 127, then 63.
                out[c] = ((row[c] + 16) >> 3) / divisor;
            }
        }
    }
    int32_t score = 0;
    const int used = ml_vgg6_linear(planes, s / 2, h / 2, weights, &score);
    KSFree(planes);
    return used < 0 ? used : score;
}

int MLqty_predict_ZE713_32(const int32_t* plane, int width, int height, int32_t* workspace,
                           dl_weights weights) {
    int blockClass = 0;
    const int used = ml_vgg_inference_qty_32(plane, width, height, workspace, weights, &blockClass);
    return used < 0 ? used : blockClass;
}

int MLqty_predict_DU528_VA616_16(const int32_t* plane, int width, int height, int32_t* workspace,
                                 dl_weights weights, int32_t probabilities[4]) {
    const int used = ml_vgg_inference_qty_DU528_VA616_16(plane, width, height, workspace, weights,
                                                         probabilities);
    // Entry 3 is read only after the network has accepted the block.
    return used < 0 ? used : probabilities[3];
}
