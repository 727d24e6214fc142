#include <cstddef>

#include "algorithm/nets/dl_api.h"
#include "algorithm/nets/ml_model.h"
#include "algorithm/platform/KernelSysLib.h"

namespace {

constexpr uint16_t kNoPair = 65535;
constexpr uint16_t kFarthest = 486;

// Distances up to 486 map linearly onto 0 to 256; every farther pair counts as
// 256; a cell without a pair as 0.
int32_t distancePlane(uint16_t d) {
    if (d == kNoPair) {
        return 0;
    }
    return d <= kFarthest ? (256 * d + kFarthest / 2) / kFarthest : 256;
}

}  // namespace

int MLmatch_predict_DU528_5ch(const uint16_t* D, const uint16_t* S, const uint8_t* A,
                              const uint8_t* B, int W, int H, dl_weights table) {
    if (W < 1 || H < 1) {
        return 0;
    }
    const ptrdiff_t cells = static_cast<ptrdiff_t>(W) * H;
    int32_t* planes =
        static_cast<int32_t*>(KSCAlloc(5 * static_cast<size_t>(cells), sizeof(int32_t)));
    if (planes == nullptr) {
        return 0;
    }
    for (ptrdiff_t i = 0; i < cells; ++i) {
        planes[i] = distancePlane(D[i]);
        planes[cells + i] = D[i] == kNoPair ? -256 : 256;
        planes[2 * cells + i] = (S[i] + 16) >> 5;
        planes[3 * cells + i] = A[i] << 8;
        planes[4 * cells + i] = B[i];
    }
    int32_t score = 0;
    if (ml_inference_predict_DU528_50x10_5ch(planes, W, H, table, &score) < 0) {
        score = 0;
    }
    KSFree(planes);
    return score;
}
