#ifndef EMULATOR_SYNTHETIC_FINGERPLAN_H
#define EMULATOR_SYNTHETIC_FINGERPLAN_H

#include <vector>

#include "emulator/synthetic/SynthRandom.h"
#include "emulator/synthetic/ValueNoise.h"

namespace fpsynth {

// The classes of ridge pattern. A left loop's ridges enter and leave on the left of the
// image (its delta lies to the right of the core); a right loop is its mirror.
enum class PatternClass { Any, Arch, TentedArch, LeftLoop, RightLoop, Whorl };

const char* patternName(PatternClass pattern);

struct SingularPoint {
    enum class Kind { Core, Delta };
    Kind kind;
    double x;
    double y;
};

// Everything that makes one finger itself, drawn from its seed: the pattern and its
// singular points, the outline, the ridge period and their slow random variation.
struct FingerPlan {
    PatternClass pattern = PatternClass::Arch;
    std::vector<SingularPoint> singularPoints;
    // The outline is an ellipse; the fingertip is at the top (small y).
    double centreX = 0;
    double centreY = 0;
    double semiAxisX = 1;
    double semiAxisY = 1;
    // Ridge direction far from every singular point, radians.
    double farAngle = 0;
    // Plain arches: where the ridges rise, how wide the rise is and how steep.
    double archCentre = 0;
    double archWidth = 1;
    double archLift = 0;
    // Mean distance between ridge centres, pixels.
    double period = 9;
    // Where a small sensor is usually touched: near the core.
    double touchX = 0;
    double touchY = 0;
    ValueNoise angleNoise;
    ValueNoise periodNoise;
};

// Draws a finger of the requested pattern (any: drawn with the patterns' usual shares) for an
// image of the given size.
FingerPlan drawFingerPlan(Random& random, int width, int height, PatternClass requested);

// Direction of the ridges at a point, radians, modulo pi (image axes: x right, y down).
double ridgeAngle(const FingerPlan& plan, double x, double y);

// Local ridge period, pixels.
double ridgePeriodAt(const FingerPlan& plan, double x, double y);

}  // namespace fpsynth

#endif
