/*
 * Computes a table of small oriented filters once and maps a ridge direction and period to an
 * entry in it. The constructor fills the table period by period, with all directions of one period
 * side by side, and indexOf must use that same layout. The table doesn't change after
 * construction, so callers share one instance and can keep plain indices.
 */
#include "emulator/synthetic/RidgeFilterBank.h"

#include <algorithm>
#include <cmath>

#include "emulator/synthetic/StableMath.h"

namespace fpsynth {

namespace {

// Widths of the Gaussian as shares of the period: across the ridges it keeps the band narrow
// enough for a steady spacing, along them it joins ridge fragments into lines.
constexpr double kAcrossShare = 0.42;
constexpr double kAlongShare = 0.80;

void buildKernel(double angle, double period, float* out) {
    constexpr int r = RidgeFilterBank::kRadius;
    const double c = stableCos(angle);
    const double s = stableSin(angle);
    const double across = kAcrossShare * period;
    const double along = kAlongShare * period;
    double envelope[RidgeFilterBank::kSide][RidgeFilterBank::kSide];
    double wave[RidgeFilterBank::kSide][RidgeFilterBank::kSide];
    double waveSum = 0.0;
    double envelopeSum = 0.0;
    for (int dy = -r; dy <= r; ++dy) {
        for (int dx = -r; dx <= r; ++dx) {
            // Rotated coordinates: u runs across the ridges and carries the cosine, v runs along
            // them and only fades.
            const double u = -dx * s + dy * c;
            const double v = dx * c + dy * s;
            const double g =
                stableExp(-0.5 * (u * u / (across * across) + v * v / (along * along)));
            envelope[dy + r][dx + r] = g;
            wave[dy + r][dx + r] = stableCos(2.0 * kPi * u / period);
            waveSum += g * wave[dy + r][dx + r];
            envelopeSum += g;
        }
    }
    // No response to flat grey, unit response to ridges of this direction and period.
    const double mean = waveSum / envelopeSum;
    // The kernel's response to its own cosine; dividing by it gives a matching ridge pattern an
    // answer of 1 at a ridge centre, whatever the period.
    double gain = 0.0;
    for (int y = 0; y < RidgeFilterBank::kSide; ++y) {
        for (int x = 0; x < RidgeFilterBank::kSide; ++x) {
            gain += envelope[y][x] * (wave[y][x] - mean) * wave[y][x];
        }
    }
    for (int y = 0; y < RidgeFilterBank::kSide; ++y) {
        for (int x = 0; x < RidgeFilterBank::kRowStride; ++x) {
            const double value =
                x < RidgeFilterBank::kSide ? envelope[y][x] * (wave[y][x] - mean) / gain : 0.0;
            out[y * RidgeFilterBank::kRowStride + x] = static_cast<float>(value);
        }
    }
}

}  // namespace

const RidgeFilterBank& RidgeFilterBank::instance() {
    // Built on the first call; the language guarantees one initialisation even when threads race
    // here.
    static const RidgeFilterBank bank;
    return bank;
}

RidgeFilterBank::RidgeFilterBank()
    : m_values(static_cast<size_t>(kAngles) * kPeriods * kSide * kRowStride) {
    for (int p = 0; p < kPeriods; ++p) {
        for (int a = 0; a < kAngles; ++a) {
            buildKernel(kPi * a / kAngles, kShortestPeriod + kPeriodStep * p,
                        &m_values[static_cast<size_t>(p * kAngles + a) * kSide * kRowStride]);
        }
    }
}

int RidgeFilterBank::indexOf(double angle, double period) const {
    const double turns = angle / kPi;
    // Dropping whole turns of pi also handles negative angles. Rounding can yield 48 just below
    // pi, as for 3.13, and the remainder brings it back to direction 0.
    const double bin = std::floor((turns - std::floor(turns)) * kAngles + 0.5);
    const int a = static_cast<int>(bin) % kAngles;
    // Periods beyond either end take the nearest end kernel; a period of 9 gives (9 - 6.5) / 0.5 =
    // 5.
    const int p =
        std::clamp(static_cast<int>(std::floor((period - kShortestPeriod) / kPeriodStep + 0.5)), 0,
                   kPeriods - 1);
    return p * kAngles + a;
}

}  // namespace fpsynth
