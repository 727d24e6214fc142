#ifndef ALGORITHM_NETS_ML_MATCH_PLANES_H
#define ALGORITHM_NETS_ML_MATCH_PLANES_H

// The plane sets the match-predictor front ends hand their networks, and the
// run that frees them.

#include <cstdint>

#include "algorithm/platform/KernelSysLib.h"

// Distances up to `limit` map linearly onto 0 to 256, farther ones to 256.
constexpr int kMLDistanceLimit = 486;
constexpr int kMLDistanceLimitNear = 128;

// W x H cells each: the coded distance, the validity (256, or -256 without a
// pair), (S + 16) >> 5, then A x 256 when A is given and B when B is given. A
// new block from KSAlloc (free with KSFree), or null.
int32_t* ml_match_planes(const uint16_t* D, const uint16_t* S, const uint8_t* A, const uint8_t* B,
                         int W, int H, int limit);

// Runs network(planes, &score) on a plane set and frees it: the score, or 0
// without planes or when the network refuses.
template <typename Network>
int ml_score_planes(int32_t* planes, Network network) {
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

#endif
