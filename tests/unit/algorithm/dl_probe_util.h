#ifndef TESTS_UNIT_ALGORITHM_DL_PROBE_UTIL_H
#define TESTS_UNIT_ALGORITHM_DL_PROBE_UTIL_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "algorithm/nets/ml_sequence.h"
#include "tests/unit/algorithm/ml_test_util.h"

// A pass-through table for a chain of layers: it carries one input value to one
// output, so a front end's plane can be read back from the network's result.
// The first layer reads input channel (or, fully connected, input value)
// `source` and adds `shift`; every convolution after it passes channel 0 on by
// its centre tap (residual layers add nothing of their own), every fully
// connected layer passes value 0 on at weight 1, the last to output `output`,
// whose layer has `biases` as its biases. Strides and poolings thus lead the
// value at position (0, 0) of the input, or the largest of the few positions a
// pooling gathers there, to the output.
// The six-class network of the palm and image-type front ends.
constexpr ml_step kSixClassSteps[] = {
    ml_conv(4, 2),  ml_conv(8, 2), ml_conv_residual(8), ml_conv(16, 2), ml_conv_residual(16),
    ml_conv(32, 2), ml_flatten(),  ml_full(128),        ml_relu(),      ml_full(6)};

struct Probe {
    int source = 0;
    int32_t shift = 0;
    int output = 0;
    std::vector<int32_t> biases;
};

inline std::vector<int32_t> probeTable(const ml_step* steps, size_t count, ml_shape in,
                                       const Probe& p) {
    std::vector<int32_t> table(static_cast<size_t>(ml_chain_weights(steps, count, in)), 0);
    size_t lastFull = 0;
    for (size_t k = 0; k < count; ++k) {
        lastFull = steps[k].op == ml_op::full ? k : lastFull;
    }
    size_t at = 0;
    for (size_t k = 0; k < count; ++k) {
        const ml_step s = steps[k];
        const int from = k == 0 ? p.source : 0;
        if (s.op == ml_op::conv) {
            table[tapAt(at, in.channels, 0, from, kCentre)] = kOne;
        }
        if (s.op == ml_op::full) {
            const size_t I = static_cast<size_t>(ml_values(in));
            const int to = k == lastFull ? p.output : 0;
            table[at + static_cast<size_t>(to) * I + from] = kOne;
            for (size_t b = 0; k == lastFull && b < p.biases.size(); ++b) {
                table[at + s.outputs * I + b] = biasOf(p.biases[b]);
            }
        }
        if (k == 0 && s.op == ml_op::conv) {
            table[convBiasAt(at, in.channels, s.outputs, 0)] = biasOf(p.shift);
        }
        if (k == 0 && s.op == ml_op::full) {
            table[at + s.outputs * static_cast<size_t>(ml_values(in))] = biasOf(p.shift);
        }
        at += static_cast<size_t>(ml_step_weights(s, in));
        in = ml_step_output(s, in);
    }
    return table;
}

template <size_t N>
std::vector<int32_t> probeTable(const ml_step (&steps)[N], ml_shape in, const Probe& p) {
    return probeTable(steps, N, in, p);
}

#endif
