#include "emulator/synthetic/StableMath.h"

#include <cmath>
#include <limits>

namespace fpsynth {

namespace {

// pi/2 in two parts: the first has trailing zero bits, so k * kHalfPiHigh is exact for the
// multiples of pi/2 the generator meets.
constexpr double kHalfPiHigh = 1.5707963267341256;
constexpr double kHalfPiLow = 6.077100506506192e-11;
constexpr double kLn2High = 0.6931471803691238;
constexpr double kLn2Low = 1.9082149292705877e-10;

// Power series summed by Horner's rule with coefficients fixed at compile time (the compiler
// rounds them correctly, so they are the same everywhere).
template <int N>
struct Series {
    double c[N];
};

// sign^k / (first + step * k)! ... built as the running product of the series' ratios.
template <int N>
constexpr Series<N> factorialSeries(int first, int step, double sign) {
    Series<N> series{};
    double value = 1.0;
    for (int n = 1; n <= first; ++n) {
        value /= n;
    }
    for (int k = 0; k < N; ++k) {
        series.c[k] = value;
        for (int n = first + step * k + 1; n <= first + step * (k + 1); ++n) {
            value /= n;
        }
        value *= sign;
    }
    return series;
}

template <int N>
constexpr Series<N> oddReciprocals() {
    Series<N> series{};
    for (int k = 0; k < N; ++k) {
        series.c[k] = (k % 2 == 0 ? 1.0 : -1.0) / (2 * k + 1);
    }
    return series;
}

template <int N>
double horner(const Series<N>& series, double x) {
    double sum = series.c[N - 1];
    for (int k = N - 2; k >= 0; --k) {
        sum = sum * x + series.c[k];
    }
    return sum;
}

// Taylor series on |r| <= pi/4 (and |r| <= ln2/2 for exp); the last terms are far below
// double precision there.
constexpr Series<9> kSinSeries = factorialSeries<9>(1, 2, -1.0);
constexpr Series<9> kCosSeries = factorialSeries<9>(0, 2, -1.0);
constexpr Series<14> kExpSeries = factorialSeries<14>(0, 1, 1.0);
// |a| <= tan(pi/8) after the reductions below; 22 terms reach double precision.
constexpr Series<22> kAtanSeries = oddReciprocals<22>();

double sinKernel(double r) {
    return r * horner(kSinSeries, r * r);
}

double cosKernel(double r) {
    return horner(kCosSeries, r * r);
}

double atanKernel(double a) {
    return a * horner(kAtanSeries, a * a);
}

double atanPositive(double t) {
    if (t > 1.0) {
        return kPi / 2 - atanPositive(1.0 / t);
    }
    if (t > 0.41421356237309503) {
        return kPi / 4 + atanKernel((t - 1.0) / (t + 1.0));
    }
    return atanKernel(t);
}

// sin(x) for quadrant 0, cos(x) for quadrant 1, in turns of pi/2.
double quadrantValue(double x, int shift) {
    if (!std::isfinite(x)) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    // Far from zero the split of pi/2 is no longer exact; such angles mean little anyway, and
    // fmod (exact) keeps them in range.
    if (std::fabs(x) > 1e6) {
        x = std::fmod(x, 2.0 * kPi);
    }
    const double k = std::floor(x / (kPi / 2) + 0.5);
    const double r = (x - k * kHalfPiHigh) - k * kHalfPiLow;
    const int quadrant = (static_cast<int>(k) % 4 + 4 + shift) % 4;
    switch (quadrant) {
        case 0:
            return sinKernel(r);
        case 1:
            return cosKernel(r);
        case 2:
            return -sinKernel(r);
        default:
            return -cosKernel(r);
    }
}

}  // namespace

double stableSin(double x) {
    return quadrantValue(x, 0);
}

double stableCos(double x) {
    return quadrantValue(x, 1);
}

double stableExp(double x) {
    if (std::isnan(x)) {
        return x;
    }
    if (x < -700.0) {
        return 0.0;
    }
    if (x > 700.0) {
        x = 700.0;
    }
    const double k = std::floor(x / 0.6931471805599453 + 0.5);
    const double r = (x - k * kLn2High) - k * kLn2Low;
    const double sum = horner(kExpSeries, r);
    return std::ldexp(sum, static_cast<int>(k));
}

double stableAtan2(double y, double x) {
    if (x == 0.0 && y == 0.0) {
        return 0.0;
    }
    if (x == 0.0) {
        return y > 0.0 ? kPi / 2 : -kPi / 2;
    }
    const double base = atanPositive(std::fabs(y / x));
    const double angle = x > 0.0 ? base : kPi - base;
    return y < 0.0 ? -angle : angle;
}

}  // namespace fpsynth
