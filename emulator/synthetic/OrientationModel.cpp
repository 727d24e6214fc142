#include <algorithm>
#include <cmath>

#include "emulator/synthetic/FingerPlan.h"
#include "emulator/synthetic/StableMath.h"

namespace fpsynth {

namespace {

// Angles are handled doubled, as unit complex numbers, so that a ridge direction and its
// reverse are the same value.
struct Doubled {
    double re;
    double im;
};

Doubled multiply(Doubled a, Doubled b) {
    return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}

// Each core adds half the angle of the point seen from it, each delta takes half away
// (a zero-pole model; angles grow clockwise on screen since y grows downwards): a closed
// path around a core turns the ridges by +pi, around a delta by -pi.
Doubled singularDoubledAngle(const FingerPlan& plan, double x, double y) {
    Doubled sum{stableCos(2.0 * plan.farAngle), stableSin(2.0 * plan.farAngle)};
    for (const SingularPoint& point : plan.singularPoints) {
        const double dx = x - point.x;
        const double dy = y - point.y;
        const double length = std::sqrt(dx * dx + dy * dy);
        if (length == 0.0) {
            continue;
        }
        const double sign = point.kind == SingularPoint::Kind::Core ? 1.0 : -1.0;
        sum = multiply(sum, {dx / length, sign * dy / length});
    }
    return sum;
}

Doubled squared(double dx, double dy) {
    const double length2 = dx * dx + dy * dy;
    return {(dx * dx - dy * dy) / length2, 2.0 * dx * dy / length2};
}

// Around a loop's core the zero-pole field spreads the loop's legs like a fan, which ridges of
// one spacing cannot follow. Real loops nest hairpins instead: half circles around the core
// on its head side and parallel legs behind it. That field replaces the model's near the
// core, fading out over kHeadReach periods.
constexpr double kHeadReach = 6.0;

Doubled loopHeadDoubledAngle(const FingerPlan& plan, const SingularPoint& core, Doubled model,
                             double x, double y) {
    const double dx = x - core.x;
    const double dy = y - core.y;
    const double distance = std::sqrt(dx * dx + dy * dy);
    const double reach = kHeadReach * plan.period;
    if (distance >= reach || distance == 0.0) {
        return model;
    }
    // The legs run where the model's ridges point straight away from the core: along the
    // doubled angle of every other term at the core.
    Doubled others{stableCos(2.0 * plan.farAngle), stableSin(2.0 * plan.farAngle)};
    for (const SingularPoint& point : plan.singularPoints) {
        if (&point != &core) {
            const double sign = point.kind == SingularPoint::Kind::Core ? 1.0 : -1.0;
            const double ox = core.x - point.x;
            const double oy = core.y - point.y;
            const double length = std::sqrt(ox * ox + oy * oy);
            others = multiply(others, {ox / length, sign * oy / length});
        }
    }
    const bool legSide = dx * others.re + dy * others.im >= 0.0;
    const Doubled round = squared(dx, dy);
    const Doubled head = legSide ? squared(others.re, others.im) : Doubled{-round.re, -round.im};
    const double t = std::clamp(2.0 - 2.0 * distance / reach, 0.0, 1.0);
    const double w = t * t * (3.0 - 2.0 * t);
    const Doubled blend{w * head.re + (1.0 - w) * model.re, w * head.im + (1.0 - w) * model.im};
    return blend;
}

bool isLoop(PatternClass pattern) {
    return pattern == PatternClass::LeftLoop || pattern == PatternClass::RightLoop;
}

// Plain arch: ridges follow the rise of a bell curve that flattens towards the bottom.
Doubled archDoubledAngle(const FingerPlan& plan, double x, double y) {
    const double top = plan.centreY - plan.semiAxisY;
    const double fall = std::clamp((y - top) / (2.0 * plan.semiAxisY), 0.0, 1.0);
    const double u = (x - plan.archCentre) / plan.archWidth;
    const double slope = plan.archLift * (1.0 - fall * fall) * u * stableExp(-0.5 * u * u);
    const double norm = 1.0 + slope * slope;
    const Doubled rise{(1.0 - slope * slope) / norm, 2.0 * slope / norm};
    return multiply(rise, {stableCos(2.0 * plan.farAngle), stableSin(2.0 * plan.farAngle)});
}

}  // namespace

double ridgeAngle(const FingerPlan& plan, double x, double y) {
    Doubled doubled = plan.pattern == PatternClass::Arch ? archDoubledAngle(plan, x, y)
                                                         : singularDoubledAngle(plan, x, y);
    if (isLoop(plan.pattern)) {
        doubled = loopHeadDoubledAngle(plan, plan.singularPoints.front(), doubled, x, y);
    }
    return 0.5 * stableAtan2(doubled.im, doubled.re) + 0.18 * plan.angleNoise.at(x, y);
}

double ridgePeriodAt(const FingerPlan& plan, double x, double y) {
    const double lower = std::clamp((y - plan.centreY) / plan.semiAxisY, -1.0, 1.0);
    return plan.period * (1.0 + 0.06 * plan.periodNoise.at(x, y) + 0.05 * lower);
}

}  // namespace fpsynth
