#ifndef ALGORITHM_NETS_ML_SOFTMAX_H
#define ALGORITHM_NETS_ML_SOFTMAX_H

#include <cstdint>

// e^(k / 256) x 1024 rounded, k = 0 .. 255, and e^j x 65536 rounded, j = 0 ..
// 15: their product over 2^26 is e^(t / 256) for t = 256 j + k.
extern const int32_t exp_rem_1024[256];
extern const int64_t exp_i64[16];

// Class percentages of n logits (natural logit x / 256): each logit's share of
// the sum of e^(logit - largest + 4095 / 256), times 100, truncated, so the
// percentages may add up to less than 100. A logit more than 4095 below the
// largest gets 0. Nothing is written when n < 1.
void ml_softmax_percent(const int32_t* logits, int n, int32_t* percentages);

#endif
