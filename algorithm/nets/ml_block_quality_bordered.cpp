/*
 * Runs block quality networks whose planes carry a zero border, all inside one workspace supplied
 * by the caller. Each network refuses other block sizes, clears the workspace, then convolves,
 * pools and flattens before its fully connected layers. One network reports a class and the others
 * four percentages, written only when the chain's status is not negative. Regions are reused once
 * their values have been consumed, so the order of steps matters.
 */
#include <algorithm>

#include "algorithm/nets/DeepLearningLib.h"
#include "algorithm/nets/ml_decide.h"
#include "algorithm/nets/ml_model.h"
#include "algorithm/nets/ml_softmax.h"
#include "algorithm/platform/g3_result.h"

namespace {

// A 16 x 16 plane plus one border cell on each side; four of them take 4 * 324 = 1296 values.
constexpr int kBordered16 = 18 * 18;
constexpr int kBordered8 = 10 * 10;

// The workspace starts zeroed, so every bordered plane in it has its border.
void clear(int32_t* workspace, long long count) {
    std::fill(workspace, workspace + count, 0);
}

// Four logits from 512 flattened values, and their percentages.
void fourPercentages(ml_layer_chain& chain, const int32_t* flat, int32_t percentages[4]) {
    int32_t logits[4];
    chain.run([&](dl_weights w) { return dl_rn_full_connect(flat, 512, logits, w, 4); });
    // Without this check the softmax could read logits that no layer has written.
    if (chain.status() >= 0) {
        ml_softmax_percent(logits, 4, percentages);
    }
}

}  // namespace

// Convolution into [0, 4624), pooling into [4624, 5920), the flat vector back
// at 0; two heads on it.
int ml_vgg_inference_qty_32(const int32_t* block, int width, int height, int32_t* workspace,
                            dl_weights weights, int* blockClass) {
    // The layout below is fixed for this size; a refusal leaves the workspace untouched.
    if (width != 32 || height != 32) {
        return G3_ERR_ARGUMENT;
    }
    clear(workspace, kBlockQuality32Workspace);
    int32_t* pooled = workspace + 4 * 34 * 34;
    int32_t a[2];
    int32_t b[3];
    ml_layer_chain chain(weights);
    chain.run([&](dl_weights w) {
        return dl_rn_layer_convolution_typical_32x32(block, workspace, w, 1, 4);
    });
    chain.run([&](dl_weights w) {
        dl_max_pool_typical(workspace, 32, 32, 4, pooled);
        // Overwrites the convolution output, which pooling has already consumed. The 4 * 16 * 16 =
        // 1024 values end well before `pooled` at 4624, so source and target stay apart.
        flatten_typical(pooled, 16, 16, workspace, 4);
        return dl_rn_full_connect(workspace, 1024, a, w, 2);
    });
    // Reads the same 1024 values as the first head, with the weights that follow that head's, so
    // the flat vector must survive until here.
    chain.run([&](dl_weights w) { return dl_rn_full_connect(workspace, 1024, b, w, 3); });
    // The first head decides between class 0 and the rest, and a tie goes to the rest. For a = {5,
    // 5} and b = {1, 7, 2} the class is 1 + 1 = 2.
    if (chain.status() >= 0) {
        *blockClass = a[1] < a[0] ? 0 : 1 + ml_three_class(b);
    }
    return chain.status();
}

// 1 -> 4 at [0, 1296), pooled to [1296, 1696), 4 -> 8 at [1696, 2496), flat at
// [2496, 3008).
int ml_vgg_inference_qty_DU528_VA616_16(const int32_t* block, int width, int height,
                                        int32_t* workspace, dl_weights weights,
                                        int32_t percentages[4]) {
    if (width != 16 || height != 16) {
        return G3_ERR_ARGUMENT;
    }
    clear(workspace, kBlockQualityVA616Workspace);
    int32_t* pooled = workspace + 4 * kBordered16;
    int32_t* second = pooled + 4 * kBordered8;
    int32_t* flat = second + 8 * kBordered8;
    ml_layer_chain chain(weights);
    chain.run([&](dl_weights w) {
        return dl_rn_layer_convolution_typical_16x16(block, workspace, w, 1, 4);
    });
    chain.run([&](dl_weights w) {
        // Pooling writes inner cells only; the border around `pooled` is zero thanks to the
        // clearing above.
        dl_max_pool_typical(workspace, 16, 16, 4, pooled);
        return dl_rn_layer_convolution_typical_8x8(pooled, second, w, 4, 8);
    });
    // Flattening is not part of a chain step, so it needs its own check.
    if (chain.status() >= 0) {
        flatten_typical(second, 8, 8, flat, 8);
    }
    fourPercentages(chain, flat, percentages);
    return chain.status();
}

// Same network as the function above, so the workspace must have that one's size.
int ml_vgg_inference_qty_VA616_16(const int32_t* block, int width, int height, int32_t* workspace,
                                  dl_weights weights, int32_t percentages[4]) {
    return ml_vgg_inference_qty_DU528_VA616_16(block, width, height, workspace, weights,
                                               percentages);
}

// 1 -> 8 at [0, 2592), pooled to [2592, 3392), flat back at 0.
int ml_vgg_inference_qty_DU528_16(const int32_t* block, int width, int height, int32_t* workspace,
                                  dl_weights weights, int32_t percentages[4]) {
    if (width != 16 || height != 16) {
        return G3_ERR_ARGUMENT;
    }
    clear(workspace, kBlockQualityDU528Workspace);
    int32_t* pooled = workspace + 8 * kBordered16;
    ml_layer_chain chain(weights);
    chain.run([&](dl_weights w) {
        return dl_rn_layer_convolution_typical_16x16(block, workspace, w, 1, 8);
    });
    if (chain.status() >= 0) {
        dl_max_pool_typical(workspace, 16, 16, 8, pooled);
        // 8 * 8 * 8 = 512 values, the length fourPercentages expects, and they stop short of
        // `pooled` at 2592.
        flatten_typical(pooled, 8, 8, workspace, 8);
    }
    fourPercentages(chain, workspace, percentages);
    return chain.status();
}
