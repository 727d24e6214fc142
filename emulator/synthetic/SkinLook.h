#ifndef EMULATOR_SYNTHETIC_SKINLOOK_H
#define EMULATOR_SYNTHETIC_SKINLOOK_H

namespace fpsynth {

// Grey level of the empty sensor.
constexpr double kBackgroundGrey = 232.0;

// How hard the finger presses, from 0 (barely) to 1 (hard): harder pressure flattens the
// ridges into wider, darker lines.
struct PressureLook {
    explicit PressureLook(double pressure);

    double threshold;  // ridge strength where ink starts
    double contrast;   // share of the full ridge darkness reached
};

// The grey level a sensor reads where the finger has the given ridge strength (-1 to 1), skin
// (share of ink that reaches the sensor) and contact (share of the sensor cell touched).
double skinGrey(double ridge, double skin, double contact, const PressureLook& look);

}  // namespace fpsynth

#endif
