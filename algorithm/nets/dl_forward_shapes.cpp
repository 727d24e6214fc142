/*
 * Runs convolution layers whose window, border or ending differs from the plain 3 x 3 ReLU form.
 * Each layer function lays its output planes one after another and calls a one-channel function,
 * which chooses the tap count, start value, output rule and border and passes a window kernel to
 * paddedChannel. The kernels accumulate into the output, so the start value must be in place
 * before the first input and the output rule must wait until the last one is added. Layers return
 * the weights consumed or an error code.
 */
#include <cstddef>

#include "algorithm/nets/DeepLearningLib.h"
#include "algorithm/nets/dl_kernel.h"

using namespace dl_kernel;

int dl_rn_forward_propagations_kernal_5(const int32_t* in, int width, int height, int32_t* out,
                                        dl_weights weights, int I, int O, int stride) {
    // With 25 taps a window, 3 inputs and 2 outputs consume 2 x (25 x 3 + 1) = 152 weights.
    return stridedLayer(width, height, stride, weights, I, O, 25,
                        [&](ptrdiff_t at, int count, dl_weights taps, int32_t bias, int) {
                            return dl_rn_forward_propagation_kernal_5(in, width, height, out + at,
                                                                      count, taps, I, bias, stride);
                        });
}

int dl_rn_forward_propagation_kernal_5(const int32_t* in, int width, int height, int32_t* out,
                                       int count, dl_weights taps, int I, int32_t bias,
                                       int stride) {
    // A border of 2 suits a window five wide: 7 values become 11, and at stride 2 there are (11 -
    // 5) / 2 + 1 = 4 windows, the same as 7 / 2 rounded up. count must cover exactly the planes
    // the kernel fills, because the start value and the rounding reach only count values.
    return paddedChannel(in, width, height, out, count, taps, I, 25, biasStart(bias),
                         OutputRule::Relu, 2,
                         [&](const int32_t* plane, int W, int H, const int32_t* t) {
                             dl_rn_convolution_kernal_5(plane, W, H, out, t, stride);
                         });
}

int dl_rn_forward_propagations_dialtion_linear(const int32_t* in, int width, int height,
                                               int32_t* out, dl_weights weights, int I, int O,
                                               int stride) {
    return stridedLayer(width, height, stride, weights, I, O, 9,
                        [&](ptrdiff_t at, int count, dl_weights taps, int32_t bias, int) {
                            return dl_rn_forward_propagation_dialtion_linear(
                                in, width, height, out + at, count, taps, I, bias, stride);
                        });
}

int dl_rn_forward_propagation_dialtion_linear(const int32_t* in, int width, int height,
                                              int32_t* out, int count, dl_weights taps, int I,
                                              int32_t bias, int stride) {
    // The linear rule keeps negative results: a sum of -98304 ends as (-98304 + 32768) >> 16 = -1,
    // where ReLU would give 0. The taps number nine, but the border is 2 and not 1.
    return paddedChannel(in, width, height, out, count, taps, I, 9, biasStart(bias),
                         OutputRule::Linear, 2,
                         [&](const int32_t* plane, int W, int H, const int32_t* t) {
                             dl_rn_convolution_dilation(plane, W, H, out, t, stride);
                         });
}

int dl_rn_forward_propagations_one_dimension(const int32_t* in, int width, int height, int32_t* out,
                                             dl_weights weights, int I, int O, int stride,
                                             int direction) {
    return stridedLayer(width, height, stride, weights, I, O, 3,
                        [&](ptrdiff_t at, int count, dl_weights taps, int32_t bias, int) {
                            return dl_rn_forward_propagation_one_dimension(in, width, height,
                                                                           out + at, count, taps, I,
                                                                           bias, stride, direction);
                        });
}

int dl_rn_forward_propagation_one_dimension(const int32_t* in, int width, int height, int32_t* out,
                                            int count, dl_weights taps, int I, int32_t bias,
                                            int stride, int direction) {
    // The copy is bordered on all four sides for either direction, so both kernels receive a plane
    // of width + 2 by height + 2.
    return paddedChannel(in, width, height, out, count, taps, I, 3, biasStart(bias),
                         OutputRule::Relu, 1,
                         [&](const int32_t* plane, int W, int H, const int32_t* t) {
                             // A direction other than 1 selects the horizontal kernel; no value is
                             // refused.
                             if (direction == 1) {
                                 dl_rn_convolution_vertical(plane, W, H, out, t, stride);
                             } else {
                                 dl_rn_convolution_horizontal(plane, W, H, out, t, stride);
                             }
                         });
}

int dl_rn_forward_propagations_uint8(const int32_t* in, int width, int height, int32_t* out,
                                     dl_weights weights, int I, int O, int stride,
                                     const float* scales) {
    return stridedLayer(width, height, stride, weights, I, O, 9,
                        [&](ptrdiff_t at, int count, dl_weights taps, int32_t bias, int o) {
                            // scales must hold one entry per output. The weight check does not
                            // cover it.
                            return dl_rn_forward_propagation_uint8(in, width, height, out + at,
                                                                   count, taps, scales[o], I, bias,
                                                                   stride);
                        });
}

// Starts at the bias itself and ends with negatives cleared, unshifted.
int dl_rn_forward_propagation_uint8(const int32_t* in, int width, int height, int32_t* out,
                                    int count, dl_weights taps, float scale, int I, int32_t bias,
                                    int stride) {
    // The Positive rule drops no bits, so a shifted bias would come out 256 times too large. A
    // final sum of 300 stays 300 and -5 becomes 0; there is no upper clamp.
    return paddedChannel(in, width, height, out, count, taps, I, 9, bias, OutputRule::Positive, 1,
                         [&](const int32_t* plane, int W, int H, const int32_t* t) {
                             dl_rn_convolution_uint8(plane, W, H, out, t, stride, scale);
                         });
}

int dl_forward_propagations(const int32_t* in, int n, int32_t* out, dl_weights weights, int I,
                            int O) {
    if (n < 0) {
        return G3_ERR_ARGUMENT;
    }
    // Without a border each side loses two values: n = 5 gives 3 x 3 planes. Below n = 3 the
    // planes are empty and nothing is written, but the layer still returns its weight count.
    const int side = windowCount(n, 3, 1);
    const ptrdiff_t plane = area(side, side);
    return forEachOutput(weights, I, O, 9, [&](int o, dl_weights taps, int32_t bias) {
        return dl_forward_propagation(in, n, out + o * plane, taps, I, bias);
    });
}

// Square planes used as they are, no border.
int dl_forward_propagation(const int32_t* in, int n, int32_t* out, dl_weights taps, int I,
                           int32_t bias) {
    if (n < 0) {
        return G3_ERR_ARGUMENT;
    }
    // Computed as in the layer function, so that count equals the spacing between planes.
    const int side = windowCount(n, 3, 1);
    // With pad 0 the kernel reads the input in place. No copy is allocated, and out must not
    // overlap in.
    return paddedChannel(in, n, n, out, side * side, taps, I, 9, biasStart(bias), OutputRule::Relu,
                         0, [&](const int32_t* plane, int W, int, const int32_t* t) {
                             dl_convolution(plane, W, out, t);
                         });
}
