#ifndef ALGORITHM_NETS_ML_DECIDE_H
#define ALGORITHM_NETS_ML_DECIDE_H

#include <cstdint>

// Class of three outputs, ties to the lower class: 2 when output 2 is above
// both others, else 1 when output 1 is above output 0, else 0.
inline int ml_three_class(const int32_t out[3]) {
    if (out[2] > out[0] && out[2] > out[1]) {
        return 2;
    }
    return out[1] > out[0] ? 1 : 0;
}

// a - b, wrapping at 32 bits as the networks' sums do.
inline int32_t ml_difference(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

#endif
