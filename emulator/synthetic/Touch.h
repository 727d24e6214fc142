#ifndef EMULATOR_SYNTHETIC_TOUCH_H
#define EMULATOR_SYNTHETIC_TOUCH_H

#include <array>
#include <cstdint>
#include <optional>

#include "emulator/synthetic/Finger.h"
#include "emulator/synthetic/GreyImage.h"
#include "emulator/synthetic/ImpressionLook.h"
#include "emulator/synthetic/SensorTable.h"

namespace fpsynth {

// Where the sensor's centre lies on the finger (print pixels) and how far the sensor's axes
// are turned from the print's (radians; with rows growing downwards a positive turn looks
// clockwise).
struct TouchPlacement {
    double x = 0;
    double y = 0;
    double rotation = 0;
};

struct TouchOptions {
    // Sensor centres fall evenly in a disc of this radius (print pixels) around the finger's
    // touch point, turned evenly by up to maxRotation either way.
    double spread = 50.0;
    double maxRotation = 0.35;
    // A placement of the caller's instead of a drawn one.
    std::optional<TouchPlacement> placement;
    // Drawn evenly between the bounds, each in [0, 1].
    double pressureMin = 0.3;
    double pressureMax = 0.8;
    // Coverage is the share of the sensor that the finger's edge leaves covered (1: no edge
    // crosses it). A share of the touches covers the sensor wholly; the others draw their
    // coverage evenly between the bounds (in (0, 1]).
    double wholeCoverageShare = 0.5;
    double coverageMin = 0.6;
    double coverageMax = 1.0;
    // Largest elastic displacement, print pixels.
    double distortion = 2.0;
    // Sensor noise, grey levels (standard deviation).
    double noise = 5.0;
    // How the skin differs from one impression to the next (none by default).
    ImpressionVariation variation;
};

// Touches whose impressions of one finger differ as real ones do: the skin varies by
// realImpressionVariation() and the elastic displacement reaches 8 print pixels.
TouchOptions variedTouchOptions();

// One smooth wave of the elastic displacement, in sensor coordinates from the centre.
struct ElasticWave {
    double kx = 0;
    double ky = 0;
    double phase = 0;
    double dx = 0;
    double dy = 0;
};

struct PrintPoint {
    double x;
    double y;
};

// One touch of a finger on a sensor, with what produced it.
struct Touch {
    GreyImage image;
    TouchPlacement placement;
    double pitch = 1.0;
    double pressure = 0.5;
    // Share of the sensor's cells that the finger touches, its own outline included.
    double coverage = 0;
    std::array<ElasticWave, 2> distortion{};
};

// Where in the finger's print the centre of a sensor cell (column, row), or any point between,
// takes its value from, elastic displacement included.
PrintPoint fingerPoint(const Touch& touch, double column, double row);

// Takes the touch of a seed; nothing when the finger is empty or a geometry or option value is
// out of range.
std::optional<Touch> takeTouch(const Finger& finger, uint64_t touchSeed,
                               const SensorGeometry& sensor, const TouchOptions& options = {});

}  // namespace fpsynth

#endif
