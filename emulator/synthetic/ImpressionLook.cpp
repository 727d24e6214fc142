#include "emulator/synthetic/ImpressionLook.h"

#include <algorithm>

namespace fpsynth {

namespace {

// Print pixels of ridge width per unit of ink threshold, measured on the generator's ridge
// profile (a threshold of 0 leaves ridges about half the period wide).
constexpr double kWidthPerThreshold = 3.9;
constexpr double kWidthCell = 40.0;
constexpr double kGrainCell = 2.5;
constexpr double kSmudgeCell = 12.0;
// Inside a smudge the ridges merge (about 2 pixels wider) and the contrast falls by 40 %.
constexpr double kSmudgeThreshold = 0.5;
constexpr double kSmudgeFade = 0.4;
// The level that a share of the smudge noise's values would lie above were the noise even
// in [-1, 1]; the smoothed noise gathers near 0, so fewer do.
double levelForShare(double share) {
    return 1.0 - 2.0 * std::clamp(share, 0.0, 1.0);
}

}  // namespace

ImpressionVariation realImpressionVariation() {
    ImpressionVariation v;
    v.ridgeWidth = 1.5;
    v.localRidgeWidth = 0.75;
    v.dryBreaks = 0.5;
    v.smudges = 0.33;
    v.contrastMin = 0.55;
    v.distortionWave = 250.0;
    return v;
}

ImpressionLook::ImpressionLook(const ImpressionVariation& variation, const Finger& finger,
                               Random& random) {
    const double width = finger.image.width;
    const double height = finger.image.height;
    const double drawn = random.uniform(-1.0, 1.0);
    const double moisture = std::clamp(variation.moisture.value_or(drawn), -1.0, 1.0);
    m_varied = true;
    m_threshold = -moisture * variation.ridgeWidth / kWidthPerThreshold;
    m_localThreshold = variation.localRidgeWidth / kWidthPerThreshold;
    m_breaks = moisture < 0.0 ? -moisture * variation.dryBreaks : 0.0;
    const double smudged = moisture > 0.0 ? moisture * variation.smudges : 0.0;
    m_smudgeLevel = smudged > 0.0 ? levelForShare(smudged) : 2.0;
    m_contrast = random.uniform(std::clamp(variation.contrastMin, 0.0, 1.0), 1.0);
    m_width = variation.localRidgeWidth > 0.0 ? ValueNoise(random, width, height, kWidthCell)
                                              : ValueNoise();
    m_grain = m_breaks > 0.0 ? ValueNoise(random, width, height, kGrainCell) : ValueNoise();
    m_smudge = smudged > 0.0 ? ValueNoise(random, width, height, kSmudgeCell) : ValueNoise();
}

PressureLook ImpressionLook::at(const PressureLook& pressure, double x, double y,
                                double& inkKept) const {
    inkKept = 1.0;
    if (!m_varied) {
        return pressure;
    }
    PressureLook look = pressure;
    look.threshold += m_threshold - m_localThreshold * m_width.at(x, y);
    look.contrast *= m_contrast;
    if (m_breaks > 0.0) {
        inkKept = 1.0 - m_breaks * std::clamp(0.5 + 1.5 * m_grain.at(x, y), 0.0, 1.0);
    }
    if (m_smudgeLevel < 1.0) {
        const double smudge = std::clamp((m_smudge.at(x, y) - m_smudgeLevel) / 0.2, 0.0, 1.0);
        look.threshold -= kSmudgeThreshold * smudge;
        look.contrast *= 1.0 - kSmudgeFade * smudge;
    }
    return look;
}

}  // namespace fpsynth
