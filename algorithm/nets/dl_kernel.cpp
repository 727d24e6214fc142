/*
 * Provides the shared steps of a layer: checking the weight view, decoding taps, and starting and
 * finishing an output plane. layerSize has to come first, since readTaps does no check of its own;
 * fill must precede the window passes and applyRule must follow them.
 */
#include "algorithm/nets/dl_kernel.h"

#include <climits>

#include "algorithm/nets/DeepLearningLib.h"
#include "algorithm/platform/g3_result.h"

namespace dl_kernel {

namespace {

template <typename Rule>
void eachValue(int32_t* v, ptrdiff_t count, Rule rule) {
    // The rule runs once per value: 19 values make two blocks of 8 and 3 single steps.
    const ptrdiff_t blocked = count - count % kBlock;
    ptrdiff_t x = 0;
    for (; x < blocked; x += kBlock) {
        for (int k = 0; k < kBlock; ++k) {
            v[x + k] = rule(v[x + k]);
        }
    }
    for (; x < count; ++x) {
        v[x] = rule(v[x]);
    }
}

}  // namespace

void fill(int32_t* out, ptrdiff_t count, int32_t value) {
    eachValue(out, count, [value](int32_t) { return value; });
}

void reluRoundAll(int32_t* v, ptrdiff_t count) {
    eachValue(v, count, reluRound);
}

void linearRoundAll(int32_t* v, ptrdiff_t count) {
    eachValue(v, count, linearRound);
}

void applyRule(int32_t* v, ptrdiff_t count, OutputRule rule) {
    switch (rule) {
        case OutputRule::Relu:
            reluRoundAll(v, count);
            break;
        case OutputRule::Linear:
            linearRoundAll(v, count);
            break;
        case OutputRule::Positive:
            eachValue(v, count, [](int32_t x) { return x < 0 ? 0 : x; });
            break;
    }
}

int32_t* borderedCopy(const int32_t* in, int width, int height, int pad) {
    // The caller owns the copy and releases it with KSFree.
    return dl_create_padding_flexible(in, width, height, pad, pad, pad, pad);
}

int layerSize(dl_weights w, int inputs, int outputs, int taps) {
    if (inputs < 0 || outputs < 0 || taps < 0) {
        return G3_ERR_LENGTH;
    }
    const unsigned long long perOutput = static_cast<unsigned long long>(taps) * inputs + 1;
    // Dividing avoids overflow in the product, and zero outputs skip the division. For 9 taps, 3
    // inputs and 2 outputs the size is 28 x 2 = 56.
    if (outputs != 0 && perOutput > INT_MAX / static_cast<unsigned long long>(outputs)) {
        return G3_ERR_LENGTH;
    }
    const unsigned long long size = perOutput * static_cast<unsigned long long>(outputs);
    if (size > w.count) {
        return G3_ERR_LENGTH;
    }
    return static_cast<int>(size);
}

void readTaps(dl_weights w, size_t offset, int32_t* taps, int count) {
    for (int t = 0; t < count; ++t) {
        taps[t] = dl_weight(w, offset + static_cast<size_t>(t));
    }
}

void window3x3(ptrdiff_t W, ptrdiff_t spacing, ptrdiff_t offsets[9]) {
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            // With W = 10 and spacing 2, row 1 and column 2 give 2 x (10 + 2) = 24: two rows down,
            // four values across.
            offsets[r * 3 + c] = spacing * (r * W + c);
        }
    }
}

}  // namespace dl_kernel
