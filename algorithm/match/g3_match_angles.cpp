#include <cstdlib>

#include "algorithm/match/g3_match_geometry.h"

int angle_abs_diff(int a, int b) {
    return a < b ? a - b + 360 : a - b;
}

int angle_diff(int a, int b) {
    const int d = std::abs(static_cast<int>(static_cast<int16_t>(a - b)));
    return d <= 180 ? d : 360 - d;
}

// One fold only: the sum of two angles of 0..359 lies within -360..718.
int add_rotation(int a, int b) {
    const int s = static_cast<int16_t>(a + b);
    if (s < 0) {
        return s + 360;
    }
    return s >= 360 ? s - 360 : s;
}
