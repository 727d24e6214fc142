#include <algorithm>
#include <cstddef>

#include "algorithm/nets/DeepLearningLib.h"
#include "algorithm/nets/ml_model.h"
#include "algorithm/platform/g3_result.h"

namespace {

// Offsets of the nine taps from the window centre in planes `row` values wide.
struct Taps3x3 {
    int32_t offsets[9];
    explicit Taps3x3(int32_t row)
        : offsets{-row - 1, -row, -row + 1, -1, 0, 1, row - 1, row, row + 1} {}
};

void zero(int32_t* values, ptrdiff_t count) {
    std::fill(values, values + count, 0);
}

}  // namespace

// Region A holds the compact outputs (layers 1, 3, 5), region B the bordered
// ones (layers 2, 4); the bordered input lies inside region B, read by layer 1
// before region B is first written.
int ml_vgg_generate_edge_7to3(int32_t* plane, int width, int rows, dl_weights weights,
                              int32_t* workspace) {
    if (rows != 7 || width < 5) {
        return G3_ERR_ARGUMENT;
    }
    if (weights.count < static_cast<size_t>(kEdge7to3Weights)) {
        return G3_ERR_LENGTH;
    }
    const ptrdiff_t W = width;
    int32_t* regionA = workspace;
    int32_t* regionB = workspace + 60 * W - 120;
    int32_t* input = regionB + 48 * W - 192;
    zero(input, (W + 2) * (rows + 2));
    dl_create_multiple_padding(plane, input, 1, width, rows, 1);

    const Taps3x3 wide(width + 2);
    const Taps3x3 strip(width);
    const Taps3x3 narrow(width - 2);
    ml_layer_chain chain(weights);
    chain.run([&](dl_weights w) {
        return dl_rn_layer_convolution_same_padding(input, regionA, w, 1, 4, width + 2, rows + 2,
                                                    wide.offsets);
    });
    chain.run([&](dl_weights w) {
        zero(regionB, 8 * W * rows);
        return dl_rn_layer_convolution_valid_padding(regionA, regionB, w, 4, 8, width, rows,
                                                     strip.offsets, 1);
    });
    chain.run([&](dl_weights w) {
        zero(regionA, 12 * (W - 2) * 5);
        return dl_rn_layer_convolution_same_padding(regionB, regionA, w, 8, 12, width, rows,
                                                    strip.offsets);
    });
    chain.run([&](dl_weights w) {
        zero(regionB, 16 * (W - 2) * 5);
        return dl_rn_layer_convolution_valid_padding(regionA, regionB, w, 12, 16, width - 2, 5,
                                                     narrow.offsets, 1);
    });
    chain.run([&](dl_weights w) {
        zero(regionA, (W - 4) * 3);
        return dl_rn_layer_convolution_same_padding(regionB, regionA, w, 16, 1, width - 2, 5,
                                                    narrow.offsets);
    });
    if (chain.status() < 0) {
        return chain.status();
    }
    for (int r = 0; r < 3; ++r) {
        const int32_t* predicted = regionA + r * (W - 4);
        int32_t* row = plane + (rows + r) * W + 2;
        for (ptrdiff_t c = 0; c < W - 4; ++c) {
            row[c] = std::min(predicted[c], 255);
        }
    }
    return chain.status();
}
