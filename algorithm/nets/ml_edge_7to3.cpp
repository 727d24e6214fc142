/*
 * Predicts three rows below a seven-row strip by passing it through five 3 x 3 layers whose
 * outputs alternate between two regions of the caller's workspace. The chain hands each layer its
 * weights and keeps the status, so the layers must run in table order. The plane is written once,
 * after the last layer has succeeded.
 */
#include <cstddef>

#include "algorithm/nets/DeepLearningLib.h"
#include "algorithm/nets/ml_model.h"
#include "algorithm/nets/ml_strip.h"
#include "algorithm/platform/g3_result.h"

// Region A holds the compact outputs (layers 1, 3, 5), region B the bordered
// ones (layers 2, 4); the bordered input lies inside region B, read by layer 1
// before region B is first written.
int ml_vgg_generate_edge_7to3(int32_t* plane, int width, int rows, dl_weights weights,
                              int32_t* workspace) {
    // The two valid layers each cost two columns and two rows: width 5 leaves one predicted
    // column, and seven rows leave three.
    if (rows != 7 || width < 5) {
        return G3_ERR_ARGUMENT;
    }
    if (weights.count < static_cast<size_t>(kEdge7to3Weights)) {
        return G3_ERR_LENGTH;
    }
    const ptrdiff_t W = width;
    int32_t* regionA = workspace;
    // Layer 3 sets the size of region A: 12 planes of (W - 2) x 5 take 60 W - 120 values, more
    // than the 28 W of layer 1 for every accepted width.
    int32_t* regionB = workspace + 60 * W - 120;
    int32_t* input = regionB + 48 * W - 192;
    ml_zero(input, (W + 2) * (rows + 2));
    dl_create_multiple_padding(plane, input, 1, width, rows, 1);

    const ml_taps3x3 wide(width + 2);
    const ml_taps3x3 strip(width);
    const ml_taps3x3 narrow(width - 2);
    ml_layer_chain chain(weights);
    chain.run([&](dl_weights w) {
        return dl_rn_layer_convolution_same_padding(input, regionA, w, 1, 4, width + 2, rows + 2,
                                                    wide.offsets);
    });
    chain.run([&](dl_weights w) {
        // The valid layer fills the inside of each plane, so the border that layer 3 reads must be
        // zeroed first.
        ml_zero(regionB, 8 * W * rows);
        return dl_rn_layer_convolution_valid_padding(regionA, regionB, w, 4, 8, width, rows,
                                                     strip.offsets, 1);
    });
    chain.run([&](dl_weights w) {
        ml_zero(regionA, 12 * (W - 2) * 5);
        return dl_rn_layer_convolution_same_padding(regionB, regionA, w, 8, 12, width, rows,
                                                    strip.offsets);
    });
    chain.run([&](dl_weights w) {
        ml_zero(regionB, 16 * (W - 2) * 5);
        return dl_rn_layer_convolution_valid_padding(regionA, regionB, w, 12, 16, width - 2, 5,
                                                     narrow.offsets, 1);
    });
    chain.run([&](dl_weights w) {
        ml_zero(regionA, (W - 4) * 3);
        return dl_rn_layer_convolution_same_padding(regionB, regionA, w, 16, 1, width - 2, 5,
                                                    narrow.offsets);
    });
    if (chain.status() < 0) {
        return chain.status();
    }
    // Rows 7 to 9, columns 2 to width - 3.
    ml_store_rows(regionA, width - 4, 3, plane, width, rows, 2);
    return chain.status();
}
