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

size_t cellsOf(int W, int H) {
    return W > 0 && H > 0 ? static_cast<size_t>(W) * static_cast<size_t>(H) : 0;
}

// The first three planes; `planes` holds `count` planes of `cells` values.
int32_t* distancePlanes(const uint16_t* D, const uint16_t* S, size_t cells, size_t count) {
    int32_t* planes = static_cast<int32_t*>(KSCAlloc(count * cells + 1, sizeof(int32_t)));
    if (planes == nullptr) {
        return nullptr;
    }
    for (size_t i = 0; i < cells; ++i) {
        planes[i] = distancePlane(D[i]);
        planes[cells + i] = D[i] == kNoPair ? -256 : 256;
        planes[2 * cells + i] = (S[i] + 16) >> 5;
    }
    return planes;
}

}  // namespace

int32_t* MLmatch_predict_gen_checkblock(const uint16_t* D, const uint16_t* S, const uint8_t* A,
                                        const uint8_t* B, int W, int H) {
    const size_t cells = cellsOf(W, H);
    int32_t* planes = distancePlanes(D, S, cells, 5);
    if (planes == nullptr) {
        return nullptr;
    }
    for (size_t i = 0; i < cells; ++i) {
        planes[3 * cells + i] = A[i] << 8;
        planes[4 * cells + i] = B[i];
    }
    return planes;
}

int32_t* MLmatch_predict_gen_checkblock(const uint16_t* D, const uint16_t* S, int W, int H) {
    return distancePlanes(D, S, cellsOf(W, H), 3);
}

int MLmatch_predict_DU528_5ch(const uint16_t* D, const uint16_t* S, const uint8_t* A,
                              const uint8_t* B, int W, int H, dl_weights table) {
    if (W < 1 || H < 1) {
        return 0;
    }
    int32_t* planes = MLmatch_predict_gen_checkblock(D, S, A, B, W, H);
    if (planes == nullptr) {
        return 0;
    }
    int32_t score = 0;
    if (ml_inference_predict_DU528_50x10_5ch(planes, W, H, table, &score) < 0) {
        score = 0;
    }
    KSFree(planes);
    return score;
}
