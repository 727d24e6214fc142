/*
 * Classifies blocks with small integer networks. Two classifiers share a convolution trunk and
 * differ in their number of outputs, while the third hands a step table to ml_run_chain. Weights
 * are consumed front to back, so each stage starts where the previous one ended. A negative return
 * means failure, and the class is then not written.
 */
#include "algorithm/nets/DeepLearningLib.h"
#include "algorithm/nets/ml_decide.h"
#include "algorithm/nets/ml_model.h"
#include "algorithm/platform/g3_result.h"

namespace {

// The four 3 x 3 layers and two poolings the square classifiers share on a
// 16 x 16 block, without padding: 1 -> 2 (14), 2 -> 2 (12), pool (6), 2 -> 4
// (4), 4 -> 4 (2), pool (1); four values for the fully connected layer.
int squareTrunk(const int32_t* block, dl_weights weights, int32_t features[4]) {
    int32_t first[2 * 14 * 14];
    int32_t second[2 * 12 * 12];
    int32_t pooled[2 * 6 * 6];
    int32_t third[4 * 4 * 4];
    int32_t fourth[4 * 2 * 2];
    ml_layer_chain chain(weights);
    chain.run([&](dl_weights w) { return dl_forward_propagations(block, 16, first, w, 1, 2); });
    chain.run([&](dl_weights w) { return dl_forward_propagations(first, 14, second, w, 2, 2); });
    chain.run([&](dl_weights w) {
        // Pooling overwrites `second` while pairing columns, which is fine because nothing reads
        // it afterwards. It shares a step with the layer that needs its result.
        dl_max_pools(second, 12, pooled, 2);
        return dl_forward_propagations(pooled, 6, third, w, 2, 4);
    });
    chain.run([&](dl_weights w) { return dl_forward_propagations(third, 4, fourth, w, 4, 4); });
    // No layer follows this pooling, so it stands outside the chain and checks the status itself.
    if (chain.status() >= 0) {
        dl_max_pools(fourth, 2, features, 4);
    }
    return chain.status();
}

// The trunk, then `outputs` values from the four features: input-major weights
// and their biases right after them.
int squareClassifier(const int32_t* block, dl_weights weights, int32_t* result, int outputs) {
    int32_t features[4];
    const int trunk = squareTrunk(block, weights, features);
    if (trunk < 0) {
        return trunk;
    }
    // A non-negative trunk result is the number of weights used, hence the head's offset. For 3
    // outputs the biases start 4 * 3 = 12 values further on.
    const dl_weights head = dl_weights_after(weights, static_cast<size_t>(trunk));
    const int used = dl_full_connect(features, 4, result, head, outputs,
                                     dl_weights_after(head, 4 * static_cast<size_t>(outputs)));
    // The biases came through a view of their own, so they are added to the total here.
    return used < 0 ? used : trunk + used + outputs;
}

}  // namespace

int ml_vgg_inference_qty_16(const int32_t* block, int width, int height, dl_weights weights,
                            int* blockClass) {
    int32_t out[3];
    const int used =
        ml_run_chain(kBlockQualitySteps, block, ml_shape{1, width, height}, weights, out, 3);
    if (used >= 0) {
        *blockClass = ml_three_class(out);
    }
    return used;
}

int ml_vgg_inference_qty(const int32_t* block, int32_t result[3], dl_weights weights) {
    return squareClassifier(block, weights, result, 3);
}

int mlvgg_inference(const int32_t* block, int32_t result[2], dl_weights weights, int* finger) {
    const int used = squareClassifier(block, weights, result, 2);
    // Equal outputs give 0.
    if (used >= 0) {
        *finger = result[0] > result[1] ? 1 : 0;
    }
    return used;
}
