#ifndef ALGORITHM_NETS_ML_MATCH_RUNNER_H
#define ALGORITHM_NETS_ML_MATCH_RUNNER_H

// How the match predictors run their chains: the input size check and the
// scores they make of their outputs.

#include <cstddef>
#include <cstdint>

#include "algorithm/nets/dl_weights.h"
#include "algorithm/nets/ml_sequence.h"

// True when width x height planes pool, at the chain's first pooling, to the
// sizes `nominal` pools to; a chain without pooling takes its own size only.
bool ml_member_fits(const ml_step* steps, size_t count, ml_shape nominal, int width, int height);

// Runs the chain on nominal.channels planes of width x height when they fit;
// G3_ERR_ARGUMENT otherwise. `outputs` values of its last step go to `out`.
int ml_run_member(const ml_step* steps, size_t count, ml_shape nominal, const int32_t* planes,
                  int width, int height, dl_weights weights, int32_t* out, int outputs);

// The same for a chain of two outputs: *score = output 1 - output 0.
int ml_score_member(const ml_step* steps, size_t count, ml_shape nominal, const int32_t* planes,
                    int width, int height, dl_weights weights, int32_t* score);

template <size_t N>
int ml_score_member(const ml_step (&steps)[N], ml_shape nominal, const int32_t* planes, int width,
                    int height, dl_weights weights, int32_t* score) {
    return ml_score_member(steps, N, nominal, planes, width, height, weights, score);
}

#endif
