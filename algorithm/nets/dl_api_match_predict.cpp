#include <cstddef>

#include "algorithm/nets/dl_api.h"
#include "algorithm/nets/ml_match_predictors.h"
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

// Planes 0 to 2 of `planes` (cells values apart), and 3 and 4 when A and B are
// given.
int32_t* checkblock(const uint16_t* D, const uint16_t* S, const uint8_t* A, const uint8_t* B, int W,
                    int H) {
    if (W < 1 || H < 1) {
        return nullptr;
    }
    const ptrdiff_t cells = static_cast<ptrdiff_t>(W) * H;
    const size_t count = A != nullptr ? 5 : 3;
    int32_t* planes =
        static_cast<int32_t*>(KSCAlloc(count * static_cast<size_t>(cells), sizeof(int32_t)));
    if (planes == nullptr) {
        return nullptr;
    }
    for (ptrdiff_t i = 0; i < cells; ++i) {
        planes[i] = distancePlane(D[i]);
        planes[cells + i] = D[i] == kNoPair ? -256 : 256;
        planes[2 * cells + i] = (S[i] + 16) >> 5;
    }
    if (A != nullptr) {
        for (ptrdiff_t i = 0; i < cells; ++i) {
            planes[3 * cells + i] = A[i] << 8;
            planes[4 * cells + i] = B[i];
        }
    }
    return planes;
}

// Runs network(planes, &score) on a plane set and frees it: the score, or 0.
template <typename Network>
int scoreOn(int32_t* planes, Network network) {
    if (planes == nullptr) {
        return 0;
    }
    int32_t score = 0;
    if (network(planes, &score) < 0) {
        score = 0;
    }
    KSFree(planes);
    return score;
}

}  // namespace

int32_t* MLmatch_predict_gen_checkblock(const uint16_t* D, const uint16_t* S, const uint8_t* A,
                                        const uint8_t* B, int W, int H) {
    return A == nullptr || B == nullptr ? nullptr : checkblock(D, S, A, B, W, H);
}

int32_t* MLmatch_predict_gen_checkblock(const uint16_t* D, const uint16_t* S, int W, int H) {
    return checkblock(D, S, nullptr, nullptr, W, H);
}

int MLmatch_predict_DU528_5ch(const uint16_t* D, const uint16_t* S, const uint8_t* A,
                              const uint8_t* B, int W, int H, dl_weights table) {
    return scoreOn(MLmatch_predict_gen_checkblock(D, S, A, B, W, H),
                   [&](const int32_t* planes, int32_t* score) {
                       return ml_inference_predict_DU528_50x10_5ch(planes, W, H, table, score);
                   });
}

int MLmatch_predict_VA616_45x8_ch5(const uint16_t* D, const uint16_t* S, const uint8_t* A,
                                   const uint8_t* B, int W, int H, dl_weights table) {
    return scoreOn(MLmatch_predict_gen_checkblock(D, S, A, B, W, H),
                   [&](const int32_t* planes, int32_t* score) {
                       return ml_inference_predict_VA616(planes, W, H, 5, table, score);
                   });
}

int MLmatch_predict_ZU617_42x9(const uint16_t* D, const uint16_t* S, const uint8_t* A,
                               const uint8_t* B, int W, int H, dl_weights table) {
    return scoreOn(MLmatch_predict_gen_checkblock(D, S, A, B, W, H),
                   [&](const int32_t* planes, int32_t* score) {
                       return ml_inference_predict_ZU617(planes, W, H, 5, table, score);
                   });
}

int MLmatch_predict_ET523_48x11_ch5(const uint16_t* D, const uint16_t* S, const uint8_t* A,
                                    const uint8_t* B, int W, int H, dl_weights table) {
    return scoreOn(MLmatch_predict_gen_checkblock(D, S, A, B, W, H),
                   [&](const int32_t* planes, int32_t* score) {
                       return ml_inference_predict_ET523_48x11(planes, W, H, 5, table, score);
                   });
}

namespace {

using ThreePlaneNetwork = int (*)(const int32_t*, int, int, dl_weights, int32_t*);

int threePlanes(const uint16_t* D, const uint16_t* S, int W, int H, dl_weights table,
                ThreePlaneNetwork network) {
    return scoreOn(
        MLmatch_predict_gen_checkblock(D, S, W, H),
        [&](const int32_t* planes, int32_t* score) { return network(planes, W, H, table, score); });
}

}  // namespace

int MLmatch_predict_ET523_55x10(const uint16_t* D, const uint16_t* S, int W, int H,
                                dl_weights table) {
    return threePlanes(D, S, W, H, table, ml_inference_predict_ET523_55x10);
}

int MLmatch_predict_ET525_dist486(const uint16_t* D, const uint16_t* S, int W, int H,
                                  dl_weights table) {
    return threePlanes(D, S, W, H, table, ml_vgg_predict_ET525_score);
}

int MLmatch_predict_ET525_17x17_dist486(const uint16_t* D, const uint16_t* S, int W, int H,
                                        dl_weights table) {
    return threePlanes(D, S, W, H, table, ml_vgg_predict_ET525_17x17);
}

int MLmatch_predict_ET521_19x19(const uint16_t* D, const uint16_t* S, int W, int H,
                                dl_weights table) {
    return threePlanes(D, S, W, H, table, ml_inference_predict_ET521_19x19);
}

int MLmatch_predict_DU528_50x10(const uint16_t* D, const uint16_t* S, int W, int H,
                                dl_weights table) {
    return threePlanes(D, S, W, H, table, ml_inference_predict_DU528_50x10);
}

int MLmatch_predict_ET522_18p(const uint16_t* D, const uint16_t* S, int W, int H,
                              dl_weights table) {
    return threePlanes(D, S, W, H, table, ml_vgg_predict_ET522_18p);
}

int MLmatch_predict_ET522_14p(const uint16_t* D, const uint16_t* S, int W, int H,
                              dl_weights table) {
    return threePlanes(D, S, W, H, table, ml_vgg_predict_ET522_14p);
}
