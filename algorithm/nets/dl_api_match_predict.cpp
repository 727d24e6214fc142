/*
 * Codes two maps, and optionally two byte maps, into consecutive int32 planes and scores them with
 * a match network. Each predictor builds its planes with one of the MLmatch_predict_gen_checkblock
 * overloads, both resting on ml_match_planes, and hands them to ml_score_planes with a callable
 * that runs the network. A null plane pointer, from an empty size, a missing byte map or a failed
 * allocation, goes the same way.
 */
#include <cstddef>

#include "algorithm/nets/dl_api.h"
#include "algorithm/nets/ml_match_planes.h"
#include "algorithm/nets/ml_match_predictors.h"
#include "algorithm/nets/ml_model.h"

namespace {

constexpr uint16_t kNoPair = 65535;

// A cell without a pair as 0.
int32_t distancePlane(uint16_t d, int limit) {
    // Tested first, because 65535 would otherwise exceed the limit and code as 256, the farthest
    // distance.
    if (d == kNoPair) {
        return 0;
    }
    // Half the limit is added so that the division rounds to nearest: with limit 486, d = 100
    // gives (25600 + 243) / 486 = 53, and d = 486 gives 256, the value all larger distances share.
    return d <= limit ? (256 * d + limit / 2) / limit : 256;
}

}  // namespace

// The planes lie one after another, W x H values each, and B takes the fourth place when A is
// null. D and S must be given, as they are read untested. The returned block comes from KSCAlloc
// and passes to the caller.
int32_t* ml_match_planes(const uint16_t* D, const uint16_t* S, const uint8_t* A, const uint8_t* B,
                         int W, int H, int limit) {
    if (W < 1 || H < 1) {
        return nullptr;
    }
    const ptrdiff_t cells = static_cast<ptrdiff_t>(W) * H;
    const size_t count = 3 + (A != nullptr ? 1 : 0) + (B != nullptr ? 1 : 0);
    int32_t* planes =
        static_cast<int32_t*>(KSCAlloc(count * static_cast<size_t>(cells), sizeof(int32_t)));
    if (planes == nullptr) {
        return nullptr;
    }
    for (ptrdiff_t i = 0; i < cells; ++i) {
        planes[i] = distancePlane(D[i], limit);
        // Tells a cell without a pair from one with distance 0, since both are 0 in the first
        // plane.
        planes[cells + i] = D[i] == kNoPair ? -256 : 256;
        // Divides by 32, rounding to nearest: 1000 gives 1016 >> 5 = 31.
        planes[2 * cells + i] = (S[i] + 16) >> 5;
    }
    int32_t* next = planes + 3 * cells;
    if (A != nullptr) {
        for (ptrdiff_t i = 0; i < cells; ++i) {
            next[i] = A[i] << 8;
        }
        next += cells;
    }
    if (B != nullptr) {
        for (ptrdiff_t i = 0; i < cells; ++i) {
            // B goes in unscaled, unlike A: a byte of 3 becomes 768 in A's plane but stays 3 here.
            next[i] = B[i];
        }
    }
    return planes;
}

// Both byte maps are required: with one missing, ml_match_planes would build four planes for
// networks set up for five.
int32_t* MLmatch_predict_gen_checkblock(const uint16_t* D, const uint16_t* S, const uint8_t* A,
                                        const uint8_t* B, int W, int H) {
    return A == nullptr || B == nullptr ? nullptr
                                        : ml_match_planes(D, S, A, B, W, H, kMLDistanceLimit);
}

int32_t* MLmatch_predict_gen_checkblock(const uint16_t* D, const uint16_t* S, int W, int H) {
    return ml_match_planes(D, S, nullptr, nullptr, W, H, kMLDistanceLimit);
}

int MLmatch_predict_DU528_5ch(const uint16_t* D, const uint16_t* S, const uint8_t* A,
                              const uint8_t* B, int W, int H, dl_weights table) {
    return ml_score_planes(MLmatch_predict_gen_checkblock(D, S, A, B, W, H),
                           [&](const int32_t* planes, int32_t* score) {
                               return ml_inference_predict_DU528_50x10_5ch(planes, W, H, table,
                                                                           score);
                           });
}

int MLmatch_predict_VA616_45x8_ch5(const uint16_t* D, const uint16_t* S, const uint8_t* A,
                                   const uint8_t* B, int W, int H, dl_weights table) {
    return ml_score_planes(MLmatch_predict_gen_checkblock(D, S, A, B, W, H),
                           [&](const int32_t* planes, int32_t* score) {
                               // This network function takes the plane count as an argument and
                               // also serves three and four planes, so the 5 must match what was
                               // built.
                               return ml_inference_predict_VA616(planes, W, H, 5, table, score);
                           });
}

int MLmatch_predict_ZU617_42x9(const uint16_t* D, const uint16_t* S, const uint8_t* A,
                               const uint8_t* B, int W, int H, dl_weights table) {
    return ml_score_planes(MLmatch_predict_gen_checkblock(D, S, A, B, W, H),
                           [&](const int32_t* planes, int32_t* score) {
                               return ml_inference_predict_ZU617(planes, W, H, 5, table, score);
                           });
}

int MLmatch_predict_ET523_48x11_ch5(const uint16_t* D, const uint16_t* S, const uint8_t* A,
                                    const uint8_t* B, int W, int H, dl_weights table) {
    return ml_score_planes(MLmatch_predict_gen_checkblock(D, S, A, B, W, H),
                           [&](const int32_t* planes, int32_t* score) {
                               return ml_inference_predict_ET523_48x11(planes, W, H, 5, table,
                                                                       score);
                           });
}

namespace {

using ThreePlaneNetwork = int (*)(const int32_t*, int, int, dl_weights, int32_t*);

// Captures W, H and the table so that each predictor below supplies only its network. The map
// sizes in the predictors' names are not enforced here.
int threePlanes(const uint16_t* D, const uint16_t* S, int W, int H, dl_weights table,
                ThreePlaneNetwork network) {
    return ml_score_planes(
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
    // The limit 486 comes from kMLDistanceLimit inside the overload that builds the planes, so the
    // other predictors using threePlanes share it.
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
