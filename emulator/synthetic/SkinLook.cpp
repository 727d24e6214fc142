#include "emulator/synthetic/SkinLook.h"

#include <algorithm>

namespace fpsynth {

namespace {

constexpr double kRidgeGrey = 38.0;
// Touching skin darkens the valleys a little too.
constexpr double kValleyShade = 14.0;
// Ridge strengths over which ink goes from none to full: sets the softness of ridge edges.
constexpr double kInkRamp = 0.55;

}  // namespace

PressureLook::PressureLook(double pressure)
    : threshold(0.6 * (0.5 - pressure)), contrast(0.7 + 0.3 * pressure) {}

double skinGrey(double ridge, double skin, double contact, const PressureLook& look) {
    const double t = std::clamp((ridge - look.threshold) / kInkRamp + 0.5, 0.0, 1.0);
    const double ink = t * t * (3.0 - 2.0 * t) * skin * look.contrast;
    const double depth = kValleyShade + (kBackgroundGrey - kValleyShade - kRidgeGrey) * ink;
    return kBackgroundGrey - contact * depth;
}

}  // namespace fpsynth
