#ifndef ALGORITHM_ID_ID_GRADIENT_H
#define ALGORITHM_ID_ID_GRADIENT_H

#include <cstdint>

// The pixel gradient of the orientation estimates and its moments.
namespace idsys::detail {

// Moments of one row, or of sums of rows (64-bit: a high-contrast window passes
// 32 bits).
template <typename T>
struct Moments {
    T xx;
    T yy;
    T xy;
    Moments& operator+=(const Moments& o) {
        xx += o.xx;
        yy += o.yy;
        xy += o.xy;
        return *this;
    }
    Moments& operator-=(const Moments& o) {
        xx -= o.xx;
        yy -= o.yy;
        xy -= o.xy;
        return *this;
    }
};
using Moments64 = Moments<int64_t>;

// gx^2, gy^2 and gx gy of the inner pixels of a row with weights 1, 4, 1 across
// the derivative; columns 0 and width - 1 get 0.
inline void gradientMomentsRow(const unsigned char* up, const unsigned char* row,
                               const unsigned char* down, int width, Moments<int32_t>* out) {
    if (width < 1) {
        return;
    }
    out[0] = {0, 0, 0};
    out[width - 1] = {0, 0, 0};
    for (int x = 1; x < width - 1; ++x) {
        const int32_t gx =
            (up[x + 1] + 4 * row[x + 1] + down[x + 1]) - (up[x - 1] + 4 * row[x - 1] + down[x - 1]);
        const int32_t gy =
            (down[x - 1] + 4 * down[x] + down[x + 1]) - (up[x - 1] + 4 * up[x] + up[x + 1]);
        out[x] = {gx * gx, gy * gy, gx * gy};
    }
}

// (sum + n / 2) / n truncated toward 0, the rounding of the moment means (n above 0).
inline int roundedMean(int64_t sum, int64_t n) {
    return static_cast<int>((sum + n / 2) / n);
}

}  // namespace idsys::detail

#endif
