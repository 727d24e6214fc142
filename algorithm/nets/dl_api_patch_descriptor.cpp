/*
 * Computes a binary descriptor of an image patch with a two-plane network, without allocating
 * memory. Both entry points call describe with a functor that yields one pixel of a 16 x 16 patch,
 * either averaged from 32 x 32 or read directly. The caller's workspace holds the input planes
 * first and is then handed to the network as its record, where the descriptor bits are found.
 */
#include <cstring>

#include "algorithm/nets/dl_api_ext.h"
#include "algorithm/nets/ml_descriptors.h"
#include "algorithm/platform/g3_result.h"

static_assert(kMLDescriptor16WorkspaceBytes == kDescriptorRecordBytes,
              "the caller's workspace is the network's record");

namespace {

constexpr int kSide = 16;
constexpr int kBorderedSide = kSide + 2;
constexpr int kPlaneValues = kBorderedSide * kBorderedSide;

// Plane A (the 16 x 16 interior from `pixel`) and plane B (its four-neighbour
// Laplacian, zero border included) as bordered int16 planes at the start of the
// workspace; then the network and the bits OR-ed into the descriptor.
template <typename Pixel>
int describe(int len, int expected, const void* patch, dl_weights weights,
             unsigned char* descriptor, void* workspace, Pixel pixel) {
    if (len != expected || patch == nullptr || descriptor == nullptr || workspace == nullptr) {
        return G3_ERR_ARGUMENT;
    }
    // The Laplacian below reads the frame around the patch, so the frame must be zero before the
    // interior is filled.
    std::memset(workspace, 0, kMLDescriptor16WorkspaceBytes);
    int16_t* a = static_cast<int16_t*>(workspace);
    int16_t* b = a + kPlaneValues;
    for (int r = 0; r < kSide; ++r) {
        for (int c = 0; c < kSide; ++c) {
            a[(r + 1) * kBorderedSide + c + 1] = static_cast<int16_t>(pixel(r, c));
        }
    }
    for (int r = 1; r <= kSide; ++r) {
        for (int c = 1; c <= kSide; ++c) {
            const int at = r * kBorderedSide + c;
            // With byte pixels the result lies in -1020..1020, which fits int16.
            b[at] = static_cast<int16_t>(a[at - 1] + a[at + 1] + a[at - kBorderedSide] +
                                         a[at + kBorderedSide] - 4 * a[at]);
        }
    }
    // The record starts at the same address as plane a, so the planes must not be relied on after
    // the network call.
    int32_t* record = static_cast<int32_t*>(workspace);
    const int used = ml_vgg_descriptor_typical_2channel(a, kSide, kSide, weights, record);
    if (used < 0) {
        return used;
    }
    const unsigned char* bits = static_cast<const unsigned char*>(workspace) + kDescriptorAt;
    for (int i = 0; i < kDescriptorBits; ++i) {
        if (bits[i] == 1) {
            // Bit 10 sets 0x04 in byte 1. Bits already set stay set, so a fresh descriptor needs a
            // zeroed buffer.
            descriptor[i >> 3] = static_cast<unsigned char>(descriptor[i >> 3] | (1u << (i & 7)));
        }
    }
    return G3_OK;
}

}  // namespace

int MLdescriptor_32(const unsigned char* patch, int len, dl_weights weights,
                    unsigned char* descriptor, void* workspace) {
    return describe(len, 2 * kSide, patch, weights, descriptor, workspace, [&](int r, int c) {
        const unsigned char* p = patch + 2 * r * 2 * kSide + 2 * c;
        // Rounded mean of a 2 x 2 cell: 10, 11, 11, 11 sum to 43, and 45 >> 2 gives 11.
        return (p[0] + p[1] + p[2 * kSide] + p[2 * kSide + 1] + 2) >> 2;
    });
}

int MLdescriptor_16(const unsigned char* patch, int len, dl_weights weights,
                    unsigned char* descriptor, void* workspace) {
    return describe(len, kSide, patch, weights, descriptor, workspace,
                    [&](int r, int c) { return patch[r * kSide + c]; });
}
