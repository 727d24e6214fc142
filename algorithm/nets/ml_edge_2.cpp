#include <cstddef>
#include <cstring>

#include "algorithm/nets/DeepLearningLib.h"
#include "algorithm/nets/dl_kernel.h"
#include "algorithm/nets/ml_generators.h"
#include "algorithm/nets/ml_strip.h"
#include "algorithm/platform/KernelSysLib.h"
#include "algorithm/platform/g3_result.h"

namespace {

constexpr int kWidth = 124;
constexpr int kRows = 5;
constexpr int kWork = 39680;
constexpr int kFirst = 16 * kWidth * kRows;  // layer 1's output, then layer 2's
constexpr int kMidWidth = kWidth - 2;        // after one valid layer: 122 x 3
constexpr int kOutWidth = kWidth - 4;        // after two: 120 x 1
constexpr int kSecond = kFirst + 33 * kMidWidth * 3;

// Packed copy of `rows` rows of `columns` values of the plane from row
// `firstRow`, column `firstColumn` on.
void crop(const int32_t* plane, int firstRow, int firstColumn, int columns, int rows,
          int32_t* out) {
    for (int r = 0; r < rows; ++r) {
        std::memcpy(out + r * columns, plane + (firstRow + r) * kWidth + firstColumn,
                    static_cast<size_t>(columns) * sizeof(int32_t));
    }
}

// The 1 x 1 layer over the 65 merged channels of 120 positions.
int pointwise(const int32_t* in, dl_weights weights, int32_t* out) {
    const int size = dl_kernel::layerSize(weights, 65, 1, 1);
    if (size < 0) {
        return size;
    }
    int32_t taps[66];
    dl_kernel::readTaps(weights, 0, taps, 66);
    for (int p = 0; p < kOutWidth; ++p) {
        uint32_t sum = dl_kernel::u32(dl_kernel::biasStart(taps[65]));
        for (int k = 0; k < 65; ++k) {
            sum += dl_kernel::u32(in[k * kOutWidth + p]) * dl_kernel::u32(taps[k]);
        }
        out[p] = dl_kernel::reluRound(dl_kernel::s32(sum));
    }
    return size;
}

}  // namespace

// Layer 1 at the start of the work area, layer 2 after it with the 122 x 3 crop
// of rows 2 to 4 merged as channel 33, layer 3 after that with the 120 x 1 crop
// of row 4 merged as channel 65.
int ml_vgg_generate_edge_2(int32_t* plane, int width, int height, dl_weights weights) {
    if (width != kWidth || height != kRows) {
        return G3_ERR_ARGUMENT;
    }
    if (weights.count < static_cast<size_t>(kEdge2Weights)) {
        return G3_ERR_LENGTH;
    }
    int32_t* work = static_cast<int32_t*>(KSCAlloc(kWork, sizeof(int32_t)));
    int32_t* strip = static_cast<int32_t*>(KSCAlloc(kMidWidth * 3, sizeof(int32_t)));
    int32_t* edgeRow = static_cast<int32_t*>(KSCAlloc(kOutWidth, sizeof(int32_t)));
    ml_layer_chain chain(weights);
    if (work == nullptr || strip == nullptr || edgeRow == nullptr) {
        chain.run([](dl_weights) { return G3_ERR_NO_MEMORY; });
    } else {
        crop(plane, 2, 1, kMidWidth, 3, strip);
        crop(plane, 4, 2, kOutWidth, 1, edgeRow);
    }
    int32_t* second = work + kFirst;
    int32_t* third = work + kSecond;
    int32_t predicted[kOutWidth];
    chain.run([&](dl_weights w) {
        return dl_rn_forward_propagations(plane, kWidth, kRows, work, w, 1, 16, 1);
    });
    chain.run([&](dl_weights w) {
        return dl_rn_forward_propagations_flexible_padding(work, kWidth, kRows, second, w, 16, 32,
                                                           1, 0);
    });
    chain.run([&](dl_weights w) {
        merge_layer(second, strip, kMidWidth, 3, 32, 1);
        return dl_rn_forward_propagations_flexible_padding(second, kMidWidth, 3, third, w, 33, 64,
                                                           1, 0);
    });
    chain.run([&](dl_weights w) {
        merge_layer(third, edgeRow, kOutWidth, 1, 64, 1);
        return pointwise(third, w, predicted);
    });
    if (chain.status() >= 0) {
        ml_store_rows(predicted, kOutWidth, 1, plane, kWidth, kRows, 2);
    }
    KSFree(work);
    KSFree(strip);
    KSFree(edgeRow);
    return chain.status();
}
