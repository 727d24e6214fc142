/*
 * Scores a pair of distance maps with one of several networks, each bound to one fixed map size.
 * An entry point picks the size, the distance limit and the network; scoreMaps refuses other
 * sizes, builds the planes with ml_match_planes and passes them with a callable to
 * ml_score_planes. A refused size gives 0, which a caller cannot tell from a network score of 0.
 */
#include "algorithm/nets/dl_api_ext.h"
#include "algorithm/nets/ml_match_planes.h"
#include "algorithm/nets/ml_match_predictors.h"

namespace {

using Network = int (*)(const int32_t*, int, int, dl_weights, int32_t*);

// run(planes, &score) on the planes of maps of exactly fixedWidth x
// fixedHeight (`bytes`, when given, the fourth); 0 for another size.
template <typename Run>
int scoreMaps(const uint16_t* D, const uint16_t* S, const uint8_t* bytes, int width, int height,
              int fixedWidth, int fixedHeight, int limit, Run run) {
    // The sides must match exactly, not merely hold as many cells: 16 x 20 is refused where 20 x
    // 16 is wanted. The null tests stand here because ml_match_planes reads D and S untested.
    if (D == nullptr || S == nullptr || width != fixedWidth || height != fixedHeight) {
        return 0;
    }
    return ml_score_planes(ml_match_planes(D, S, bytes, nullptr, width, height, limit), run);
}

int threePlanes(const uint16_t* D, const uint16_t* S, int width, int height, int fixedWidth,
                int fixedHeight, int limit, dl_weights weights, Network network) {
    return scoreMaps(D, S, nullptr, width, height, fixedWidth, fixedHeight, limit,
                     [&](const int32_t* planes, int32_t* score) {
                         return network(planes, fixedWidth, fixedHeight, weights, score);
                     });
}

}  // namespace

int MLmatch_predict_ZE713_36p(const uint16_t* D, const uint16_t* S, int width, int height,
                              dl_weights weights) {
    return threePlanes(D, S, width, height, 36, 36, kMLDistanceLimit, weights,
                       ml_vgg_predict_ZE713_36p);
}

int MLmatch_predict_ZE713_46p(const uint16_t* D, const uint16_t* S, int width, int height,
                              dl_weights weights) {
    return threePlanes(D, S, width, height, 46, 46, kMLDistanceLimit, weights,
                       ml_vgg_predict_ZE713_46p);
}

int MLmatch_predict_ZE713_51p_dist128(const uint16_t* D, const uint16_t* S, int width, int height,
                                      dl_weights weights) {
    // The near limit spreads short distances over more of the range: a distance of 100 codes as
    // 200 here, but as 53 with the limit 486 of the 36 and 46 sizes.
    return threePlanes(D, S, width, height, 51, 51, kMLDistanceLimitNear, weights,
                       ml_vgg_predict_ZE713_51p);
}

int MLmatch_predict_RA516_Embedded(const uint16_t* D, const uint16_t* S, int width, int height,
                                   dl_weights weights) {
    return threePlanes(D, S, width, height, 20, 16, kMLDistanceLimit, weights,
                       ml_vgg_predict_RA516_Embedded);
}

int MLmatch_predict_G6_31p_dist128_Nm(const uint16_t* D, const uint16_t* S, int width, int height,
                                      dl_weights weights) {
    return threePlanes(D, S, width, height, 31, 31, kMLDistanceLimitNear, weights,
                       ml_vgg_predict_G6_31p_dist128);
}

int MLmatch_predict_G6_31p_dist128_N(const uint16_t* D, const uint16_t* S, int width, int height,
                                     dl_weights weights) {
    // The planes equal those of the _Nm member, near limit included, although this network's name
    // carries no dist128; only the network differs.
    return threePlanes(D, S, width, height, 31, 31, kMLDistanceLimitNear, weights,
                       ml_vgg_predict_G6_31p);
}

int MLmatch_predict_VA616_45x8(const uint16_t* D, const uint16_t* S, int width, int height,
                               dl_weights weights) {
    return scoreMaps(D, S, nullptr, width, height, 45, 8, kMLDistanceLimit,
                     [&](const int32_t* planes, int32_t* score) {
                         // The 3 must agree with the planes built: no byte map was passed, so the
                         // block holds 3 x 360 values.
                         return ml_inference_predict_VA616(planes, 45, 8, 3, weights, score);
                     });
}

// The three coded planes, then the byte map times 256.
int MLmatch_predict_VA616_45x8_ch4(const uint16_t* D, const uint16_t* S, const uint8_t* bytes,
                                   int width, int height, dl_weights weights) {
    // Without this test ml_match_planes would build just three planes, while the network below is
    // told to expect four.
    if (bytes == nullptr) {
        return 0;
    }
    return scoreMaps(D, S, bytes, width, height, 45, 8, kMLDistanceLimit,
                     [&](const int32_t* planes, int32_t* score) {
                         return ml_inference_predict_VA616(planes, 45, 8, 4, weights, score);
                     });
}
