#ifndef ALGORITHM_EXTRACT_G3_ROUND_H
#define ALGORITHM_EXTRACT_G3_ROUND_H

#include <cstdint>

// v / d for an even d > 0, rounded half away from zero: the one rounding of the
// extractor's fixed point (shifts with a bias, and divisions with a signed bias,
// come out the same).
inline int64_t g3_div_round(int64_t v, int64_t d) {
    return v >= 0 ? (v + d / 2) / d : (v - d / 2) / d;
}

#endif
