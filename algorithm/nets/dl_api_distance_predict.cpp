#include <cstddef>
#include <cstring>

#include "algorithm/nets/dl_api_ext.h"
#include "algorithm/nets/ml_match_predictors.h"
#include "algorithm/platform/KernelSysLib.h"

namespace {

constexpr uint16_t kNoPair = 65535;
constexpr uint16_t kNearest = 128;

using Network = int (*)(const int32_t*, int, int, dl_weights, int32_t*);

// Distances up to 128 at twice their value, farther ones as 256, a cell without
// a pair as 0 with the validity -256.
int32_t* checkblock128(const uint16_t* D, const uint16_t* S, int width, int height) {
    const size_t cells = static_cast<size_t>(width) * static_cast<size_t>(height);
    int32_t* planes = static_cast<int32_t*>(KSCAlloc(3 * cells, sizeof(int32_t)));
    if (planes == nullptr) {
        return nullptr;
    }
    for (size_t i = 0; i < cells; ++i) {
        planes[i] = D[i] == kNoPair ? 0 : (D[i] <= kNearest ? 2 * D[i] : 256);
        planes[cells + i] = D[i] == kNoPair ? -256 : 256;
        planes[2 * cells + i] = (S[i] + 16) >> 5;
    }
    return planes;
}

// run(planes, &score) on the planes that `build` makes of maps of exactly
// fixedWidth x fixedHeight; the score, or 0 for another size, without memory or
// when the network refuses.
template <typename Build, typename Run>
int scoreMaps(const uint16_t* D, const uint16_t* S, int width, int height, int fixedWidth,
              int fixedHeight, Build build, Run run) {
    if (D == nullptr || S == nullptr || width != fixedWidth || height != fixedHeight) {
        return 0;
    }
    int32_t* planes = build(D, S, width, height);
    if (planes == nullptr) {
        return 0;
    }
    int32_t score = 0;
    if (run(planes, &score) < 0) {
        score = 0;
    }
    KSFree(planes);
    return score;
}

int32_t* checkblock486(const uint16_t* D, const uint16_t* S, int width, int height) {
    return MLmatch_predict_gen_checkblock(D, S, width, height);
}

template <typename Build>
int threePlanes(const uint16_t* D, const uint16_t* S, int width, int height, int fixedWidth,
                int fixedHeight, Build build, dl_weights weights, Network network) {
    return scoreMaps(D, S, width, height, fixedWidth, fixedHeight, build,
                     [&](const int32_t* planes, int32_t* score) {
                         return network(planes, fixedWidth, fixedHeight, weights, score);
                     });
}

}  // namespace

int MLmatch_predict_ZE713_36p(const uint16_t* D, const uint16_t* S, int width, int height,
                              dl_weights weights) {
    return threePlanes(D, S, width, height, 36, 36, checkblock486, weights,
                       ml_vgg_predict_ZE713_36p);
}

int MLmatch_predict_ZE713_46p(const uint16_t* D, const uint16_t* S, int width, int height,
                              dl_weights weights) {
    return threePlanes(D, S, width, height, 46, 46, checkblock486, weights,
                       ml_vgg_predict_ZE713_46p);
}

int MLmatch_predict_ZE713_51p_dist128(const uint16_t* D, const uint16_t* S, int width, int height,
                                      dl_weights weights) {
    return threePlanes(D, S, width, height, 51, 51, checkblock128, weights,
                       ml_vgg_predict_ZE713_51p);
}

int MLmatch_predict_RA516_Embedded(const uint16_t* D, const uint16_t* S, int width, int height,
                                   dl_weights weights) {
    return threePlanes(D, S, width, height, 20, 16, checkblock486, weights,
                       ml_vgg_predict_RA516_Embedded);
}

int MLmatch_predict_G6_31p_dist128_Nm(const uint16_t* D, const uint16_t* S, int width, int height,
                                      dl_weights weights) {
    return threePlanes(D, S, width, height, 31, 31, checkblock128, weights,
                       ml_vgg_predict_G6_31p_dist128);
}

int MLmatch_predict_G6_31p_dist128_N(const uint16_t* D, const uint16_t* S, int width, int height,
                                     dl_weights weights) {
    return threePlanes(D, S, width, height, 31, 31, checkblock128, weights, ml_vgg_predict_G6_31p);
}

int MLmatch_predict_VA616_45x8(const uint16_t* D, const uint16_t* S, int width, int height,
                               dl_weights weights) {
    return scoreMaps(D, S, width, height, 45, 8, checkblock486,
                     [&](const int32_t* planes, int32_t* score) {
                         return ml_inference_predict_VA616(planes, 45, 8, 3, weights, score);
                     });
}

// The three coded planes, then the byte map times 256.
int MLmatch_predict_VA616_45x8_ch4(const uint16_t* D, const uint16_t* S, const uint8_t* bytes,
                                   int width, int height, dl_weights weights) {
    if (bytes == nullptr) {
        return 0;
    }
    const auto fourPlanes = [&](const uint16_t* d, const uint16_t* s, int w, int h) {
        const size_t cells = static_cast<size_t>(w) * static_cast<size_t>(h);
        int32_t* three = MLmatch_predict_gen_checkblock(d, s, w, h);
        int32_t* four = static_cast<int32_t*>(KSAlloc(4 * cells * sizeof(int32_t)));
        if (three != nullptr && four != nullptr) {
            std::memcpy(four, three, 3 * cells * sizeof(int32_t));
            for (size_t i = 0; i < cells; ++i) {
                four[3 * cells + i] = bytes[i] << 8;
            }
        } else {
            KSFree(four);
            four = nullptr;
        }
        KSFree(three);
        return four;
    };
    return scoreMaps(D, S, width, height, 45, 8, fourPlanes,
                     [&](const int32_t* planes, int32_t* score) {
                         return ml_inference_predict_VA616(planes, 45, 8, 4, weights, score);
                     });
}
