/*
 * Runs two small convolution networks, a palm decision and a six-way classification, on 108 x 20
 * planes that sit with a border of one value in a single allocated record. ml_rn_mdl_typical_init
 * makes the record, an inference function works in it, and ml_rn_mdl_typical_uninit releases it.
 * Inference checks the size and the table length first, then trunk fills the two areas behind the
 * input by turns, and head flattens the last planes and ends in two fully connected layers. One
 * ml_layer_chain takes the weights and the status through all of these layers.
 */
#include <cstddef>

#include "algorithm/nets/DeepLearningLib.h"
#include "algorithm/nets/dl_kernel.h"
#include "algorithm/nets/ml_decide.h"
#include "algorithm/nets/ml_palm.h"
#include "algorithm/nets/ml_softmax.h"
#include "algorithm/nets/ml_strip.h"
#include "algorithm/platform/KernelSysLib.h"
#include "algorithm/platform/g3_result.h"

namespace {

constexpr ptrdiff_t kInputValues = (kPalmWidth + 2) * (kPalmHeight + 2);
// Room for 8 bordered planes of 110 x 22, 8 * 2,420 values. The largest output of the two layer
// lists, the first palm layer, needs 4 * 2,420 = 9,680, and a changed list has to stay within one
// area.
constexpr ptrdiff_t kAreaValues = 19360;

struct Layer {
    int outputs;
    int stride;
    // Needs stride 1 and as many outputs as inputs, because addInto walks both tensors with the
    // size of the output.
    bool residual;  // its input added to its output
};

constexpr Layer kPalmTrunk[] = {
    {4, 1, false}, {8, 2, false}, {8, 1, true}, {16, 2, false}, {16, 1, true}};
constexpr Layer kSixClassTrunk[] = {{4, 2, false},  {8, 2, false}, {8, 1, true},
                                    {16, 2, false}, {16, 1, true}, {32, 2, false}};

// Bordered planes: `channels` of w x h data values.
struct Tensor {
    int32_t* values;
    int channels;
    int w;
    int h;
    ptrdiff_t size() const { return static_cast<ptrdiff_t>(channels) * (w + 2) * (h + 2); }
};

void addInto(int32_t* out, const int32_t* in, ptrdiff_t count) {
    for (ptrdiff_t i = 0; i < count; ++i) {
        out[i] = dl_kernel::s32(dl_kernel::u32(out[i]) + dl_kernel::u32(in[i]));
    }
}

// Runs the layers from the record's input, alternating areas A and B (A first);
// each target is cleared where its bordered output lies. The last output.
template <size_t N>
Tensor trunk(int32_t* record, const Layer (&layers)[N], ml_layer_chain& chain) {
    int32_t* areas[2] = {record + kInputValues, record + kInputValues + kAreaValues};
    Tensor in{record, 1, kPalmWidth, kPalmHeight};
    for (size_t k = 0; k < N; ++k) {
        const Layer& layer = layers[k];
        // Sizes round up: the palm layers take 108 x 20 to 54 x 10 and 27 x 5, and the six-class
        // layers go on to 14 x 3 and 7 x 2.
        const Tensor out{areas[k % 2], layer.outputs, dl_kernel::ceilDiv(in.w, layer.stride),
                         dl_kernel::ceilDiv(in.h, layer.stride)};
        chain.run([&](dl_weights w) {
            // From the third layer on the area still holds the planes of two layers before, and
            // their old values must not remain in the border that the next 3 x 3 windows reach
            // into.
            ml_zero(out.values, out.size());
            const int used = dl_rn_layer_convolution_typical_mxn(
                in.values, in.w, in.h, out.values, w, in.channels, out.channels, layer.stride);
            if (used >= 0 && layer.residual) {
                addInto(out.values, in.values, out.size());
            }
            return used;
        });
        in = out;
    }
    // Lies in area A after an odd number of layers (palm, 5) and in B after an even one (six
    // classes, 6).
    return in;
}

// The other area than the one `t` lies in.
int32_t* otherArea(int32_t* record, const Tensor& t) {
    int32_t* a = record + kInputValues;
    return t.values == a ? a + kAreaValues : a;
}

// Flattened (channel after channel, interiors only) into the other area, then
// `hidden` values with ReLU into the first area again, and `outputs` values.
void head(int32_t* record, const Tensor& t, int hidden, int outputs, ml_layer_chain& chain,
          int32_t* out) {
    int32_t* flat = otherArea(record, t);
    // Once flattened, the planes of `t` are not read again, so the hidden values may overwrite
    // them; a caller cannot use `t` after this.
    int32_t* middle = t.values;
    const int count = t.channels * t.w * t.h;
    chain.run([&](dl_weights w) {
        flatten_typical_type2(t.values, t.w, t.h, flat, t.channels);
        const int used = dl_rn_full_connect(flat, count, middle, w, hidden);
        for (int i = 0; i < hidden; ++i) {
            middle[i] = middle[i] < 0 ? 0 : middle[i];
        }
        return used;
    });
    chain.run([&](dl_weights w) { return dl_rn_full_connect(middle, hidden, out, w, outputs); });
}

// The palm trunk, pooled (size rounded up) into the other area, and the head.
int palm(int32_t* record, int width, int height, dl_weights weights, int32_t out[2]) {
    if (width != kPalmWidth || height != kPalmHeight) {
        return G3_ERR_ARGUMENT;
    }
    if (weights.count < static_cast<size_t>(kPalm616Weights)) {
        return G3_ERR_LENGTH;
    }
    ml_layer_chain chain(weights);
    const Tensor last = trunk(record, kPalmTrunk, chain);
    // 27 x 5 becomes 14 x 3, and 16 channels of it give the 672 inputs that kPalm616Weights counts
    // for the first full layer.
    const Tensor pooled{otherArea(record, last), last.channels, (last.w + 1) / 2, (last.h + 1) / 2};
    // Pooling consumes no weights and stands outside chain.run, so it has to look at the status
    // itself.
    if (chain.status() >= 0) {
        ml_zero(pooled.values, pooled.size());
        dl_max_pool_typical(last.values, last.w, last.h, last.channels, pooled.values);
    }
    head(record, pooled, 32, 2, chain, out);
    return chain.status();
}

}  // namespace

void ml_rn_create_multiple_padding(const int32_t* src, int32_t* dst, int count, int width,
                                   int height, int border) {
    dl_create_multiple_padding(src, dst, count, width, height, border);
}

int32_t* ml_rn_mdl_typical_init(const int32_t* plane, int width, int height) {
    if (width != kPalmWidth || height != kPalmHeight) {
        return nullptr;
    }
    int32_t* record = static_cast<int32_t*>(KSCAlloc(kPalmRecordValues, sizeof(int32_t)));
    if (record != nullptr) {
        // The copy writes only the interior, so the zero border comes from the zero-filled
        // allocation.
        ml_rn_create_multiple_padding(plane, record, 1, width, height, 1);
    }
    return record;
}

void ml_rn_mdl_typical_uninit(int32_t* record) {
    KSFree(record);
}

int ml_rn_inference_typical_six_classes_616(int32_t* record, int width, int height,
                                            dl_weights weights, int* imageClass) {
    if (width != kPalmWidth || height != kPalmHeight) {
        return G3_ERR_ARGUMENT;
    }
    if (weights.count < static_cast<size_t>(kSixClasses616Weights)) {
        return G3_ERR_LENGTH;
    }
    ml_layer_chain chain(weights);
    int32_t out[6];
    // The trunk is an argument here, so it has finished before the body of head adds its layers to
    // the same chain.
    head(record, trunk(record, kSixClassTrunk, chain), 128, 6, chain, out);
    if (chain.status() >= 0) {
        int best = -1;
        int32_t level = 0;
        for (int k = 0; k < 6; ++k) {
            // Starting from level 0 with a strict comparison, outputs -5, 7, 7, 3, 0, -1 give
            // class 1: the second 7 does not replace the first.
            if (out[k] > level) {
                level = out[k];
                best = k;
            }
        }
        *imageClass = best;
    }
    return chain.status();
}

int ml_rn_inference_typical_palm_616(int32_t* record, int width, int height, dl_weights weights,
                                     int32_t* difference) {
    int32_t out[2];
    const int used = palm(record, width, height, weights, out);
    // On failure `out` may be unset, so the caller's difference keeps its old value.
    if (used >= 0) {
        *difference = ml_difference(out[0], out[1]);
    }
    return used;
}

int ml_rn_inference_typical_palm_general(int32_t* record, int width, int height, dl_weights weights,
                                         int32_t percentages[2], int32_t* difference) {
    int32_t out[2];
    const int used = palm(record, width, height, weights, out);
    if (used >= 0) {
        ml_softmax_percent(out, 2, percentages);
        *difference = ml_difference(out[0], out[1]);
    }
    return used;
}
