/*
 * Draws the geometry of a print: its outline, its ridge period, and the points or arch values that
 * shape its ridge flow. drawFingerPlan picks the pattern, sets the centre and half axes, and then
 * calls the placing function of that pattern, which works relative to them and also sets where
 * touches land. Everything comes from one random stream in a fixed order, so an added or moved
 * draw changes all that follow it.
 */
#include "emulator/synthetic/FingerPlan.h"

namespace fpsynth {

namespace {

using Kind = SingularPoint::Kind;

// Shares of the patterns among fingers, in the order of PatternClass after Any.
PatternClass drawPattern(Random& random) {
    const double draw = random.uniform();
    if (draw < 0.05) {
        return PatternClass::Arch;
    }
    if (draw < 0.11) {
        return PatternClass::TentedArch;
    }
    if (draw < 0.42) {
        return PatternClass::LeftLoop;
    }
    if (draw < 0.74) {
        return PatternClass::RightLoop;
    }
    return PatternClass::Whorl;
}

// One core and one delta. The side is 1 or -1 and puts the delta at larger or smaller x than the
// core: with a half axis of 160 pixels and side 1 it lies 72 to 104 pixels further along x. The
// delta is placed from the core and not from the centre, so the two move together.
void placeLoop(Random& random, FingerPlan& plan, double side) {
    const double coreX = plan.centreX + plan.semiAxisX * 0.08 * random.normal();
    const double coreY = plan.centreY - plan.semiAxisY * random.uniform(0.05, 0.25);
    const double deltaX = coreX + side * plan.semiAxisX * random.uniform(0.45, 0.65);
    const double deltaY = coreY + plan.semiAxisY * random.uniform(0.40, 0.55);
    plan.singularPoints = {{Kind::Core, coreX, coreY}, {Kind::Delta, deltaX, deltaY}};
    plan.touchX = coreX;
    plan.touchY = coreY;
}

void placeWhorl(Random& random, FingerPlan& plan) {
    const double middleX = plan.centreX + plan.semiAxisX * 0.06 * random.normal();
    const double middleY = plan.centreY - plan.semiAxisY * random.uniform(0.0, 0.15);
    const double separation = random.uniform(20.0, 50.0);
    // Mostly one core above the other, turned by up to a third of a right angle.
    const double tilt = random.uniform(-0.5, 0.5);
    // The separation is the distance in y, and the tilt adds an offset in x: 40 with tilt 0.5 puts
    // the cores 40 apart in y and 20 in x, an angle of about 27 degrees.
    const double dx = 0.5 * separation * tilt;
    const double dy = 0.5 * separation;
    plan.singularPoints = {{Kind::Core, middleX - dx, middleY - dy},
                           {Kind::Core, middleX + dx, middleY + dy}};
    for (double side : {-1.0, 1.0}) {
        // The draws sit in a braced list, which C++ evaluates from left to right, so x is drawn
        // before y with every compiler. As arguments in parentheses their order would be open.
        plan.singularPoints.push_back({Kind::Delta,
                                       middleX + side * plan.semiAxisX * random.uniform(0.50, 0.65),
                                       middleY + plan.semiAxisY * random.uniform(0.40, 0.55)});
    }
    plan.touchX = middleX;
    plan.touchY = middleY;
}

void placeTentedArch(Random& random, FingerPlan& plan) {
    const double coreX = plan.centreX + plan.semiAxisX * 0.05 * random.normal();
    const double coreY = plan.centreY - plan.semiAxisY * random.uniform(0.0, 0.15);
    // The delta lies almost straight below the core in y, at a distance in plain pixels that does
    // not grow with the size of the print.
    plan.singularPoints = {
        {Kind::Core, coreX, coreY},
        {Kind::Delta, coreX + 4.0 * random.normal(), coreY + random.uniform(30.0, 55.0)}};
    plan.touchX = coreX;
    plan.touchY = coreY;
}

// An arch has no core or delta, so singularPoints stays empty and three arch values are set
// instead. The touch point is taken from the arch centre, a tenth of the half axis towards smaller
// y.
void placeArch(Random& random, FingerPlan& plan) {
    plan.archCentre = plan.centreX + plan.semiAxisX * 0.1 * random.normal();
    plan.archWidth = plan.semiAxisX * random.uniform(0.4, 0.6);
    plan.archLift = random.uniform(1.6, 2.6);
    plan.touchX = plan.archCentre;
    plan.touchY = plan.centreY - 0.1 * plan.semiAxisY;
}

}  // namespace

const char* patternName(PatternClass pattern) {
    switch (pattern) {
        case PatternClass::Arch:
            return "arch";
        case PatternClass::TentedArch:
            return "tented-arch";
        case PatternClass::LeftLoop:
            return "left-loop";
        case PatternClass::RightLoop:
            return "right-loop";
        case PatternClass::Whorl:
            return "whorl";
        default:
            return "any";
    }
}

FingerPlan drawFingerPlan(Random& random, int width, int height, PatternClass requested) {
    FingerPlan plan;
    // Only Any spends a draw on the pattern. A seed whose Any gives a whorl therefore has a
    // different plan from the same seed with Whorl requested.
    plan.pattern = requested == PatternClass::Any ? drawPattern(random) : requested;
    // Half the width or height of the outline, as a share of the image: a 400 pixel width gives
    // 152 to 176.
    plan.semiAxisX = width * random.uniform(0.38, 0.44);
    plan.semiAxisY = height * random.uniform(0.40, 0.46);
    plan.centreX = width * (0.5 + 0.02 * random.normal());
    plan.centreY = height * (0.5 + 0.02 * random.normal());
    plan.farAngle = 0.08 * random.normal();
    plan.period = random.uniform(8.4, 10.4);
    switch (plan.pattern) {
        case PatternClass::LeftLoop:
            placeLoop(random, plan, 1.0);
            break;
        case PatternClass::RightLoop:
            placeLoop(random, plan, -1.0);
            break;
        case PatternClass::Whorl:
            placeWhorl(random, plan);
            break;
        case PatternClass::TentedArch:
            placeTentedArch(random, plan);
            break;
        // Any has been replaced by a real pattern above, so this branch serves the plain arch.
        default:
            placeArch(random, plan);
            break;
    }
    // Drawn after the placing, which uses a different number of draws for different patterns, so
    // these fields depend on the pattern as well as on the seed.
    plan.angleNoise = ValueNoise(random, width, height, 110.0);
    plan.periodNoise = ValueNoise(random, width, height, 90.0);
    return plan;
}

}  // namespace fpsynth
