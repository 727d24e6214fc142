#ifndef ALGORITHM_NETS_ML_DESCRIPTORS_H
#define ALGORITHM_NETS_ML_DESCRIPTORS_H

// Networks that turn the neighbourhood of a keypoint into a binary descriptor:
// 128 bytes, each 0 or 1 (1 where the output sum is 0 or more), at a fixed byte
// position of a zero-filled work record that also holds the input planes and
// every intermediate tensor. Results and refusals as in ml_model.h; nothing of
// the record outside the input, the network's tensors and the descriptor is
// written.

#include <cstddef>
#include <cstdint>

#include "algorithm/nets/dl_weights.h"
#include "algorithm/nets/ml_model.h"
#include "algorithm/weights/ml_weight_tables.h"

constexpr int kDescriptorBits = 128;

// The record of the 18 x 18 network, which its front end allocates.
constexpr size_t kDescriptor18RecordBytes = 21728;
constexpr size_t kDescriptor18At = 21600;

// The record of the other descriptor networks (ml_vgg_descriptor_init).
constexpr size_t kDescriptorRecordBytes = 22720;
constexpr size_t kDescriptorAt = 22592;

constexpr long long kDescriptor2Input5LayersWeights =
    ml_conv3x3_weights(2, 4) + ml_conv3x3_weights(4, 16) + ml_full_weights(256, kDescriptorBits);
static_assert(kDescriptor2Input5LayersWeights == VGG_WEIGHT_DU528_PREDICT_DESCRIPTOR_values,
              "the 18 x 18 descriptor's table");
constexpr long long kDescriptor2ChannelWeights = kDescriptor2Input5LayersWeights;
constexpr long long kDescriptor3ChannelWeights =
    ml_conv3x3_weights(3, 4) + ml_conv3x3_weights(4, 16) + ml_full_weights(256, kDescriptorBits);
static_assert(kDescriptor3ChannelWeights == 33600, "the three-plane descriptor's table");

// 1 x 3 and 3 x 1 layers (three taps and a bias per input and output), then two
// fully connected layers over F = 4 (width / 2) (height / 2) values.
constexpr long long ml_one_dimention_weights(int width, int height) {
    return 8804 + 64 * (4LL * (width / 2) * (height / 2) + 1);
}

// A zero-filled kDescriptorRecordBytes record (released with KSFree), or null.
int32_t* ml_vgg_descriptor_init();

// Two bordered 18 x 18 planes (800 values) at `input`, which may be the start
// of `record`; width and height must be 18. Descriptor at kDescriptor18At.
int ml_vgg_descriptor_typical_2input_5layers(const int32_t* input, int width, int height,
                                             dl_weights weights, int32_t* record);

// Two bordered 16 x 16 planes of 16-bit values (648 of them) at `input`, which
// may be the start of `record`; the sizes are not read. Descriptor at
// kDescriptorAt of the record.
int ml_vgg_descriptor_typical_2channel(const int16_t* input, int width, int height,
                                       dl_weights weights, int32_t* record);

// Three bordered 16 x 16 planes in the first 972 values of `record`, which also
// holds the tensors; the sizes are not read. Descriptor at kDescriptorAt of
// `output`.
int ml_vgg_descriptor_typical_3channel(int32_t* record, int width, int height, dl_weights weights,
                                       int32_t* output);

// Two packed planes of width x height (both even, at least 2) at `planes`;
// descriptor at kDescriptorAt of the record. Takes three work areas.
int ml_one_dimention(const int32_t* planes, int width, int height, dl_weights weights,
                     int32_t* record);

#endif
