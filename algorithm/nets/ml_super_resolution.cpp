/*
 * Maps one plane of values to another of the same size through three convolutions, each reading
 * what the one before wrote. An ml_layer_chain hands each layer the weights after those already
 * consumed, and its status becomes the return value.
 */
#include <climits>
#include <cstddef>

#include "algorithm/nets/DeepLearningLib.h"
#include "algorithm/nets/ml_generators.h"
#include "algorithm/platform/KernelSysLib.h"
#include "algorithm/platform/g3_result.h"

// Three 5 x 5 layers, stride 1, border 2: 1 -> 4 and 4 -> 8 into work areas of
// 4 W H and 8 W H values, 8 -> 1 into the output.
int ml_predict_SuperResolution(const int32_t* input, int32_t* output, int width, int height,
                               dl_weights weights) {
    // Keeps 8 x width x height, the size of the larger work area, within int: 16384 x 16384 is the
    // first square refused.
    if (width < 1 || height < 1 || static_cast<long long>(width) * height > INT_MAX / 8) {
        return G3_ERR_ARGUMENT;
    }
    if (weights.count < static_cast<size_t>(kSuperResolutionWeights)) {
        return G3_ERR_LENGTH;
    }
    const size_t cells = static_cast<size_t>(width) * static_cast<size_t>(height);
    int32_t* first = static_cast<int32_t*>(KSCAlloc(4 * cells, sizeof(int32_t)));
    int32_t* second = static_cast<int32_t*>(KSCAlloc(8 * cells, sizeof(int32_t)));
    ml_layer_chain chain(weights);
    // A failed allocation enters the chain as its first layer, so the convolutions below are
    // skipped and never see a null work area, and the releases stay on one path.
    if (first == nullptr || second == nullptr) {
        chain.run([](dl_weights) { return G3_ERR_NO_MEMORY; });
    }
    chain.run([&](dl_weights w) {
        return dl_rn_forward_propagations_kernal_5(input, width, height, first, w, 1, 4, 1);
    });
    chain.run([&](dl_weights w) {
        return dl_rn_forward_propagations_kernal_5(first, width, height, second, w, 4, 8, 1);
    });
    chain.run([&](dl_weights w) {
        return dl_rn_forward_propagations_kernal_5(second, width, height, output, w, 8, 1, 1);
    });
    KSFree(first);
    KSFree(second);
    return chain.status();
}

int ml_generate_WettoNormal(const int32_t* input, int32_t* output, int width, int height,
                            dl_weights weights) {
    return ml_predict_SuperResolution(input, output, width, height, weights);
}
