#ifndef ALGORITHM_PLATFORM_G3_FIXED_POINT_H
#define ALGORITHM_PLATFORM_G3_FIXED_POINT_H

#include <cstdint>

// Rounding steps of the matcher's fixed point, halves away from zero.

// Q16 to Q10.
inline int32_t g3_q16_to_q10(int32_t v) {
    return (v + (v > 0 ? 1 : 0) + 31) >> 6;
}

// Q10 to whole pixels, and a Q20 product back to Q10.
inline int64_t g3_round_q10(int64_t v) {
    return (v + (v > 0 ? 1 : 0) + 511) >> 10;
}

// Q16 to whole pixels.
inline int64_t g3_round_q16(int64_t v) {
    return (v + (v > 0 ? 1 : 0) + 0x7FFF) >> 16;
}

// The table entry of the angle minus r degrees.
inline int g3_minus_angle(int r) {
    return (360 - r % 360) % 360;
}

#endif
