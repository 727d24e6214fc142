/*
 * Runs three boundary networks that extend an image strip downwards, one from five rows to one and
 * two from eleven rows to five. Each checks its sizes and weight count before touching memory,
 * then runs its layers through a chain that supplies the weights in order and keeps the status.
 * Layer outputs bounce between two workspace regions, so a layer's input stays valid just until
 * the next layer writes. The clamped rows are stored when the status is not negative.
 */
#include <cstddef>

#include "algorithm/nets/DeepLearningLib.h"
#include "algorithm/nets/ml_generators.h"
#include "algorithm/nets/ml_strip.h"
#include "algorithm/platform/g3_result.h"

namespace {

constexpr int kElevenRows = 11;

// Returns 0 when the call may go on, so callers can test the result either as negative or as
// nonzero.
int refusal(int width, int minimum, dl_weights weights, long long values) {
    if (width < minimum) {
        return G3_ERR_ARGUMENT;
    }
    return weights.count < static_cast<size_t>(values) ? G3_ERR_LENGTH : 0;
}

// Width 7 is the least that survives three losses of two columns: 7, 5, 3, 1. The rows shrink
// alongside, 11, 9, 7, 5.
int elevenRowRefusal(int width, int rows, dl_weights weights, long long values) {
    return rows != kElevenRows ? G3_ERR_ARGUMENT : refusal(width, 7, weights, values);
}

// Copies the eleven input rows inside a one-value zero border at `input` and
// runs the first layer over them (1 -> 4, compact) into `out`.
void firstElevenRowLayer(ml_layer_chain& chain, const int32_t* plane, int width, int32_t* input,
                         int32_t* out) {
    ml_zero(input, (static_cast<ptrdiff_t>(width) + 2) * (kElevenRows + 2));
    dl_create_multiple_padding(plane, input, 1, width, kElevenRows, 1);
    // The tap offsets must follow the bordered row length, not the plane's, or the upper and lower
    // taps would hit the wrong columns.
    const ml_taps3x3 wide(width + 2);
    chain.run([&](dl_weights w) {
        return dl_rn_layer_convolution_same_padding(input, out, w, 1, 4, width + 2, kElevenRows + 2,
                                                    wide.offsets);
    });
}

}  // namespace

// Layer 1 at the start of the workspace, layer 2 from 160 width on; layer 3
// writes straight into row 5 of the plane.
int ml_vgg_generate_edge(int32_t* plane, int width, int, dl_weights weights, int32_t* workspace) {
    // Two layers without padding take four columns, so width 5 still yields one prediction.
    const int refused = refusal(width, 5, weights, kEdgeWeights);
    if (refused < 0) {
        return refused;
    }
    const ptrdiff_t W = width;
    ml_zero(workspace, 320 * W);
    int32_t* first = workspace;
    // Layer 1 fills 16 x 5 W = 80 W values and layer 2 fills 32 x 3 (W - 2) = 96 W - 192, so each
    // fits in its 160 W half.
    int32_t* second = workspace + 160 * W;
    // Column 2 puts each of the width - 4 outputs under the centre of the input columns it was
    // computed from.
    int32_t* row5 = plane + 5 * W + 2;
    const ml_taps3x3 strip(width);
    const ml_taps3x3 narrow(width - 2);
    ml_layer_chain chain(weights);
    chain.run([&](dl_weights w) {
        return dl_rn_forward_propagations(plane, width, 5, first, w, 1, 16, 1);
    });
    chain.run([&](dl_weights w) {
        return dl_rn_layer_convolution_valid_padding(first, second, w, 16, 32, width, 5,
                                                     strip.offsets, 0);
    });
    chain.run([&](dl_weights w) {
        return dl_rn_layer_convolution_valid_padding(second, row5, w, 32, 1, width - 2, 3,
                                                     narrow.offsets, 0);
    });
    if (chain.status() >= 0) {
        // Source and destination are the same values: layer 3 left unclamped sums in the plane,
        // and this pass brings them into 0 to 255 in place.
        ml_store_rows(row5, width - 4, 1, row5, width, 0, 0);
    }
    return chain.status();
}

// Region A (352 width) takes the compact outputs, region B (144 width - 288)
// the bordered ones, the bordered input follows region B.
int ml_vgg_generate_edge_11to5(int32_t* plane, int width, int rows, dl_weights weights,
                               int32_t* workspace) {
    if (const int refused = elevenRowRefusal(width, rows, weights, kEdge11to5Weights)) {
        return refused;
    }
    const ptrdiff_t W = width;
    int32_t* regionA = workspace;
    int32_t* regionB = workspace + 352 * W;
    // The 13 rows of W + 2 values end at 509 W - 262, the size ml_edge_11to5_workspace gives.
    int32_t* input = regionB + 144 * W - 288;
    ml_layer_chain chain(weights);
    firstElevenRowLayer(chain, plane, width, input, regionA);
    // One offset set for each pair, as the planes lose two columns from pair to pair.
    const ml_taps3x3 taps[] = {ml_taps3x3(width), ml_taps3x3(width - 2), ml_taps3x3(width - 4)};
    // Three pairs: a valid layer into zeroed bordered planes, then a compact one.
    const int channels[] = {4, 8, 12, 16, 12, 8, 1};
    for (int pair = 0; pair < 3; ++pair) {
        const int in = channels[2 * pair];
        const int mid = channels[2 * pair + 1];
        const int out = channels[2 * pair + 2];
        // Pair 1, for example, reads 12 planes of (W - 2) x 9, makes 16 bordered ones of the same
        // size, then 12 compact ones of (W - 4) x 7.
        const int planeWidth = width - 2 * pair;
        const int planeRows = kElevenRows - 2 * pair;
        chain.run([&](dl_weights w) {
            // Clears what the pair before left here; the valid layer does not write the border,
            // and the next layer reads it as zero. Pair 1 needs the most, 16 x 9 (W - 2) = 144 W -
            // 288, which is the size of region B.
            ml_zero(regionB, mid * static_cast<ptrdiff_t>(planeWidth) * planeRows);
            return dl_rn_layer_convolution_valid_padding(regionA, regionB, w, in, mid, planeWidth,
                                                         planeRows, taps[pair].offsets, 1);
        });
        chain.run([&](dl_weights w) {
            // Safe to clear here because the layer above has already consumed region A.
            ml_zero(regionA, out * static_cast<ptrdiff_t>(planeWidth - 2) * (planeRows - 2));
            return dl_rn_layer_convolution_same_padding(regionB, regionA, w, mid, out, planeWidth,
                                                        planeRows, taps[pair].offsets);
        });
    }
    if (chain.status() >= 0) {
        // Rows 11 to 15, columns 3 to width - 4.
        ml_store_rows(regionA, width - 6, 5, plane, width, kElevenRows, 3);
    }
    return chain.status();
}

// Region A (132 width), region B (144 width - 288), then the bordered input.
// Layers 2 and 3 are valid with compact outputs, layer 4 valid inside zeroed
// bordered planes, layer 5 convolves those.
int ml_vgg_generate_edge_11to5_v1(int32_t* plane, int width, int rows, dl_weights weights,
                                  int32_t* workspace) {
    if (const int refused = elevenRowRefusal(width, rows, weights, kEdge11to5V1Weights)) {
        return refused;
    }
    const ptrdiff_t W = width;
    int32_t* regionA = workspace;
    // Region A holds at most layer 3's 12 x 7 (W - 4) = 84 W - 336 values or layer 1's 44 W, both
    // below 132 W.
    int32_t* regionB = workspace + 132 * W;
    int32_t* input = regionB + 144 * W - 288;
    ml_layer_chain chain(weights);
    firstElevenRowLayer(chain, plane, width, input, regionA);
    const ml_taps3x3 strip(width);
    const ml_taps3x3 narrow(width - 2);
    const ml_taps3x3 narrower(width - 4);
    // The last argument 0 asks for packed output, (W - 2) x 9 a plane, so no border has to be
    // cleared and layer 3 takes its offsets from width - 2.
    chain.run([&](dl_weights w) {
        return dl_rn_layer_convolution_valid_padding(regionA, regionB, w, 4, 8, width, 11,
                                                     strip.offsets, 0);
    });
    chain.run([&](dl_weights w) {
        return dl_rn_layer_convolution_valid_padding(regionB, regionA, w, 8, 12, width - 2, 9,
                                                     narrow.offsets, 0);
    });
    chain.run([&](dl_weights w) {
        // This layer keeps a border, unlike the two before it, and region B still holds layer 2's
        // values, so the planes are zeroed first.
        ml_zero(regionB, 16 * (W - 4) * 7);
        return dl_rn_layer_convolution_valid_padding(regionA, regionB, w, 12, 16, width - 4, 7,
                                                     narrower.offsets, 1);
    });
    chain.run([&](dl_weights w) {
        return dl_rn_layer_convolution_same_padding(regionB, regionA, w, 16, 1, width - 4, 7,
                                                    narrower.offsets);
    });
    if (chain.status() >= 0) {
        ml_store_rows(regionA, width - 6, 5, plane, width, kElevenRows, 3);
    }
    return chain.status();
}
