/*
 * Runs a network described as a list of steps on packed planes. ml_run_chain first walks the list
 * without computing anything, to reject malformed chains and find the largest output, and then
 * compares the weight table with the chain's need. Only then does it allocate two buffers of that
 * largest size and pass each step's output to the next through runStep. The shape and the count of
 * consumed weights advance with each step, and the result is copied out only if all steps succeed.
 */
#include "algorithm/nets/ml_sequence.h"

#include <climits>
#include <cstddef>
#include <cstring>

#include "algorithm/nets/DeepLearningLib.h"
#include "algorithm/platform/KernelSysLib.h"
#include "algorithm/platform/g3_result.h"

namespace {

bool usable(ml_shape s) {
    // The upper limit lets runStep hold the number of values in an int.
    return s.channels >= 1 && s.width >= 1 && s.height >= 1 && ml_values(s) <= INT_MAX;
}

// These steps can read the caller's const input, so one of them must come first. Pooling takes a
// writable pointer and relu changes its input, and that pointer is still null at the first step.
bool readsOnly(ml_op op) {
    return op != ml_op::pool && op != ml_op::pool_up && op != ml_op::relu;
}

// The largest step output of a well-formed chain, or a failure code.
long long largestOutput(const ml_step* steps, size_t count, ml_shape shape, int resultCount) {
    if (count == 0 || !readsOnly(steps[0].op) || !usable(shape)) {
        return G3_ERR_ARGUMENT;
    }
    long long largest = 0;
    for (size_t k = 0; k < count; ++k) {
        const ml_step step = steps[k];
        const ml_shape out = ml_step_output(step, shape);
        const bool badStep =
            (step.op == ml_op::conv || step.op == ml_op::full || step.op == ml_op::conv_residual) &&
            (step.outputs < 1 || step.stride < 1);
        // addInto adds input to output value by value, so a residual step must keep channels,
        // width and height.
        const bool badResidual = step.op == ml_op::conv_residual &&
                                 (out.channels != shape.channels || out.width != shape.width ||
                                  out.height != shape.height);
        if (badStep || badResidual || !usable(out)) {
            return G3_ERR_ARGUMENT;
        }
        largest = ml_values(out) > largest ? ml_values(out) : largest;
        shape = out;
    }
    // ml_run_chain copies exactly resultCount values at the end, so the last shape has to match
    // it.
    if (ml_values(shape) != resultCount) {
        return G3_ERR_ARGUMENT;
    }
    return largest;
}

void addInto(int32_t* out, const int32_t* in, long long count) {
    for (long long i = 0; i < count; ++i) {
        // Unsigned addition wraps where a signed sum would be undefined: 2,147,483,647 + 1 becomes
        // -2,147,483,648.
        out[i] = static_cast<int32_t>(static_cast<uint32_t>(out[i]) + static_cast<uint32_t>(in[i]));
    }
}

// One step from `in` into `out` (relu works in place on `in`): the weight values
// it consumed, or a failure code.
int runStep(ml_step step, ml_shape shape, int32_t* in, const int32_t* readOnly, int32_t* out,
            dl_weights weights) {
    // Counts the input values; for a residual step this equals the output count, which
    // largestOutput has checked.
    const int values = static_cast<int>(ml_values(shape));
    switch (step.op) {
        case ml_op::conv:
        case ml_op::conv_residual: {
            const int used =
                dl_rn_forward_propagations(readOnly, shape.width, shape.height, out, weights,
                                           shape.channels, step.outputs, step.stride);
            if (used >= 0 && step.op == ml_op::conv_residual) {
                addInto(out, readOnly, values);
            }
            return used;
        }
        case ml_op::pool:
        case ml_op::pool_up:
            _dl_max_pools_flexible(in, shape.width, shape.height, out, shape.channels,
                                   step.op == ml_op::pool_up ? 1 : 0);
            return 0;
        case ml_op::flatten:
            flatten(readOnly, shape.width, shape.height, out, shape.channels);
            return 0;
        case ml_op::full:
            return dl_rn_full_connect(readOnly, values, out, weights, step.outputs);
        case ml_op::relu:
            for (int i = 0; i < values; ++i) {
                in[i] = in[i] < 0 ? 0 : in[i];
            }
            return 0;
    }
    return G3_ERR_ARGUMENT;
}

}  // namespace

int ml_run_chain(const ml_step* steps, size_t count, const int32_t* input, ml_shape shape,
                 dl_weights weights, int32_t* result, int resultCount) {
    const long long largest = largestOutput(steps, count, shape, resultCount);
    if (largest < 0) {
        return static_cast<int>(largest);
    }
    // Tested before any step runs, so a short table costs no work, and the INT_MAX limit keeps the
    // running total `consumed` within an int.
    const long long needed = ml_chain_weights(steps, count, shape);
    if (needed > INT_MAX || weights.count < static_cast<unsigned long long>(needed)) {
        return G3_ERR_LENGTH;
    }
    // Each half can take any step's output. For the one-plane 108 x 20 palm chain the largest is 4
    // * 108 * 20 = 8,640, so 17,280 values are allocated.
    int32_t* work =
        static_cast<int32_t*>(KSCAlloc(2 * static_cast<size_t>(largest), sizeof(int32_t)));
    if (work == nullptr) {
        return G3_ERR_NO_MEMORY;
    }
    // Steps alternate between the two halves; the first reads the caller's input.
    int32_t* halves[2] = {work, work + largest};
    int32_t* current = nullptr;
    int consumed = 0;
    for (size_t k = 0; k < count; ++k) {
        // Null also selects the first half, so the first step writes there and no step writes over
        // its own source.
        int32_t* next = current == halves[0] ? halves[1] : halves[0];
        const int32_t* source = current != nullptr ? current : input;
        const int used = runStep(steps[k], shape, current, source, next,
                                 dl_weights_after(weights, static_cast<size_t>(consumed)));
        if (used < 0) {
            KSFree(work);
            return used;
        }
        consumed += used;
        // relu left its values in `current` and nothing in `next`; switching halves here would
        // hand stale data to the following step.
        if (steps[k].op != ml_op::relu) {
            current = next;
        }
        shape = ml_step_output(steps[k], shape);
    }
    // `current` is not null here, because the chain has at least one step and the first is never
    // relu.
    std::memcpy(result, current, static_cast<size_t>(resultCount) * sizeof(int32_t));
    KSFree(work);
    return consumed;
}
