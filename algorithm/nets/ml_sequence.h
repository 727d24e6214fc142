#ifndef ALGORITHM_NETS_ML_SEQUENCE_H
#define ALGORITHM_NETS_ML_SEQUENCE_H

// Networks that are a plain chain of layers on packed planes: each layer reads
// what the one before wrote. The chain is a table of steps, so that the weight
// count of a network follows from its shapes at compile time and one runner
// serves every such network.

#include <cstddef>
#include <cstdint>

#include "algorithm/nets/dl_weights.h"

enum class ml_op : uint8_t {
    conv,           // 3 x 3, zero border of 1, `outputs` channels, `stride`
    conv_residual,  // the same, stride 1, and then its input added to its output
    pool,           // 2 x 2 maximum, step 2, size rounded down
    pool_up,        // the same, size rounded up (a lone last column or row pooled alone)
    flatten,        // channels interleaved, position by position
    full,           // fully connected to `outputs` values, no activation
    relu,           // negative values to 0
};

struct ml_step {
    ml_op op;
    int outputs;
    int stride;
};

// Channels of width x height values; a vector is one channel of n x 1.
struct ml_shape {
    int channels;
    int width;
    int height;
};

constexpr ml_step ml_conv(int outputs, int stride = 1) {
    return ml_step{ml_op::conv, outputs, stride};
}
constexpr ml_step ml_conv_residual(int outputs) {
    return ml_step{ml_op::conv_residual, outputs, 1};
}
constexpr ml_step ml_pool() {
    return ml_step{ml_op::pool, 0, 1};
}
constexpr ml_step ml_pool_up() {
    return ml_step{ml_op::pool_up, 0, 1};
}
constexpr ml_step ml_flatten() {
    return ml_step{ml_op::flatten, 0, 1};
}
constexpr ml_step ml_full(int outputs) {
    return ml_step{ml_op::full, outputs, 1};
}
constexpr ml_step ml_relu() {
    return ml_step{ml_op::relu, 0, 1};
}

constexpr long long ml_values(ml_shape s) {
    return static_cast<long long>(s.channels) * s.width * s.height;
}

// What a step makes of its input.
constexpr ml_shape ml_step_output(ml_step step, ml_shape in) {
    switch (step.op) {
        case ml_op::conv:
        case ml_op::conv_residual:
            return ml_shape{step.outputs, (in.width + step.stride - 1) / step.stride,
                            (in.height + step.stride - 1) / step.stride};
        case ml_op::pool:
            return ml_shape{in.channels, in.width / 2, in.height / 2};
        case ml_op::pool_up:
            return ml_shape{in.channels, (in.width + 1) / 2, (in.height + 1) / 2};
        case ml_op::flatten:
            return ml_shape{1, static_cast<int>(ml_values(in)), 1};
        case ml_op::full:
            return ml_shape{1, step.outputs, 1};
        case ml_op::relu:
            break;
    }
    return in;
}

// Weight values a step reads: O x (9 x I + 1) for a convolution, O x (I + 1)
// for a fully connected layer, none otherwise.
constexpr long long ml_step_weights(ml_step step, ml_shape in) {
    switch (step.op) {
        case ml_op::conv:
        case ml_op::conv_residual:
            return static_cast<long long>(step.outputs) * (9LL * in.channels + 1);
        case ml_op::full:
            return static_cast<long long>(step.outputs) * (ml_values(in) + 1);
        default:
            return 0;
    }
}

// Weight values of a whole chain on an input of the given shape.
constexpr long long ml_chain_weights(const ml_step* steps, size_t count, ml_shape input) {
    long long total = 0;
    for (size_t k = 0; k < count; ++k) {
        total += ml_step_weights(steps[k], input);
        input = ml_step_output(steps[k], input);
    }
    return total;
}

template <size_t N>
constexpr long long ml_chain_weights(const ml_step (&steps)[N], ml_shape input) {
    return ml_chain_weights(steps, N, input);
}

// Runs the chain on `input` (only read) and copies the `resultCount` values of
// its last step to `result`. The work area comes from the algorithm's allocator
// and is released before return. Returns the weight values consumed, or
// G3_ERR_ARGUMENT (a size below 1, a first step that is not a convolution, a
// residual step that changes the shape, a result of another size),
// G3_ERR_LENGTH (a weight view shorter than the chain reads) or G3_ERR_NO_MEMORY;
// nothing is written to `result` then.
int ml_run_chain(const ml_step* steps, size_t count, const int32_t* input, ml_shape shape,
                 dl_weights weights, int32_t* result, int resultCount);

template <size_t N>
int ml_run_chain(const ml_step (&steps)[N], const int32_t* input, ml_shape shape,
                 dl_weights weights, int32_t* result, int resultCount) {
    return ml_run_chain(steps, N, input, shape, weights, result, resultCount);
}

// Runs hand-wired layers in order on one weight view, each reading where the
// one before stopped; the first failure ends the chain. status() is the values
// consumed so far or that failure.
class ml_layer_chain {
  public:
    explicit ml_layer_chain(dl_weights weights) : weights_(weights) {}

    template <typename Layer>
    void run(Layer layer) {
        if (status_ >= 0) {
            const int used = layer(dl_weights_after(weights_, static_cast<size_t>(status_)));
            status_ = used < 0 ? used : status_ + used;
        }
    }

    int status() const { return status_; }

  private:
    dl_weights weights_;
    int status_ = 0;
};

#endif
