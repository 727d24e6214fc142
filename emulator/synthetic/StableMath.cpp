#include "emulator/synthetic/StableMath.h"

#include <cmath>

namespace fpsynth {

namespace {

// pi/2 in two parts: the first has trailing zero bits, so k * kHalfPiHigh is exact for the
// multiples of pi/2 the generator meets.
constexpr double kHalfPiHigh = 1.5707963267341256;
constexpr double kHalfPiLow = 6.077100506506192e-11;
constexpr double kLn2High = 0.6931471803691238;
constexpr double kLn2Low = 1.9082149292705877e-10;

// Taylor series on |r| <= pi/4; the last terms are far below double precision there.
double sinKernel(double r) {
    const double r2 = r * r;
    double sum = 0.0;
    double term = r;
    for (int n = 1; n <= 17; n += 2) {
        sum += term;
        term = -term * r2 / ((n + 1) * (n + 2));
    }
    return sum;
}

double cosKernel(double r) {
    const double r2 = r * r;
    double sum = 0.0;
    double term = 1.0;
    for (int n = 0; n <= 16; n += 2) {
        sum += term;
        term = -term * r2 / ((n + 1) * (n + 2));
    }
    return sum;
}

// |a| <= tan(pi/8) after the reductions below; 22 terms reach double precision.
double atanKernel(double a) {
    const double a2 = a * a;
    double power = a;
    double sum = 0.0;
    for (int n = 0; n < 22; ++n) {
        sum += (n % 2 == 0 ? power : -power) / (2 * n + 1);
        power *= a2;
    }
    return sum;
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
    const double k = std::floor(x / (kPi / 2) + 0.5);
    const double r = (x - k * kHalfPiHigh) - k * kHalfPiLow;
    const long quadrant = (static_cast<long>(k) + shift) & 3;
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
    if (x < -700.0) {
        return 0.0;
    }
    if (x > 700.0) {
        x = 700.0;
    }
    const double k = std::floor(x / 0.6931471805599453 + 0.5);
    const double r = (x - k * kLn2High) - k * kLn2Low;
    double sum = 0.0;
    double term = 1.0;
    for (int n = 1; n <= 14; ++n) {
        sum += term;
        term = term * r / n;
    }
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
