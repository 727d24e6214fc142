#ifndef EMULATOR_SYNTHETIC_RIDGEFILTERBANK_H
#define EMULATOR_SYNTHETIC_RIDGEFILTERBANK_H

#include <cstddef>
#include <vector>

namespace fpsynth {

// Oriented band-pass kernels (Gabor-like: a cosine across the ridges under a Gaussian that is
// longer along them), one per quantised ridge direction and period. Built once per process
// and shared; each kernel row is padded to 16 values so that the filtering loop vectorises.
class RidgeFilterBank {
  public:
    static constexpr int kRadius = 7;
    static constexpr int kSide = 2 * kRadius + 1;
    static constexpr int kRowStride = 16;
    static constexpr int kAngles = 48;
    static constexpr int kPeriods = 15;
    static constexpr double kShortestPeriod = 6.5;
    static constexpr double kPeriodStep = 0.5;

    static const RidgeFilterBank& instance();

    // The kernel nearest to a ridge direction (radians, any turn) and period (pixels).
    int indexOf(double angle, double period) const;
    const float* kernel(int index) const {
        return &m_values[static_cast<size_t>(index) * kSide * kRowStride];
    }

  private:
    RidgeFilterBank();

    std::vector<float> m_values;
};

}  // namespace fpsynth

#endif
