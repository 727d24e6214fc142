#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "algorithm/nets/dl_api_ext.h"
#include "algorithm/nets/ml_descriptors.h"
#include "algorithm/platform/g3_result.h"
#include "tests/unit/algorithm/dl_test_util.h"
#include "tests/unit/algorithm/ml_test_util.h"

namespace {

using V = std::vector<int32_t>;
using Bytes = std::vector<unsigned char>;

// The descriptor network (2 -> 4 taps, pooling, 4 -> 16, pooling, 256 -> 128)
// with plane `plane` times `sign` plus `shift` passed on: the poolings keep the
// largest of its 4 x 4 corner, x, and output k is x - k, so bits 0..x are set.
V thresholds(int plane, int32_t sign, int32_t shift) {
    V t(kDescriptor2ChannelWeights, 0);
    t[tapAt(0, 2, 0, plane, kCentre)] = sign * kOne;
    t[convBiasAt(0, 2, 4, 0)] = biasOf(shift);
    const size_t second = 4 * (2 * 9 + 1);
    t[tapAt(second, 4, 0, 0, kCentre)] = kOne;
    const size_t full = second + 16 * (4 * 9 + 1);
    for (int k = 0; k < kDescriptorBits; ++k) {
        t[full + static_cast<size_t>(k) * 256] = kOne;
        t[full + 256 * kDescriptorBits + k] = biasOf(-k);
    }
    return t;
}

// Bits 0..last set, least significant bit first.
Bytes bitsUpTo(int last) {
    Bytes d(16, 0);
    for (int i = 0; i <= last; ++i) {
        d[i / 8] = static_cast<unsigned char>(d[i / 8] | (1 << (i % 8)));
    }
    return d;
}

TEST(DlPatchDescriptor, HalvedPatchWithRoundedMeans) {
    Bytes patch(32 * 32, 0);
    patch[0] = 10;
    patch[1] = 11;
    patch[32] = 12;
    patch[33] = 13;  // (46 + 2) >> 2 = 12
    Bytes work(kMLDescriptor16WorkspaceBytes, 0xA5);
    Bytes descriptor(16, 0);
    EXPECT_EQ(MLdescriptor_32(patch.data(), 32, viewOf(thresholds(0, 1, 0)), descriptor.data(),
                              work.data()),
              G3_OK);
    EXPECT_EQ(descriptor, bitsUpTo(12));
    // The Laplacian plane: the first interior pixel's right and lower
    // neighbours see 12, so 100 + 12 is the largest.
    descriptor.assign(16, 0);
    EXPECT_EQ(MLdescriptor_32(patch.data(), 32, viewOf(thresholds(1, 1, 100)), descriptor.data(),
                              work.data()),
              G3_OK);
    EXPECT_EQ(descriptor, bitsUpTo(112));
}

// A uniform patch of v: the Laplacian is -2v at the corner, -v along the edges.
TEST(DlPatchDescriptor, LaplacianOfAUniformPatch) {
    const Bytes patch(16 * 16, 5);
    Bytes work(kMLDescriptor16WorkspaceBytes);
    Bytes descriptor(16, 0);
    EXPECT_EQ(MLdescriptor_16(patch.data(), 16, viewOf(thresholds(1, -1, 50)), descriptor.data(),
                              work.data()),
              G3_OK);
    EXPECT_EQ(descriptor, bitsUpTo(60));
    descriptor.assign(16, 0);
    EXPECT_EQ(MLdescriptor_16(patch.data(), 16, viewOf(thresholds(0, 1, 0)), descriptor.data(),
                              work.data()),
              G3_OK);
    EXPECT_EQ(descriptor, bitsUpTo(5));
}

TEST(DlPatchDescriptor, SetBitsStayAndRefusalsWriteNothing) {
    const Bytes patch(32 * 32, 3);
    Bytes work(kMLDescriptor16WorkspaceBytes);
    Bytes descriptor(16, 0);
    descriptor[15] = 0x80;
    EXPECT_EQ(MLdescriptor_32(patch.data(), 32, viewOf(thresholds(0, 1, 0)), descriptor.data(),
                              work.data()),
              G3_OK);
    Bytes expected = bitsUpTo(3);
    expected[15] = 0x80;
    EXPECT_EQ(descriptor, expected);
    const V table = thresholds(0, 1, 0);
    EXPECT_EQ(MLdescriptor_32(patch.data(), 16, viewOf(table), descriptor.data(), work.data()),
              G3_ERR_ARGUMENT);
    EXPECT_EQ(MLdescriptor_16(patch.data(), 32, viewOf(table), descriptor.data(), work.data()),
              G3_ERR_ARGUMENT);
    EXPECT_EQ(MLdescriptor_16(patch.data(), 16, viewOf(table), descriptor.data(), nullptr),
              G3_ERR_ARGUMENT);
    EXPECT_EQ(MLdescriptor_16(patch.data(), 16, dl_weights{table.data(), table.size() - 1},
                              descriptor.data(), work.data()),
              G3_ERR_LENGTH);
    EXPECT_EQ(descriptor, expected);
}

}  // namespace
