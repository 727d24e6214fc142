#include <cstddef>
#include <cstring>

#include "algorithm/nets/dl_api.h"
#include "algorithm/nets/ml_descriptors.h"
#include "algorithm/platform/KernelSysLib.h"
#include "algorithm/platform/g3_result.h"

static_assert(kMLDescriptorWorkspaceBytes == kDescriptor18RecordBytes,
              "the front end allocates its network's record");

namespace {

constexpr int kPatch = 18;
constexpr int kSide = kPatch + 2;  // with the zero border

}  // namespace

void* MLdescriptor_init() {
    return KSAlloc(kMLDescriptorWorkspaceBytes);
}

void MLdescriptor_uninit(void* workspace) {
    KSFree(workspace);
}

// Plane 1 (the patch) and plane 2 (its Laplacian) sit bordered at the start of
// the workspace, where the network reads them.
int MLdescriptor_36(const unsigned char* patch, int P, dl_weights table, unsigned char* out,
                    void* workspace) {
    if (P != kPatch || patch == nullptr || out == nullptr || workspace == nullptr) {
        return G3_ERR_ARGUMENT;
    }
    int32_t* record = static_cast<int32_t*>(workspace);
    std::memset(record, 0, kMLDescriptorWorkspaceBytes);
    int32_t* image = record;
    int32_t* laplacian = record + kSide * kSide;
    for (int y = 0; y < kPatch; ++y) {
        for (int x = 0; x < kPatch; ++x) {
            image[(y + 1) * kSide + x + 1] = patch[y * kPatch + x];
        }
    }
    for (int y = 1; y <= kPatch; ++y) {
        for (int x = 1; x <= kPatch; ++x) {
            const int at = y * kSide + x;
            laplacian[at] = image[at - 1] + image[at + 1] + image[at - kSide] + image[at + kSide] -
                            4 * image[at];
        }
    }
    const int used =
        ml_vgg_descriptor_typical_2input_5layers(record, kPatch, kPatch, table, record);
    if (used < 0) {
        return used;
    }
    const unsigned char* bits = reinterpret_cast<const unsigned char*>(record) + kDescriptor18At;
    for (int i = 0; i < kDescriptorBits; ++i) {
        out[i >> 3] = static_cast<unsigned char>(out[i >> 3] | (bits[i] << (i & 7)));
    }
    return 0;
}
