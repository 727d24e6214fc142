#ifndef EMULATOR_SYNTHETIC_STABLEMATH_H
#define EMULATOR_SYNTHETIC_STABLEMATH_H

namespace fpsynth {

constexpr double kPi = 3.14159265358979323846;

// Elementary functions built from +, -, *, / and exact scaling only, so that their results
// are the same bits on every machine and C library (libm's are not). The generator uses
// these and never libm's transcendental functions.
double stableSin(double x);
double stableCos(double x);
double stableExp(double x);
// The angle of (x, y) in (-pi, pi]; 0 for the origin.
double stableAtan2(double y, double x);

}  // namespace fpsynth

#endif
