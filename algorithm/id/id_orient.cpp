#include <algorithm>
#include <cstdint>

#include "algorithm/id/idsys.h"

namespace idsys {

namespace {

constexpr double kPi = 3.14159265358979323846;

// atan(t) for 0 <= t <= 1 by Euler's series, whose terms shrink at least by half.
constexpr double atanSeries(double t) {
    const double ratio = t * t / (1.0 + t * t);
    double term = t / (1.0 + t * t);
    double sum = term;
    for (int n = 1; n < 80; ++n) {
        term *= ratio * (2.0 * n) / (2.0 * n + 1.0);
        sum += term;
    }
    return sum;
}

// Entry i = round(atan(i / 128) x 960 / pi): a sixteenth of a doubled-angle step.
constexpr std::array<uint8_t, 129> atanTable() {
    std::array<uint8_t, 129> table{};
    for (int i = 0; i <= 128; ++i) {
        table[i] = static_cast<uint8_t>(atanSeries(i / 128.0) * 960.0 / kPi + 0.5);
    }
    return table;
}

}  // namespace

constexpr std::array<uint8_t, 129> ATAN128X8_IDisfp = atanTable();

// The doubled angle of the mean gradient (D, P), halved into 1.5-degree steps,
// turned a quarter to the ridge.
int IDQuantizeOrient(int u, int v, int w) {
    const int64_t d = int64_t{u} - v;
    const int64_t p = 2 * int64_t{w};
    if (d == 0) {
        return p > 0 ? 90 : 30;
    }
    const int64_t a = d < 0 ? -d : d;
    const int64_t b = p < 0 ? -p : p;
    const int phi = a >= b ? (ATAN128X8_IDisfp[(b * 128 + a / 2) / a] + 8) >> 4
                           : (488 - ATAN128X8_IDisfp[(a * 128 + b / 2) / b]) >> 4;
    if (d > 0) {
        return p >= 0 ? 60 + phi : 60 - phi;
    }
    if (p < 0) {
        return phi;
    }
    return phi == 0 ? 0 : 120 - phi;
}

int IDSquaredCoherence(int a, int b, int e, int minEnergy) {
    if (int64_t{a} + b < int64_t{minEnergy} * minEnergy) {
        return 0;
    }
    const int64_t f = (a >> 2) + (b >> 2);
    const int64_t q = f * f / 65025;
    if (q == 0) {
        return 0;
    }
    const int64_t diff = (a >> 2) - (b >> 2);
    const int64_t cross = 2 * (e >> 2);
    return static_cast<int>(std::min<int64_t>((diff * diff + cross * cross) / q, INT32_MAX));
}

}  // namespace idsys
