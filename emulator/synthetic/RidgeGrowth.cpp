/*
 * Turns random noise into a ridge pattern by filtering it repeatedly between two planes that swap
 * roles after each round. Pixels marked kNoKernel are never written in either plane, so they stay
 * 0 and act like the border. The kernel index map must hold width times height entries, each a
 * valid bank index or that marker.
 */
#include "emulator/synthetic/RidgeGrowth.h"

#include <algorithm>

#include "emulator/synthetic/RidgeFilterBank.h"

namespace fpsynth {

namespace {

constexpr int kRounds = 9;
// Drives the filtered pattern into saturation, so that ridges take a flat top.
constexpr float kGain = 2.5f;
constexpr int kRadius = RidgeFilterBank::kRadius;

// The pattern with a zero border wide enough for every kernel, including its padding.
class PaddedPlane {
  public:
    PaddedPlane(int width, int height)
        : m_stride(width + 2 * kRadius + RidgeFilterBank::kRowStride),
          m_values(static_cast<size_t>(m_stride) * (height + 2 * kRadius), 0.0f) {}

    float& at(int x, int y) {
        return m_values[static_cast<size_t>(y + kRadius) * m_stride + x + kRadius];
    }
    // The top-left corner of the window centred on (x, y).
    const float* window(int x, int y) const {
        // No kRadius is added here: the border offset and the step back to the window's corner
        // cancel out.
        return &m_values[static_cast<size_t>(y) * m_stride + x];
    }
    int stride() const { return m_stride; }

  private:
    int m_stride;
    std::vector<float> m_values;
};

float filterAt(const PaddedPlane& plane, const float* kernel, int x, int y) {
    // Sixteen separate column sums fix the order of the float additions, so the loop can use
    // vector instructions without changing the result.
    float lanes[RidgeFilterBank::kRowStride] = {};
    const float* row = plane.window(x, y);
    for (int r = 0; r < RidgeFilterBank::kSide; ++r) {
        for (int j = 0; j < RidgeFilterBank::kRowStride; ++j) {
            lanes[j] += kernel[j] * row[j];
        }
        row += plane.stride();
        kernel += RidgeFilterBank::kRowStride;
    }
    float sum = 0.0f;
    for (float lane : lanes) {
        sum += lane;
    }
    return sum;
}

void filterRound(const std::vector<uint16_t>& kernelIndex, int width, int height,
                 const PaddedPlane& source, PaddedPlane& target, float gain) {
    const RidgeFilterBank& bank = RidgeFilterBank::instance();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint16_t index = kernelIndex[static_cast<size_t>(y) * width + x];
            if (index == kNoKernel) {
                continue;
            }
            const float value = gain * filterAt(source, bank.kernel(index), x, y);
            // Source and target must be different planes, or later pixels would read values
            // already filtered in this round.
            target.at(x, y) = std::clamp(value, -1.0f, 1.0f);
        }
    }
}

}  // namespace

std::vector<float> growRidges(const std::vector<uint16_t>& kernelIndex, int width, int height,
                              Random& random) {
    PaddedPlane current(width, height);
    PaddedPlane next(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (kernelIndex[static_cast<size_t>(y) * width + x] != kNoKernel) {
                // Numbers are drawn only for pixels with a kernel, in row order, so a changed map
                // shifts the later draws of the same seed.
                current.at(x, y) = static_cast<float>(random.uniform(-1.0, 1.0));
            }
        }
    }
    for (int round = 0; round < kRounds; ++round) {
        // The last round keeps the filter's rounded ridge profile.
        const float gain = round + 1 < kRounds ? kGain : 0.8f;
        filterRound(kernelIndex, width, height, current, next, gain);
        // After the swap the newest pattern is in current, which is why the copy below reads from
        // there.
        std::swap(current, next);
    }
    std::vector<float> ridges(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            ridges[static_cast<size_t>(y) * width + x] = current.at(x, y);
        }
    }
    return ridges;
}

}  // namespace fpsynth
