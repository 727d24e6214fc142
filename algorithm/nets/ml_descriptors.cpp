#include "algorithm/nets/ml_descriptors.h"

#include "algorithm/nets/DeepLearningLib.h"
#include "algorithm/nets/ml_strip.h"
#include "algorithm/platform/KernelSysLib.h"
#include "algorithm/platform/g3_result.h"

namespace {

constexpr int kBordered16 = 18 * 18;
constexpr int kBordered8 = 10 * 10;
constexpr int kBordered4 = 6 * 6;
constexpr int kFlat = 256;

unsigned char* descriptorAt(int32_t* record, size_t at) {
    return reinterpret_cast<unsigned char*>(record) + at;
}

// The layers after the first on four bordered 16 x 16 planes at `first`:
// pooling to 8 x 8 at `second`, 4 -> 16 back at `first`, pooling to 4 x 4 at
// `second`, the flattened values at `first`, the bits. Tensor regions are
// cleared before they are written, so their borders are zero however the record
// was used before.
void tail16(ml_layer_chain& chain, int32_t* first, int32_t* second, unsigned char* bits) {
    chain.run([&](dl_weights w) {
        ml_zero(second, 4 * kBordered8);
        dl_max_pool_typical(first, 16, 16, 4, second);
        ml_zero(first, 16 * kBordered8);
        return dl_rn_layer_convolution_typical_8x8(second, first, w, 4, 16);
    });
    chain.run([&](dl_weights w) {
        ml_zero(second, 16 * kBordered4);
        dl_max_pool_typical(first, 8, 8, 16, second);
        flatten_typical(second, 4, 4, first, 16);
        return dl_rn_full_connect_binarize(first, kFlat, bits, w, kDescriptorBits);
    });
}

int refuseShort(dl_weights weights, long long values) {
    return weights.count < static_cast<size_t>(values) ? G3_ERR_LENGTH : 0;
}

// The 16 x 16 networks: firstLayer(first, weights) writes four bordered planes
// at `first`, the rest follows.
template <typename FirstLayer>
int sixteen(dl_weights weights, long long values, int32_t* first, int32_t* second,
            unsigned char* bits, FirstLayer firstLayer) {
    if (const int refused = refuseShort(weights, values)) {
        return refused;
    }
    ml_layer_chain chain(weights);
    chain.run([&](dl_weights w) {
        ml_zero(first, 4 * kBordered16);
        return firstLayer(first, w);
    });
    tail16(chain, first, second, bits);
    return chain.status();
}

}  // namespace

int32_t* ml_vgg_descriptor_init() {
    return static_cast<int32_t*>(KSAlloc(kDescriptorRecordBytes));
}

// Positions in the record: input [0, 800), 2 -> 4 at 800, pooled to 9 x 9 at
// 2,400, 4 -> 16 at 2,884, pooled to 4 x 4 at 4,820, flattened back at 800.
int ml_vgg_descriptor_typical_2input_5layers(const int32_t* input, int width, int height,
                                             dl_weights weights, int32_t* record) {
    if (width != 18 || height != 18) {
        return G3_ERR_ARGUMENT;
    }
    if (const int refused = refuseShort(weights, kDescriptor2Input5LayersWeights)) {
        return refused;
    }
    int32_t* first = record + 800;
    int32_t* pooled = record + 2400;
    int32_t* second = record + 2884;
    int32_t* quarter = record + 4820;
    ml_layer_chain chain(weights);
    chain.run([&](dl_weights w) {
        ml_zero(first, 4 * 20 * 20);
        return dl_rn_layer_convolution_typical_18x18(input, first, w, 2, 4);
    });
    chain.run([&](dl_weights w) {
        ml_zero(pooled, 4 * 11 * 11);
        _dl_max_pools_flexible_typical(first, 18, 18, pooled, 4, 0);
        ml_zero(second, 16 * 11 * 11);
        return dl_rn_layer_convolution_typical_9x9(pooled, second, w, 4, 16);
    });
    chain.run([&](dl_weights w) {
        ml_zero(quarter, 16 * kBordered4);
        _dl_max_pools_flexible_typical(second, 9, 9, quarter, 16, 0);
        flatten_typical(quarter, 4, 4, first, 16);
        return dl_rn_full_connect_binarize(first, kFlat, descriptorAt(record, kDescriptor18At), w,
                                           kDescriptorBits);
    });
    return chain.status();
}

// Input [0, 324) when it is the record's start, tensors at 324 and 1,924.
int ml_vgg_descriptor_typical_2channel(const int16_t* input, int, int, dl_weights weights,
                                       int32_t* record) {
    return sixteen(weights, kDescriptor2ChannelWeights, record + 324, record + 1924,
                   descriptorAt(record, kDescriptorAt), [&](int32_t* first, dl_weights w) {
                       return dl_rn_layer_convolution_typical_16x16_s16(input, first, w, 2, 4);
                   });
}

// Input [0, 972), tensors at 972 and 2,572; the bits go to `output`.
int ml_vgg_descriptor_typical_3channel(int32_t* record, int, int, dl_weights weights,
                                       int32_t* output) {
    return sixteen(weights, kDescriptor3ChannelWeights, record + 3 * kBordered16, record + 2572,
                   descriptorAt(output, kDescriptorAt), [&](int32_t* first, dl_weights w) {
                       return dl_rn_layer_convolution_typical_16x16(record, first, w, 3, 4);
                   });
}
